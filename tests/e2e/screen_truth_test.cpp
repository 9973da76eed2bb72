// What the screen shows is what the file holds: a typed value reaches the
// byte it was typed on whatever the grid did meanwhile, the cursor keeps its
// byte across every refit, a failed write is told and stays told, Escape
// shows the file's byte again, a quit keeps the byte typed last.
#include <map>
#include <string>

#include "case_name.h"
#include "harness.h"

namespace {

unsigned char Pattern(size_t i) {
    return static_cast<unsigned char>(i % 251);
}

class ScreenTruth : public kobtest::KobTest {
protected:
    std::string original;
    void makeData(size_t size) {
        makeFile("data.bin", size, Pattern);
        original = readFile("data.bin");
    }
    // The file as it must be: the original with these bytes changed.
    std::string with(const std::map<size_t, unsigned char>& changes) const {
        std::string bytes = original;
        for (const auto& change : changes) bytes[change.first] = static_cast<char>(change.second);
        return bytes;
    }
};

struct RefitCase {
    const char* name;
    size_t fileSize;
    const char* keys;
    std::map<size_t, unsigned char> written;
    const char* address;  // the status line's address after the keys; "" when the run quits
    int caretX;
    int caretY;
};

class Refit : public ScreenTruth, public ::testing::WithParamInterface<RefitCase> {};

TEST_P(Refit, TypedValueAndCursorKeepTheirByte) {
    const RefitCase& c = GetParam();
    makeData(c.fileSize);
    const kobtest::Result result = kob(c.keys, {"data.bin"});
    EXPECT_EQ(readFile("data.bin"), with(c.written)) << c.keys;
    if (*c.address == 0) return;
    const kobtest::Screen& screen = result.screen();
    EXPECT_NE(screen.rowTrimmed(screen.height - 1).find(c.address), std::string::npos) << screen;
    EXPECT_EQ(screen.caretX, c.caretX) << screen;
    EXPECT_EQ(screen.caretY, c.caretY) << screen;
}

INSTANTIATE_TEST_SUITE_P(
    Resizes, Refit,
    ::testing::Values(
        // The value dropped with Escape stays dropped; the one pending at the
        // resize stays on byte 19, where it was typed, and the quit writes it.
        RefitCase{"EscapedValueStaysDroppedPendingOneLands",
                  64,
                  ":w<Enter>i<Right*9>BB<Esc><Left*9><Down>iAA<resize 40x25>ZZ",
                  {{19, 0xAA}},
                  "",
                  0,
                  0},
        // 80 x 25 and 100 x 20 both hold 456 bytes, in other rows.
        RefitCase{"SameScreenfulOtherShapeKeepsTheByte", 2000, "<Down*10><resize 100x20>", {}, "[190/2000]", 67, 7},
        RefitCase{"SameScreenfulOtherShapeQuitWritesTheByte",
                  2000,
                  ":w<Enter><Down*10>i41<resize 100x20>ZZ",
                  {{190, 0x41}},
                  "",
                  0,
                  0},
        // Byte 5 in the text part, then one column wider and three narrower.
        RefitCase{"TextPartOneColumnWider", 2000, "<Right*24><resize 81x25>", {}, "[5/2000]", 66, 0},
        RefitCase{"TextPartNarrower", 2000, "<Right*24><resize 81x25><resize 78x25>", {}, "[5/2000]", 63, 0},
        RefitCase{"ThroughAnEmptyGrid", 2000, "<Down*3><Right><resize 0x0><resize 80x25>", {}, "[58/2000]", 4, 3},
        RefitCase{
            "ThroughAnEmptyGridWithAMove", 2000, "<Down*3><resize 0x0><Right><resize 80x25>", {}, "[57/2000]", 1, 3},
        // Byte 380 is typed on, then the window shrinks to 171 bytes: it
        // moves on by whole rows to hold the byte on its last row, where the
        // value is still pending and shown; the move off it writes it.
        RefitCase{"PendingByteBeyondTheNewWindow",
                  2000,
                  ":w<Enter><Down*20>i41<resize 80x10>",
                  {},
                  "[380/2000] [065,0x41,ASC]",
                  1,
                  8},
        RefitCase{"PendingByteBeyondTheNewWindowMovedOff",
                  2000,
                  ":w<Enter><Down*20>i41<resize 80x10><Right>",
                  {{380, 0x41}},
                  "[381/2000]",
                  4,
                  8}),
    [](const ::testing::TestParamInfo<RefitCase>& param) { return std::string(param.param.name); });

TEST_F(ScreenTruth, FailedWriteIsToldUntilTheNextKey) {
    makeData(2000);
    for (const char* keys : {":w<Enter>i41<Right>", ":w<Enter>i41<Right><paint>"}) {
        kobtest::KobRun run;
        run.keys = keys;
        run.args = {"data.bin"};
        run.fileSizeLimit = 0;
        const kobtest::Result result = kob(run);
        const kobtest::Screen& screen = result.screen();
        EXPECT_EQ(screen.rowTrimmed(24), "^ERROR 27: Failed to write file data.bin") << keys << screen;
        EXPECT_EQ(screen.modeAt(0, 24), 1) << screen;
        // The cell shows the file's byte again, and overwrite mode is left.
        EXPECT_EQ(screen.cells(1, 0, 2), "00") << screen;
        EXPECT_EQ(readFile("data.bin"), original);
    }
    // The size limit holds for the journal too, which could not take the
    // byte's record: told once, at the key after the write's error, and
    // gone at the next.
    kobtest::KobRun run;
    run.keys = ":w<Enter>i41<Right><Right><dump><Right>";
    run.args = {"data.bin"};
    run.fileSizeLimit = 0;
    const kobtest::Result result = kob(run);
    ASSERT_GE(result.dumps.size(), 2u);
    EXPECT_EQ(result.dumps[0].rowTrimmed(24), "^ journal unavailable: 27") << result.dumps[0];
    const kobtest::Screen& screen = result.screen();
    EXPECT_EQ(screen.rowTrimmed(24).find("  [0.20%] [3/2000] [003,0x03,EOX]"), 0u) << screen;
}

TEST_F(ScreenTruth, EscapeShowsTheFilesByteAgain) {
    makeData(2000);
    for (const char* keys : {":w<Enter><Right*3>i41<Esc>", ":w<Enter><Right*22>iQ<Esc>"}) {
        const kobtest::Result result = kob(keys, {"data.bin"});
        const kobtest::Screen& screen = result.screen();
        EXPECT_EQ(screen.cells(10, 0, 2), "03") << keys << screen;
        EXPECT_EQ(screen.cells(63, 0, 1), ".") << keys << screen;
        EXPECT_NE(screen.rowTrimmed(24).find("[003,0x03,EOX]"), std::string::npos) << keys << screen;
        EXPECT_EQ(readFile("data.bin"), original);
    }
}

TEST_F(ScreenTruth, QuitWritesThePendingValueFirst) {
    makeData(2000);
    struct Case {
        const char* keys;
        std::map<size_t, unsigned char> written;
    } cases[] = {
        {":w<Enter><Right>i41ZZ", {{1, 0x41}}},
        {":w<Enter><Right>i4ZZ", {{1, 0x04}}},
        {":w<Enter><Right>i41<Esc>ZZ", {}},  // Escape drops it
        {":w<Enter><Right>i41<close>", {}},  // so does a closed window
        {":w<Enter><Right>i41<Right>ZZ", {{1, 0x41}}},
    };
    for (const Case& c : cases) {
        writeFile("data.bin", original);
        EXPECT_EQ(kob(c.keys, {"data.bin"}).exitCode, 0) << c.keys;
        EXPECT_EQ(readFile("data.bin"), with(c.written)) << c.keys;
    }
}

TEST_F(ScreenTruth, AfterHomeTheStatusLineNamesByteZero) {
    makeData(2000);
    const kobtest::Result result = kob("<PgDn><Down*3><Right*2><Home>", {"data.bin"});
    const kobtest::Screen& screen = result.screen();
    EXPECT_EQ(screen.rowTrimmed(24).find("  [0.00%] [0/2000] [000,0x00,NUL]"), 0u) << screen;
}

// Faults the fuzzer found: each place the cursor's byte and the window could
// part company.
struct PlacementCase : NamedCase {
    size_t fileSize;
    const char* keys;
    const char* address;  // on the status line at the end
    int caretX;
    int caretY;
    const char* row0;  // the start of row 0
};

class Placement : public ScreenTruth, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, TheCursorStandsOnTheByteTheStatusLineNames) {
    const PlacementCase& c = GetParam();
    makeData(c.fileSize);
    const kobtest::Result result = kob(c.keys, {"data.bin"});
    const kobtest::Screen& screen = result.screen();
    EXPECT_NE(screen.rowTrimmed(screen.height - 1).find(c.address), std::string::npos) << screen;
    EXPECT_EQ(screen.caretX, c.caretX) << screen;
    EXPECT_EQ(screen.caretY, c.caretY) << screen;
    EXPECT_EQ(screen.row(0).substr(0, std::string(c.row0).size()), c.row0) << screen;
}

