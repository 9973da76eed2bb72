// The editor's screens seen whole: intro, usage, help, the hex dump and its
// geometry, the status and error lines, resizing, quitting and the window's
// own events.
#include <string>
#include <vector>

#include "harness.h"

namespace {

using kobtest::Hex;
using kobtest::KobRun;
using kobtest::Result;
using kobtest::Screen;

std::string padded(const std::string& text, int width) {
    std::string row = text.substr(0, static_cast<size_t>(width));
    row.resize(static_cast<size_t>(width), ' ');
    return row;
}

int centreColumn(const std::string& text, int width) {
    return (width - static_cast<int>(text.size())) / 2;
}

std::string centred(const std::string& text, int width) {
    return padded(std::string(static_cast<size_t>(centreColumn(text, width)), ' ') + text, width);
}

// Mode digits of a row whose cells from column `from` for `count` cells are
// in mode `mode`, all others normal.
std::string modeRun(int width, int from, int count, char mode) {
    std::string digits(static_cast<size_t>(width), '0');
    for (int i = from; i < from + count && i < width; ++i) digits[static_cast<size_t>(i)] = mode;
    return digits;
}

std::string allModes(int width, char mode) {
    return std::string(static_cast<size_t>(width), mode);
}

unsigned char letters(size_t i) {
    return static_cast<unsigned char>('A' + i % 26);
}

const char* const NO_FILE_STATUS = " [BUFFER EMPTY]. Basic Commands <:h> <:ls> <:q>    +   <enter>";

class Screens : public kobtest::KobTest {};

// ------------------------------------------------------------- intro

struct IntroLine {
    const char* text;  // null: the licence line, which may change: only checked for being there
    char mode;
};

const IntroLine INTRO_LINES[] = {
    {" HEXADECIMAL FILE TOOL ", '1'},
    {"Build: Linux", '0'},
    {"Version 0.1", '0'},
    {"", '0'},
    {"", '0'},
    {nullptr, '0'},
    {"", '2'},
    {"type  :q<enter>   to quit      ", '2'},
    {"type  :h<enter>   for help     ", '2'},
    {"type  :ls<enter>  to list files", '2'},
};

void expectIntroLine(const Screen& s, int line, int row) {
    const IntroLine& expected = INTRO_LINES[line];
    if (!expected.text) {
        EXPECT_FALSE(s.rowTrimmed(row).empty()) << "licence line on row " << row << s;
        EXPECT_EQ(s.modes(row), allModes(s.width, '0')) << "row " << row;
        return;
    }
    std::string text = expected.text;
    EXPECT_EQ(s.row(row), centred(text, s.width)) << "row " << row << s;
    EXPECT_EQ(s.modes(row), modeRun(s.width, centreColumn(text, s.width), static_cast<int>(text.size()), expected.mode))
        << "row " << row << s;
}

TEST_F(Screens, IntroOn25RowsCentresItsTableFromRow7WithCreditsAroundIt) {
    Result r = kob("");
    const Screen& s = r.screen();
    ASSERT_EQ(s.height, 25);
    for (int line = 0; line < 10; ++line) expectIntroLine(s, line, 7 + line);
    for (int row : {1, 2, 3, 4, 5, 6, 17, 18, 19, 20, 21, 22, 23}) {
        EXPECT_EQ(s.row(row), padded("", 80)) << "row " << row << s;
        EXPECT_EQ(s.modes(row), allModes(80, '0')) << "row " << row;
    }
    // Credit lines: one centred on the top row, two on the bottom row, one
    // starting with a blank at the left and one ending with a blank at the
    // right, all in normal mode.
    std::string top = s.rowTrimmed(0);
    ASSERT_FALSE(top.empty()) << s;
    size_t first = top.find_first_not_of(' ');
    EXPECT_EQ(first, static_cast<size_t>(centreColumn(top.substr(first), 80))) << s;
    std::string bottom = s.row(24);
    EXPECT_EQ(bottom[0], ' ');
    EXPECT_NE(bottom[1], ' ') << s;
    EXPECT_EQ(bottom[79], ' ');
    EXPECT_NE(bottom[78], ' ') << s;
    EXPECT_EQ(s.modes(0), allModes(80, '0'));
    EXPECT_EQ(s.modes(24), allModes(80, '0'));
    // The command line is empty: the caret waits on the cursor cell.
    EXPECT_EQ(s.caretX, 1);
    EXPECT_EQ(s.caretY, 0);
    EXPECT_TRUE(s.caretVisible);
}

TEST_F(Screens, IntroOn8RowsStartsAtRow0AndTheCreditsOverwriteTheFirstAndLastRows) {
    const Screen tall = kob("").screen();
    const Screen s = kob("", {}, 80, 8).screen();
    ASSERT_EQ(s.height, 8);
    for (int line = 1; line <= 6; ++line) expectIntroLine(s, line, line);
    // Row 7 held table line 7 until the bottom credit line cleared it.
    EXPECT_EQ(s.row(7), tall.row(24)) << s;
    EXPECT_EQ(s.modes(7), tall.modes(24));
    // Row 0: the credit drawn over the inverse title.
    std::string credit = tall.rowTrimmed(0);
    size_t from = credit.find_first_not_of(' ');
    std::string title = " HEXADECIMAL FILE TOOL ";
    std::string text = centred(title, 80);
    std::string modes = modeRun(80, centreColumn(title, 80), static_cast<int>(title.size()), '1');
    for (size_t i = from; i < credit.size(); ++i) {
        text[i] = credit[i];
        modes[i] = '0';
    }
    EXPECT_EQ(s.row(0), text) << s;
    EXPECT_EQ(s.modes(0), modes);
}

// ------------------------------------------------------------- usage

const char* const USAGE_LINES[] = {
    "Hexadecimal Long File Tool",
    "usage: kob [option(s)] [file]",
    "options:",
    "    -h, --help................Displays this message.",
    "    -r, --read-only...........Open buffers in read only modus.",
    "    --version.................Prints the version and ends.",
    "    --changes [file]..........Lists the bytes written (of file, or all).",
    "    --revert file.............Puts back bytes (--session N, --last N).",
    "    --changes --prune days....Drops records older than days.",
    "",
    "press any key...",
};

struct UsageCase : NamedCase {
    std::vector<std::string> args;
    int height;
};

class Usage : public Screens, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(Usage, EndsTheProgramWithStatus0AfterOneKey) {
    const UsageCase& c = GetParam();
    writeFile("x.bin", "Hello");
    KobRun run;
    run.args = c.args;
    run.height = c.height;
    run.keys = "ab:h<Enter>";
    run.dumpEach = true;
    Result r = kob(run);
    EXPECT_EQ(r.exitCode, 0);
    // The start, then the one key: nothing after it was read.
    ASSERT_EQ(r.events().size(), 2u);
    EXPECT_EQ(r.events()[1]->label, "event 1 a");
    const Screen& s = r.screen();
    for (int row = 0; row < c.height; ++row) {
        const int lines = static_cast<int>(sizeof USAGE_LINES / sizeof USAGE_LINES[0]);
        std::string line = row < lines ? USAGE_LINES[row] : "";
        EXPECT_EQ(s.row(row), padded(line, 80)) << "row " << row << s;
        EXPECT_EQ(s.modes(row), allModes(80, '0')) << "row " << row;
    }
    if (c.height == 25) {
        EXPECT_EQ(s.caretX, 16);  // just after "press any key..."
        EXPECT_EQ(s.caretY, 10);
    }
}

const UsageCase kUsageCases[] = {
    {"ShortOption", {"-h"}, 25},
    {"LongOption", {"--help"}, 25},
    {"FileIsNeverOpened", {"-h", "x.bin"}, 25},
    {"LaterOptionIsIgnored", {"--help", "-r"}, 25},
    {"LinesBelowTheGridAreNotDrawn", {"-h"}, 4},
    {"AfterReadOnly", {"-r", "-h"}, 25},
    {"AfterTheFile", {"x.bin", "--help"}, 25},
};
INSTANTIATE_TEST_SUITE_P(Screens, Usage, ::testing::ValuesIn(kUsageCases), CaseName<UsageCase>);

// "--version" prints the version and ends: no screen is opened, so there is
// not even the device's final dump, and no file is opened. A file of that
// name is still reached as "./--version" or after "--".
TEST_F(Screens, VersionIsPrintedWithoutAScreen) {
    writeFile("--version", "Hello");
    const std::vector<std::string> versionRuns[] = {
        {"--version"}, {"-r", "--version"}, {"missing.bin", "--version", "-h"}, {"--version", "--help"}};
    for (const std::vector<std::string>& args : versionRuns) {
        Result r = kob("ZZ", args);
        EXPECT_EQ(r.exitCode, 0) << args[0];
        EXPECT_EQ(r.out, "kob " KOB_VERSION "\n") << args[0];
        EXPECT_EQ(r.err, "") << args[0];
    }
    for (const char* name : {"./--version", "--"}) {
        std::vector<std::string> args = {name};
        if (std::string(name) == "--") args.push_back("--version");
        const Result r = kob("", args);
        const Screen& s = r.screen();
        EXPECT_EQ(s.cells(0, 0, 16), " 48 65 6C 6C 6F ") << name << s;
        EXPECT_NE(s.rowTrimmed(24).find("--version]"), std::string::npos) << name << s;
    }
}

// Options count before and after the file name; "--" ends them, so that a
// file named like an option can be opened, as its path through its folder
// can.
struct OptionsCase : NamedCase {
    std::vector<std::string> args;
    const char* status;
};

class Options : public Screens, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(Options, CountWhereverTheyStandUntilDoubleDash) {
    const OptionsCase& c = GetParam();
    writeFile("-h", "Hello");
    writeFile("-r", "Hello");
    writeFile("-", "Hello");
    writeFile("x.bin", "Hello");
    Result r = kob("", c.args);
    const Screen& s = r.screen();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(s.cells(0, 0, 16), " 48 65 6C 6C 6F ") << s;
    EXPECT_EQ(s.row(24), padded(c.status, 80)) << s;
}

const OptionsCase kOptionsCases[] = {
    {"ReadOnlyAfterTheFile", {"x.bin", "-r"}, " --RO-- [0.00%] [0/5] [072,0x48,ASC] [x.bin]"},
    {"LongReadOnlyAfterTheFile", {"x.bin", "--read-only"}, " --RO-- [0.00%] [0/5] [072,0x48,ASC] [x.bin]"},
    {"ReadOnlyThenAFileNamedLikeAnOption", {"-r", "--", "-h"}, " --RO-- [0.00%] [0/5] [072,0x48,ASC] [-h]"},
    {"LongReadOnlyThenAFileNamedLikeAnOption",
     {"--read-only", "--", "-h"},
     " --RO-- [0.00%] [0/5] [072,0x48,ASC] [-h]"},
    {"DoubleDashThenAFileNamedMinusR", {"--", "-r"}, "  [0.00%] [0/5] [072,0x48,ASC] [-r]"},
    {"NothingIsAnOptionAfterDoubleDash", {"--", "-h"}, "  [0.00%] [0/5] [072,0x48,ASC] [-h]"},
    {"AFileNamedLikeAnOptionThroughItsFolder", {"./-h"}, "  [0.00%] [0/5] [072,0x48,ASC] [./-h]"},
    {"MinusAloneIsAName", {"-r", "-"}, " --RO-- [0.00%] [0/5] [072,0x48,ASC] [-]"},
};
INSTANTIATE_TEST_SUITE_P(Screens, Options, ::testing::ValuesIn(kOptionsCases), CaseName<OptionsCase>);

// A command line the editor cannot follow is told on standard error, as
// other tools tell it, with status 2 and before any screen is opened (so
// there is not even the device's final dump) and any file touched.
struct BadCommandLineCase : NamedCase {
    std::vector<std::string> args;
    const char* complaint;
};

class BadCommandLine : public Screens, public ::testing::WithParamInterface<BadCommandLineCase> {};

TEST_P(BadCommandLine, IsToldOnStandardErrorWithStatus2) {
    const BadCommandLineCase& c = GetParam();
    writeFile("x.bin", "Hello");
    writeFile("y.bin", "Hello");
    KobRun run;
    run.args = c.args;
    run.keys = "i41<Right>ZZ";
    Result r = kob(run);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.complaint) + "\nTry 'kob --help' for the options.\n");
    EXPECT_EQ(readFile("x.bin"), "Hello");
}

