// A typed value that is still pending when the window is re-read for a new
// grid size reaches the file, as it does when a movement key leaves it.
#include <string>

#include "harness.h"

namespace {

class PendingEdit : public kobtest::KobTest {};

struct ResizeCase : NamedCase {
    const char* keys;
    size_t address;
    char value;
};

class PendingEditResize : public PendingEdit, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(PendingEditResize, WritesThePendingByte) {
    const ResizeCase& c = GetParam();
    const std::string original(2000, 'x');
    writeFile("data.bin", original);
    const kobtest::Result result = kob(c.keys, {"data.bin"});
    EXPECT_EQ(result.exitCode, 0);
    std::string expected = original;
    expected[c.address] = c.value;
    EXPECT_EQ(readFile("data.bin"), expected);
}

const ResizeCase kResizes[] = {
    {"TwoDigitsThenLarger", ":w<Enter>i41<resize 100x30>", 0, 'A'},
    {"OneDigitThenSmaller", ":w<Enter><Right>i4<resize 60x10>", 1, 0x04},
    {"TextPartThenFewerRows", ":w<Enter>i<Right*20>Q<resize 80x12>", 1, 'Q'},  // the walk reaches the text part
};
INSTANTIATE_TEST_SUITE_P(PendingEdit, PendingEditResize, ::testing::ValuesIn(kResizes), CaseName<ResizeCase>);

TEST_F(PendingEdit, EscapeStillDropsThePendingByteBeforeAResize) {
    const std::string original(2000, 'x');
    writeFile("data.bin", original);
    const kobtest::Result result = kob(":w<Enter>i41<Esc><resize 100x30>", {"data.bin"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile("data.bin"), original);
}

}  // namespace
