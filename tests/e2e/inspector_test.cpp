// The inspector (:i): the values of the bytes from the cursor's byte on, on
// the rows above the status line, on every width; values that cross the
// window's end are read from the file without moving the window, values
// past the file's end show "-", a typed value counts as its byte's, and a
// failed read shows "-" and changes nothing.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "harness.h"

namespace kobtest {
namespace {

// Byte i of the fixture is i mod 256.
class Inspector : public KobTest {
protected:
    void SetUp() override {
        KobTest::SetUp();
        makeFile("data.bin", 1024, [](size_t i) { return static_cast<unsigned char>(i); });
    }
    std::string Original() const {
        std::string bytes;
        for (int i = 0; i < 1024; i++) bytes += static_cast<char>(i);
        return bytes;
    }
};

// The pieces of both rows at address 1 of the fixture, as a 200-column grid
// shows them, joined by two blanks.
const std::vector<std::string> kLittle = {"0x00000001",
                                          "LE",
                                          "u16 513",
                                          "s16 513",
                                          "u32 67305985",
                                          "s32 67305985",
                                          "f32 1.53999e-36",
                                          "u64 578437695752307201",
                                          "s64 578437695752307201",
                                          "f64 5.4476e-270"};
const std::vector<std::string> kBig = {"          ",
                                       "BE",
                                       "u16 258",
                                       "s16 258",
                                       "u32 16909060",
                                       "s32 16909060",
                                       "f32 2.38794e-38",
                                       "u64 72623859790382856",
                                       "s64 72623859790382856",
                                       "f64 8.20788e-304"};

std::string Joined(const std::vector<std::string>& pieces, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; i++) text += (i > 0 ? "  " : "") + pieces[i];
    return text;
}

// The most pieces that fit whole in `room` cells on each of the rows shown.
size_t PiecesThatFit(int rows, int room) {
    size_t count = 0;
    while (count < kLittle.size()) {
        const size_t next = count + 1;
        const bool fits = static_cast<int>(Joined(kLittle, next).size()) <= room &&
                          (rows < 2 || static_cast<int>(Joined(kBig, next).size()) <= room);
        if (!fits) break;
        count = next;
    }
    return count;
}

std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Widths 1 to 200 on 25 rows: two rows from 80 columns, one below, none
// where no byte fits a row; whole pieces only, the same on both rows, and
// the row above the inspector is still a row of the dump.
TEST_F(Inspector, ShowsWholePiecesOnEveryWidth) {
    for (int width = 1; width <= 200; width++) {
        SCOPED_TRACE("width " + std::to_string(width));
        const Screen s = kob(":i<Enter><Right>", {"data.bin"}, width, 25).screen();
        const int rows = width < 6 ? 0 : (width >= 80 ? 2 : 1);
        const int first = 24 - rows;
        const size_t count = PiecesThatFit(rows, width - 1);
        if (rows >= 1) {
            EXPECT_EQ(s.rowTrimmed(first), Trimmed(Joined(kLittle, count))) << s;
            EXPECT_EQ(s.row(first)[static_cast<size_t>(width - 1)], ' ') << s;
        }
        if (rows == 2) {
            EXPECT_EQ(s.rowTrimmed(first + 1), Trimmed(Joined(kBig, count))) << s;
        }
        if (width >= 6) {
            const int dumpRow = first - 1;
            const int rowStart = dumpRow * ((width - 2) / 4);
            if (rowStart < 1024)
                EXPECT_EQ(s.cells(1, dumpRow, 2), Hex(static_cast<unsigned char>(rowStart))) << s;
            else
                EXPECT_EQ(s.rowTrimmed(dumpRow), "~") << s;
        }
    }
}

TEST_F(Inspector, LabelsAreBrightAndValuesNormal) {
    const Screen s = kob(":i<Enter><Right>", {"data.bin"}).screen();
    EXPECT_EQ(s.modes(22).substr(0, 24), "000000000000220022200000") << s;
    EXPECT_EQ(s.modes(23).substr(0, 24), "000000000000220022200000") << s;
    EXPECT_EQ(s.modeAt(24, 24), 2) << s;
}

struct ValueCase : NamedCase {
    const char* keys;
    const char* little;  // the inspector's rows without the address and its blanks
    const char* big;
    const char* top;  // the digits of the window's first byte, "" for any
};

class InspectorValue : public Inspector, public ::testing::WithParamInterface<ValueCase> {};

// 160 columns show every item; the window holds 22 rows of 39 bytes.
TEST_P(InspectorValue, ShowsTheBytesFromTheCursorOn) {
    const ValueCase& c = GetParam();
    const Screen s = kob(std::string(":i<Enter>") + c.keys, {"data.bin"}, 160, 25).screen();
    EXPECT_EQ(s.rowTrimmed(22).substr(10), c.little) << s;
    EXPECT_EQ(s.rowTrimmed(23).substr(10), c.big) << s;
    if (*c.top != 0) {
        EXPECT_EQ(s.cells(1, 0, 2), c.top) << "the window moved: " << s;
    }
    EXPECT_EQ(readFile("data.bin"), Original());
}

const ValueCase kValues[] = {
    // The window's last byte, 857: the other seven are read from the file.
    {"AcrossTheWindowsEnd", "<Down*21><Right*38>",
     "  LE  u16 23129  s16 23129  u32 1549490777  s32 1549490777  f32 2.46969e+17  u64 6944372905503054425  s64 "
     "6944372905503054425  f64 1.68234e+156",
     "  BE  u16 22874  s16 22874  u32 1499093852  s32 1499093852  f32 3.84137e+15  u64 6438559069541130080  s64 "
     "6438559069541130080  f64 2.7224e+122",
     "00"},
    {"OneByteShortOfTheFloats", ":1017<Enter>",
     "  LE  u16 64249  s16 -1287  u32 4244372217  s32 -50595079  f32 -1.04669e+37  u64 -  s64 -  f64 -",
     "  BE  u16 63994  s16 -1542  u32 4193975292  s32 -100992004  f32 -1.62898e+35  u64 -  s64 -  f64 -", ""},
    {"TwoBytesLeft", ":1021<Enter>", "  LE  u16 65277  s16 -259  u32 -  s32 -  f32 -  u64 -  s64 -  f64 -",
     "  BE  u16 65022  s16 -514  u32 -  s32 -  f32 -  u64 -  s64 -  f64 -", ""},
    {"TheLastByte", ":1023<Enter>", "  LE  u16 -  s16 -  u32 -  s32 -  f32 -  u64 -  s64 -  f64 -",
     "  BE  u16 -  s16 -  u32 -  s32 -  f32 -  u64 -  s64 -  f64 -", ""},
};
INSTANTIATE_TEST_SUITE_P(Inspector, InspectorValue, ::testing::ValuesIn(kValues), CaseName<ValueCase>);

struct FloatCase : NamedCase {
    const char* bytes;  // eight
    int row;            // 7 little-endian, 8 big-endian
    const char* shown;
};

class InspectorFloat : public KobTest, public ::testing::WithParamInterface<FloatCase> {};

TEST_P(InspectorFloat, ShowsSixSignificantDigits) {
    const FloatCase& c = GetParam();
    writeFile("floats.bin", std::string(c.bytes, 8));
    const Screen s = kob(":i<Enter>", {"floats.bin"}, 200, 10).screen();
    EXPECT_NE((s.rowTrimmed(c.row) + "  ").find(c.shown), std::string::npos) << s;
}

const FloatCase kFloats[] = {
    {"One", "\x3f\x80\x00\x00\x00\x00\x00\x00", 8, "  f32 1  "},
    {"Subnormal", "\x3f\x80\x00\x00\x00\x00\x00\x00", 7, "  f32 4.6006e-41  "},
    {"MinusTwo", "\xc0\x00\x00\x00\x00\x00\x00\x00", 8, "  f64 -2  "},
    {"Infinity", "\x7f\x80\x00\x00\x00\x00\x00\x00", 8, "  f32 inf  "},
    {"NotANumber", "\x7f\xf8\x00\x00\x00\x00\x00\x00", 8, "  f64 nan  "},
};
INSTANTIATE_TEST_SUITE_P(Inspector, InspectorFloat, ::testing::ValuesIn(kFloats), CaseName<FloatCase>);

TEST_F(Inspector, FollowsTypingAndDropsTheValueWithEscape) {
    const Result r = kob(":w<Enter>:i<Enter>iFF<dump><Esc><dump><Esc>", {"data.bin"});
    EXPECT_EQ(r.requested(1).rowTrimmed(22).substr(0, 30), "0x00000000  LE  u16 511  s16 5") << r.requested(1);
    EXPECT_EQ(r.requested(1).rowTrimmed(23).substr(0, 30), "            BE  u16 65281  s16") << r.requested(1);
    EXPECT_EQ(r.requested(2).rowTrimmed(22).substr(0, 30), "0x00000000  LE  u16 256  s16 2") << r.requested(2);
    EXPECT_EQ(readFile("data.bin"), Original());
}

// The dump gives way: 22 rows of 19 bytes at 80 x 25; a Down on the last of
// them scrolls the window, and a cursor on a row the inspector takes moves
// the window so its byte stays in view.
TEST_F(Inspector, TakesTheDumpsLastRows) {
    const Result r = kob("<Down*23>:i<Enter><dump><Down*2><dump>:i<Enter><dump>", {"data.bin"});
    const Screen& on = r.requested(1);
    EXPECT_EQ(on.caretY, 21) << on;
    EXPECT_EQ(on.cells(1, 0, 2), "26") << "two rows of 19 bytes down: " << on;
    EXPECT_EQ(on.rowTrimmed(22).substr(0, 12), "0x000001B5  ") << on;
    const Screen& scrolled = r.requested(2);
    EXPECT_EQ(scrolled.caretY, 21) << scrolled;
    EXPECT_EQ(scrolled.cells(1, 0, 2), "4C") << scrolled;
    EXPECT_EQ(scrolled.rowTrimmed(22).substr(0, 12), "0x000001DB  ") << scrolled;
    const Screen& off = r.requested(3);
    EXPECT_EQ(off.cells(1, 23, 2), "01") << "byte 76 + 23 x 19: " << off;
    EXPECT_EQ(off.caretY, 21) << off;
}

// Rows and width change with the grid: one row below 80 columns, none while
// no dump row would be left, and back when the grid grows again.
TEST_F(Inspector, FollowsResizes) {
    const Result r = kob(":i<Enter><Right><resize 79x25><dump><resize 80x3><dump><resize 80x4><dump>", {"data.bin"});
    EXPECT_EQ(r.requested(1).rowTrimmed(23).substr(0, 16), "0x00000001  LE  ") << r.requested(1);
    EXPECT_EQ(r.requested(1).cells(1, 22, 2), "A2") << "byte 22 x 19: " << r.requested(1);
    EXPECT_EQ(r.requested(2).cells(1, 1, 2), "13") << r.requested(2);
    EXPECT_EQ(r.requested(3).rowTrimmed(1).substr(0, 16), "0x00000001  LE  ") << r.requested(3);
    EXPECT_EQ(r.requested(3).rowTrimmed(2).substr(0, 16), "            BE  ") << r.requested(3);
}

TEST_F(Inspector, FollowsJumpsAndSearchMatches) {
    const Result r = kob(":i<Enter>:700<Enter><dump>/<Right>FAFB<Enter><dump>", {"data.bin"});
    EXPECT_EQ(r.requested(1).rowTrimmed(22).substr(0, 20), "0x000002BC  LE  u16 ") << r.requested(1);
    EXPECT_EQ(r.requested(2).rowTrimmed(22).substr(0, 25), "0x000002FA  LE  u16 64506") << r.requested(2);
}

// A file past 4 GiB needs nine digits for its last address; an empty file
// has no byte, so every value shows "-".
TEST_F(Inspector, AddressTakesTheDigitsOfTheLastAddress) {
    writeFile("big.img", "");
    std::error_code error;
    std::filesystem::resize_file(path("big.img"), uint64_t{5} << 30, error);
    if (error) GTEST_SKIP() << "this file system cannot hold a sparse file of 5 GiB";
    const Screen big = kob(":i<Enter>:4294967296<Enter>", {"big.img"}).screen();
    EXPECT_EQ(big.rowTrimmed(22).substr(0, 21), "0x100000000  LE  u16 ") << big;
    writeFile("empty.bin", "");
    const Screen empty = kob(":i<Enter>", {"empty.bin"}, 100, 10).screen();
    EXPECT_EQ(empty.rowTrimmed(7), "0x00000000  LE  u16 -  s16 -  u32 -  s32 -  f32 -  u64 -  s64 -  f64 -") << empty;
}

// The n-th read fails, for each n up to past the inspector's reads: its
// values show whole or "-", nothing is written, and the status line stays
// (a failed read of the window itself shows its error line, as ever).
TEST_F(Inspector, SurvivesFailedReads) {
    int dashesSeen = 0;
    for (int n = 1; n <= 16; n++) {
        SCOPED_TRACE("read " + std::to_string(n));
        KobRun run;
        run.keys = ":i<Enter><Down*21><Right*18>";
        run.args = {"data.bin"};
        run.deviceOptions = {"--fail", "read:" + std::to_string(n) + ":EIO"};
        const Result r = kob(run);
        EXPECT_EQ(r.exitCode, 0);
        const Screen& s = r.screen();
        const std::string little = s.rowTrimmed(22);
        const bool dashes = little == "0x000001A1  LE  u16 -  s16 -  u32 -  s32 -  f32 -  u64 -  s64 -  f64 -";
        const bool whole = little == "0x000001A1  LE  u16 41633  s16 -23903  u32 2762187425  s32 -1532779871";
        EXPECT_TRUE(dashes || whole || s.modeAt(0, 24) == 1) << s;
        if (dashes && s.modeAt(0, 24) == 2 && s.cells(1, 0, 2) == "00") dashesSeen++;
        EXPECT_EQ(readFile("data.bin"), Original());
    }
    EXPECT_GT(dashesSeen, 0) << "no plan failed the inspector's own read";
}

}  // namespace
}  // namespace kobtest