const PlacementCase kPlacements[] = {
    // The window ends at the end of a file smaller than a screenful and
    // starts after 0: Home still goes to byte 0.
    {"HomeFromAWindowAtTheEndOfASmallFile", 300, "<resize 80x5><PgDn><resize 80x25><Home>", "[0/300]", 1, 0, " 00 01"},
    // One dump row: a match outside it starts the window.
    {"MatchOnAGridOfOneDumpRow", 2000, "<resize 80x2>/<Right>F7F8F9<Enter>", "[247/2000]", 1, 0, " F7 F8 F9"},
    // A jump on a grid without a dump cell keeps its byte for the next grid.
    {"JumpOnAGridOfOneColumn", 2000, "<resize 1x25>:5<Enter><resize 80x25>", "[5/2000]", 1, 0, " 05 06"},
    {"JumpOnAGridOfNoColumn", 2000, "<resize 0x25>:5<Enter><resize 80x25>", "[5/2000]", 1, 0, " 05 06"},
    // An empty pattern matches at once, also in an empty file, which has no
    // byte cell: the cursor stays in the corner.
    {"EmptyPatternInAnEmptyFile", 0, "/<Enter>", "[0/0]", 0, 0, "~"},
    // A grid of another shape while 'n' walks blocks of a MiB and finds
    // nothing: the cursor stays on byte 10, and Left goes to 9.
    {"NextFindsNothingWhileTheGridChanges", 3 << 20, "/<Right>0011<Enter><Right*10>n<resize 81x25><Left>",
     "[9/3145728]", 28, 0, " 00 01"},
};
INSTANTIATE_TEST_SUITE_P(FuzzFindings, Placement, ::testing::ValuesIn(kPlacements), CaseName<PlacementCase>);

}  // namespace
