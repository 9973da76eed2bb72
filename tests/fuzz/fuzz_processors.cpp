// How many processors the editor sees. The search uses helper threads when
// it may run on two or more; they are kept between searches, yet waking them
// costs more than a whole run on a small fixture under the sanitizers, so
// half of the runs (as their input chooses) see one processor and walk the
// file without helpers. The outcome of a search is the same either way, so
// every run still repeats exactly with build/kob-headless. The fuzz program
// is linked with -Wl,--wrap=sched_getaffinity for this.
#include <sched.h>

#include "fuzz.h"

extern "C" int __real_sched_getaffinity(pid_t pid, size_t size, cpu_set_t* mask);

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

extern "C" int __wrap_sched_getaffinity(pid_t pid, size_t size, cpu_set_t* mask) {
    const int result = __real_sched_getaffinity(pid, size, mask);
    if (result == 0 && kobfuzz::OneProcessor()) {
        CPU_ZERO_S(size, mask);
        CPU_SET_S(0, size, mask);
    }
    return result;
}
