// A typed value that is still pending when the window is re-read for a new
// grid size reaches the file, as it does when a movement key leaves it.
#include <string>

#include "harness.h"

namespace {

class PendingEdit : public kobtest::KobTest {};

TEST_F(PendingEdit, ResizeWritesThePendingByte) {
    std::string original(2000, 'x');
    writeFile("data.bin", original);
    struct Case {
        const char* keys;
        size_t address;
        char value;
    } cases[] = {
        {":w<Enter>i41<resize 100x30>", 0, 'A'},
        {":w<Enter><Right>i4<resize 60x10>", 1, 0x04},
        {":w<Enter>i<Right*20>Q<resize 80x12>", 1, 'Q'},  // the walk reaches the text part
    };
    for (const Case& c : cases) {
        writeFile("data.bin", original);
        const kobtest::Result result = kob(c.keys, {"data.bin"});
        EXPECT_EQ(result.exitCode, 0) << c.keys;
        std::string expected = original;
        expected[c.address] = c.value;
        EXPECT_EQ(readFile("data.bin"), expected) << c.keys;
    }
}

TEST_F(PendingEdit, EscapeStillDropsThePendingByteBeforeAResize) {
    const std::string original(2000, 'x');
    writeFile("data.bin", original);
    const kobtest::Result result = kob(":w<Enter>i41<Esc><resize 100x30>", {"data.bin"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readFile("data.bin"), original);
}

}  // namespace
