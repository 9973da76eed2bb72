// A typed value still pending when the grid changes or the window is painted
// again stays pending on its byte: nothing reaches the file until a move or
// a quit writes it, the second digit completes it, and Escape drops it.
#include <map>
#include <string>

#include "harness.h"

namespace {

class PendingEdit : public kobtest::KobTest {
protected:
    std::string original = std::string(1000, 'x');
    void SetUp() override {
        KobTest::SetUp();
        writeFile("data.bin", original);
    }
};

struct PendingCase : NamedCase {
    const char* keys;
    std::map<size_t, unsigned char> written;
};

class PendingEditKept : public PendingEdit, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingEditKept, OnlyAMoveOrAQuitWritesIt) {
    const PendingCase& c = GetParam();
    const kobtest::Result result = kob(c.keys, {"data.bin"});
    EXPECT_EQ(result.exitCode, 0);
    std::string expected = original;
    for (const auto& change : c.written) expected[change.first] = static_cast<char>(change.second);
    EXPECT_EQ(readFile("data.bin"), expected) << result.screen();
}

const PendingCase kPending[] = {
    {"HalfAValueAtAResize", ":w<Enter>i4<resize 90x28>", {}},
    {"SecondDigitCompletesItAfterAResize", ":w<Enter>i4<resize 90x28>1<Right>", {{0, 0x41}}},
    {"EscapeDropsItAfterAResize", ":w<Enter>i4<resize 90x28><Esc><Right>", {}},
    {"QuitWritesItAfterAResize", ":w<Enter>i41<resize 100x30>ZZ", {{0, 0x41}}},
    {"TextPartAtFewerRows", ":w<Enter>i<Right*20>Q<resize 80x12>", {}},
    {"TextPartMovedOffAfterFewerRows", ":w<Enter>i<Right*20>Q<resize 80x12><Right>", {{1, 'Q'}}},
    // After a write on the last page the window is shorter than a
    // screenful, and a paint lays it out again.
    {"HalfAValueAtAPaintOfAShortWindow", ":w<Enter>:900<Enter>i41<Right>4<paint>", {{900, 0x41}}},
    {"SecondDigitAfterAPaintOfAShortWindow",
     ":w<Enter>:900<Enter>i41<Right>4<paint>2<Right>",
     {{900, 0x41}, {901, 0x42}}},
    {"ThroughAGridWithoutCells", ":w<Enter>i4<resize 0x0><resize 80x25>1<Right>", {{0, 0x41}}},
};
INSTANTIATE_TEST_SUITE_P(PendingEdit, PendingEditKept, ::testing::ValuesIn(kPending), CaseName<PendingCase>);

// The pending value is shown on its byte after the refit, and Escape gives
// the cell the file's byte back.
TEST_F(PendingEdit, StaysShownOnItsByte) {
    const kobtest::Screen typed = kob(":w<Enter>i4<resize 90x28>", {"data.bin"}).screen();
    EXPECT_EQ(typed.cells(1, 0, 2), "04") << typed;
    EXPECT_NE(typed.rowTrimmed(27).find("[004,0x04,EOT]"), std::string::npos) << typed;
    const kobtest::Screen dropped = kob(":w<Enter>i4<resize 90x28><Esc>", {"data.bin"}).screen();
    EXPECT_EQ(dropped.cells(1, 0, 2), "78") << dropped;
    // Byte 901 is the second of the window read from 900.
    const kobtest::Screen painted = kob(":w<Enter>:900<Enter>i41<Right>4<paint>", {"data.bin"}).screen();
    EXPECT_EQ(painted.cells(4, 0, 2), "04") << painted;
}

}  // namespace
