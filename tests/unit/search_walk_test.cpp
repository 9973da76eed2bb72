// The search's walk through a file block by block, with and without the
// helper threads, compared with a plain position-by-position search.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "kob.h"
#include "scan.h"
#include "scan_reference.h"
#include "syscalls/faults.h"

namespace {

// A file of its own for each case, removed afterwards.
class TempFile {
public:
    explicit TempFile(const Bytes& content) {
        char name[] = "/tmp/kob-scan-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        path = name;
        if (!content.empty()) {
            EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        }
        close(fd);
    }
    ~TempFile() { unlink(path.c_str()); }
    std::string path;
};

struct WalkResult {
    int outcome;
    kaddr_t position;
    int error;
    int steps;
};

// Runs the walk to its end through a copy of a buffer on the file, as the
// editor's search does.
WalkResult Walk(CBuffer* view, const Bytes& pattern, kaddr_t start, int forward, uint64_t block, uint64_t alignment,
                int workers) {
    CBuffer copy(view);
    const CScanPattern prepared(Chars(pattern), pattern.size());
    CSearchScan scan(&copy, &prepared, start, forward, block, alignment, workers);
    WalkResult result = {SCAN_MORE, 0, 0, 0};
    while (result.outcome == SCAN_MORE) {
        result.outcome = scan.Step();
        result.steps++;
    }
    result.position = scan.GetPosition();
    result.error = scan.GetError();
    return result;
}

// Every walk test runs without helper threads, with one and with two.
class ScanWalk : public ::testing::TestWithParam<int> {
protected:
    WalkResult Walk(CBuffer* view, const Bytes& pattern, kaddr_t start, int forward, uint64_t block,
                    uint64_t alignment) {
        return ::Walk(view, pattern, start, forward, block, alignment, GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Workers, ScanWalk, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& w) { return std::to_string(w.param) + "Workers"; });

size_t ExpectedWalk(const Bytes& data, const Bytes& pattern, size_t start, int forward) {
    if (forward) return ReferenceForward(data, pattern, start);
    if (pattern.size() > data.size()) return NONE;
    return ReferenceBackward(data, pattern, std::min(start, data.size() - pattern.size()));
}

TEST_P(ScanWalk, AgreesWithReferenceAcrossBlockBorders) {
    std::mt19937 rng(2);
    const uint64_t blocks[] = {1, 100, 1000, 5000, 70000};
    const uint64_t alignments[] = {1, 16, 4096};
    for (int file = 0; file < 40; file++) {
        const int alphabet = 2 + file % 2;
        const Bytes data = RandomBytes(rng, std::uniform_int_distribution<size_t>(0, 40000)(rng), alphabet);
        TempFile temp(data);
        CBuffer view(temp.path.c_str(), 0);
        ASSERT_EQ(view.err(), 0);
        for (int round = 0; round < 60; round++) {
            // Mostly short patterns that match often; now and then one longer
            // than the smaller blocks.
            const size_t longest = round % 10 == 0 ? 6000 : 12;
            const size_t n = std::uniform_int_distribution<size_t>(1, longest)(rng);
            const Bytes pattern = RandomPattern(rng, data, n, alphabet);
            const size_t start = std::uniform_int_distribution<size_t>(0, data.size())(rng);
            const int forward = round % 2;
            const uint64_t block = blocks[std::uniform_int_distribution<size_t>(0, 4)(rng)];
            const uint64_t alignment = alignments[std::uniform_int_distribution<size_t>(0, 2)(rng)];
            SCOPED_TRACE("file " + std::to_string(file) + " size " + std::to_string(data.size()) + ", n " +
                         std::to_string(n) + ", start " + std::to_string(start) + (forward ? " forward" : " backward") +
                         ", block " + std::to_string(block) + ", alignment " + std::to_string(alignment));
            const WalkResult got = Walk(&view, pattern, static_cast<kaddr_t>(start), forward, block, alignment);
            const size_t want = ExpectedWalk(data, pattern, start, forward);
            if (want == NONE) {
                ASSERT_EQ(got.outcome, SCAN_NOTFOUND);
            } else {
                ASSERT_EQ(got.outcome, SCAN_FOUND);
                ASSERT_EQ(got.position, want);
            }
        }
    }
}

// A sparse file: runs of data and holes, each a whole number of pages (the
// file system's unit) but the last. Its bytes, holes as zeros, are what the
// walk must find its matches in.
struct SparseLayout {
    const char* name;
    // Pages per run, data and hole in turn, starting with a hole when
    // startsWithHole; the last run is cut to tail bytes short of a page.
    std::vector<int> pages;
    int startsWithHole;
    size_t tail;
};

class SparseFile {
public:
    SparseFile(const SparseLayout& layout, std::mt19937& rng) : temp(Bytes{}) {
        const size_t page = 4096;
        int hole = layout.startsWithHole;
        for (int count : layout.pages) {
            const size_t size = static_cast<size_t>(count) * page;
            Bytes run = hole ? Bytes(size, 0) : RandomBytes(rng, size, 3);
            // Data with zeros in it, and every other run ending in zeros,
            // so that a pattern of zeros can run from data into a hole; its
            // first byte is never zero, so that a pattern that ends on it
            // is not one of zeros.
            const int zerosAtTheEnd = static_cast<int>(bytes.size() / page) % 2;
            if (!hole)
                for (size_t k = 0; k < run.size(); k++)
                    if (k % 5 == 1 || (zerosAtTheEnd && k + 3 > run.size())) run[k] = 0;
            bytes.insert(bytes.end(), run.begin(), run.end());
            edges.push_back(bytes.size());
            hole = !hole;
        }
        bytes.resize(bytes.size() > layout.tail ? bytes.size() - layout.tail : 0);
        edges.back() = bytes.size();
        const int fd = open(temp.path.c_str(), O_WRONLY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
        for (size_t k = 0; k < bytes.size(); k += page) {
            const size_t length = std::min(page, bytes.size() - k);
            const Bytes piece(bytes.begin() + static_cast<long>(k), bytes.begin() + static_cast<long>(k + length));
            if (IsDataPage(layout, k / page)) {
                EXPECT_EQ(pwrite(fd, piece.data(), length, static_cast<off_t>(k)), static_cast<ssize_t>(length));
            }
        }
        close(fd);
    }

    // Whether the file system keeps the holes: a file system without them
    // reads the same and says nothing of holes.
    bool HasHoles() const {
        const int fd = open(temp.path.c_str(), O_RDONLY);
        const off_t hole = lseek(fd, 0, SEEK_HOLE);
        close(fd);
        return hole >= 0 && static_cast<size_t>(hole) < bytes.size();
    }

    // Where data and holes meet, and the end.
    size_t Edge(std::mt19937& rng) const {
        return edges[std::uniform_int_distribution<size_t>(0, edges.size() - 1)(rng)];
    }

    TempFile temp;
    Bytes bytes;
    std::vector<size_t> edges;

private:
    static bool IsDataPage(const SparseLayout& layout, size_t page) {
        int hole = layout.startsWithHole;
        for (int count : layout.pages) {
            if (page < static_cast<size_t>(count)) return !hole;
            page -= static_cast<size_t>(count);
            hole = !hole;
        }
        return false;
    }
};

const SparseLayout kSparseLayouts[] = {
    {"HoleAtTheStart", {40, 3, 2, 1}, 1, 0},
    {"HoleAtTheEnd", {3, 2, 1, 40}, 0, 100},
    {"HolesBetweenData", {2, 9, 1, 1, 3, 30, 2}, 0, 7},
    {"OnlyAHole", {60}, 1, 1},
    {"OnePageOfData", {20, 1, 20}, 1, 0},
};

class SparseWalk : public ::testing::TestWithParam<std::tuple<SparseLayout, int>> {};

// Every walk over a sparse file finds what a plain search of its bytes
// finds: patterns from the data, across the edges of holes, and of zeros,
// which match inside holes; from starts in data and in holes, both ways.
TEST_P(SparseWalk, AgreesWithAReadOfEveryByte) {
    const SparseLayout& layout = std::get<0>(GetParam());
    const int workers = std::get<1>(GetParam());
    std::mt19937 rng(11);
    const SparseFile file(layout, rng);
    if (!file.HasHoles()) GTEST_SKIP() << "this file system keeps no holes";
    const Bytes& data = file.bytes;
    CBuffer view(file.temp.path.c_str(), 0);
    ASSERT_EQ(view.err(), 0);
    const uint64_t blocks[] = {1, 5000, 70000};
    for (int round = 0; round < 200; round++) {
        Bytes pattern;
        switch (round % 4) {
        case 0:  // zeros, shorter and longer than a hole
            pattern = Bytes(std::uniform_int_distribution<size_t>(1, 9000)(rng), 0);
            break;
        case 1: {  // across an edge of a hole
            const size_t edge = file.Edge(rng);
            // Mostly a byte or two on one side: the positions at which
            // a pattern just reaches the data.
            const size_t before = std::uniform_int_distribution<size_t>(1, 20)(rng);
            const size_t after = std::uniform_int_distribution<size_t>(1, 3)(rng);
            const int flip = std::uniform_int_distribution<int>(0, 1)(rng);
            const size_t from = edge > (flip ? after : before) ? edge - (flip ? after : before) : 0;
            const size_t to = std::min(data.size(), edge + (flip ? before : after));
            if (from >= to) continue;
            pattern.assign(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(to));
            break;
        }
        default:
            pattern = RandomPattern(rng, data, std::uniform_int_distribution<size_t>(1, 12)(rng), 3);
        }
        // Half of the walks start where data and a hole meet, or a pattern
        // or a byte before or after: where a pattern just fits into a hole
        // or just reaches the data.
        size_t start = std::uniform_int_distribution<size_t>(0, data.size())(rng);
        if (round % 2 == 0) {
            const size_t edge = file.Edge(rng);
            const long n = static_cast<long>(pattern.size());
            const long shifts[] = {-n - 1, -n, -n + 1, -1, 0, 1};
            const long at = static_cast<long>(edge) + shifts[std::uniform_int_distribution<size_t>(0, 5)(rng)];
            start = static_cast<size_t>(std::clamp(at, 0L, static_cast<long>(data.size())));
        }
        const int forward = round % 3 != 0;
        const uint64_t block = blocks[std::uniform_int_distribution<size_t>(0, 2)(rng)];
        SCOPED_TRACE("n " + std::to_string(pattern.size()) + ", start " + std::to_string(start) +
                     (forward ? " forward" : " backward") + ", block " + std::to_string(block));
        const WalkResult got = Walk(&view, pattern, static_cast<kaddr_t>(start), forward, block, 4096, workers);
        const size_t want = ExpectedWalk(data, pattern, start, forward);
        if (want == NONE) {
            ASSERT_EQ(got.outcome, SCAN_NOTFOUND) << "found at " << got.position;
        } else {
            ASSERT_EQ(got.outcome, SCAN_FOUND);
            ASSERT_EQ(got.position, want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SparseWalk,
                         ::testing::Combine(::testing::ValuesIn(kSparseLayouts), ::testing::Values(0, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<SparseLayout, int>>& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::to_string(std::get<1>(p.param)) + "Workers";
                         });

// The holes are not read: through 64 MiB of hole to a match on the last
// bytes takes a read or two. When the question about holes fails, the file
// is read whole, and the match is still found.
TEST(SparseWalkReads, HolesAreNotReadUnlessTheQuestionFails) {
    TempFile temp(Bytes{});
    const uint64_t size = 64u << 20;
    ASSERT_EQ(truncate(temp.path.c_str(), static_cast<off_t>(size)), 0);
    const int fd = open(temp.path.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, "xyz", 3, static_cast<off_t>(size - 3)), 3);
    close(fd);
    CBuffer view(temp.path.c_str(), 0);
    for (int failing = 0; failing < 2; failing++) {
        for (int forward = 0; forward < 2; forward++) {
            FaultsClear();
            char error[128];
            if (failing) {
                ASSERT_TRUE(FaultsPlan("hole:1:EIO", error, sizeof error)) << error;
            }
            const WalkResult got = Walk(&view, Text("xyz"), forward ? 0 : size, forward, 1 << 17, 4096, 0);
            const long reads = FaultsCallCount("read");
            const long maps = FaultsCallCount("map");
            FaultsClear();
            EXPECT_EQ(got.outcome, SCAN_FOUND);
            EXPECT_EQ(got.position, size - 3);
            // Backwards the match is in the first block either way. Read
            // whole, the walk without helpers maps what follows its first
            // blocks in windows of at most 8 MiB.
            if (failing && forward) {
                EXPECT_GE(reads + maps, static_cast<long>(size >> 23));
            } else {
                EXPECT_LE(reads, 2);
                EXPECT_EQ(maps, 0);
            }
        }
    }
    // Backwards through the hole to a match at the start.
    const int again = open(temp.path.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(again, "xyz", 3, 0), 3);
    close(again);
    FaultsClear();
    const WalkResult got = Walk(&view, Text("xyz"), size - 4, 0, 1 << 17, 4096, 2);
    EXPECT_LE(FaultsCallCount("read"), 4);
    EXPECT_EQ(got.outcome, SCAN_FOUND);
    EXPECT_EQ(got.position, 0u);
}

// A match that sits exactly across a border, at the first and on the last
// byte of the file, and the scan's own start: each one is found.
TEST_P(ScanWalk, MatchesAtTheEdges) {
    Bytes data(20000, 'a');
    const Bytes pattern = Text("xyz");
    const size_t places[] = {0, 4094, 8191, 12287, 20000 - 3};
    for (size_t at : places) std::copy(pattern.begin(), pattern.end(), data.begin() + static_cast<long>(at));
    TempFile temp(data);
    CBuffer view(temp.path.c_str(), 0);
    // Forwards from each place finds that place; from one past it, the next.
    for (size_t k = 0; k < 5; k++) {
        WalkResult got = Walk(&view, pattern, static_cast<kaddr_t>(places[k]), 1, 1, 4096);
        EXPECT_EQ(got.outcome, SCAN_FOUND);
        EXPECT_EQ(got.position, places[k]);
        got = Walk(&view, pattern, static_cast<kaddr_t>(places[k]), 0, 1, 4096);
        EXPECT_EQ(got.outcome, SCAN_FOUND);
        EXPECT_EQ(got.position, places[k]);
        got = Walk(&view, pattern, static_cast<kaddr_t>(places[k] + 1), 1, 1, 4096);
        if (k + 1 < 5) {
            EXPECT_EQ(got.position, places[k + 1]);
        } else {
            EXPECT_EQ(got.outcome, SCAN_NOTFOUND);
        }
        if (k > 0) {
            got = Walk(&view, pattern, static_cast<kaddr_t>(places[k] - 1), 0, 1, 4096);
            EXPECT_EQ(got.position, places[k - 1]);
        }
    }
    // Backwards from the file size passes over the positions whose pattern
    // would run past the end, and finds the match that ends on the last byte.
    const WalkResult got = Walk(&view, pattern, 20000, 0, 1, 4096);
    EXPECT_EQ(got.outcome, SCAN_FOUND);
    EXPECT_EQ(got.position, 20000u - 3);
}

TEST_P(ScanWalk, EmptyFileAndEmptyPattern) {
    TempFile empty(Bytes{});
    CBuffer none(empty.path.c_str(), 0);
    EXPECT_EQ(Walk(&none, Text("a"), 0, 1, 1, 4096).outcome, SCAN_NOTFOUND);
    EXPECT_EQ(Walk(&none, Text("a"), 0, 0, 1, 4096).outcome, SCAN_NOTFOUND);
    // The empty pattern matches at the start at once, wherever that is.
    TempFile some(Text("hello"));
    CBuffer view(some.path.c_str(), 0);
    for (int forward = 0; forward < 2; forward++) {
        const WalkResult got = Walk(&view, Bytes{}, 3, forward, 1, 4096);
        EXPECT_EQ(got.outcome, SCAN_FOUND);
        EXPECT_EQ(got.position, 3u);
    }
    // A pattern longer than the file.
    EXPECT_EQ(Walk(&view, Text("hello!"), 0, 1, 1, 4096).outcome, SCAN_NOTFOUND);
    EXPECT_EQ(Walk(&view, Text("hello!"), 5, 0, 1, 4096).outcome, SCAN_NOTFOUND);
}

// A file of 4 GiB and more is seen up to its last address, 0xFFFFFFFE: the
// walk neither wraps to the start nor finds bytes past that address.
TEST_P(ScanWalk, FileOfFourGibibytes) {
    TempFile temp(Bytes{});
    const uint64_t size = (uint64_t{1} << 32) + 4096;
    ASSERT_EQ(truncate(temp.path.c_str(), static_cast<off_t>(size)), 0);
    FILE* file = std::fopen(temp.path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    const struct {
        long address;
        const char* text;
    } plants[] = {{0, "abc"}, {0xFFFFFFF0L, "xyz"}, {0xFFFFFFFEL, "abc"}};
    for (const auto& plant : plants) {
        ASSERT_EQ(fseek(file, plant.address, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(plant.text, 1, 3, file), 3u);
    }
    std::fclose(file);
    CBuffer view(temp.path.c_str(), 0);
    ASSERT_EQ(view.GetFileSize(), size);
    const kaddr_t nearEnd = 0xFFFF0000u;
    WalkResult got = Walk(&view, Text("xyz"), nearEnd, 1, 1 << 16, 4096);
    EXPECT_EQ(got.outcome, SCAN_FOUND);
    EXPECT_EQ(got.position, 0xFFFFFFF0u);
    got = Walk(&view, Text("xyz"), 0xFFFFFFFEu, 0, 1 << 16, 4096);
    EXPECT_EQ(got.outcome, SCAN_FOUND);
    EXPECT_EQ(got.position, 0xFFFFFFF0u);
    // "abc" at 0xFFFFFFFE straddles 2^32.
    got = Walk(&view, Text("abc"), nearEnd, 1, 1 << 16, 4096);
    EXPECT_EQ(got.outcome, SCAN_FOUND);
    EXPECT_EQ(got.position, 0xFFFFFFFEu);
    got = Walk(&view, Text("abc"), size - 1, 0, 1 << 16, 4096);
    EXPECT_EQ(got.outcome, SCAN_FOUND);
    EXPECT_EQ(got.position, 0xFFFFFFFEu);
}

// The editor drops its copy of the buffer before the walk ends (and before
// it is destroyed, when a close ends the search): the helpers, still reading
// ahead, must not need it.
TEST_P(ScanWalk, OutlivesTheBufferItWasGiven) {
    std::mt19937 rng(6);
    const Bytes data = RandomBytes(rng, 4 << 20, 4);
    TempFile temp(data);
    CBuffer view(temp.path.c_str(), 0);
    const Bytes pattern = Text("absent, this text");
    const CScanPattern prepared(Chars(pattern), pattern.size());
    for (int steps = 1; steps < 4; steps++) {
        CBuffer* copy = new CBuffer(&view);
        CSearchScan scan(copy, &prepared, 0, 1, 1 << 16, 4096, GetParam());
        delete copy;
        for (int k = 0; k < steps; k++) EXPECT_EQ(scan.Step(), SCAN_MORE);
    }
    // And the file is still open for the view.
    EXPECT_EQ(view.ReadFrom(0, 16), 16);
}

// Blocks are a few screens for short patterns and grow only with a long
// pattern, never with the file.
TEST(ScanWalkBlocks, BlockSize) {
    EXPECT_EQ(ScanBlockSize(456), ScanBlockSize(0));
    EXPECT_GE(ScanBlockSize(456), 2u * 456);
    EXPECT_LE(ScanBlockSize(456), 4u << 20);
    EXPECT_EQ(ScanBlockSize(10 << 20), 20u << 20);
    TempFile temp(Text("abc"));
    CBuffer view(temp.path.c_str(), 0);
    const std::string longText(1 << 20, 'x');
    const CScanPattern longPattern(longText.data(), longText.size());
    CSearchScan scan(&view, &longPattern, 0, 1, ScanBlockSize(456), SCAN_ALIGNMENT);
    EXPECT_EQ(scan.GetBlockSize(), (2u << 20) + SCAN_ALIGNMENT);
}

// A file cut short after it was opened: the read before the recorded end
// delivers too little, and the walk ends with an error instead of standing
// still or reporting that nothing was found. Forwards, a match in what did
// arrive comes first and is found.
TEST_P(ScanWalk, ReadThatDeliversTooLittleEndsWithAnError) {
    Bytes content(100000, 'a');
    content[9000] = 'b';
    TempFile temp(content);
    CBuffer view(temp.path.c_str(), 0);
    ASSERT_EQ(truncate(temp.path.c_str(), 10000), 0);
    for (uint64_t block : {uint64_t{4096}, uint64_t{1} << 20}) {
        for (int forward = 0; forward < 2; forward++) {
            const WalkResult got = Walk(&view, Text("c"), forward ? 0 : 99999, forward, block, 4096);
            EXPECT_EQ(got.outcome, SCAN_FAILED);
            EXPECT_NE(got.error, 0);
        }
        const WalkResult found = Walk(&view, Text("b"), 0, 1, block, 4096);
        EXPECT_EQ(found.outcome, SCAN_FOUND);
        EXPECT_EQ(found.position, 9000u);
    }
}

}  // namespace