const BadCommandLineCase kBadCommandLineCases[] = {
    {"UnknownLongOption", {"--bogus", "x.bin"}, "kob: unknown option '--bogus'"},
    {"UnknownOptionAfterTheFile", {"x.bin", "--bogus"}, "kob: unknown option '--bogus'"},
    {"UnknownShortOption", {"-x", "x.bin"}, "kob: unknown option '-x'"},
    {"OptionsAreNotShortened", {"--read", "x.bin"}, "kob: unknown option '--read'"},
    {"OptionsAreNotJoined", {"-rh", "x.bin"}, "kob: unknown option '-rh'"},
    {"SecondFileName", {"x.bin", "y.bin"}, "kob: one file at a time"},
    {"SecondFileNameAfterDoubleDash", {"x.bin", "--", "-r"}, "kob: one file at a time"},
    {"ToldBeforeALaterUsage", {"--bogus", "-h"}, "kob: unknown option '--bogus'"},
};
INSTANTIATE_TEST_SUITE_P(Screens, BadCommandLine, ::testing::ValuesIn(kBadCommandLineCases),
                         CaseName<BadCommandLineCase>);

// ------------------------------------------------------------- help

const char* const HELP_LINES[] = {
    " kob help...",
    " This tool allows you to modify large binary files.",
    "",
    " COLON COMMANDS:",
    nullptr,  // the sentence on typing a command, free to be reworded: only its indent
    "  From the main screen (=welcome and hexdump)",
    "   :ls..............lists files/folders",
    "   :[address].......Jumps to address or % of file (eg ':15' or ':50%')",
    "                   addresses are decimal unless written ':0x...' (eg ':0x1F0')",
    "   :q or ZZ.........quits",
    "   :w...............Enables writing mode of the buffer",
    "   :r...............Disables writing mode of the buffer",
    "   i or o...........overwrite mode (warning: changes are applied directly)",
    "                   type the hex value in hex part of the screendump",
    "                                       OR",
    "                   the character in the text part of the screendump",
    "   /................Specify search pattern",
    "   n................search next occurrence",
    "   p................search previous occurrence",
    "",
    "  From the filelist screen:",
    "   :cd.............change directory (eg: ':cd /' changes to the root folder).",
    "",
    " The escape key is used to cancel all activities.",
};

