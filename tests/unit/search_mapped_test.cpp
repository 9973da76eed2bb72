// The walk without helper threads searches the file where it lies in a
// mapping; what it finds must stay what a read of every byte finds, when a
// mapping fails and when the file is cut short under the search.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "kob.h"
#include "scan.h"
#include "scan_reference.h"
#include "syscalls/faults.h"

namespace {

class MappedFile {
public:
    explicit MappedFile(const Bytes& content) {
        char name[] = "/tmp/kob-mapped-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        path = name;
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
    }
    ~MappedFile() { unlink(path.c_str()); }
    std::string path;
};

struct Walked {
    int outcome;
    kaddr_t position;
    int error;
    long maps;
};

const uint64_t kBlock = 4096;

// Walks without helpers; before step cutAfter (when it is one), the file is
// cut to cutTo bytes, as another program may do between two blocks.
Walked WalkWithoutHelpers(CBuffer* view, const Bytes& pattern, kaddr_t start, int forward, int cutAfter = -1,
                          off_t cutTo = 0, const char* path = nullptr) {
    CBuffer copy(view);
    const CScanPattern prepared(Chars(pattern), pattern.size());
    CSearchScan scan(&copy, &prepared, start, forward, kBlock, SCAN_ALIGNMENT, 0);
    int outcome = SCAN_MORE;
    for (int step = 0; outcome == SCAN_MORE; step++) {
        if (step == cutAfter) {
            EXPECT_EQ(truncate(path, cutTo), 0);
        }
        outcome = scan.Step();
    }
    return Walked{outcome, scan.GetPosition(), scan.GetError(), FaultsCallCount("map")};
}

// A mapping that fails has the walk read that block: every match is still
// found, on both sides of the failed window and in it.
TEST(MappedWalk, FailedMappingIsReadInstead) {
    std::mt19937 rng(31);
    const Bytes data = RandomBytes(rng, 3 << 20, 3);
    MappedFile file(data);
    CBuffer view(file.path.c_str(), 0);
    const char* const plans[] = {nullptr, "map:1:ENOMEM", "map:2:EIO", "map:3:EACCES"};
    for (const char* plan : plans) {
        for (int round = 0; round < 12; round++) {
            const int forward = round % 2;
            const Bytes pattern = RandomPattern(rng, data, 8 + static_cast<size_t>(round), 3);
            const size_t start = std::uniform_int_distribution<size_t>(0, data.size())(rng);
            SCOPED_TRACE(std::string(plan != nullptr ? plan : "no plan") + ", start " + std::to_string(start) +
                         (forward ? " forward" : " backward"));
            FaultsClear();
            char error[128];
            if (plan != nullptr) {
                ASSERT_TRUE(FaultsPlan(plan, error, sizeof error)) << error;
            }
            const Walked got = WalkWithoutHelpers(&view, pattern, static_cast<kaddr_t>(start), forward);
            FaultsClear();
            size_t want = NONE;
            if (forward) {
                want = ReferenceForward(data, pattern, start);
            } else {
                want = ReferenceBackward(data, pattern, std::min(start, data.size() - pattern.size()));
            }
            if (want == NONE) {
                EXPECT_EQ(got.outcome, SCAN_NOTFOUND);
            } else {
                EXPECT_EQ(got.outcome, SCAN_FOUND);
                EXPECT_EQ(got.position, want);
            }
        }
    }
}

// Only the walk without helpers maps the file; the others read.
TEST(MappedWalk, OnlyTheWalkWithoutHelpersMaps) {
    const Bytes data(1 << 20, 'a');
    MappedFile file(data);
    CBuffer view(file.path.c_str(), 0);
    const CScanPattern pattern("absent", 6);
    for (int workers : {0, 2}) {
        FaultsClear();
        CBuffer copy(&view);
        CSearchScan scan(&copy, &pattern, 0, 1, kBlock, SCAN_ALIGNMENT, workers);
        while (scan.Step() == SCAN_MORE) {
        }
        EXPECT_EQ(FaultsCallCount("map") > 0, workers == 0) << workers << " workers";
    }
    FaultsClear();
}

// The file is cut short after a few blocks, inside the window mapped then
// or beyond it, on a page's edge (the pages after it fault) or inside a
// page (its tail reads as zeros from the mapping, where a read delivers
// nothing). What the walk reports is what reading gives: a match before the
// cut, or the failure of a read that delivers too little, never a match in
// the zeros past the end.
struct CutCase {
    const char* name;
    const char* pattern;  // "" for four zero bytes
    int forward;
    off_t cutTo;
    int outcome;
    kaddr_t match;
};

const CutCase kCuts[] = {
    {"ForwardsOnAPageEdge", "absent", 1, 24 * 4096, SCAN_FAILED, 0},
    {"ForwardsInsideAPage", "absent", 1, 24 * 4096 + 1000, SCAN_FAILED, 0},
    // Each block here ends 8 bytes into a page: this cut leaves 6 zeros
    // in the last block's last page, and it touches no page after it.
    {"ForwardsZerosInsideAPage", "", 1, 24 * 4096 + 2, SCAN_FAILED, 0},
    {"ForwardsBeyondTheWindow", "", 1, 700 * 1000 + 5, SCAN_FAILED, 0},
    // The last block touches no page after the end the walk took.
    {"ForwardsZerosAtTheEnd", "", 1, (1 << 20) - 6, SCAN_FAILED, 0},
    {"ForwardsMatchBeforeTheCut", "mark", 1, 24 * 4096 + 1000, SCAN_FOUND, 60000},
    {"BackwardsBelowTheWalk", "mark", 0, 24 * 4096 + 1000, SCAN_FAILED, 0},
    {"BackwardsZerosAboveTheCut", "", 0, (1 << 20) - 40000, SCAN_FAILED, 0},
};

class CutUnderTheWalk : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutUnderTheWalk, ReportsWhatAReadGives) {
    const CutCase& c = GetParam();
    Bytes data(1 << 20, 'a');
    for (size_t k = 0; k < 4; k++) data[60000 + k] = static_cast<unsigned char>("mark"[k]);
    MappedFile file(data);
    CBuffer view(file.path.c_str(), 0);
    const Bytes pattern = *c.pattern != 0 ? Text(c.pattern) : Bytes(4, 0);
    FaultsClear();
    // The fifth step is past the walk's first blocks, which it reads.
    const Walked got =
        WalkWithoutHelpers(&view, pattern, c.forward ? 0 : data.size(), c.forward, 5, c.cutTo, file.path.c_str());
    FaultsClear();
    EXPECT_GT(got.maps, 0);
    EXPECT_EQ(got.outcome, c.outcome);
    if (c.outcome == SCAN_FOUND) {
        EXPECT_EQ(got.position, c.match);
    } else {
        EXPECT_NE(got.error, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutUnderTheWalk, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<CutCase>& c) { return std::string(c.param.name); });

}  // namespace
