// The comparison's walk through two files, with and without the helper
// threads, small blocks and the walk's own, held to a plain comparison of
// every byte: block borders, both ends, shifts, files of other sizes,
// sparse files and failing reads, both ways.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compareScan.h"
#include "kob.h"
#include "syscalls/faults.h"
#include "temp_files.h"

namespace {

typedef std::vector<unsigned char> Bytes;
const uint64_t PAGE = 4096;

struct Answer {
    int outcome;
    uint64_t at;
};

// The plain comparison: address by address from the start, a byte that one
// file lacks differing from anything; where neither file has a byte (B
// shifted back past A's end) there is nothing to differ.
Answer PlainCompare(const Bytes& a, const Bytes& b, int64_t shift, uint64_t start, int forward) {
    const uint64_t end = CCompareScan::CompareEnd(a.size(), b.size(), shift);
    auto differs = [&](uint64_t at) {
        const int64_t inB = static_cast<int64_t>(at) + shift;
        const bool aHolds = at < a.size();
        const bool bHolds = inB >= 0 && static_cast<uint64_t>(inB) < b.size();
        if (!aHolds || !bHolds) return aHolds != bHolds;
        return a[at] != b[static_cast<size_t>(inB)];
    };
    if (forward) {
        for (uint64_t at = start; at < end; at++)
            if (differs(at)) return {SCAN_FOUND, at};
        return {SCAN_NOTFOUND, 0};
    }
    if (end == 0) return {SCAN_NOTFOUND, 0};
    for (uint64_t at = std::min(start, end - 1) + 1; at-- > 0;)
        if (differs(at)) return {SCAN_FOUND, at};
    return {SCAN_NOTFOUND, 0};
}

struct WalkResult {
    int outcome;
    uint64_t at;
    int error;
};

WalkResult Walk(CBuffer* a, CBuffer* b, int64_t shift, uint64_t start, int forward, int workers, uint64_t block) {
    CCompareScan scan(a, b, shift, start, forward, workers, block);
    int outcome = SCAN_MORE;
    uint64_t last = start;
    while ((outcome = scan.Step()) == SCAN_MORE) {
        // The position only moves on, in the walk's direction.
        EXPECT_TRUE(forward ? scan.GetPosition() >= last : scan.GetPosition() <= last) << scan.GetPosition();
        last = scan.GetPosition();
    }
    return {outcome, scan.GetPosition(), scan.GetError()};
}

// A file whose pages in holes are not written: zeros, and holes where the
// file system keeps them.
class SparseFile {
public:
    SparseFile(const Bytes& content, const std::set<uint64_t>& holePages) : bytes(content) {
        for (uint64_t page : holePages)
            for (uint64_t k = page * PAGE; k < (page + 1) * PAGE && k < bytes.size(); k++) bytes[k] = 0;
        path = MakeTempFile("kob-compare", nullptr, 0);
        const int fd = open(path.c_str(), O_WRONLY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
        for (uint64_t k = 0; k < bytes.size(); k += PAGE) {
            if (holePages.count(k / PAGE)) continue;
            const size_t length = static_cast<size_t>(std::min<uint64_t>(PAGE, bytes.size() - k));
            EXPECT_EQ(pwrite(fd, bytes.data() + k, length, static_cast<off_t>(k)), static_cast<ssize_t>(length));
        }
        close(fd);
        holes = !holePages.empty() && HasHoles();
    }
    ~SparseFile() { unlink(path.c_str()); }

    std::string path;
    Bytes bytes;
    int holes = 0;

private:
    int HasHoles() const {
        const int fd = open(path.c_str(), O_RDONLY);
        const off_t hole = lseek(fd, 0, SEEK_HOLE);
        close(fd);
        return hole >= 0 && static_cast<uint64_t>(hole) < bytes.size();
    }
};

std::set<uint64_t> Pages(std::initializer_list<std::pair<uint64_t, uint64_t>> ranges) {
    std::set<uint64_t> pages;
    for (const auto& range : ranges)
        for (uint64_t p = range.first; p < range.second; p++) pages.insert(p);
    return pages;
}

// Two files: A of bytes other than zero but for the ranges of zeros given
// and its holes; B holding A's bytes shifted (B's byte at a + shift is A's
// at a), random bytes where A has none, the differences given (in A's
// numbering) and its own holes. A hole of one file beside zeros of the
// other is equal; beside other bytes it differs at once.
struct Layout {
    const char* name;
    uint64_t sizeA;
    uint64_t sizeB;
    int64_t shift;
    std::vector<uint64_t> differences;
    std::set<uint64_t> holesA;
    std::set<uint64_t> holesB;
    std::vector<std::pair<uint64_t, uint64_t>> zerosA = {};
};

const uint64_t BORDER = 65536;  // the walk's own block

const Layout kLayouts[] = {
    {"BothEmpty", 0, 0, 0, {}, {}, {}},
    {"EmptyBesideOneByte", 0, 1, 0, {}, {}, {}},
    {"OneByteBesideEmpty", 1, 0, 0, {}, {}, {}},
    {"OneEqualByte", 1, 1, 0, {}, {}, {}},
    {"OneDifferentByte", 1, 1, 0, {0}, {}, {}},
    {"Equal", 300000, 300000, 0, {}, {}, {}},
    {"BShorterByOne", 300000, 299999, 0, {}, {}, {}},
    {"AShorterByOne", 299999, 300000, 0, {}, {}, {}},
    {"AtBlockBorders",
     300000,
     300000,
     0,
     {0, 99, 100, 4095, 4096, BORDER - 1, BORDER, BORDER + 1, 2 * BORDER, 299999},
     {},
     {}},
    {"ShiftedForwards", 200000, 200100, 100, {5, BORDER - 100, BORDER, 150000}, {}, {}},
    {"ShiftedBackwards", 200100, 200000, -100, {100, 101, BORDER + 7, 200099}, {}, {}},
    {"ShiftedByAPage", 200000, 200000, 4096, {BORDER - 4096, 100000}, {}, {}},
    {"ShiftedPastB", 1000, 500, 600, {}, {}, {}},
    {"ShiftedBeforeA", 500, 1000, -600, {}, {}, {}},
    {"ShiftedBackPastA", 500, 1000, -800, {}, {}, {}},
    {"OneByteEachFiveApart", 1, 1, -5, {}, {}, {}},
    {"HolesInA", 400000, 400000, 0, {20000, 100000}, Pages({{0, 3}, {10, 40}, {60, 98}}), {}},
    {"HolesInB", 400000, 400000, 0, {99999}, {}, Pages({{5, 30}, {31, 90}})},
    {"HolesInBothAligned", 400000, 400000, 0, {50, 200000}, Pages({{2, 40}, {60, 97}}), Pages({{2, 40}, {60, 97}})},
    {"HolesInBothMisaligned",
     400000,
     400000,
     0,
     {300000},
     Pages({{2, 40}, {60, 97}}),
     Pages({{5, 45}, {50, 70}, {90, 98}})},
    {"HolesInBothShifted", 400000, 401000, 1000, {}, Pages({{2, 40}, {60, 97}}), Pages({{2, 40}, {61, 97}})},
    {"HolesInBothShiftedBack", 401000, 400000, -1000, {150000}, Pages({{3, 40}}), Pages({{2, 40}})},
    {"HolesToTheEnd", 400000, 390000, 0, {}, Pages({{10, 98}}), Pages({{10, 96}})},
    // B's holes, a page of data between two of them, and the end of each,
    // beside A's zeros: a hole that is taken for longer than it is shows.
    {"HolesInBBesideZeros",
     400000,
     400000,
     0,
     {390000},
     {},
     Pages({{5, 30}, {31, 45}}),
     {{5 * PAGE, 30 * PAGE}, {31 * PAGE, 45 * PAGE}}},
    {"HolesInBShiftedBesideZeros",
     401000,
     400000,
     -1000,
     {390000},
     Pages({{60, 70}}),
     Pages({{2, 40}, {41, 50}}),
     {{2 * PAGE + 1000, 40 * PAGE + 1000}, {41 * PAGE + 1000, 50 * PAGE + 1000}}},
    {"HolesInBShiftedForwardsBesideZeros",
     400000,
     401000,
     1000,
     {390000},
     {},
     Pages({{2, 40}, {41, 50}}),
     {{2 * PAGE - 1000, 40 * PAGE - 1000}, {41 * PAGE - 1000, 50 * PAGE - 1000}}},
};

class CompareWalk : public ::testing::TestWithParam<Layout> {};

// Starts at both ends, around every difference, every end and every
// border of the blocks walked; both ways; without helpers, with one and
// with two; in blocks of 100 bytes, a page and the walk's own.
TEST_P(CompareWalk, AgreesWithAPlainComparison) {
    const Layout& layout = GetParam();
    std::mt19937 rng(7);
    Bytes a(layout.sizeA);
    for (unsigned char& byte : a) byte = static_cast<unsigned char>(1 + rng() % 4);
    for (const auto& range : layout.zerosA)
        std::fill(a.begin() + static_cast<long>(range.first), a.begin() + static_cast<long>(range.second), 0);
    const SparseFile fileA(a, layout.holesA);
    Bytes b(layout.sizeB);
    for (size_t j = 0; j < b.size(); j++) {
        const int64_t inA = static_cast<int64_t>(j) - layout.shift;
        const int held = inA >= 0 && static_cast<uint64_t>(inA) < a.size();
        b[j] = held ? fileA.bytes[static_cast<size_t>(inA)] : static_cast<unsigned char>(1 + rng() % 4);
    }
    for (uint64_t at : layout.differences) b[at + static_cast<uint64_t>(layout.shift)] ^= 0x5A;
    const SparseFile fileB(b, layout.holesB);
    if ((!layout.holesA.empty() && !fileA.holes) || (!layout.holesB.empty() && !fileB.holes))
        GTEST_SKIP() << "this file system keeps no holes";
    CBuffer viewA(fileA.path.c_str(), 0);
    CBuffer viewB(fileB.path.c_str(), 0);
    ASSERT_EQ(viewA.err(), 0);
    ASSERT_EQ(viewB.err(), 0);

    const uint64_t end = CCompareScan::CompareEnd(a.size(), b.size(), layout.shift);
    std::set<uint64_t> starts = {0, 1, end, end + 5};
    if (end > 0) starts.insert(end - 1);
    auto around = [&](uint64_t at) {
        for (uint64_t k = (at > 2 ? at - 2 : 0); k <= at + 2; k++) starts.insert(k);
    };
    for (uint64_t at : layout.differences) around(at);
    around(a.size());
    around(static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(b.size()) - layout.shift)));
    around(static_cast<uint64_t>(std::max<int64_t>(0, -layout.shift)));
    for (uint64_t border = 100; border < end && border < 1000; border += 100) around(border);
    for (uint64_t border = PAGE; border < end; border += 7 * PAGE) around(border);
    for (uint64_t border = BORDER; border < end; border += BORDER) around(border);
    for (int k = 0; k < 20 && end > 0; k++) starts.insert(rng() % end);