class Help : public Screens, public ::testing::WithParamInterface<int> {};

TEST_P(Help, ShowsItsTableThenTildesAndThePromptOnTheBottomRow) {
    const int height = GetParam();
    Result r = kob(":h<Enter><dump>x", {}, 80, height);
    const Screen& s = r.labelled("dump");
    ASSERT_EQ(s.height, height);
    for (int row = 0; row < height - 1; ++row) {
        std::string what = "row " + std::to_string(row);
        if (row >= 24) {
            EXPECT_EQ(s.row(row), padded("~", 80)) << what << s;
        } else if (HELP_LINES[row]) {
            EXPECT_EQ(s.row(row), padded(HELP_LINES[row], 80)) << what << s;
        } else {
            EXPECT_EQ(s.row(row).substr(0, 2), "  ") << what << s;
        }
        EXPECT_EQ(s.modes(row), allModes(80, row == 0 ? '1' : '0')) << what;
    }
    EXPECT_EQ(s.row(height - 1), padded(" press any key...", 80)) << s;
    EXPECT_EQ(s.modes(height - 1), allModes(80, '2'));
}

// 25 rows hold the table and one "~" row, 10 cut the table, 30 add "~" rows.
INSTANTIATE_TEST_SUITE_P(Screens, Help, ::testing::Values(25, 10, 30), [](const ::testing::TestParamInfo<int>& height) {
    return std::to_string(height.param) + "Rows";
});

