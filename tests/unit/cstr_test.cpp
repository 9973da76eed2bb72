// Growable strings and raw blocks: how blocks grow (by a whole chunk for a
// byte, by just what is needed for a text), and the byte-string behaviour
// the search pattern relies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "kob.h"
#include "private_field.h"

// The block size of a CStr is private. (An explicit instantiation belongs to
// the template's namespace, outside the unnamed one.)
struct AllocTag {
    using type = size_t CStr::*;
    friend type FieldOf(AllocTag);
};
template struct PrivateField<AllocTag, &CStr::lAlloc>;

namespace {

size_t BlockSize(CStr& s) {
    return s.*FieldOf(AllocTag{});
}

std::string Bytes(CStr& s) {
    return std::string(s.get(), s.getsize());
}

TEST(CStrTest, FreshStringHasNoBlockButAnEmptyText) {
    CStr s(0);
    ASSERT_NE(s.get(), nullptr);
    EXPECT_STREQ(s.get(), "");
    EXPECT_EQ(s.getsize(), 0u);
    EXPECT_EQ(s.get(0), 0);
    EXPECT_EQ(s.startsWith(""), 0);
    EXPECT_EQ(BlockSize(s), 0u);
}

TEST(CStrTest, SizedConstructionGivesAZeroedBlock) {
    CStr s(16);
    EXPECT_EQ(BlockSize(s), 16u);
    EXPECT_EQ(s.getsize(), 0u);
    for (size_t i = 0; i < 16; i++) EXPECT_EQ(s.get()[i], 0) << "byte " << i;
    // The block has room: a short text does not grow it.
    EXPECT_EQ(s.append("abc"), 3);
    EXPECT_EQ(BlockSize(s), 16u);
    EXPECT_STREQ(s.get(), "abc");
}

// One step of a sequence of appends and the block size expected after it.
struct AppendStep {
    const char* text;  // appended as a text; null means append the byte
    char byte;
    int result;
    size_t blockSize;
    const char* contents;
};

struct AppendSequence : NamedCase {
    std::vector<AppendStep> steps;
};

class CStrGrowthTest : public ::testing::TestWithParam<AppendSequence> {};

TEST_P(CStrGrowthTest, BlockGrowsAsTheAppendKindSays) {
    CStr s(0);
    size_t n = 0;
    for (const AppendStep& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        const int got = step.text != nullptr ? s.append(step.text) : s.append(step.byte);
        EXPECT_EQ(got, step.result);
        EXPECT_EQ(BlockSize(s), step.blockSize);
        EXPECT_EQ(Bytes(s), step.contents);
        // The text is always followed by zeros to the end of the block.
        for (size_t i = s.getsize(); i < BlockSize(s); i++) ASSERT_EQ(s.get()[i], 0) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CStrGrowthTest,
    ::testing::Values(
        AppendSequence{"ByteMakesAWholeChunk", {{nullptr, 'a', 1, 8192, "a"}}},
        AppendSequence{"TextGrowsByWhatItNeeds", {{"abc", 0, 3, 4, "abc"}, {"d", 0, 1, 6, "abcd"}}},
        // Exactly room for the text and its terminator still grows the block.
        AppendSequence{"ExactRoomStillGrows",
                       {{"abc", 0, 3, 4, "abc"}, {"d", 0, 1, 6, "abcd"}, {"e", 0, 1, 8, "abcde"}}},
        AppendSequence{"EmptyTextMakesATerminatorBlock", {{"", 0, 0, 1, ""}}},
        AppendSequence{"ByteAfterTextGrowsByAChunk", {{"abc", 0, 3, 4, "abc"}, {nullptr, 'd', 1, 4 + 8192, "abcd"}}},
        AppendSequence{"TextAfterByteFitsInTheChunk", {{nullptr, 'a', 1, 8192, "a"}, {"bcd", 0, 3, 8192, "abcd"}}}),
    CaseName<AppendSequence>);

TEST(CStrTest, ByteAppendsFillTheChunkBeforeGrowing) {
    CStr s(0);
    for (int i = 0; i < 8191; i++) ASSERT_EQ(s.append(static_cast<char>('a' + i % 26)), 1);
    EXPECT_EQ(BlockSize(s), 8192u);  // 8191 bytes of text and the terminator
    EXPECT_EQ(s.getsize(), 8191u);
    EXPECT_EQ(s.append('z'), 1);
    EXPECT_EQ(BlockSize(s), 16384u);
    EXPECT_EQ(s.getsize(), 8192u);
    // Growing may move the block; the text must survive it.
    for (size_t i = 0; i < 8191; i++) ASSERT_EQ(s.get()[i], static_cast<char>('a' + i % 26)) << "byte " << i;
    EXPECT_EQ(s.get()[8191], 'z');
    EXPECT_EQ(s.get()[8192], 0);
}

// A long run of mixed edits, checked against the growth rules written out
// again: after every step the same text and block size, and zeros after the
// text up to the end of the block (checked in full now and then, as the
// blocks grow through many chunks).
TEST(CStrTest, MixedEditsKeepTheRulesAndTheZeros) {
    std::mt19937 rng(5);
    CStr s(0);
    std::string text;
    size_t block = 0;
    for (int step = 0; step < 20000; step++) {
        const auto kind = rng() % 10;
        if (kind < 6) {
            const char c = rng() % 50 == 0 ? '\0' : static_cast<char>('a' + rng() % 26);
            ASSERT_EQ(s.append(c), 1);
            if (text.size() + 1 >= block) block += NEEDMEMORY_CHUNK;
            text += c;
        } else if (kind < 8) {
            const std::string piece(rng() % 40, static_cast<char>('A' + rng() % 26));
            ASSERT_EQ(s.append(piece.c_str()), static_cast<int>(piece.size()));
            if (text.size() + piece.size() + 1 >= block) block += piece.size() + 1;
            text += piece;
        } else if (kind == 8) {
            s.del();
            if (!text.empty()) text.pop_back();
        } else {
            const size_t at = rng() % (text.size() + 5);
            s.setat(at, '#');
            if (at < text.size()) text[at] = '#';
        }
        ASSERT_EQ(BlockSize(s), block) << "step " << step;
        ASSERT_EQ(Bytes(s), text) << "step " << step;
        if (block > 0) {
            ASSERT_EQ(s.get()[text.size()], 0) << "step " << step;
        }
        if (step % 5000 == 0 || step == 19999) {
            for (size_t i = text.size(); i < block; i++) ASSERT_EQ(s.get()[i], 0) << "byte " << i << ", step " << step;
        }
    }
}

TEST(CStrTest, NullTextAppendsNothing) {
    CStr s(0);
    EXPECT_EQ(s.append(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(BlockSize(s), 0u);
    s.append("ab");
    EXPECT_EQ(s.append(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(Bytes(s), "ab");
    EXPECT_EQ(BlockSize(s), 3u);
}

TEST(CStrTest, EmptyTextOnFreshStringMakesStartsWithEmptyTrue) {
    CStr s(0);
    s.append("");
    EXPECT_EQ(s.startsWith(""), 1);
    EXPECT_EQ(s.getsize(), 0u);
}

TEST(CStrTest, ZeroByteCountsButHidesTheRestFromTextViews) {
    CStr s(0);
    s.append("ab");
    EXPECT_EQ(s.append('\0'), 1);
    s.append('c');
    s.append('d');
    EXPECT_EQ(s.getsize(), 5u);
    EXPECT_EQ(Bytes(s), std::string("ab\0cd", 5));
    EXPECT_STREQ(s.get(), "ab");
    EXPECT_EQ(s.get(1), 'b');
    EXPECT_EQ(s.get(2), 0);  // the zero byte, read as the terminator
    EXPECT_EQ(s.get(3), 0);  // past the text's first zero: 0, not 'c'
    EXPECT_EQ(s.startsWith("ab"), 1);
    EXPECT_EQ(s.startsWith("abc"), 0);
}

struct IndexCase {
    size_t index;
    char expected;
};

void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << "index " << c.index;
}

class CStrGetAtTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(CStrGetAtTest, ReadsInsideTheTextAndZeroOutside) {
    CStr s(0);
    s.append("abc");
    EXPECT_EQ(s.get(GetParam().index), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Indexes, CStrGetAtTest,
                         ::testing::Values(IndexCase{0, 'a'}, IndexCase{2, 'c'}, IndexCase{3, 0}, IndexCase{4, 0},
                                           IndexCase{100000, 0}));

TEST(CStrTest, SetAtChangesOnlyBytesOfTheText) {
    CStr s(0);
    s.append("abc");
    s.setat(5, 'x');
    s.setat(3, 'x');  // the terminator is not part of the text
    EXPECT_EQ(Bytes(s), "abc");
    EXPECT_EQ(s.get()[3], 0);
    s.setat(1, 'x');
    EXPECT_EQ(Bytes(s), "axc");
    CStr empty(0);
    empty.setat(0, 'x');  // no block: nothing to write into
    EXPECT_EQ(empty.getsize(), 0u);
}

TEST(CStrTest, DelRemovesTheLastByteAndKeepsTheTerminator) {
    CStr s(0);
    s.append("ab");
    s.del();
    EXPECT_EQ(s.getsize(), 1u);
    EXPECT_STREQ(s.get(), "a");
    EXPECT_EQ(s.get()[1], 0);
    s.del();
    EXPECT_EQ(s.getsize(), 0u);
    s.del();  // empty with a block
    EXPECT_EQ(s.getsize(), 0u);
    EXPECT_STREQ(s.get(), "");
    CStr fresh(0);
    fresh.del();  // empty without a block
    EXPECT_EQ(fresh.getsize(), 0u);
    EXPECT_EQ(BlockSize(fresh), 0u);
}

TEST(CStrTest, ClearReleasesTheBlockAndTheStringCanGrowAgain) {
    CStr s(0);
    s.append("abc");
    s.clear();
    EXPECT_EQ(s.getsize(), 0u);
    EXPECT_EQ(BlockSize(s), 0u);
    ASSERT_NE(s.get(), nullptr);
    EXPECT_STREQ(s.get(), "");
    EXPECT_EQ(s.startsWith(""), 0);
    EXPECT_EQ(s.append("xy"), 2);
    EXPECT_EQ(BlockSize(s), 3u);
    EXPECT_STREQ(s.get(), "xy");
}

struct PrefixCase {
    const char* prefix;
    int expected;
};

void PrintTo(const PrefixCase& c, std::ostream* os) {
    *os << '"' << c.prefix << '"';
}

class CStrStartsWithTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(CStrStartsWithTest, ComparesTheFirstBytes) {
    CStr s(0);
    s.append("abc");
    EXPECT_EQ(s.startsWith(GetParam().prefix), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, CStrStartsWithTest,
                         ::testing::Values(PrefixCase{"", 1}, PrefixCase{"a", 1}, PrefixCase{"abc", 1},
                                           PrefixCase{"abcd", 0}, PrefixCase{"b", 0}, PrefixCase{"A", 0}));

TEST(NeedMemoryTest, GrowsByAChunkOrToTheWantedSize) {
    char* block = nullptr;
    size_t size = 0;
    ASSERT_EQ(needmemory(&block, &size, 0), 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 8192u);
    block[0] = 'k';
    block[8191] = 'z';
    ASSERT_EQ(needmemory(&block, &size, 0), 1);
    EXPECT_EQ(size, 16384u);
    EXPECT_EQ(block[0], 'k');
    EXPECT_EQ(block[8191], 'z');
    ASSERT_EQ(needmemory(&block, &size, 100), 1);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(block[0], 'k');
    freememory(block);
}

TEST(NeedMemoryTest, NullBlockIgnoresAStaleSize) {
    char* block = nullptr;
    size_t size = 12345;
    ASSERT_EQ(needmemory(&block, &size, 0), 1);
    EXPECT_EQ(size, NEEDMEMORY_CHUNK);
    freememory(block);
}

// AddressSanitizer ends the program on an impossible allocation unless its
// option allocator_may_return_null is set, as ctest sets it for the test
// below (tests/CMakeLists.txt).
bool FailedAllocationsReturnNull() {
#if defined(__SANITIZE_ADDRESS__)
    const char* options = std::getenv("ASAN_OPTIONS");
    return options != nullptr && std::strstr(options, "allocator_may_return_null=1") != nullptr;
#else
    return true;
#endif
}

TEST(NeedMemoryTest, FailedGrowthLeavesTheBlockInPlace) {
    if (!FailedAllocationsReturnNull()) GTEST_SKIP() << "needs ASAN_OPTIONS=allocator_may_return_null=1";
    char* block = nullptr;
    size_t size = 0;
    ASSERT_EQ(needmemory(&block, &size, 10), 1);
    std::memcpy(block, "kept", 5);
    char* const before = block;
    EXPECT_EQ(needmemory(&block, &size, SIZE_MAX / 2), 0);
    EXPECT_EQ(block, before);
    EXPECT_EQ(size, 10u);
    EXPECT_STREQ(block, "kept");
    freememory(block);

    char* none = nullptr;
    size_t noneSize = 77;
    EXPECT_EQ(needmemory(&none, &noneSize, SIZE_MAX / 2), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(noneSize, 0u);
}

TEST(NeedMemoryTest, FreeingNullDoesNothing) {
    freememory(nullptr);
}

}  // namespace