    for (int workers : {0, 1, 2}) {
        for (uint64_t block : {uint64_t{100}, PAGE, uint64_t{0}}) {
            for (uint64_t start : starts) {
                for (int forward = 0; forward < 2; forward++) {
                    SCOPED_TRACE(std::to_string(workers) + " workers, block " + std::to_string(block) + ", start " +
                                 std::to_string(start) + (forward ? " forward" : " backward"));
                    const Answer want = PlainCompare(fileA.bytes, fileB.bytes, layout.shift, start, forward);
                    const WalkResult got = Walk(&viewA, &viewB, layout.shift, start, forward, workers, block);
                    ASSERT_EQ(got.outcome, want.outcome) << "at " << got.at;
                    if (want.outcome == SCAN_FOUND) {
                        ASSERT_EQ(got.at, want.at);
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CompareWalk, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& p) { return std::string(p.param.name); });

// Files of random bytes that differ at random places, random shifts and
// starts: the walk and the plain comparison agree.
TEST(CompareWalkRandom, AgreesWithAPlainComparison) {
    std::mt19937 rng(3);
    for (int round = 0; round < 60; round++) {
        const uint64_t sizeA = rng() % 20000;
        const int64_t shift = static_cast<int64_t>(rng() % 601) - 300;
        const uint64_t sizeB = static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(sizeA) + shift)) +
                               (rng() % 3 == 0 ? rng() % 200 : 0);
        Bytes a(sizeA);
        for (unsigned char& byte : a) byte = static_cast<unsigned char>(rng() % 3);
        Bytes b(sizeB);
        for (size_t j = 0; j < b.size(); j++) {
            const int64_t inA = static_cast<int64_t>(j) - shift;
            b[j] = inA >= 0 && static_cast<uint64_t>(inA) < a.size() ? a[static_cast<size_t>(inA)] : 0;
        }
        for (int k = static_cast<int>(rng() % 4); k > 0 && !b.empty(); k--) b[rng() % b.size()] ^= 1;
        const SparseFile fileA(a, {});
        const SparseFile fileB(b, {});
        CBuffer viewA(fileA.path.c_str(), 0);
        CBuffer viewB(fileB.path.c_str(), 0);
        for (int k = 0; k < 20; k++) {
            const uint64_t start = rng() % (sizeA + 400);
            const int forward = k % 2;
            const int workers = static_cast<int>(rng() % 3);
            const uint64_t block = rng() % 2 ? 1 + rng() % 3000 : 0;
            SCOPED_TRACE("round " + std::to_string(round) + ", shift " + std::to_string(shift) + ", start " +
                         std::to_string(start) + (forward ? " forward" : " backward") + ", block " +
                         std::to_string(block));
            const Answer want = PlainCompare(a, b, shift, start, forward);
            const WalkResult got = Walk(&viewA, &viewB, shift, start, forward, workers, block);
            ASSERT_EQ(got.outcome, want.outcome);
            if (want.outcome == SCAN_FOUND) {
                ASSERT_EQ(got.at, want.at);
            }
        }
    }
}

// A read that fails ends the walk with its error, never with a wrong
// answer: without helpers the reads go in file order, so a failed read
// that was made means the walk failed; with helpers a read beyond the
// answer may fail unseen. A read that moves half the bytes is carried on,
// and questions about holes that fail leave the files to be read whole.
TEST(CompareWalkFaults, FailedReadsEndTheWalkWithTheirError) {
    std::mt19937 rng(5);
    Bytes a(300000);
    for (unsigned char& byte : a) byte = static_cast<unsigned char>(rng());
    Bytes b = a;
    b[250000] ^= 1;
    b[40000] ^= 1;
    const SparseFile fileA(a, Pages({{30, 50}}));
    const SparseFile fileB(b, Pages({{30, 50}}));
    CBuffer viewA(fileA.path.c_str(), 0);
    CBuffer viewB(fileB.path.c_str(), 0);
    for (const char* what : {"EIO", "short"}) {
        for (int workers : {0, 2}) {
            for (int forward = 0; forward < 2; forward++) {
                const uint64_t start = forward ? 45000 : 299999;
                const Answer want = PlainCompare(fileA.bytes, fileB.bytes, 0, start, forward);
                for (int n = 1; n <= 12; n++) {
                    SCOPED_TRACE(std::string("read:") + std::to_string(n) + ":" + what + ", " +
                                 std::to_string(workers) + " workers" + (forward ? " forward" : " backward"));
                    FaultsClear();
                    char error[128];
                    const std::string plan = "read:" + std::to_string(n) + ":" + what;
                    ASSERT_TRUE(FaultsPlan(plan.c_str(), error, sizeof error)) << error;
                    const WalkResult got = Walk(&viewA, &viewB, 0, start, forward, workers, PAGE);
                    const long reads = FaultsCallCount("read");
                    FaultsClear();
                    const int failed = std::string(what) == "EIO" && reads >= n;
                    if (got.outcome == SCAN_FAILED) {
                        EXPECT_TRUE(failed);
                        EXPECT_EQ(got.error, EIO);
                        continue;
                    }
                    EXPECT_FALSE(failed && workers == 0);
                    ASSERT_EQ(got.outcome, want.outcome);
                    EXPECT_EQ(got.at, want.at);
                }
            }
        }
    }
    for (int forward = 0; forward < 2; forward++) {
        FaultsClear();
        char error[128];
        ASSERT_TRUE(FaultsPlan("hole:1:EIO", error, sizeof error)) << error;
        const WalkResult got = Walk(&viewA, &viewB, 0, forward ? 0 : 299999, forward, 2, 0);
        FaultsClear();
        EXPECT_EQ(got.outcome, SCAN_FOUND);
        EXPECT_EQ(got.at, forward ? 40000u : 250000u);
    }
}

// A file cut short after it was opened: the read before the recorded end
// delivers too little, and the walk fails instead of finding the bytes
// that are gone equal, or different.
TEST(CompareWalkFaults, FileCutShortFails) {
    const Bytes a(100000, 'a');
    const SparseFile fileA(a, {});
    const SparseFile fileB(a, {});
    CBuffer viewA(fileA.path.c_str(), 0);
    CBuffer viewB(fileB.path.c_str(), 0);
    ASSERT_EQ(truncate(fileB.path.c_str(), 10000), 0);
    for (int workers : {0, 2}) {
        for (int forward = 0; forward < 2; forward++) {
            const WalkResult got = Walk(&viewA, &viewB, 0, forward ? 0 : 99999, forward, workers, 0);
            EXPECT_EQ(got.outcome, SCAN_FAILED);
            EXPECT_NE(got.error, 0);
        }
    }
}

// Holes of both files are not read: two sparse files of 64 GiB whose only
// data are a byte near each end of B take a few reads, both ways, with
// shifts that keep B's pages beside A's and shifts that do not.
TEST(CompareWalkHoles, HolesOfBothAreNotRead) {
    const uint64_t size = uint64_t{64} << 30;
    SparseFile probe(Bytes(3 * PAGE, 0), Pages({{1, 2}}));
    if (!probe.holes) GTEST_SKIP() << "this file system keeps no holes";
    const std::string pathA = MakeTempFile("kob-compare", nullptr, 0);
    const std::string pathB = MakeTempFile("kob-compare", nullptr, 0);
    ASSERT_EQ(truncate(pathA.c_str(), static_cast<off_t>(size)), 0);
    ASSERT_EQ(truncate(pathB.c_str(), static_cast<off_t>(size)), 0);
    const int fd = open(pathB.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, "x", 1, static_cast<off_t>(size - 10)), 1);
    ASSERT_EQ(pwrite(fd, "y", 1, 10), 1);
    close(fd);
    CBuffer viewA(pathA.c_str(), 0);
    CBuffer viewB(pathB.c_str(), 0);
    const struct {
        int64_t shift;
        Answer forward;   // from 20
        Answer backward;  // from size - 5000
    } cases[] = {
        {0, {SCAN_FOUND, size - 10}, {SCAN_FOUND, 10}},
        {4096, {SCAN_FOUND, size - 10 - 4096}, {SCAN_NOTFOUND, 0}},
        {1, {SCAN_FOUND, size - 11}, {SCAN_FOUND, 9}},
        {-1, {SCAN_FOUND, size - 9}, {SCAN_FOUND, 11}},
    };
    for (const auto& c : cases) {
        for (int forward = 0; forward < 2; forward++) {
            SCOPED_TRACE("shift " + std::to_string(c.shift) + (forward ? " forward" : " backward"));
            FaultsClear();
            const WalkResult got = Walk(&viewA, &viewB, c.shift, forward ? 20 : size - 5000, forward, 2, 0);
            EXPECT_LE(FaultsCallCount("read"), 8);
            const Answer& want = forward ? c.forward : c.backward;
            EXPECT_EQ(got.outcome, want.outcome);
            if (want.outcome == SCAN_FOUND) {
                EXPECT_EQ(got.at, want.at);
            }
        }
    }
    FaultsClear();
    unlink(pathA.c_str());
    unlink(pathB.c_str());
}

// The walk uses copies of the buffers it was given: the editor may drop
// its own before the walk ends, while the helpers still read ahead. The
// files hold many more blocks than four steps take.
TEST(CompareWalkBuffers, OutlivesTheBuffersItWasGiven) {
    const Bytes a(16 << 20, 'q');
    const SparseFile fileA(a, {});
    const SparseFile fileB(a, {});
    CBuffer viewA(fileA.path.c_str(), 0);
    CBuffer viewB(fileB.path.c_str(), 0);
    for (int steps = 1; steps < 5; steps++) {
        CBuffer* copyA = new CBuffer(&viewA);
        CBuffer* copyB = new CBuffer(&viewB);
        CCompareScan scan(copyA, copyB, 0, 0, 1, 2);
        delete copyA;
        delete copyB;
        for (int k = 0; k < steps; k++) EXPECT_EQ(scan.Step(), SCAN_MORE);
    }
    EXPECT_EQ(viewA.ReadFrom(0, 16), 16);
}

}  // namespace