TEST_F(Screens, AnyKeyLeavesHelpForTheEmptyHexDump) {
    const Screen s = kob(":h<Enter>x").screen();
    for (int row = 0; row < 24; ++row) {
        EXPECT_EQ(s.row(row), padded("~", 80)) << row << s;
        EXPECT_EQ(s.modes(row), allModes(80, '0')) << row;
    }
    EXPECT_EQ(s.row(24), padded(NO_FILE_STATUS, 80)) << s;
    EXPECT_EQ(s.modes(24), allModes(80, '2'));
    EXPECT_EQ(s.caretX, 1);
    EXPECT_EQ(s.caretY, 0);
}

// ------------------------------------------------------------- hex dump

TEST_F(Screens, HelloFillsRow0AndTheOtherDumpRowsShowTildes) {
    writeFile("hello.txt", "Hello");
    const Screen s = kob("", {"hello.txt"}).screen();
    std::string row0 = " 48 65 6C 6C 6F" + std::string(14 * 3 + 1, ' ') + "  Hello" + std::string(15, ' ');
    ASSERT_EQ(row0.size(), 80u);
    EXPECT_EQ(s.row(0), row0) << s;
    // The cursor's byte: its hex cell plain under the caret, its twin in the
    // text area inverse.
    EXPECT_EQ(s.modes(0), modeRun(80, 60, 1, '1'));
    for (int row = 1; row < 24; ++row) {
        EXPECT_EQ(s.row(row), padded("~", 80)) << row << s;
        EXPECT_EQ(s.modes(row), allModes(80, '0')) << row;
    }
    EXPECT_EQ(s.row(24), padded("  [0.00%] [0/5] [072,0x48,ASC] [hello.txt]", 80)) << s;
    EXPECT_EQ(s.modes(24), allModes(80, '2'));
    EXPECT_EQ(s.caretX, 1);
    EXPECT_EQ(s.caretY, 0);
    EXPECT_TRUE(s.caretVisible);
}

