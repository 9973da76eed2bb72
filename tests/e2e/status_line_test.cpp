// The status line on every width: a line too long for the grid loses whole
// elements (the path, then the percentage, then the byte), never part of a
// number, and its marks stay readable; a message on the bottom row goes
// with the next key.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "harness.h"

namespace kobtest {
namespace {

struct WidthCase : NamedCase {
    std::vector<std::string> args;
    const char* keys;
    int width;
    const char* row;  // the bottom row, without its trailing blanks
};

class StatusWidth : public KobTest, public ::testing::WithParamInterface<WidthCase> {};

// Address 34,762,774 of a 2 GiB image: the whole line is
// " [1.62%] [34762774/2147483648] [000,0x00,NUL] [disk.img]", 57 cells.
TEST_P(StatusWidth, ShowsWholeElementsOnly) {
    const WidthCase& c = GetParam();
    writeFile("disk.img", "");
    std::error_code error;
    std::filesystem::resize_file(path("disk.img"), uint64_t{2} << 30, error);
    if (error) GTEST_SKIP() << "this file system cannot hold a sparse file of 2 GiB";
    const Screen s = kob(c.keys, c.args, c.width, 10).screen();
    EXPECT_EQ(s.rowTrimmed(9), c.row) << s;
    EXPECT_EQ(s.modeAt(0, 9), 2) << s;
}

const char* const kJump = ":34762774<Enter>";
const char* const kJumpOverwrite = ":w<Enter>:34762774<Enter>i";

const WidthCase kWidths[] = {
    {"Wide", {"disk.img"}, kJump, 80, "  [1.62%] [34762774/2147483648] [000,0x00,NUL] [disk.img]"},
    {"JustWideEnough", {"disk.img"}, kJump, 58, "  [1.62%] [34762774/2147483648] [000,0x00,NUL] [disk.img]"},
    {"PathShortened", {"disk.img"}, kJump, 57, "  [1.62%] [34762774/2147483648] [000,0x00,NUL] [....img]"},
    {"NoRoomForThePath", {"disk.img"}, kJump, 53, "  [1.62%] [34762774/2147483648] [000,0x00,NUL]"},
    {"NoRoomForThePercentage", {"disk.img"}, kJump, 40, "  [34762774/2147483648] [000,0x00,NUL]"},
    {"NoRoomForTheByte", {"disk.img"}, kJump, 30, "  [34762774/2147483648]"},
    {"NoRoomForTheAddress", {"disk.img"}, kJump, 20, ""},
    {"ReadOnlyAddressFitsExactly", {"-r", "disk.img"}, kJump, 30, " --RO-- [34762774/2147483648]"},
    {"ReadOnlyMarkAlone", {"-r", "disk.img"}, kJump, 20, " --RO--"},
    {"OverwriteWithoutTheByte", {"disk.img"}, kJumpOverwrite, 40, " --OVERWRITE-- [34762774/2147483648]"},
    {"OverwriteMarkAlone", {"disk.img"}, kJumpOverwrite, 30, " --OVERWRITE--"},
};
INSTANTIATE_TEST_SUITE_P(StatusLine, StatusWidth, ::testing::ValuesIn(kWidths), CaseName<WidthCase>);

struct NoticeCase : NamedCase {
    const char* keys;
    const char* message;
};

class Notice : public KobTest, public ::testing::WithParamInterface<NoticeCase> {};

// 'x' does nothing in normal mode, yet the status line comes back with it.
TEST_P(Notice, GoesWithTheNextKey) {
    const NoticeCase& c = GetParam();
    makeFile("data.bin", 1000, [](size_t i) { return static_cast<unsigned char>(i % 7); });
    const Screen shown = kob(c.keys, {"data.bin"}).screen();
    EXPECT_EQ(shown.rowTrimmed(24), c.message) << shown;
    const Screen after = kob(std::string(c.keys) + "x", {"data.bin"}).screen();
    EXPECT_EQ(after.rowTrimmed(24), "  [0.00%] [0/1000] [000,0x00,NUL] [data.bin]") << after;
    EXPECT_EQ(after.modeAt(0, 24), 2) << after;
}

const NoticeCase kNotices[] = {
    {"NotFound", "/zzz<Enter>", "^  SEARCH PATTERN NOT FOUND..."},
    {"Refusal", "i", "^ BUFFER IS READ ONLY. Type :w<enter> to enable writing..."},
    {"CommandResult", ":w<Enter>", "^ Writing is ON, OFF = :r<enter>. ATTENTION: CHANGES ARE APPLIED IMMEDIATELY!"},
};
INSTANTIATE_TEST_SUITE_P(StatusLine, Notice, ::testing::ValuesIn(kNotices), CaseName<NoticeCase>);

}  // namespace
}  // namespace kobtest
