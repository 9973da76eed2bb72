// How many processors the search may use, as the system says: every program
// but the fuzzer, which chooses the count run by run, links this.
#include <sched.h>
#include <unistd.h>

#include "syscalls/syscalls.h"

int SysProcessorCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    long processors = 0;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        processors = CPU_COUNT(&allowed);
    } else {
        processors = sysconf(_SC_NPROCESSORS_ONLN);
    }
    return processors < 1 ? 1 : processors > 4096 ? 4096 : static_cast<int>(processors);
}
