// How many processors the editor sees. The search uses helper threads when
// it may run on two or more; they are kept between searches, yet waking them
// costs more than a whole run on a small fixture under the sanitizers, so
// half of the runs (as their input chooses) see one processor and walk the
// file without helpers. The outcome of a search is the same either way, so
// every run still repeats exactly with build/kob-headless. The fuzz program
// links this in place of src/syscalls/processors.cpp.
#include <sched.h>

#include "fuzz.h"
#include "syscalls/syscalls.h"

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

// Otherwise those the process may run on, as the editor's programs see them.
int SysProcessorCount() {
    if (kobfuzz::OneProcessor()) return 1;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1 ? CPU_COUNT(&allowed) : 1;
}
