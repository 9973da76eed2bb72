// The search: typing the pattern on the search screen, and '/', 'n' and 'p'
// moving the view and the cursor to the occurrences, on an 80 x 25 grid
// (19 bytes per row, 456 per screenful, text part from column 60).
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"
#include "hexdump_checks.h"

namespace kobtest {
namespace {

const char* const kNotFound = "^  SEARCH PATTERN NOT FOUND...";

std::string BottomRow(const Screen& s) {
    return s.rowTrimmed(s.height - 1);
}

// A file of 'z' with the given texts at the given addresses.
std::string Planted(size_t size, const std::vector<std::pair<size_t, std::string>>& texts) {
    std::string bytes(size, 'z');
    for (const auto& t : texts) bytes.replace(t.first, t.second.size(), t.second);
    return bytes;
}

// ------------------------------------------------------------ pattern entry

struct EntryCase : NamedCase {
    const char* keys;    // typed after '/'
    const char* hex;     // the hex part of the pattern's first row, trimmed; "~" for none
    const char* bottom;  // the bottom row, trimmed
    int caretX;
};

std::string Trimmed(std::string text) {
    return text.erase(text.find_last_not_of(' ') + 1);
}

class PatternEntry : public KobTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(PatternEntry, ShowsThePatternAndItsLength) {
    const EntryCase& c = GetParam();
    makeFile("data.bin", 1000, PatternByte);
    const Result r = kob(std::string("/") + c.keys + "<dump>", {"data.bin"});
    const std::vector<const Screen*> dumps = r.allLabelled("dump ");
    ASSERT_EQ(dumps.size(), 1u) << r.screen();
    const Screen& s = *dumps[0];
    EXPECT_EQ(Trimmed(s.cells(0, 0, 60)), c.hex) << s;
    EXPECT_EQ(BottomRow(s), c.bottom) << s;
    EXPECT_EQ(s.caretX, c.caretX) << s;
    EXPECT_EQ(s.caretY, 0) << s;
}

const char* const kHex0 = "SEARCH: Expected input hexadecimal values, [#chrs: 0]";
const char* const kHex1 = "SEARCH: Expected input hexadecimal values, [#chrs: 1]";
const char* const kHex2 = "SEARCH: Expected input hexadecimal values, [#chrs: 2]";

// The caret stands after the last value: after its second digit in
// hexadecimal kind, after its character (from column 60) in text kind.
const EntryCase kEntries[] = {
    {"FirstDigitShowsAByteAtOnce", "<Right>4", " 04", kHex1, 3},
    {"SecondDigitCompletesTheByte", "<Right>41", " 41", kHex1, 3},
    {"ThirdDigitStartsANewByte", "<Right>41f", " 41 0F", kHex2, 6},
    {"UpperAndLowerCaseDigits", "<Right>aA", " AA", kHex1, 3},
    {"NoHexDigitsAddNothing", "<Right>g <Tab>xZ", "~", kHex0, 1},
    {"TextTakesTabAndSpace", "a<Tab> ", " 61 09 20", "SEARCH: Expected input text values, [#chrs: 3]", 63},
    {"TextIgnoresUpperHalfAndControls", "<xE9><x01>b", " 62", "SEARCH: Expected input text values, [#chrs: 1]", 61},
    // The pending digit survives the switch: the second digit replaces the
    // text byte typed in between.
    {"PendingDigitAcrossKindSwitch", "<Right>4<Left>x<Right>1", " 04 41", kHex2, 6},
    {"BackspaceDropsThePendingByte", "<Right>4<BS>", "~", kHex0, 1},
    {"DigitAfterBackspaceStartsAPair", "<Right>41f<BS>2", " 41 02", kHex2, 6},
    // Ctrl-U empties the pattern and the pending digit, in the kind chosen;
    // the pattern kept from the last search too.
    {"CtrlUEmptiesTheTextPattern", "abc<x15>", "~", "SEARCH: Expected input text values, [#chrs: 0]", 60},
    {"CtrlUKeepsTheHexKind", "<Right>41<x15>", "~", kHex0, 1},
    {"CtrlUDropsThePendingDigit", "<Right>41f<x15>2", " 02", kHex1, 3},
    {"CtrlUEmptiesTheKeptPattern", "abc<Esc>/<x15>d", " 64", "SEARCH: Expected input text values, [#chrs: 1]", 61},
    {"EndAddsNothing", "a<End>b<Right>4<End>1", " 61 62 41", "SEARCH: Expected input hexadecimal values, [#chrs: 3]",
     9},
};
INSTANTIATE_TEST_SUITE_P(Search, PatternEntry, ::testing::ValuesIn(kEntries), CaseName<EntryCase>);

class SearchScreen : public KobTest {};

// The help block below the "~" row, or from row 2 with an empty pattern,
// headings in inverse video; only the bottom row on a grid too short for it.
TEST_F(SearchScreen, HelpBlockAndFillerRows) {
    makeFile("data.bin", 1000, PatternByte);
    Result r = kob("/<dump>AB<dump>", {"data.bin"});
    std::vector<const Screen*> dumps = r.allLabelled("dump ");
    ASSERT_EQ(dumps.size(), 2u) << r.screen();
    const Screen& empty = *dumps[0];
    EXPECT_EQ(empty.rowTrimmed(0), "~") << empty;
    EXPECT_EQ(empty.rowTrimmed(1), "~") << empty;
    EXPECT_EQ(empty.rowTrimmed(2), " SEARCH PATTERN:") << empty;
    EXPECT_EQ(empty.modeAt(1, 2), 1) << empty;
    EXPECT_EQ(empty.rowTrimmed(3), " <left> / <right>.......switch between hexadecimal or text input");
    EXPECT_EQ(empty.rowTrimmed(6), " <enter>................find first occurrence");
    EXPECT_EQ(empty.rowTrimmed(8), "        <n> searches next occurrence");
    EXPECT_EQ(empty.rowTrimmed(9), "        <p> searches previous occurrence");
    EXPECT_EQ(empty.rowTrimmed(10), " Just start typing the search pattern...");
    EXPECT_EQ(empty.modeAt(1, 10), 1) << empty;
    EXPECT_EQ(empty.rowTrimmed(11), "~") << empty;
    EXPECT_EQ(empty.rowTrimmed(23), "~") << empty;
    EXPECT_EQ(empty.modes(0), std::string(80, '0')) << empty;
    EXPECT_EQ(BottomRow(empty), "SEARCH: Expected input text values, [#chrs: 0]");
    EXPECT_EQ(empty.modeAt(0, 24), 2) << empty;
    EXPECT_EQ(empty.caretX, 60) << empty;
    const Screen& typed = *dumps[1];
    EXPECT_EQ(typed.rowTrimmed(1), "~") << typed;
    EXPECT_EQ(typed.rowTrimmed(2), " SEARCH PATTERN:") << typed;
}

// A grid too short for the help block (it needs y + 9 < H - 1, y being 2
// with an empty pattern): the pattern, its "~" rows and the bottom row, and
// every other row blank, with nothing of the dump left behind.
TEST_F(SearchScreen, ShortGridLeavesNothingOfTheDumpBehind) {
    makeFile("data.bin", 1000, PatternByte);
    const struct {
        int width;
        int height;
        const char* typed;
        int patternRows;  // rows of the pattern ("a" as its first byte), then two "~" rows
    } cases[] = {
        {80, 11, "", 0}, {40, 10, "", 0}, {40, 10, "ab", 1}, {40, 10, "<x61*20>", 3}, {40, 4, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.typed);
        const Result r = kob(std::string("/") + c.typed + "<dump>", {"data.bin"}, c.width, c.height);
        const std::vector<const Screen*> dumps = r.allLabelled("dump ");
        ASSERT_EQ(dumps.size(), 1u) << r.screen();
        const Screen& s = *dumps[0];
        for (int y = 0; y < c.height - 1; y++) {
            if (y < c.patternRows)
                EXPECT_EQ(s.cells(0, y, 3), " 61") << y << s;
            else if (y < c.patternRows + 2)
                EXPECT_EQ(s.rowTrimmed(y), "~") << y << s;
            else
                EXPECT_EQ(s.row(y), std::string(static_cast<size_t>(c.width), ' ')) << y << s;
        }
        EXPECT_EQ(BottomRow(s).substr(0, 7), "SEARCH:") << s;
    }
}

// A pattern longer than a screenful shows a screenful of its tail; the
// count gives the whole length. With the dump area exactly full the cursor
// stands on the last dump row. 26 x 4: 6 bytes per row, 18 per screenful.
TEST_F(SearchScreen, LongPatternShowsItsTail) {
    makeFile("data.bin", 100, PatternByte);
    Result r = kob("/<x61*17>bc<dump><Right><dump>", {"data.bin"}, 26, 4);
    std::vector<const Screen*> dumps = r.allLabelled("dump ");
    ASSERT_EQ(dumps.size(), 2u) << r.screen();
    EXPECT_EQ(dumps[0]->rowTrimmed(0), " 61 61 61 61 61 61 aaaaaa") << *dumps[0];
    EXPECT_EQ(dumps[0]->rowTrimmed(2), " 61 61 61 61 62 63 aaaabc") << *dumps[0];
    EXPECT_EQ(BottomRow(*dumps[0]), std::string("SEARCH: Expected input text values, [#chrs: 19]").substr(0, 26));
    EXPECT_EQ(dumps[0]->caretX, 0) << *dumps[0];
    EXPECT_EQ(dumps[0]->caretY, 2) << *dumps[0];
    EXPECT_EQ(dumps[1]->caretX, 18) << *dumps[1];
    EXPECT_EQ(dumps[1]->caretY, 2) << *dumps[1];
    r = kob("/<x61*17>bc<dump>", {"data.bin"}, 60, 4);
    EXPECT_EQ(BottomRow(*r.allLabelled("dump ")[0]), "SEARCH: Expected input text values, [#chrs: 19]");
}

// Escape leaves the screen but keeps the pattern and its kind for the next
// visit, where the next digit starts a new pair.
TEST_F(SearchScreen, EscapeKeepsPatternAndKind) {
    makeFile("data.bin", 1000, PatternByte);
    const Result r = kob("/<Right>4<Esc><dump>/1<dump>", {"data.bin"});
    const std::vector<const Screen*> dumps = r.allLabelled("dump ");
    ASSERT_EQ(dumps.size(), 2u) << r.screen();
    EXPECT_EQ(dumps[0]->cells(1, 0, 2), "03") << *dumps[0];  // the file's dump again
    EXPECT_EQ(dumps[1]->rowTrimmed(0).substr(0, 6), " 04 01") << *dumps[1];
    EXPECT_EQ(BottomRow(*dumps[1]), kHex2);
}

// ------------------------------------------------------------ the search

struct Step {
    long address;  // the cursor's address afterwards, -1 when not found
    int x;
    int y;
    long top;  // the first byte shown
};

struct SearchCase : NamedCase {
    size_t size;
    std::vector<std::pair<size_t, std::string>> planted;
    const char* keys;  // <dump> after each step
    std::vector<Step> steps;
};

class Search : public KobTest, public ::testing::WithParamInterface<SearchCase> {};

// Each step checks the cursor, the status line's address and the window's
// first byte; a failed step shows the not-found line, and the Escape after it
// shows that the cursor went back where it was.
TEST_P(Search, StepsThroughTheOccurrences) {
    const SearchCase& c = GetParam();
    const std::string bytes = Planted(c.size, c.planted);
    writeFile("data.bin", bytes);
    const Result r = kob(c.keys, {"-r", "data.bin"});
    EXPECT_EQ(r.exitCode, 0);
    const std::vector<const Screen*> dumps = r.allLabelled("dump ");
    ASSERT_EQ(dumps.size(), c.steps.size()) << r.screen();
    for (size_t k = 0; k < c.steps.size(); k++) {
        const Step& want = c.steps[k];
        const Screen& s = *dumps[k];
        SCOPED_TRACE("step " + std::to_string(k));
        if (want.address < 0) {
            EXPECT_EQ(BottomRow(s), kNotFound) << s;
            EXPECT_EQ(s.modeAt(0, 24), 1) << s;
            continue;
        }
        EXPECT_EQ(StatusAddress(s), want.address) << s;
        EXPECT_EQ(s.caretX, want.x) << s;
        EXPECT_EQ(s.caretY, want.y) << s;
        EXPECT_EQ(s.cells(1, 0, 2), Hex(static_cast<unsigned char>(bytes[static_cast<size_t>(want.top)]))) << s;
        EXPECT_EQ(InverseDumpCells(s), want.x < 60 ? 1 : 2) << s;
    }
}

const SearchCase kSearches[] = {
    // Occurrences that overlap: each 'n' moves one byte on, each 'p' one back.
    {"OverlappingForwardAndBack",
     2000,
     {{100, "AAAA"}},
     "/AA<Enter><dump>n<dump>n<dump>n<dump><Esc><dump>p<dump>p<dump>p<dump><Esc><dump>",
     {{100, 16, 5, 0},
      {101, 19, 5, 0},
      {102, 22, 5, 0},
      {-1, 0, 0, 0},
      {102, 22, 5, 0},
      {101, 19, 5, 0},
      {100, 16, 5, 0},
      {-1, 0, 0, 0},
      {100, 16, 5, 0}}},
    // '/' finds the occurrence under the cursor itself.
    {"SlashFindsTheOccurrenceAtTheCursor", 2000, {{3, "xy"}, {50, "xy"}}, "<Right*3>/xy<Enter><dump>", {{3, 10, 0, 0}}},
    // At address 0, and ending on the file's last byte.
    {"FirstAndLastBytesOfTheFile",
     2000,
     {{0, "Hi!"}, {1997, "Hi!"}},
     "/Hi!<Enter><dump>n<dump>n<dump>p<dump>",
     {{0, 1, 0, 0}, {1997, 1, 1, 1978}, {-1, 0, 0, 0}, {0, 1, 0, 0}}},
    // A match outside the view goes to the second row; one inside leaves the
    // view alone; one within the file's first row puts the view at 0.
    {"ViewMovesOnlyForMatchesOutsideIt",
     5000,
     {{10, "QQ"}, {400, "QQ"}, {3000, "QQ"}, {3100, "QQ"}},
     "<Right>/QQ<Enter><dump>n<dump>n<dump>n<dump>p<dump>p<dump>p<dump>",
     {{10, 31, 0, 0},
      {400, 4, 21, 0},
      {3000, 1, 1, 2981},
      {3100, 16, 6, 2981},
      {3000, 1, 1, 2981},
      {400, 1, 1, 381},
      {10, 31, 0, 0}}},
    // A cursor in the text part, its first column included, stays there.
    {"CursorStaysInTheTextPart",
     5000,
     {{300, "QQ"}, {3001, "QQ"}},
     "<Right*19>/QQ<Enter><dump>n<dump>",
     {{300, 60 + 300 % 19, 300 / 19, 0}, {3001, 60, 1, 2982}}},
    // The view shows only the file's last bytes; a match a little before it
    // brings in the file's bytes from the new first row on.
    {"MatchJustBeforeAShortViewAtTheEnd",
     1000,
     {{900, "AB"}},
     ":990<Enter>/AB<Enter><dump>p<dump>",
     {{-1, 0, 0, 0}, {900, 1, 1, 881}}},
};
INSTANTIATE_TEST_SUITE_P(Search, Search, ::testing::ValuesIn(kSearches), CaseName<SearchCase>);

class SearchEdges : public KobTest {};

// The rows of a view moved back from the file's end show the file's bytes,
// not the old window's.
TEST_F(SearchEdges, MovedViewShowsTheFilesBytes) {
    writeFile("data.bin", Planted(1000, {{900, "AB"}, {950, "0123456789"}}));
    const Result r = kob(":990<Enter>/AB<Enter>p", {"-r", "data.bin"});
    const Screen& s = r.screen();
    EXPECT_EQ(s.cells(60, 1, 2), "AB") << s;
    EXPECT_EQ(s.cells(60 + 12, 3, 7), "0123456") << s;  // 950 = 881 + 3 * 19 + 12
    EXPECT_EQ(s.cells(60, 4, 3), "789") << s;
    EXPECT_EQ(s.rowTrimmed(7), "~") << s;  // 1000 - 881 = 119 bytes: rows 0 to 6
}

// Enter on an empty pattern matches at the cursor at once; 'n' and 'p' with
// an empty pattern do nothing.
TEST_F(SearchEdges, EmptyPattern) {
    makeFile("data.bin", 1000, PatternByte);
    const Result r = kob("<Down>/<Enter><dump>np<dump>", {"-r", "data.bin"});
    const std::vector<const Screen*> dumps = r.allLabelled("dump ");
    ASSERT_EQ(dumps.size(), 2u) << r.screen();
    for (const Screen* s : dumps) {
        EXPECT_EQ(StatusAddress(*s), 19) << *s;
        EXPECT_EQ(s->caretX, 1) << *s;
        EXPECT_EQ(s->caretY, 1) << *s;
    }
}

// An empty file: the search finds nothing, 'n' has nowhere to go and 'p' is
// at the top already.
TEST_F(SearchEdges, EmptyFile) {
    writeFile("empty.bin", "");
    const Result r = kob("/a<Enter><dump>n<dump>p<dump>", {"-r", "empty.bin"});
    const std::vector<const Screen*> dumps = r.allLabelled("dump ");
    ASSERT_EQ(dumps.size(), 3u) << r.screen();
    EXPECT_EQ(BottomRow(*dumps[0]), kNotFound);
    EXPECT_EQ(BottomRow(*dumps[1]), "^ Search past tail of buffer...");
    EXPECT_EQ(BottomRow(*dumps[2]), "^ Search at top of buffer...");
    EXPECT_EQ(dumps[2]->modeAt(0, 24), 1) << *dumps[2];
}

struct ClosedScanCase : NamedCase {
    const char* keys;
    const char* bottom;  // the progress line, trimmed
};

class ClosedDuringScan : public KobTest, public ::testing::WithParamInterface<ClosedScanCase> {};

// Closing the window during a long scan ends the scan and the program at
// once: the bottom row still shows the progress, the view has not moved.
TEST_P(ClosedDuringScan, EndsTheScanAndTheProgram) {
    const ClosedScanCase& c = GetParam();
    const std::string big = path("big.bin");
    writeFile("big.bin", "");
    ASSERT_EQ(truncate(big.c_str(), 256L << 20), 0);  // zeros, without the disk
    // The holes read whole, as the search would skip them: the question
    // fails in the first search and in the one after it (the backward case
    // searches twice).
    KobRun run;
    run.keys = c.keys;
    run.args = {"-r", "big.bin"};
    run.deviceOptions = {"--fail", "hole:1:EIO", "--fail", "hole:2:EIO"};
    const Result r = kob(run);
    const Screen& s = r.screen();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(BottomRow(s), c.bottom) << s;
    EXPECT_EQ(s.modeAt(1, 24), 2) << s;
}

const ClosedScanCase kClosedScans[] = {
    {"ForwardFromTheStart", "/<Right>01<Enter><close>", " Searching 0.00%..."},
    {"BackwardFromTheEnd", ":268435455<Enter>/<Right>01<Enter>p<close>", " Searching 100.00%..."},
};
INSTANTIATE_TEST_SUITE_P(Search, ClosedDuringScan, ::testing::ValuesIn(kClosedScans), CaseName<ClosedScanCase>);

}  // namespace
}  // namespace kobtest