struct RowWidthCase {
    int width;
    int bytesPerRow;
    int hexEnd;  // first column after the hex area
    int textStart;
    int between;  // blanks between the two areas
};

class RowWidth : public Screens, public ::testing::WithParamInterface<RowWidthCase> {};

TEST_P(RowWidth, DecidesBytesPerRowAndWhereTheTextAreaStarts) {
    const RowWidthCase& c = GetParam();
    makeFile("letters.bin", 256, letters);
    const Screen s = kob("", {"letters.bin"}, c.width, 25).screen();
    if (c.bytesPerRow == 0) {
        // No dump at all: the dump rows are not even filled with "~".
        EXPECT_EQ(s.row(0), padded("", c.width)) << s;
        return;
    }
    std::string hex = " ";
    std::string text;
    for (int j = 0; j < c.bytesPerRow; ++j) {
        hex += Hex(letters(static_cast<size_t>(j))) + " ";
        text += static_cast<char>(letters(static_cast<size_t>(j)));
    }
    ASSERT_EQ(static_cast<int>(hex.size()), c.hexEnd);
    std::string row0 = hex + std::string(static_cast<size_t>(c.between), ' ') + text + " ";
    EXPECT_EQ(s.row(0), row0) << s;
    EXPECT_EQ(s.cells(c.textStart, 0, c.bytesPerRow), text);
    EXPECT_EQ(s.modeAt(c.textStart, 0), 1);
    // Row 1 goes on with the next bytes.
    EXPECT_EQ(s.cells(1, 1, 2), Hex(letters(static_cast<size_t>(c.bytesPerRow))));
}

const RowWidthCase kRowWidths[] = {
    {80, 19, 58, 60, 2}, {81, 19, 58, 61, 3}, {100, 24, 73, 75, 2}, {6, 1, 4, 4, 0}, {5, 0, 1, 4, 0},
};
INSTANTIATE_TEST_SUITE_P(Screens, RowWidth, ::testing::ValuesIn(kRowWidths),
                         [](const ::testing::TestParamInfo<RowWidthCase>& c) {
                             return std::to_string(c.param.width) + "Columns";
                         });

TEST_F(Screens, GridsOfOneOrTwoRowsDrawOnlyWhatFits) {
    writeFile("h.bin", "Hello");
    // Two rows: one dump row and the status line.
    const Screen two = kob("", {"h.bin"}, 80, 2).screen();
    EXPECT_EQ(two.cells(0, 0, 16), " 48 65 6C 6C 6F ") << two;
    EXPECT_EQ(two.row(1), padded("  [0.00%] [0/5] [072,0x48,ASC] [h.bin]", 80)) << two;
    // One row has no dump row and no bottom line to write: neither the hex
    // dump nor the help screen draws anything.
    for (const char* keys : {"", ":h<Enter><dump>"}) {
        Result r = kob(keys, {"h.bin"}, 80, 1);
        const Screen& one = std::string(keys).empty() ? r.screen() : r.labelled("dump");
        EXPECT_EQ(r.exitCode, 0) << keys;
        EXPECT_EQ(one.row(0), padded("", 80)) << keys << one;
        EXPECT_EQ(one.modes(0), allModes(80, '0')) << keys;
    }
}

