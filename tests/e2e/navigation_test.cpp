// Cursor movement on the hex dump of an 80 x 25 grid: 19 bytes per row, 456
// per screenful, hex cells at columns 1, 4, ..., 55, text cells at 60 to 78,
// dump rows 0 to 23.
#include <string>
#include <vector>

#include "harness.h"
#include "hexdump_checks.h"

namespace kobtest {
namespace {

struct MoveCase : NamedCase {
    size_t fileSize;
    const char* keys;
    int x;
    int y;
    long address;
    long top;  // address of the first byte shown
};

class Navigation : public KobTest, public ::testing::WithParamInterface<MoveCase> {};

// Each case checks the caret cell, the address on the status line, the first
// byte of the window, and that exactly the cursor's twin cell is inverse (so
// the cell left behind was drawn plain again).
TEST_P(Navigation, EndsOnTheExpectedCell) {
    const MoveCase& c = GetParam();
    makeFile("data.bin", c.fileSize, PatternByte);
    Result r = kob(c.keys, {"data.bin"});
    const Screen& s = r.screen();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(s.caretX, c.x) << s;
    EXPECT_EQ(s.caretY, c.y) << s;
    EXPECT_EQ(StatusAddress(s), c.address) << s;
    EXPECT_EQ(s.cells(1, 0, 2), Hex(PatternByte(static_cast<size_t>(c.top)))) << s;
    EXPECT_EQ(InverseDumpCells(s), c.x < 60 ? 1 : 2) << s;  // a hex twin has two cells
    EXPECT_EQ(s.modeAt(TwinColumn80(c.x), c.y), 1) << s;
    // Moving never writes.
    EXPECT_EQ(DescribeDifference(readFile("data.bin"), PatternBytes(c.fileSize)), "");
}

const MoveCase kColumnWalk[] = {
    {"RightThroughHexCells", 2000, "<Right*18>", 55, 0, 18, 0},
    {"RightFromLastHexCellToFirstTextCell", 2000, "<Right*19>", 60, 0, 0, 0},
    {"LeftFromFirstTextCellToLastHexCell", 2000, "<Right*19><Left>", 55, 0, 18, 0},
    {"RightThroughTextCells", 2000, "<Right*21>", 62, 0, 2, 0},
    {"LeftThroughTextCells", 2000, "<Right*21><Left>", 61, 0, 1, 0},
    {"RightFromLastTextCellWrapsToNextRow", 2000, "<Right*38>", 1, 1, 19, 0},
    {"LeftFromColumnOneWrapsToRowAbove", 2000, "<Down><Left>", 78, 0, 18, 0},
    {"LettersMoveInNormalMode", 2000, "lllhjjk", 7, 1, 21, 0},
    {"DownWithinTheScreen", 2000, "<Right><Down*23>", 4, 23, 438, 0},
    {"DownOnLastRowScrollsOneRow", 2000, "<Right><Down*24>", 4, 23, 457, 19},
    {"RightWrapOnLastRowScrollsOneRow", 2000, "<Down*23><Right*38>", 1, 23, 456, 19},
    {"UpOnRowZeroScrollsBack", 2000, "<Down*24><Up*24>", 1, 0, 0, 0},
    {"LeftWrapOnRowZeroScrollsBack", 2000, "<Down*24><Up*23><Left>", 78, 0, 18, 0},
    {"NothingAboveAddressZero", 2000, "<Left><Up>hk<Right*19><Up>", 60, 0, 0, 0},
    // Home from anywhere, also after a jump and in overwrite mode.
    {"HomeAfterMoves", 2000, "<Down*30><Right*25><Home>", 1, 0, 0, 0},
    {"HomeAfterJump", 2000, ":1500<Enter><Down><Home>", 1, 0, 0, 0},
    {"HomeInOverwriteMode", 2000, ":w<Enter>i<PgDn><Right*20><Home><Esc>", 1, 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(ColumnWalk, Navigation, ::testing::ValuesIn(kColumnWalk), CaseName<MoveCase>);

// A 30-byte file: row 0 holds bytes 0 to 18, row 1 bytes 19 to 29 (byte 29 at
// hex column 31 and text column 70).
const MoveCase kShortRow[] = {
    {"HexRightPastLastByteGoesToRowsFirstTextCell", 30, "<Down><Right*10><Right>", 60, 1, 19, 0},
    {"TextRightOnLastByteIsRefused", 30, "<Down><Right*21><Right>", 70, 1, 29, 0},
    {"LeftFromFirstTextCellTakesRowsLastByte", 30, "<Down><Right*11><Left>", 31, 1, 29, 0},
    {"DownWithoutByteBelowIsRefused", 30, "<Right*12><Down>", 37, 0, 12, 0},
    {"DownOntoShortRow", 30, "<Right*3><Down>", 10, 1, 22, 0},
    {"DownBelowLastRowIsRefused", 30, "<Down><Down>", 1, 1, 19, 0},
    {"RightWrapOntoShortRow", 30, "<Right*38>", 1, 1, 19, 0},
    {"PageDownAtEndIsRefused", 30, "<Right*3><PgDn>", 10, 0, 3, 0},
    {"PageUpAtTopIsRefused", 30, "<Right*3><PgUp>", 10, 0, 3, 0},
};
INSTANTIATE_TEST_SUITE_P(ThirtyBytes, Navigation, ::testing::ValuesIn(kShortRow), CaseName<MoveCase>);

// Paging in a 1000-byte file: windows at 0, 456 and 912; the last one holds
// 88 bytes, rows 0 to 3 full and 12 bytes on row 4.
const MoveCase kPaging[] = {
    {"PageDown", 1000, "<PgDn>", 1, 0, 456, 456},
    {"PageDownKeepsTheCell", 1000, "<Down*3><Right*2><PgDn>", 7, 3, 515, 456},
    {"PageDownOntoLastPage", 1000, "<PgDn*2>", 1, 0, 912, 912},
    {"LastPageCursorUpToRowWithByteInColumn", 1000, "<Down*10><Right*5><PgDn*2>", 16, 4, 993, 912},
    {"LastPageCursorUpPastShortRow", 1000, "<Down*10><Right*15><PgDn*2>", 46, 3, 984, 912},
    {"LastPageInTextPart", 1000, "<Down*10><Right*30><PgDn*2>", 71, 4, 999, 912},
    {"LastPageInTextPartPastShortRow", 1000, "<Down*10><Right*31><PgDn*2>", 72, 3, 981, 912},
    {"PageDownAtLastPageChangesNothing", 1000, "<Down*10><Right*15><PgDn*3>", 46, 3, 984, 912},
    {"PageUpGoesBackOneScreen", 1000, "<PgDn*2><Down><PgUp>", 1, 1, 475, 456},
    {"PageUpAfterJumpGoesToZero", 1000, ":100<Enter><PgUp>", 1, 0, 0, 0},
    {"PageUpAfterJumpKeepsTheCell", 1000, ":100<Enter><Down*2><Right*3><PgUp>", 10, 2, 41, 0},
    {"PageUpAfterJumpPastOneScreen", 1000, ":600<Enter><PgUp>", 1, 0, 144, 144},
    // A last page of 5 bytes: not even row 0 has a byte in the cursor's
    // column, and the cursor takes the window's last byte in its own part.
    {"ShortLastPageHexPartTakesLastByte", 461, "<Right*10><PgDn>", 13, 0, 460, 456},
    {"ShortLastPageTextPartTakesLastByte", 461, "<Down*5><Right*29><PgDn>", 64, 0, 460, 456},
};
INSTANTIATE_TEST_SUITE_P(Paging, Navigation, ::testing::ValuesIn(kPaging), CaseName<MoveCase>);

// End: the file's last byte, with the window ending at the end of the file
// and that byte on the last dump row (1544 = 2000 - 456); the cursor keeps
// its part. A file of a screenful or less is shown from its start.
const MoveCase kEnd[] = {
    {"EndFromTheStart", 2000, "<End>", 55, 23, 1999, 1544},
    {"EndKeepsTheTextPart", 2000, "<Right*19><End>", 78, 23, 1999, 1544},
    {"EndInOverwriteMode", 2000, ":w<Enter>i<Down*3><End><Esc>", 55, 23, 1999, 1544},
    // A jump near the end leaves a window of 100 bytes; End fills the screen.
    {"EndAfterAJumpShowsAFullScreen", 1000, ":900<Enter><End>", 55, 23, 999, 544},
    {"EndOnAScreenfulAndOneByte", 457, "<End>", 55, 23, 456, 1},
    {"EndOnExactlyAScreenful", 456, "<End>", 55, 23, 455, 0},
    {"EndOnAFileShorterThanAScreenful", 30, "<Right*3><End>", 31, 1, 29, 0},
    {"PageDownAfterEndChangesNothing", 2000, "<End><PgDn>", 55, 23, 1999, 1544},
    {"HomeAfterEnd", 2000, "<End><Home>", 1, 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(End, Navigation, ::testing::ValuesIn(kEnd), CaseName<MoveCase>);

// Tab in normal mode: the same byte's cell in the other part; the window and
// the address stay.
const MoveCase kTab[] = {
    {"TabToTheTextCell", 2000, "<Right*5><Tab>", 65, 0, 5, 0},
    {"TabBackToTheHexCell", 2000, "<Right*5><Tab><Tab>", 16, 0, 5, 0},
    {"TabOnAShortLastRow", 30, "<End><Tab>", 70, 1, 29, 0},
    {"TabAfterAScroll", 2000, "<Down*30><Right*18><Tab>", 78, 23, 588, 133},
};
INSTANTIATE_TEST_SUITE_P(Tab, Navigation, ::testing::ValuesIn(kTab), CaseName<MoveCase>);

class NavigationScreen : public KobTest {};

TEST_F(NavigationScreen, LastPageShowsFillerRowsAfterItsBytes) {
    makeFile("data.bin", 1000, PatternByte);
    Result r = kob("<PgDn*2>", {"data.bin"});
    const Screen& s = r.screen();
    EXPECT_EQ(s.cells(1, 4, 2), Hex(PatternByte(988))) << s;
    EXPECT_EQ(s.cells(34, 4, 2), Hex(PatternByte(999))) << s;
    for (int y = 5; y < 24; ++y) EXPECT_EQ(s.rowTrimmed(y), "~") << "row " << y << "\n" << s;
}

// End on every width from 1 to 200, on grids of 24, 2 and 1 dump rows: the
// last byte on the last dump row's last hex cell and the window a full
// screen before the end of the file. A grid without a dump cell moves
// nothing and draws no byte.
TEST_F(NavigationScreen, EndOnEveryWidth) {
    const size_t size = 70000;
    makeFile("data.bin", size, PatternByte);
    const int heights[] = {25, 3, 2};
    std::string keys;
    for (int height : heights)
        for (int width = 1; width <= 200; ++width)
            keys += "<resize " + std::to_string(width) + "x" + std::to_string(height) + "><Home><End><dump>";
    Result r = kob(keys, {"data.bin"});
    const std::vector<const Screen*> dumps = r.allLabelled("dump ");
    ASSERT_EQ(dumps.size(), 600u) << r.err;
    for (const Screen* s : dumps) {
        const int line = s->width > 2 ? (s->width - 2) / 4 : 0;
        const int rows = s->height - 1;
        if (line == 0) continue;
        const size_t top = size - static_cast<size_t>(line * rows);
        const int x = 1 + 3 * (line - 1);
        EXPECT_EQ(s->caretX, x) << *s;
        EXPECT_EQ(s->caretY, rows - 1) << *s;
        EXPECT_EQ(s->cells(x, rows - 1, 2), Hex(PatternByte(size - 1))) << *s;
        EXPECT_EQ(s->cells(1, 0, 2), Hex(PatternByte(top))) << *s;
        const long address = StatusAddress(*s);
        if (address >= 0) {
            EXPECT_EQ(address, static_cast<long>(size - 1)) << *s;
        }
    }
    EXPECT_EQ(DescribeDifference(readFile("data.bin"), PatternBytes(size)), "");
}

TEST_F(NavigationScreen, EmptyFileIgnoresMovementKeys) {
    writeFile("empty.bin", "");
    Result r = kob("<Right><Down><PgDn><PgUp><Home>ljhk", {"empty.bin"});
    const Screen& s = r.screen();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(StatusAddress(s), 0) << s;
    EXPECT_EQ(s.rowTrimmed(0), "~") << s;
    EXPECT_EQ(readFile("empty.bin"), "");
}

struct GridCase : NamedCase {
    int width;
    int height;
};

class GridWithoutDump : public KobTest, public ::testing::WithParamInterface<GridCase> {};

// Grids too narrow for a byte per row or without dump rows must take
// every key without dividing by zero; the file stays as it was.
TEST_P(GridWithoutDump, TakesEveryKey) {
    const GridCase& c = GetParam();
    makeFile("data.bin", 1000, PatternByte);
    const char* keys = "<Right><Left><Down><Up><PgDn><PgUp><Home>ljhk:w<Enter>i41<Right><Esc>:500<Enter>";
    Result r = kob(keys, {"data.bin"}, c.width, c.height);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(DescribeDifference(readFile("data.bin"), PatternBytes(1000)), "");
}

const GridCase kGridsWithoutDump[] = {
    {"NoColumns", 0, 25},   {"OneColumn", 1, 25}, {"ThreeColumns", 3, 25},
    {"FiveColumns", 5, 25}, {"NoRows", 80, 0},    {"OneRow", 80, 1},
};
INSTANTIATE_TEST_SUITE_P(Navigation, GridWithoutDump, ::testing::ValuesIn(kGridsWithoutDump), CaseName<GridCase>);

}  // namespace
}  // namespace kobtest
