// The search's walk through a file block by block, with and without the
// helper threads, compared with a plain position-by-position search.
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