// ------------------------------------------------------------- status line

struct StatusCase : NamedCase {
    bool readOnly;
    unsigned char first;
    const char* status;
};

class StatusLine : public Screens, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLine, ShowsModePositionByteAndPath) {
    const StatusCase& c = GetParam();
    makeFile("data.bin", 1000, [&c](size_t i) { return i == 0 ? c.first : letters(i); });
    std::vector<std::string> args = {"data.bin"};
    if (c.readOnly) args.insert(args.begin(), "-r");
    const Screen s = kob("", args).screen();
    EXPECT_EQ(s.row(24), padded(c.status, 80)) << s;
    EXPECT_EQ(s.modes(24), allModes(80, '2'));
    EXPECT_EQ(s.caretX, 1);
    EXPECT_EQ(s.caretY, 0);
}

const StatusCase kStatusCases[] = {
    {"ReadOnlyLetter", true, 0x41, " --RO-- [0.00%] [0/1000] [065,0x41,ASC] [data.bin]"},
    {"WritableLetter", false, 0x41, "  [0.00%] [0/1000] [065,0x41,ASC] [data.bin]"},
    {"ByteZero", true, 0x00, " --RO-- [0.00%] [0/1000] [000,0x00,NUL] [data.bin]"},
    {"ByteFF", true, 0xFF, " --RO-- [0.00%] [0/1000] [255,0xFF,EXT] [data.bin]"},
};
INSTANTIATE_TEST_SUITE_P(Screens, StatusLine, ::testing::ValuesIn(kStatusCases), CaseName<StatusCase>);

TEST_F(Screens, LongPathIsShortenedToItsTailAfterThreeDots) {
    const std::string name = std::string(190, 'p') + "0123456789";
    ASSERT_EQ(name.size(), 200u);
    makeFile(name, 1000, [](size_t i) { return i == 0 ? 0x41 : letters(i); });
    const Screen s = kob("", {"-r", name}).screen();
    // The path's end takes what the other elements leave of 79 cells.
    std::string shown = " --RO-- [0.00%] [0/1000] [065,0x41,ASC] [..." + name.substr(166) + "]";
    EXPECT_EQ(s.row(24), padded(shown, 80)) << s;
    EXPECT_EQ(s.modes(24), allModes(80, '2'));
}

struct OpenFailureCase : NamedCase {
    std::vector<std::string> args;
    const char* error;
    const char* statusStart;
    const char* path;
};

class OpenFailure : public Screens, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailure, ShowsTheErrorLineUntilEscape) {
    const OpenFailureCase& c = GetParam();
    makeFolder("folder");
    Result r = kob("<dump><Esc>", c.args);
    const Screen& before = r.labelled("dump");
    for (int row = 0; row < 24; ++row) EXPECT_EQ(before.row(row), padded("~", 80)) << row << before;
    EXPECT_EQ(before.row(24), padded(c.error, 80)) << before;
    EXPECT_EQ(before.modes(24), allModes(80, '1'));

    const Screen& after = r.screen();
    std::string status = after.rowTrimmed(24);
    std::string start = c.statusStart;
    std::string end = std::string("[") + c.path + "]";
    EXPECT_EQ(status.substr(0, start.size()), start) << after;
    ASSERT_GE(status.size(), end.size()) << after;
    EXPECT_EQ(status.substr(status.size() - end.size()), end) << after;
    EXPECT_EQ(after.modes(24), allModes(80, '2'));
}

const OpenFailureCase kOpenFailures[] = {
    {"MissingFile", {"missing.bin"}, "^ERROR 2: Failed to read file missing.bin", "  [0.00%] [0/0] ", "missing.bin"},
    {"MissingFileReadOnly",
     {"-r", "missing.bin"},
     "^ERROR 2: Failed to read file missing.bin",
     " --RO-- [0.00%] [0/0] ",
     "missing.bin"},
    {"Folder", {"folder"}, "^ERROR 21: Failed to read file folder", "  [0.00%] [0/0] ", "folder"},
};
INSTANTIATE_TEST_SUITE_P(Screens, OpenFailure, ::testing::ValuesIn(kOpenFailures), CaseName<OpenFailureCase>);

