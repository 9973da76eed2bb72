// How many processors the editor sees. The search starts helper threads
// when there are two or more; a thread costs more than a whole run on a
// small fixture under the sanitizers, so half of the runs (as their input
// chooses) see one processor and walk the file without helpers. The outcome
// of a search is the same either way, so every run still repeats exactly
// with build/kob-headless. The fuzz program is linked with
// -Wl,--wrap=sysconf for this.
#include <unistd.h>

#include "fuzz.h"

extern "C" long __real_sysconf(int name);

namespace kobfuzz {

namespace {

int& OneProcessor() {
    static int one;
    return one;
}

}  // namespace

void SeeOneProcessor(int one) {
    OneProcessor() = one;
}

}  // namespace kobfuzz

extern "C" long __wrap_sysconf(int name) {
    if (name == _SC_NPROCESSORS_ONLN && kobfuzz::OneProcessor()) return 1;
    return __real_sysconf(name);
}
