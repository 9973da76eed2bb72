// The search's substring functions, each compared with a plain
// position-by-position search, with every kind of filter kernel the
// processor has.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "scan.h"
#include "temp_files.h"
#include "scan_reference.h"

namespace {

// Every test of this file runs once per kind of kernel; a kind that the
// processor lacks is skipped.
class ScanSubstring : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!ScanUseKernels(GetParam())) GTEST_SKIP() << "not on this processor";
    }
    void TearDown() override { ScanUseKernels(SCAN_KERNELS_BEST); }
};

std::string KernelName(const ::testing::TestParamInfo<int>& kind) {
    switch (kind.param) {
    case SCAN_KERNELS_AVX2:
        return "Avx2";
    case SCAN_KERNELS_SSE2:
        return "Sse2";
    default:
        return "Plain";
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ScanSubstring,
                         ::testing::Values(SCAN_KERNELS_AVX2, SCAN_KERNELS_SSE2, SCAN_KERNELS_PLAIN), KernelName);

// Both searches and both linear scans over the whole range.
void ExpectEverySearchGives(const CScanPattern& scan, const Bytes& data, size_t forward, size_t backward) {
    const size_t size = data.size();
    EXPECT_EQ(scan.FindForward(data.data(), size), forward);
    EXPECT_EQ(scan.FindBackward(data.data(), size), backward);
    EXPECT_EQ(scan.FindForwardLinear(data.data(), size, 0), forward);
    EXPECT_EQ(scan.FindBackwardLinear(data.data(), size, size), backward);
}

TEST_P(ScanSubstring, AgreesWithReferenceOnRandomData) {
    std::mt19937 rng(1);
    for (int round = 0; round < 20000; round++) {
        const int alphabet = 1 + round % 4;
        // Mostly short data; now and then long enough for whole runs of
        // filter groups.
        const size_t longest = round % 8 == 0 ? 3000 : 300;
        const Bytes data = RandomBytes(rng, std::uniform_int_distribution<size_t>(0, longest)(rng), alphabet);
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

TEST_P(ScanSubstring, EmptyPatternAndShortData) {
    const Bytes data = Text("abc");
    const CScanPattern empty("", 0);
    EXPECT_EQ(empty.FindForward(data.data(), 3), 0u);
    EXPECT_EQ(empty.FindBackward(data.data(), 3), 3u);
    const CScanPattern longer("abcd", 4);
    EXPECT_EQ(longer.FindForward(data.data(), 3), NONE);
    EXPECT_EQ(longer.FindBackward(data.data(), 3), NONE);
    EXPECT_EQ(longer.FindForward(data.data(), 0), NONE);
}

TEST_P(ScanSubstring, PatternHoldingZeroBytes) {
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

TEST_P(ScanSubstring, WorstCasesOverOneRepeatedByte) {
    const WorstCase cases[] = {{"a..ab", RunThenB}, {"ba..a", BThenRun}, {"a..ba..a", BInMiddle}};
    const size_t size = 1 << 20;
    for (const WorstCase& c : cases) {
        for (size_t n : {3u, 16u, 100u, 1000u, 70000u}) {
            SCOPED_TRACE(std::string(c.name) + " of length " + std::to_string(n));
            const std::string pattern = c.make(n);
            const CScanPattern scan(pattern.data(), n);
            Bytes data(size, 'a');
            ExpectEverySearchGives(scan, data, NONE, NONE);
            for (size_t plant : {size_t{0}, size / 3, size - n}) {
                std::copy(pattern.begin(), pattern.end(), data.begin() + static_cast<long>(plant));
                ExpectEverySearchGives(scan, data, plant, plant);
                std::fill(data.begin() + static_cast<long>(plant), data.begin() + static_cast<long>(plant + n), 'a');
            }
        }
    }
}

// Data that resembles the pattern almost everywhere: the filter's first
// bytes pass at most positions, so it learns one byte after another and may
// give up for the Two-Way scan. A copy of the pattern planted at each offset
// in turn, across those switches, is found exactly there, in both
// directions, and nothing is found without it.
struct Resemblance {
    std::string name;
    Bytes data;
    Bytes pattern;
};

// The periodic text of size bytes that repeats period.
Bytes Periodic(const std::string& period, size_t size) {
    Bytes bytes(size);
    for (size_t k = 0; k < size; k++) bytes[k] = static_cast<unsigned char>(period[k % period.size()]);
    return bytes;
}

// The periodic text with the byte at index i replaced by the next one of
// the period: it fits the data everywhere but at that byte.
Bytes Broken(const std::string& period, size_t n, size_t i) {
    Bytes bytes = Periodic(period, n);
    bytes[i] = static_cast<unsigned char>(period[(i + 1) % period.size()]);
    return bytes;
}

// Runs of 'a' broken by a 'b' at about every eighth byte, at random: no
// choice of filter bytes turns many positions away.
Bytes SparseBreaks(size_t size) {
    std::mt19937 rng(3);
    Bytes bytes(size);
    for (unsigned char& b : bytes) b = rng() % 8 == 0 ? 'b' : 'a';
    return bytes;
}

std::vector<Resemblance> Resemblances() {
    std::vector<Resemblance> cases;
    const size_t size = 6000;
    for (const std::string period : {"ab", "abc", "abcdefg"}) {
        for (size_t n : {4u, 12u, 64u, 1000u}) {
            const Bytes data = Periodic(period, size);
            const std::string tag = "period " + period + ", n " + std::to_string(n);
            cases.push_back({tag + ", broken at the start", data, Broken(period, n, 0)});
            cases.push_back({tag + ", broken in the middle", data, Broken(period, n, n / 2)});
            cases.push_back({tag + ", broken at the end", data, Broken(period, n, n - 1)});
            if (period == "ab") {
                Bytes aba(n - 2, 'a');
                aba.push_back('b');
                aba.push_back('a');
                cases.push_back({tag + ", a..aba", data, aba});
            }
        }
    }
    for (size_t n : {40u, 200u, 1000u}) {
        cases.push_back({"sparse breaks, a.. of " + std::to_string(n), SparseBreaks(size), Bytes(n, 'a')});
    }
    return cases;
}

// The offsets at which a copy is planted: every one over the stretch in
// which the search changes its ways, then a sample.
std::vector<size_t> PlantOffsets(size_t room) {
    std::vector<size_t> offsets;
    for (size_t at = 0; at <= room; at += at < 700 ? 1 : 61) offsets.push_back(at);
    return offsets;
}

TEST_P(ScanSubstring, DataThatResemblesThePattern) {
    for (const Resemblance& c : Resemblances()) {
        SCOPED_TRACE(c.name);
        Bytes data = c.data;
        const size_t n = c.pattern.size();
        const size_t size = data.size();
        const CScanPattern scan(Chars(c.pattern), n);
        ExpectEverySearchGives(scan, data, FirstMatch(data, c.pattern), LastMatch(data, c.pattern));
        for (size_t offset : PlantOffsets(size - n)) {
            for (int forward = 0; forward < 2; forward++) {
                const size_t at = forward ? offset : size - n - offset;
                const auto from = data.begin() + static_cast<long>(at);
                const Bytes saved(from, from + static_cast<long>(n));
                std::copy(c.pattern.begin(), c.pattern.end(), from);
                // There may be a copy before (after) the plant.
                const size_t want = forward ? FirstMatch(data, c.pattern) : LastMatch(data, c.pattern);
                SCOPED_TRACE("planted at " + std::to_string(at));
                if (forward) {
                    ASSERT_EQ(scan.FindForward(data.data(), size), want);
                    ASSERT_EQ(scan.FindForwardLinear(data.data(), size, 0), want);
                } else {
                    ASSERT_EQ(scan.FindBackward(data.data(), size), want);
                    ASSERT_EQ(scan.FindBackwardLinear(data.data(), size, size), want);
                }
                std::copy(saved.begin(), saved.end(), from);
            }
        }
    }
}

// The linear scans started from every offset over periodic data broken
// here and there, with a periodic pattern (which the Two-Way scan moves by
// its period, remembering what matched) and one whose last byte breaks the
// period.
TEST_P(ScanSubstring, LinearScansFromEveryOffset) {
    std::mt19937 rng(4);
    for (const std::string period : {"ab", "aab", "abaab"}) {
        for (size_t repeats : {1u, 3u, 20u}) {
            const Bytes periodic = Periodic(period, repeats * period.size() + 1);
            Bytes broken = periodic;
            broken.back() = 'c';
            Bytes data = Periodic(period, 2000);
            const auto anywhere = [&](size_t size) {
                return data.begin() +
                       static_cast<long>(std::uniform_int_distribution<size_t>(0, data.size() - size)(rng));
            };
            for (int k = 0; k < 12; k++) *anywhere(1) = 'c';
            for (int k = 0; k < 6; k++) std::copy(broken.begin(), broken.end(), anywhere(broken.size()));
            for (const Bytes& pattern : {periodic, broken}) {
                const CScanPattern scan(Chars(pattern), pattern.size());
                SCOPED_TRACE(std::string(pattern.begin(), pattern.end()));
                // Every match, found once; then the answer from each offset.
                const std::vector<size_t> matches = EveryMatch(data, pattern);
                for (size_t from = 0; from <= data.size(); from++) {
                    const auto after = std::lower_bound(matches.begin(), matches.end(), from);
                    const auto before = std::upper_bound(matches.begin(), matches.end(), from);
                    ASSERT_EQ(scan.FindForwardLinear(data.data(), data.size(), from),
                              after == matches.end() ? NONE : *after);
                    ASSERT_EQ(scan.FindBackwardLinear(data.data(), data.size(), from),
                              before == matches.begin() ? NONE : *(before - 1));
                }
            }
        }
    }
}

// The comparisons find the first and the last difference at every place
// within and across vectors and the 64-byte steps, with a second difference
// elsewhere that the first or the last must not hide.
TEST(ScanCompare, DifferencesAtEveryPlace) {
    for (size_t size : {0u, 1u, 15u, 16u, 17u, 40u, 63u, 64u, 65u, 130u, 200u}) {
        const Bytes a(size, 'x');
        EXPECT_EQ(ScanFirstDifference(a.data(), a.data(), 0, size), size);
        EXPECT_EQ(ScanLastDifference(a.data(), a.data(), 0, size), size);
        EXPECT_EQ(ScanAgreeingTail(a.data(), a.data(), 0, size), 0u);
        for (size_t at = 0; at < size; at++) {
            for (size_t other : {at, (at * 7 + 3) % size}) {
                Bytes b = a;
                b[at] = 'y';
                b[other] = 'z';
                const size_t low = std::min(at, other);
                const size_t high = std::max(at, other);
                for (size_t from = 0; from <= size; from++) {
                    for (size_t to = from; to <= size; to += (to < from + 70 ? 1 : 17)) {
                        const size_t first = low >= from && low < to ? low : high >= from && high < to ? high : to;
                        const size_t last = high >= from && high < to ? high : low >= from && low < to ? low : to;
                        ASSERT_EQ(ScanFirstDifference(a.data(), b.data(), from, to), first) << from << " " << to;
                        ASSERT_EQ(ScanLastDifference(a.data(), b.data(), from, to), last) << from << " " << to;
                    }
                    EXPECT_EQ(ScanAgreeingTail(a.data(), b.data(), from, size), high >= from ? high + 1 : from);
                }
            }
        }
    }
}

}  // namespace