// ------------------------------------------------------------- resize

struct ResizeCase : NamedCase {
    const char* keys;
    int width;
    int height;
    int caretX;
    int caretY;
    const char* address;
    size_t top;  // the window's first address after the resize
};

class Resize : public Screens, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(Resize, KeepsTheCursorOnItsByte) {
    const ResizeCase& c = GetParam();
    makeFile("data.bin", 2000, letters);
    const Screen s = kob(c.keys, {"-r", "data.bin"}).screen();
    ASSERT_EQ(s.width, c.width);
    ASSERT_EQ(s.height, c.height);
    EXPECT_EQ(s.caretX, c.caretX) << s;
    EXPECT_EQ(s.caretY, c.caretY);
    int bottom = c.height - 1;
    EXPECT_NE(s.row(bottom).find(c.address), std::string::npos) << s;
    EXPECT_EQ(s.modes(bottom), allModes(c.width, '2'));
    // Every row above the status line is a dump row of the new layout.
    int bytesPerRow = (c.width - 2) / 4;
    EXPECT_EQ(s.cells(1, 0, 2), Hex(letters(c.top))) << s;
    size_t lastRowStart = c.top + static_cast<size_t>((bottom - 1) * bytesPerRow);
    EXPECT_EQ(s.cells(1, bottom - 1, 2), Hex(letters(lastRowStart))) << s;
}

const ResizeCase kResizes[] = {
    // Wider rows: 24 bytes a row, byte 40 moves to row 1.
    {"WiderRows", "<Down><Down><Right><Right><resize 100x25>", 100, 25, 49, 1, "[40/2000]", 0},
    // More rows, same row length: the byte keeps its cell.
    {"MoreRows", "<Down><Down><Right><Right><resize 80x40>", 80, 40, 7, 2, "[40/2000]", 0},
    // Byte 381 (row 20 of 19 bytes) lies past 9 rows: the window moves on
    // by 12 rows, to 228, and the byte stands on its last row.
    {"FewerRowsThanTheCursorsRow", "<Down*20><Right><resize 80x10>", 80, 10, 4, 8, "[381/2000]", 228},
    // Byte 452 (row 37 of 12 bytes) past 16 rows: 22 rows on, to 264.
    {"FewerAndShorterRows", "<Down*23><Right*15><resize 51x17>", 51, 17, 25, 15, "[452/2000]", 264},
    {"FewerAndShorterRowsTextPart", "<Down*23><Right*34><resize 51x17>", 51, 17, 46, 15, "[452/2000]", 264},
    // From a window that starts mid-row the moves are whole rows of 12.
    {"FromAJump", ":7<Enter><Down*23><resize 51x17>", 51, 17, 16, 15, "[444/2000]", 259},
    // One more column leaves 19 bytes a row: nothing moves.
    {"OneMoreColumnChangesNothing", "<Down><Down><Right><Right><resize 81x25>", 81, 25, 7, 2, "[40/2000]", 0},
    // A grid without cells keeps the window and the cursor.
    {"ThroughAGridWithoutCells", "<Down*20><Right><resize 0x0><resize 80x10>", 80, 10, 4, 8, "[381/2000]", 228},
};
INSTANTIATE_TEST_SUITE_P(Screens, Resize, ::testing::ValuesIn(kResizes), CaseName<ResizeCase>);

// ------------------------------------------------------------- quitting

struct QuitCase : NamedCase {
    const char* keys;
    bool withFile;
    bool quits;
};

class Quit : public Screens, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(Quit, TwoZInARowQuitAnyKeyBetweenThemStartsAgain) {
    const QuitCase& c = GetParam();
    makeFile("data.bin", 2000, letters);
    KobRun run;
    run.keys = c.keys;
    run.dumpEach = true;
    if (c.withFile) run.args = {"-r", "data.bin"};
    Result r = kob(run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.reachedEnd(), !c.quits);
    if (c.quits) {
        EXPECT_NE(r.screen().row(0), padded(HELP_LINES[0], 80));
    }
}

