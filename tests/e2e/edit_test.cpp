// Overwrite editing: a typed value changes the byte under the cursor on the
// screen at once and reaches the file only when a movement key leaves it.
// Every case reads the whole file back afterwards.
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "hexdump_checks.h"

namespace kobtest {
namespace {

const char* const kReadOnlyBuffer = "^ BUFFER IS READ ONLY. Type :w<enter> to enable writing...";
const char* const kReadOnlyOption = "^ WRITE MODE IS DISABLED (commandline --read-only)!";

struct EditCase : NamedCase {
    std::vector<std::string> args;  // the file is data.bin, 1000 bytes
    const char* keys;
    std::vector<std::pair<size_t, unsigned char>> written;
};

class Edit : public KobTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Edit, FileHoldsExactlyTheWrittenBytes) {
    const EditCase& c = GetParam();
    makeFile("data.bin", 1000, PatternByte);
    Result r = kob(c.keys, c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(DescribeDifference(readFile("data.bin"), WithChanges(PatternBytes(1000), c.written)), "") << r.screen();
}

// Text-part cells of byte k of a row: column 60 + k, reached by 19 + k rights.
const EditCase kEdits[] = {
    {"TwoHexDigitsThenMove", {"data.bin"}, ":w<Enter>iAb<Right>", {{0, 0xAB}}},
    {"OneHexDigitThenMove", {"data.bin"}, ":w<Enter>if<Right>", {{0, 0x0F}}},
    {"ThirdDigitStartsTheValueAnew", {"data.bin"}, ":w<Enter>i417<Right>", {{0, 0x07}}},
    {"ValueWithoutMoveIsNotWritten", {"data.bin"}, ":w<Enter>iAb", {}},
    {"EscapeDropsThePendingByte", {"data.bin"}, ":w<Enter>i12<Esc><Right>", {}},
    // ZZ quits without writing a Z; the value typed before it is written.
    {"QuitWritesNoZ", {"data.bin"}, ":w<Enter>i<Right*19>ZZ", {}},
    {"QuitWritesTheValueBeforeTheZ", {"data.bin"}, ":w<Enter>i<Right*19>AZZ", {{0, 'A'}}},
    {"QuitWritesTheDigitsBeforeTheZ", {"data.bin"}, ":w<Enter>i4ZZ", {{0, 0x04}}},
    {"QuitAcrossAResizeWritesNoZ", {"data.bin"}, ":w<Enter>i<Right*19>BZ<resize 90x28>Z", {{0, 'B'}}},
    {"ZThenAnotherKeyIsTyped", {"data.bin"}, ":w<Enter>i<Right*19>ZY<Right>", {{0, 'Y'}}},
    {"EachMovedOffByteAtItsOwnAddress",
     {"data.bin"},
     ":w<Enter>i12<Right>34<Down>56<Left>",
     {{0, 0x12}, {1, 0x34}, {20, 0x56}}},
    {"EachByteStartsWithoutDigits", {"data.bin"}, ":w<Enter>i1<Right>2<Right>", {{0, 0x01}, {1, 0x02}}},
    {"MoveWithoutValueWritesNothing", {"data.bin"}, ":w<Enter>i<Right><Down><PgDn><PgUp><Home><End><Tab>", {}},
    {"TextPartCharacter", {"data.bin"}, ":w<Enter>i<Right*19>A<Right>", {{0, 0x41}}},
    {"TextPartLastCharacterWins", {"data.bin"}, ":w<Enter>i<Right*20>xyZ<Left>", {{1, 'Z'}}},
    {"TextPartBackspaceGivesEight", {"data.bin"}, ":w<Enter>i<Right*19><BS><Right>", {{0, 0x08}}},
    {"TextPartEnterIsAValue", {"data.bin"}, ":w<Enter>i<Right*19><Enter><Right>", {{0, 0x0A}}},
    {"LetterLIgnoredInHexPart", {"data.bin"}, ":w<Enter>il<Right>", {}},
    {"LetterLTypedInTextPart", {"data.bin"}, ":w<Enter>i<Right*19>l<Right>", {{0, 0x6C}}},
    {"PageUpAtZeroWritesWithoutMoving", {"data.bin"}, ":w<Enter>i5<PgUp>", {{0, 0x05}}},
    {"HomeWritesBeforeMoving", {"data.bin"}, ":w<Enter>i<Down*3>9<Home>", {{57, 0x09}}},
    // End writes as a move does; the value typed on the last byte then waits
    // for a move of its own.
    {"EndWritesBeforeMoving", {"data.bin"}, ":w<Enter>i<Right*3>7<End>", {{3, 0x07}}},
    {"ValueAfterEndWaitsForAMove", {"data.bin"}, ":w<Enter>i<End>a<Esc><Left>", {}},
    {"ValueAfterEndWrittenByAMove", {"data.bin"}, ":w<Enter>i<End>a<Left>", {{999, 0x0A}}},
    {"EndInTheTextPartTypesThere", {"data.bin"}, ":w<Enter>i<Right*19>x<End>y<Home>", {{0, 'x'}, {999, 'y'}}},
    // Tab in the hex part writes as a move does and goes to the same byte's
    // text cell; in the text part it is the value 0x09.
    {"TabWritesBeforeGoingToTheTextCell", {"data.bin"}, ":w<Enter>i<Right*5>4<Tab>A<Esc><Left>", {{5, 0x04}}},
    {"TabGoesToTheSameBytesTextCell", {"data.bin"}, ":w<Enter>i<Right*5>4<Tab>A<Right>", {{5, 'A'}}},
    {"TabInTheTextPartIsAValue", {"data.bin"}, ":w<Enter>i<Right*19><Tab><Right>", {{0, 0x09}}},
    {"WriteAfterScroll", {"data.bin"}, ":w<Enter>i<Down*24>7e<Up>", {{456, 0x7E}}},
    {"WriteAfterPageDown", {"data.bin"}, ":w<Enter>i<PgDn><Right>C3<Left>", {{457, 0xC3}}},
    {"WriteAfterJump", {"data.bin"}, ":500<Enter>:w<Enter>i99<Left>", {{500, 0x99}}},
    {"WriteOnLastByteOfShortLastPage", {"data.bin"}, ":999<Enter>:w<Enter>iEE<Left><Right>DD<Up>", {{999, 0xDD}}},
    {"WriteOnLastPageThenKeepEditing",
     {"data.bin"},
     ":w<Enter>i<PgDn*2><Down*4>11<Right>22<Up>33<Right>",
     {{988, 0x11}, {989, 0x22}, {970, 0x33}}},
    // Writing switched off: nothing reaches the file, whatever is typed.
    {"FreshBufferIsReadOnly", {"data.bin"}, "iAb<Right>oCd<Right>", {}},
    {"ReadOnlyOptionRefusesWriting", {"-r", "data.bin"}, ":w<Enter>iAb<Right>:w<Enter>o12<Left>", {}},
    {"ReadCommandTurnsWritingOff", {"data.bin"}, ":w<Enter>:r<Enter>iAb<Right>", {}},
    {"WritingOnAgainAfterRead", {"data.bin"}, ":w<Enter>:r<Enter>:w<Enter>iAb<Right>", {{0, 0xAB}}},
};
INSTANTIATE_TEST_SUITE_P(Overwrite, Edit, ::testing::ValuesIn(kEdits), CaseName<EditCase>);

class EditScreen : public KobTest {
protected:
    void SetUp() override {
        KobTest::SetUp();
        makeFile("data.bin", 1000, PatternByte);
    }
    void ExpectFileUnchanged() { EXPECT_EQ(DescribeDifference(readFile("data.bin"), PatternBytes(1000)), ""); }
};

TEST_F(EditScreen, TypedValueShowsAtOnceAndInStatusLine) {
    Result r = kob(":w<Enter>iAb", {"data.bin"});
    const Screen& s = r.screen();
    EXPECT_EQ(s.cells(1, 0, 2), "AB") << s;
    EXPECT_EQ(s.cells(60, 0, 1), ".") << s;  // 0xAB has no glyph of its own
    EXPECT_NE(s.row(24).find("--OVERWRITE--"), std::string::npos) << s;
    EXPECT_NE(s.row(24).find("[171,0xAB,"), std::string::npos) << s;
    ExpectFileUnchanged();
}

TEST_F(EditScreen, TextPartValueShowsItsHexDigits) {
    Result r = kob(":w<Enter>i<Right*19>A", {"data.bin"});
    const Screen& s = r.screen();
    EXPECT_EQ(s.cells(1, 0, 2), "41") << s;
    EXPECT_EQ(s.cells(60, 0, 1), "A") << s;
    ExpectFileUnchanged();
}

// The window keeps a dropped value until it is next read from the file.
TEST_F(EditScreen, EscapedValueGivesWayToTheFilesByte) {
    Result typed = kob(":w<Enter>i12<Esc>", {"data.bin"});
    EXPECT_EQ(typed.screen().cells(1, 0, 2), Hex(PatternByte(0))) << typed.screen();
    EXPECT_EQ(typed.screen().row(24).find("--OVERWRITE--"), std::string::npos) << typed.screen();
    Result reread = kob(":w<Enter>i12<Esc><PgDn><PgUp>", {"data.bin"});
    EXPECT_EQ(reread.screen().cells(1, 0, 2), Hex(PatternByte(0))) << reread.screen();
    ExpectFileUnchanged();
}

TEST_F(EditScreen, WrittenValueIsReadBackAfterLeavingTheWindow) {
    Result r = kob(":w<Enter>iAb<Right><PgDn><PgUp>", {"data.bin"});
    EXPECT_EQ(r.screen().cells(1, 0, 2), "AB") << r.screen();
    EXPECT_EQ(readFile("data.bin")[0], '\xAB');
}

struct HighlightCase : NamedCase {
    const char* keys;
    int caretX;
    int twinX;
    int caretMode;
};

class Highlight : public EditScreen, public ::testing::WithParamInterface<HighlightCase> {};

// Normal mode: the cell under the caret plain, its twin inverse. Overwrite
// mode: the caret's cell bright.
TEST_P(Highlight, FollowsTheMode) {
    const HighlightCase& c = GetParam();
    Result r = kob(c.keys, {"data.bin"});
    const Screen& s = r.screen();
    EXPECT_EQ(s.caretX, c.caretX) << s;
    EXPECT_EQ(s.modeAt(c.caretX, 0), c.caretMode) << s;
    if (c.caretX < 60) {
        EXPECT_EQ(s.modeAt(c.caretX + 1, 0), c.caretMode) << s;
    }
    EXPECT_EQ(s.modeAt(c.twinX, 0), 1) << s;
    EXPECT_EQ(InverseDumpCells(s), c.twinX < 60 ? 2 : 1) << s;
}

const HighlightCase kHighlights[] = {
    {"NormalModeHexPart", "<Right>", 4, 61, 0},
    {"OverwriteModeHexPart", ":w<Enter>i<Right>", 4, 61, 2},
    {"OverwriteModeTextPart", ":w<Enter>i<Right*20>", 61, 4, 2},
    {"NormalModeAfterEscape", ":w<Enter>i<Right><Esc>", 4, 61, 0},
};
INSTANTIATE_TEST_SUITE_P(Overwrite, Highlight, ::testing::ValuesIn(kHighlights), CaseName<HighlightCase>);

struct RefusalCase : NamedCase {
    std::vector<std::string> args;
    const char* keys;
    const char* message;  // the bottom row, trimmed
};

class OverwriteRefusal : public EditScreen, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OverwriteRefusal, ShowsWhyAndStaysInNormalMode) {
    const RefusalCase& c = GetParam();
    Result r = kob(c.keys, c.args);
    EXPECT_EQ(r.screen().rowTrimmed(24), c.message) << r.screen();
    EXPECT_EQ(r.screen().modeAt(0, 24), 1) << r.screen();
    // Still normal mode: 'l' moves instead of being a typed value.
    Result after = kob(std::string(c.keys) + "l", c.args);
    EXPECT_EQ(after.screen().caretX, 4) << after.screen();
    ExpectFileUnchanged();
}

const RefusalCase kRefusals[] = {
    {"IOnFreshBuffer", {"data.bin"}, "i", kReadOnlyBuffer},
    {"OOnFreshBuffer", {"data.bin"}, "o", kReadOnlyBuffer},
    {"IAfterWritingOff", {"data.bin"}, ":w<Enter>:r<Enter>i", kReadOnlyBuffer},
    {"IWithReadOnlyOption", {"-r", "data.bin"}, "i", kReadOnlyOption},
    {"OWithReadOnlyOptionAfterWrite", {"-r", "data.bin"}, ":w<Enter>o", kReadOnlyOption},
};
INSTANTIATE_TEST_SUITE_P(Overwrite, OverwriteRefusal, ::testing::ValuesIn(kRefusals), CaseName<RefusalCase>);

TEST_F(EditScreen, IAndOEnterOverwriteModeWithWritingOn) {
    for (const char* keys : {":w<Enter>i", ":w<Enter>o"}) {
        Result r = kob(keys, {"data.bin"});
        EXPECT_EQ(r.screen().row(24).substr(0, 14), " --OVERWRITE--") << keys << r.screen();
    }
    ExpectFileUnchanged();
}

TEST_F(EditScreen, EmptyFileTakesNoValue) {
    writeFile("empty.bin", "");
    Result r = kob(":w<Enter>i41<Right>A<Esc>", {"empty.bin"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readFile("empty.bin"), "");
}

// An empty file has nothing to overwrite; the refusals of a file that may
// not be written come first.
TEST_F(EditScreen, EmptyFileRefusesOverwriteMode) {
    writeFile("empty.bin", "");
    const struct {
        std::vector<std::string> args;
        const char* keys;
        const char* message;
    } cases[] = {
        {{"empty.bin"}, ":w<Enter>i", "^ NOTHING TO OVERWRITE (the file is empty)"},
        {{"empty.bin"}, ":w<Enter>o", "^ NOTHING TO OVERWRITE (the file is empty)"},
        {{"empty.bin"}, "i", kReadOnlyBuffer},
        {{"-r", "empty.bin"}, ":w<Enter>i", kReadOnlyOption},
    };
    for (const auto& c : cases) {
        const Screen s = kob(c.keys, c.args).screen();
        EXPECT_EQ(s.rowTrimmed(24), c.message) << c.keys << s;
        EXPECT_EQ(s.modeAt(0, 24), 1) << s;
        // Still normal mode: Escape shows the status line without the mark.
        const Screen after = kob(std::string(c.keys) + "<Esc>", c.args).screen();
        EXPECT_EQ(after.rowTrimmed(24).find("--OVERWRITE--"), std::string::npos) << after;
        EXPECT_NE(after.rowTrimmed(24).find("[0/0]"), std::string::npos) << after;
    }
    EXPECT_EQ(readFile("empty.bin"), "");
}

}  // namespace
}  // namespace kobtest
