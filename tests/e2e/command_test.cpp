// Colon commands: the command line, the jump, writing on and off, help,
// quit, and the message each leaves on the bottom row of an 80 x 25 grid.
#include <string>
#include <vector>

#include "harness.h"
#include "hexdump_checks.h"

namespace kobtest {
namespace {

const char* const kPastEnd = "^specified address past length of file...";
const char* const kUnknown = "^ERROR: unknown editor command.";
const char* const kReadOnlyOption = "^ WRITE MODE IS DISABLED (commandline --read-only)!";
const char* const kWritingOn = "^ Writing is ON, OFF = :r<enter>. ATTENTION: CHANGES ARE APPLIED IMMEDIATELY!";
const char* const kWritingOff = "^ Writing is OFF, ON = :w<enter>.";

// A message stands on the bottom row in inverse video; no message leaves the
// status line there, in bright.
void ExpectBottomRow(const Screen& s, const char* message) {
    if (message) {
        EXPECT_EQ(s.rowTrimmed(24), message) << s;
        EXPECT_EQ(s.modeAt(0, 24), 1) << s;
    } else {
        EXPECT_GE(StatusAddress(s), 0) << s;
        EXPECT_EQ(s.modeAt(0, 24), 2) << s;
    }
}

struct JumpCase : NamedCase {
    size_t fileSize;
    const char* keys;
    const char* message;
    int x;
    int y;
    long address;
    long top;  // first byte of the window; -1 for an empty file
};

class Jump : public KobTest, public ::testing::WithParamInterface<JumpCase> {};

// Checks the bottom row right after the command line, then (after Escape has
// redrawn the status line) where the cursor and the window stand.
TEST_P(Jump, LandsOnTheTarget) {
    const JumpCase& c = GetParam();
    makeFile("data.bin", c.fileSize, PatternByte);
    Result r = kob(std::string(c.keys) + "<dump><Esc>", {"data.bin"});
    ExpectBottomRow(r.requested(1), c.message);
    const Screen& s = r.screen();
    EXPECT_EQ(s.caretX, c.x) << s;
    EXPECT_EQ(s.caretY, c.y) << s;
    EXPECT_EQ(StatusAddress(s), c.address) << s;
    if (c.top >= 0) {
        EXPECT_EQ(s.cells(1, 0, 2), Hex(PatternByte(static_cast<size_t>(c.top)))) << s;
        EXPECT_EQ(s.modeAt(TwinColumn80(c.x), c.y), 1) << s;
    }
}

const JumpCase kJumps[] = {
    {"HalfOfTheFile", 1000, ":50%<Enter>", nullptr, 1, 0, 500, 500},
    {"HundredPercentRoundsDown", 1050, ":100%<Enter>", nullptr, 1, 0, 1000, 1000},
    {"PercentAboveHundredIsHundred", 1050, ":150%<Enter>", nullptr, 1, 0, 1000, 1000},
    {"ThirtyThreePercent", 1000, ":33%<Enter>", nullptr, 1, 0, 330, 330},
    {"AddressZero", 1000, "<Down*30>:0<Enter>", nullptr, 1, 0, 0, 0},
    {"ZeroPercent", 1000, "<PgDn><Right>:0%<Enter>", nullptr, 1, 0, 0, 0},
    {"AddressStartsTheWindow", 10000, ":456<Enter>", nullptr, 1, 0, 456, 456},
    {"PastTheEndIsRefused", 999, "<Right>:1000<Enter>", kPastEnd, 4, 0, 1, 0},
    // The end of the file itself addresses no byte: the last byte is taken.
    {"AddressEqualToSizeTakesLastByte", 999, ":999<Enter>", nullptr, 1, 0, 998, 998},
    {"FullPercentOfRoundSizeTakesLastByte", 1000, ":100%<Enter>", nullptr, 1, 0, 999, 999},
    // A window that reaches the end of the file stays when it holds the
    // target; a target before it is read so that it starts the window.
    {"TargetInsideWindowOfSmallFile", 300, ":200<Enter>", nullptr, 31, 10, 200, 0},
    {"TargetInsideLastWindow", 1000, "<PgDn*2>:950<Enter>", nullptr, 1, 2, 950, 912},
    {"TargetBeforeLastWindow", 1000, "<PgDn*2>:900<Enter>", nullptr, 1, 0, 900, 900},
    {"TargetJustBeforeLastWindow", 1000, "<PgDn*2><Down*3>:911<Enter>", nullptr, 1, 0, 911, 911},
    // The grammar: digits end at the first other character.
    {"CharactersAfterDigitsIgnored", 1000, ":12abc<Enter>", nullptr, 1, 0, 12, 12},
    {"CharactersBeforePercentIgnored", 1000, ":12x%<Enter>", nullptr, 1, 0, 120, 120},
    {"DoublePercent", 1000, ":5%%<Enter>", nullptr, 1, 0, 50, 50},
    {"ArrowKeyEndsTheDigits", 1000, ":12<Left>34<Enter>", nullptr, 1, 0, 12, 12},
    // Numbers that 32 bits do not hold are refused, not taken modulo 2^32.
    {"AddressOfThirtyThreeBits", 1000, "<Right>:4294967296<Enter>", kPastEnd, 4, 0, 1, 0},
    {"AddressWrappingToSmallValue", 1000, "<Right>:4294967306<Enter>", kPastEnd, 4, 0, 1, 0},
    {"AddressOfManyDigits", 1000, "<Right>:99999999999999999999999<Enter>", kPastEnd, 4, 0, 1, 0},
    {"LargestAddress", 1000, "<Right>:4294967295<Enter>", kPastEnd, 4, 0, 1, 0},
    {"PercentOfThirtyThreeBits", 1000, "<Right>:4294967346%<Enter>", kPastEnd, 4, 0, 1, 0},
    {"PercentPastSignedRange", 1000, "<Right>:2147483648%<Enter>", kPastEnd, 4, 0, 1, 0},
    {"LargestPercentIsHundred", 1000, ":2147483647%<Enter>", nullptr, 1, 0, 999, 999},
    {"EscapeDropsTheJump", 1000, "<Right>:50%<Esc>", nullptr, 4, 0, 1, 0},
    // Written ":0x" or ":0X", an address or a percentage is hexadecimal.
    {"HexAddress", 1000, ":0x100<Enter>", nullptr, 1, 0, 256, 256},
    {"HexAddressUpperCaseX", 1000, ":0X1f0<Enter>", nullptr, 1, 0, 496, 496},
    {"HexPercent", 1000, ":0x10%<Enter>", nullptr, 1, 0, 160, 160},
    {"HexDigitsEndAtTheFirstOther", 1000, ":0x12g4<Enter>", nullptr, 1, 0, 18, 18},
    {"HexPastTheEndIsRefused", 999, "<Right>:0x3E7<Enter>:0x3E8<Enter>", kPastEnd, 1, 0, 998, 998},
    {"HexAddressPastTheFile", 1000, "<Right>:0x100000000<Enter>", kPastEnd, 4, 0, 1, 0},
    {"HexAddressPastSixtyFourBits", 1000, "<Right>:0x10000000000000000<Enter>", kPastEnd, 4, 0, 1, 0},
    {"LeadingZeroIsStillDecimal", 1000, ":0100<Enter>", nullptr, 1, 0, 100, 100},
    // An empty file has no byte to stand on.
    {"PercentOfEmptyFile", 0, ":5%<Enter>", kPastEnd, 0, 0, 0, -1},
    {"AddressZeroOfEmptyFile", 0, ":0<Enter>", nullptr, 0, 0, 0, -1},
};
INSTANTIATE_TEST_SUITE_P(Commands, Jump, ::testing::ValuesIn(kJumps), CaseName<JumpCase>);

struct MessageCase : NamedCase {
    std::vector<std::string> args;
    const char* keys;
    const char* message;  // nullptr: the status line (or the no-file line)
};

class CommandMessage : public KobTest, public ::testing::WithParamInterface<MessageCase> {};

// After every command line the hex dump is back, with the message (if any)
// over the status line; the editor goes on taking keys ('l' then moves).
TEST_P(CommandMessage, ShowsItsMessageAndReturnsToTheDump) {
    const MessageCase& c = GetParam();
    makeFile("data.bin", 1000, PatternByte);
    Result r = kob(std::string(c.keys) + "<dump>l", c.args);
    EXPECT_EQ(r.exitCode, 0);
    const Screen& after = r.requested(1);
    const bool hasFile = !c.args.empty() && c.args.back() != "-r";
    if (c.message) {
        EXPECT_EQ(after.rowTrimmed(24), c.message) << after;
        EXPECT_EQ(after.modeAt(0, 24), 1) << after;
        EXPECT_EQ(after.caretX, static_cast<int>(std::string(c.message).size())) << after;
    } else if (hasFile) {
        EXPECT_EQ(StatusAddress(after), 0) << after;
    } else {
        EXPECT_EQ(after.rowTrimmed(24), " [BUFFER EMPTY]. Basic Commands <:h> <:ls> <:q>    +   <enter>") << after;
    }
    if (hasFile) {
        EXPECT_EQ(after.cells(1, 0, 2), Hex(PatternByte(0))) << after;
        EXPECT_EQ(r.screen().caretX, 4) << r.screen();
    } else {
        for (int y = 0; y < 24; ++y) EXPECT_EQ(after.rowTrimmed(y), "~") << after;
    }
    EXPECT_EQ(DescribeDifference(readFile("data.bin"), PatternBytes(1000)), "");
}

const MessageCase kMessages[] = {
    {"WriteOn", {"data.bin"}, ":w<Enter>", kWritingOn},
    {"WriteOnTwice", {"data.bin"}, ":w<Enter>:w<Enter>", nullptr},
    {"WriteOff", {"data.bin"}, ":w<Enter>:r<Enter>", kWritingOff},
    {"WriteOffWhenOff", {"data.bin"}, ":r<Enter>", nullptr},
    {"WriteRefusedByOption", {"-r", "data.bin"}, ":w<Enter>", kReadOnlyOption},
    {"WriteRefusedByOptionWithoutFile", {"-r"}, ":w<Enter>", kReadOnlyOption},
    {"WriteWithoutFile", {}, ":w<Enter>", nullptr},
    {"ReadWithoutFile", {}, ":r<Enter>", nullptr},
    {"JumpWithoutFile", {}, ":50%<Enter>", nullptr},
    {"UnknownWithoutFile", {}, ":x<Enter>", kUnknown},
    {"EscapeWithoutFile", {}, ":q<Esc>", nullptr},
    {"QuitWithBlankIsUnknown", {"data.bin"}, ":q <Enter>", kUnknown},
    {"UpperCaseQuitIsUnknown", {"data.bin"}, ":Q<Enter>", kUnknown},
    {"ListWithArgumentIsUnknown", {"data.bin"}, ":ls x<Enter>", kUnknown},
    {"ColonAloneIsUnknown", {"data.bin"}, ":<Enter>", kUnknown},
    {"DoubleLetterIsUnknown", {"data.bin"}, ":hh<Enter>", kUnknown},
    {"ArrowKeyMakesCommandUnknown", {"data.bin"}, ":w<Right><Enter>", kUnknown},
    {"BackspaceKeepsTheColon", {"data.bin"}, ":<BS><BS>w<Enter>", kWritingOn},
    {"BackspaceRemovesLastCharacter", {"data.bin"}, ":wx<BS><Enter>", kWritingOn},
    {"EscapeDropsTheLine", {"data.bin"}, ":w<Esc>", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Commands, CommandMessage, ::testing::ValuesIn(kMessages), CaseName<MessageCase>);

class CommandLine : public KobTest {
protected:
    void SetUp() override {
        KobTest::SetUp();
        makeFile("data.bin", 1000, PatternByte);
    }
};

struct TypedLineCase : NamedCase {
    const char* keys;
    std::string shown;
};

class TypedLine : public CommandLine, public ::testing::WithParamInterface<TypedLineCase> {};

// The line being typed, as the bottom row shows it when the script ends.
TEST_P(TypedLine, ShowsOnTheBottomRow) {
    const TypedLineCase& c = GetParam();
    Result r = kob(c.keys, {"data.bin"});
    const Screen& s = r.screen();
    EXPECT_EQ(s.rowTrimmed(24), c.shown) << s;
    EXPECT_EQ(s.modeAt(0, 24), 2) << s;
    EXPECT_EQ(s.caretX, static_cast<int>(c.shown.size())) << s;
    EXPECT_EQ(s.caretY, 24) << s;
}

const TypedLineCase kTypedLines[] = {
    {"ColonAlone", ":", ":"},
    {"BackspaceKeepsTheColon", ":<BS>", ":"},
    {"BackspacesKeepTheColon", ":<BS><BS><BS>", ":"},
    {"BackspaceRemovesLastCharacter", ":ls<BS>", ":l"},
    {"TabIsIgnoredOtherBytesShown", ":12<Tab><xFF>", ":12\xFF"},
    {"EndAddsNothing", ":12<End>3", ":123"},
    {"MovementKeysShowTheirCodes", ":<PgUp><PgDn><Up><Down><Left><Right><Home>", ":\xE9\xEA\xEB\xEC\xED\xEE\xEF"},
};
INSTANTIATE_TEST_SUITE_P(Commands, TypedLine, ::testing::ValuesIn(kTypedLines), CaseName<TypedLineCase>);

// A paint while a line is typed (a resize, or a bare repaint) draws it again
// on the bottom row with the caret after it, and typing goes on from there:
// the colon command line, with or without a file, the search pattern and the
// file list's command line.
TEST_F(CommandLine, PaintKeepsTheLineBeingTyped) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* keys;
        int height;  // of the grid after the paint
        std::string bottom;
        int caretX;
        int caretY;
    } cases[] = {
        {"command line, resized", {"data.bin"}, ":123<resize 60x20>", 20, ":123", 4, 19},
        {"command line, repainted", {"data.bin"}, ":123<paint>", 25, ":123", 4, 24},
        {"command line on the intro", {}, ":12<resize 60x20>", 20, ":12", 3, 19},
        {"command line on the empty dump", {}, ":x<Enter>:ls<resize 60x20>", 20, ":ls", 3, 19},
        {"search pattern",
         {"data.bin"},
         "/ab<resize 60x20>",
         20,
         "SEARCH: Expected input text values, [#chrs: 2]",
         47,
         0},
        {"file list command", {"data.bin"}, ":ls<Enter>:cd x<resize 60x20>", 20, ":cd x", 5, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result r = kob(std::string(c.keys) + "<dump>", c.args);
        const Screen& s = r.labelled("dump");
        EXPECT_EQ(s.rowTrimmed(c.height - 1), c.bottom) << s;
        EXPECT_EQ(s.modeAt(0, c.height - 1), 2) << s;
        EXPECT_EQ(s.caretX, c.caretX) << s;
        EXPECT_EQ(s.caretY, c.caretY) << s;
    }
    // The line typed on after the paint is the one carried out.
    Result r = kob(":12<resize 60x20>3<Enter><Esc>", {"data.bin"});
    EXPECT_EQ(StatusAddress(r.screen()), 123) << r.screen();
}

TEST_F(CommandLine, QuitEndsTheEditor) {
    Result r = kob(":<BS>q<Enter>:w<Enter>i41<Right>", {"data.bin"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen().rowTrimmed(24), ":q") << r.screen();
    EXPECT_EQ(DescribeDifference(readFile("data.bin"), PatternBytes(1000)), "");
}

// The help screen waits for one key, which it does not interpret.
TEST_F(CommandLine, HelpShowsUntilAnyKey) {
    KobRun run;
    run.keys = "<Right>:h<Enter>l";
    run.args = {"data.bin"};
    run.dumpEach = true;
    Result r = kob(run);
    const Screen* help = nullptr;
    for (const Screen* s : r.events())
        if (s->label.find("<Enter>") != std::string::npos) help = s;
    ASSERT_NE(help, nullptr) << r.out;
    EXPECT_EQ(help->rowTrimmed(0), " kob help...") << *help;
    EXPECT_EQ(help->rowTrimmed(24), " press any key...") << *help;
    const Screen& s = r.screen();
    EXPECT_EQ(s.cells(1, 0, 2), Hex(PatternByte(0))) << s;
    EXPECT_EQ(StatusAddress(s), 1) << s;
    EXPECT_EQ(s.caretX, 4) << s;
}

// With a grid too narrow for a byte per row, a jump keeps its place: the
// dump starts at the target once the grid is wide enough again.
TEST_F(CommandLine, JumpOnNarrowGridShowsOnceWide) {
    Result r = kob(":500<Enter><resize 80x25>", {"data.bin"}, 5, 25);
    const Screen& s = r.screen();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(s.cells(1, 0, 2), Hex(PatternByte(500))) << s;
    EXPECT_EQ(StatusAddress(s), 500) << s;
    EXPECT_EQ(s.caretX, 1) << s;
    EXPECT_EQ(s.caretY, 0) << s;
}

}  // namespace
}  // namespace kobtest
