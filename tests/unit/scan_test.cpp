// The search's substring functions and its block-by-block walk through a
// file, each compared with a plain position-by-position search.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kob.h"
#include "scan.h"
#include "temp_files.h"

namespace {

typedef std::vector<unsigned char> Bytes;

const size_t NONE = SCAN_NOT_FOUND;

bool MatchesAt(const Bytes& data, const Bytes& pattern, size_t at) {
    if (at + pattern.size() > data.size()) return false;
    for (size_t k = 0; k < pattern.size(); k++)
        if (data[at + k] != pattern[k]) return false;
    return true;
}

// The lowest match at or after from, and the highest at or before from.
size_t ReferenceForward(const Bytes& data, const Bytes& pattern, size_t from) {
    for (size_t at = from; at + pattern.size() <= data.size(); at++)
        if (MatchesAt(data, pattern, at)) return at;
    return NONE;
}

size_t ReferenceBackward(const Bytes& data, const Bytes& pattern, size_t from) {
    for (size_t at = from + 1; at-- > 0;)
        if (MatchesAt(data, pattern, at)) return at;
    return NONE;
}

Bytes RandomBytes(std::mt19937& rng, size_t size, int alphabet) {
    std::uniform_int_distribution<int> pick(0, alphabet - 1);
    Bytes bytes(size);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>('a' + pick(rng));
    return bytes;
}

// A pattern that often occurs: a piece of the data, now and then with one
// byte changed, or a random one.
Bytes RandomPattern(std::mt19937& rng, const Bytes& data, size_t size, int alphabet) {
    std::uniform_int_distribution<int> kind(0, 3);
    if (data.size() < size || kind(rng) == 0) return RandomBytes(rng, size, alphabet);
    const size_t at = std::uniform_int_distribution<size_t>(0, data.size() - size)(rng);
    Bytes pattern(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + size));
    if (kind(rng) == 1 && size > 0) pattern[std::uniform_int_distribution<size_t>(0, size - 1)(rng)] = 'a';
    return pattern;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

const char* Chars(const Bytes& bytes) {
    return reinterpret_cast<const char*>(bytes.data());
}

// ------------------------------------------------------- substring search

TEST(ScanSubstring, AgreesWithReferenceOnRandomData) {
    std::mt19937 rng(1);
    for (int round = 0; round < 20000; round++) {
        const int alphabet = 1 + round % 4;
        const Bytes data = RandomBytes(rng, std::uniform_int_distribution<size_t>(0, 300)(rng), alphabet);
        const Bytes pattern = RandomPattern(rng, data, std::uniform_int_distribution<size_t>(1, 70)(rng), alphabet);
        const CScanPattern scan(Chars(pattern), pattern.size());
        const size_t last = data.size() >= pattern.size() ? data.size() - pattern.size() : 0;
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(scan.FindForward(data.data(), data.size()), ReferenceForward(data, pattern, 0));
        ASSERT_EQ(scan.FindBackward(data.data(), data.size()), ReferenceBackward(data, pattern, last));
        const size_t from = std::uniform_int_distribution<size_t>(0, data.size())(rng);
        ASSERT_EQ(scan.FindForwardLinear(data.data(), data.size(), from), ReferenceForward(data, pattern, from));
        ASSERT_EQ(scan.FindBackwardLinear(data.data(), data.size(), from),
                  ReferenceBackward(data, pattern, std::min(from, last)));
    }
}

TEST(ScanSubstring, EmptyPatternAndShortData) {
    const Bytes data = Text("abc");
    const CScanPattern empty("", 0);
    EXPECT_EQ(empty.FindForward(data.data(), 3), 0u);
    EXPECT_EQ(empty.FindBackward(data.data(), 3), 3u);
    const CScanPattern longer("abcd", 4);
    EXPECT_EQ(longer.FindForward(data.data(), 3), NONE);
    EXPECT_EQ(longer.FindBackward(data.data(), 3), NONE);
    EXPECT_EQ(longer.FindForward(data.data(), 0), NONE);
}

TEST(ScanSubstring, PatternHoldingZeroBytes) {
    const Bytes data = {1, 0, 0, 2, 0, 0, 0, 2, 0};
    const Bytes pattern = {0, 0, 2};
    const CScanPattern scan(Chars(pattern), pattern.size());
    EXPECT_EQ(scan.FindForward(data.data(), data.size()), 1u);
    EXPECT_EQ(scan.FindBackward(data.data(), data.size()), 5u);
}

// Patterns over a run of one byte that make a naive search compare the whole
// pattern at every position, planted once in a long run so that the answer
// is known: found at the plant in both directions, and absent without it.
struct WorstCase {
    const char* name;
    std::string (*make)(size_t n);
};

std::string RunThenB(size_t n) {
    return std::string(n - 1, 'a') + "b";
}
std::string BThenRun(size_t n) {
    return "b" + std::string(n - 1, 'a');
}
std::string BInMiddle(size_t n) {
    return std::string(n / 2, 'a') + "b" + std::string(n - 1 - n / 2, 'a');
}

TEST(ScanSubstring, WorstCasesOverOneRepeatedByte) {
    const WorstCase cases[] = {{"a..ab", RunThenB}, {"ba..a", BThenRun}, {"a..ba..a", BInMiddle}};
    const size_t size = 1 << 20;
    for (const WorstCase& c : cases) {
        for (size_t n : {3u, 16u, 100u, 1000u, 70000u}) {
            SCOPED_TRACE(std::string(c.name) + " of length " + std::to_string(n));
            const std::string pattern = c.make(n);
            const CScanPattern scan(pattern.data(), n);
            Bytes data(size, 'a');
            EXPECT_EQ(scan.FindForward(data.data(), size), NONE);
            EXPECT_EQ(scan.FindBackward(data.data(), size), NONE);
            EXPECT_EQ(scan.FindForwardLinear(data.data(), size, 0), NONE);
            EXPECT_EQ(scan.FindBackwardLinear(data.data(), size, size), NONE);
            for (size_t plant : {size_t{0}, size / 3, size - n}) {
                std::copy(pattern.begin(), pattern.end(), data.begin() + static_cast<long>(plant));
                EXPECT_EQ(scan.FindForward(data.data(), size), plant);
                EXPECT_EQ(scan.FindBackward(data.data(), size), plant);
                EXPECT_EQ(scan.FindForwardLinear(data.data(), size, 0), plant);
                EXPECT_EQ(scan.FindBackwardLinear(data.data(), size, size), plant);
                std::fill(data.begin() + static_cast<long>(plant), data.begin() + static_cast<long>(plant + n), 'a');
            }
        }
    }
}

// Periodic data in which both filter bytes match once per period and the
// pattern's start matches too, up to a late mismatch: the search gives up its
// filter after a few thousand positions and carries on linearly. A copy
// planted at each offset in turn, across that switch, is found exactly there.
TEST(ScanSubstring, PeriodicDataThatDefeatsTheFilter) {
    struct Shape {
        const char* period;
        const char* tail;  // after whole periods: breaks the period, ends in step
    };
    const Shape shapes[] = {{"ab", "bb"}, {"abc", "cbc"}};
    for (const Shape& shape : shapes) {
        for (size_t periods : {1u, 20u, 200u}) {
            std::string text;
            for (size_t k = 0; k < periods; k++) text += shape.period;
            const Bytes pattern = Text(text + shape.tail);
            const size_t n = pattern.size();
            Bytes data;
            while (data.size() < 20000)
                data.push_back(static_cast<unsigned char>(shape.period[data.size() % std::strlen(shape.period)]));
            const CScanPattern scan(Chars(pattern), n);
            SCOPED_TRACE(text + shape.tail);
            ASSERT_EQ(scan.FindForward(data.data(), data.size()), NONE);
            ASSERT_EQ(scan.FindBackward(data.data(), data.size()), NONE);
            // Forwards from the start and backwards from the end, each over
            // the offsets where its switch happens.
            for (size_t offset = 0; offset < 5000; offset++) {
                for (int forward = 0; forward < 2; forward++) {
                    const size_t at = forward ? offset : data.size() - n - offset;
                    const auto from = data.begin() + static_cast<long>(at);
                    const Bytes saved(from, from + static_cast<long>(n));
                    std::copy(pattern.begin(), pattern.end(), from);
                    ASSERT_EQ(forward ? scan.FindForward(data.data(), data.size())
                                      : scan.FindBackward(data.data(), data.size()),
                              at);
                    std::copy(saved.begin(), saved.end(), from);
                }
            }
        }
    }
}

// ---------------------------------------------------------- the block walk

// A file of its own for each case, removed afterwards.
class TempFile {
public:
    explicit TempFile(const Bytes& content) : path(MakeTempFile("kob-scan", content.data(), content.size())) {
        EXPECT_FALSE(path.empty());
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
WalkResult Walk(CBuffer* view, const Bytes& pattern, kaddr_t start, int forward, uint64_t block, uint64_t alignment) {
    CBuffer copy(view);
    const CScanPattern prepared(Chars(pattern), pattern.size());
    CSearchScan scan(&copy, &prepared, start, forward, block, alignment);
    WalkResult result = {SCAN_MORE, 0, 0, 0};
    while (result.outcome == SCAN_MORE) {
        result.outcome = scan.Step();
        result.steps++;
    }
    result.position = scan.GetPosition();
    result.error = scan.GetError();
    return result;
}

size_t ExpectedWalk(const Bytes& data, const Bytes& pattern, size_t start, int forward) {
    if (forward) return ReferenceForward(data, pattern, start);
    if (pattern.size() > data.size()) return NONE;
    return ReferenceBackward(data, pattern, std::min(start, data.size() - pattern.size()));
}

TEST(ScanWalk, AgreesWithReferenceAcrossBlockBorders) {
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
TEST(ScanWalk, MatchesAtTheEdges) {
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

TEST(ScanWalk, EmptyFileAndEmptyPattern) {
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
TEST(ScanWalk, FileOfFourGibibytes) {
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

// Blocks are a few screens for short patterns and grow only with a long
// pattern, never with the file.
TEST(ScanWalk, BlockSize) {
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
// delivers nothing, and the walk ends with an error instead of standing still
// or reporting that nothing was found.
TEST(ScanWalk, ReadThatDeliversNothingEndsWithAnError) {
    TempFile temp(Bytes(100000, 'a'));
    CBuffer view(temp.path.c_str(), 0);
    ASSERT_EQ(truncate(temp.path.c_str(), 10000), 0);
    for (int forward = 0; forward < 2; forward++) {
        const WalkResult got = Walk(&view, Text("b"), forward ? 0 : 99999, forward, 4096, 4096);
        EXPECT_EQ(got.outcome, SCAN_FAILED);
        EXPECT_NE(got.error, 0);
    }
}

}  // namespace
