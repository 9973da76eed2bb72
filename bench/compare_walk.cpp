// The comparison's walk alone, as ']' and '[' run it, without the editor
// around it: bench/compare times it against cat and cmp on the same files.
//
//   compare_walk forward A B [SHIFT]    from address 0 up to the first difference
//   compare_walk backward A B [SHIFT]   from the last address down
//   compare_walk search A               the search's walk for a pattern A lacks,
//                                       for its peak memory beside the walk's
//
// Prints one line: the wall time in ns, the outcome, the address, and the
// peak resident memory (VmHWM) in KiB.
#include <time.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CBuffer.h"
#include "compareScan.h"
#include "scan.h"

namespace {

long long NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long PeakKib() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kib;
}

const char* Name(int outcome) {
    switch (outcome) {
    case SCAN_FOUND:
        return "found";
    case SCAN_NOTFOUND:
        return "notfound";
    default:
        return "failed";
    }
}

template <typename Scan>
int Run(Scan* scan, long long start) {
    int outcome = SCAN_MORE;
    while ((outcome = scan->Step()) == SCAN_MORE) {
    }
    const long long ns = NowNs() - start;
    std::printf("%lld %s %" PRIu64 " %ld\n", ns, Name(outcome), static_cast<uint64_t>(scan->GetPosition()), PeakKib());
    return outcome == SCAN_FAILED ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: compare_walk forward|backward A B [SHIFT] | compare_walk search A\n");
        return 2;
    }
    CBuffer a(argv[2], 0);
    if (a.err() != 0) return 2;
    if (std::strcmp(argv[1], "search") == 0) {
        static const char absent[] = "\xFD pattern that is nowhere";
        const CScanPattern pattern(absent, sizeof absent - 1);
        const long long start = NowNs();
        CSearchScan scan(&a, &pattern, 0, 1, ScanBlockSize(0), SCAN_ALIGNMENT);
        return Run(&scan, start);
    }
    if (argc < 4) return 2;
    CBuffer b(argv[3], 0);
    if (b.err() != 0) return 2;
    const int64_t shift = argc > 4 ? std::strtoll(argv[4], nullptr, 0) : 0;
    const int forward = std::strcmp(argv[1], "forward") == 0;
    const kaddr_t from = forward ? 0 : CCompareScan::CompareEnd(a.GetFileSize(), b.GetFileSize(), shift);
    const long long start = NowNs();
    CCompareScan scan(&a, &b, shift, from, forward);
    return Run(&scan, start);
}