const QuitCase kQuitCases[] = {
    {"ZZOnTheIntro", "ZZ:h<Enter>", false, true},
    {"ZZOnTheHexDump", "ZZ:h<Enter>", true, true},
    {"LetterBetween", "ZxZ", false, false},
    {"LowerCase", "zz", false, false},
    {"MoveBetween", "Z<Down>Z", true, false},
    {"BackspaceBetween", "Z<BS>Z", false, false},
    {"EscapeBetween", "Z<Esc>Z", false, false},
    {"DroppedCommandLineBetween", "Z:<Esc>Z", false, false},
    // Keys that yield no code and window events are not keys of the loop.
    {"KeysWithoutCodeBetween", "Z<End><Del><Ins><F1>Z", false, true},
    {"WindowEventsBetween", "Z<paint><focus-out><focus-in>Z", true, true},
};
INSTANTIATE_TEST_SUITE_P(Screens, Quit, ::testing::ValuesIn(kQuitCases), CaseName<QuitCase>);

struct CloseCase : NamedCase {
    const char* keys;
    std::vector<std::string> args;
};

class Close : public Screens, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(Close, WhileTheEditorWaitsEndsWithStatus0) {
    const CloseCase& c = GetParam();
    makeFile("data.bin", 2000, letters);
    KobRun run;
    run.keys = c.keys;
    run.args = c.args;
    run.dumpEach = true;
    Result r = kob(run);
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_FALSE(r.events().empty());
    EXPECT_NE(r.events().back()->label.find("<close>"), std::string::npos) << r.events().back()->label;
    EXPECT_EQ(readFile("data.bin").size(), 2000u);
}

const CloseCase kCloseCases[] = {
    {"Intro", "<close>", {}},
    {"HexDump", "<close>", {"data.bin"}},
    {"OverwriteMode", "<Down>i<close>", {"data.bin"}},
    {"TypingACommandLine", ":l<close>", {}},
    {"Help", ":h<Enter><close>", {}},
    {"Usage", "<close>", {"-h"}},
};
INSTANTIATE_TEST_SUITE_P(Screens, Close, ::testing::ValuesIn(kCloseCases), CaseName<CloseCase>);

// ------------------------------------------------------------- window events

class WindowEvents : public Screens, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowEvents, PaintRedrawsTheScreenAndFocusHidesTheCaret) {
    const bool onIntro = GetParam();
    makeFile("data.bin", 2000, letters);
    KobRun run;
    run.keys = "<paint><focus-out><paint><focus-in>";
    if (!onIntro) run.args = {"-r", "data.bin"};
    run.dumpEach = true;
    Result r = kob(run);
    std::vector<const Screen*> e = r.events();
    ASSERT_EQ(e.size(), 6u);
    const Screen& start = *e[0];
    const Screen& painted = *e[1];
    EXPECT_EQ(painted.rows, start.rows) << painted;
    EXPECT_EQ(painted.modeRows, start.modeRows);
    // Nothing was drawn before the first screen: on the intro, the first
    // draw cost as many drawing calls as one repaint of it. (The first
    // hex dump also refits the cursor, which draws its byte again.)
    EXPECT_GT(painted.draws, start.draws);
    if (onIntro) {
        EXPECT_EQ(painted.draws - start.draws, start.draws);
    }
    EXPECT_TRUE(start.caretVisible);
    EXPECT_FALSE(e[2]->caretVisible);
    // A repaint without the focus keeps the caret hidden.
    EXPECT_FALSE(e[3]->caretVisible);
    EXPECT_EQ(e[3]->rows, start.rows);
    EXPECT_TRUE(e[4]->caretVisible);
    EXPECT_EQ(e[4]->caretX, start.caretX);
    EXPECT_EQ(e[4]->caretY, start.caretY);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowEvents, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& onIntro) {
    return onIntro.param ? "Intro" : "HexDump";
});

TEST_F(Screens, IntroIsDrawnAfreshOnAResizedGrid) {
    const Screen s = kob("<resize 60x12>").screen();
    ASSERT_EQ(s.width, 60);
    ASSERT_EQ(s.height, 12);
    // (12 - 10) / 2: the table starts at row 1.
    for (int line = 0; line < 10; ++line) expectIntroLine(s, line, 1 + line);
}

}  // namespace
