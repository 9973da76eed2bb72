// The inspector in compare mode: its rows stand above the bottom row and
// are taken from both dumps alike, so the dumps keep showing the same
// addresses; it shows the values of the file the cursor is in, wherever the
// cursor went by 'w', a jump or a shift.
#include <cstdio>
#include <string>

#include "harness.h"
#include "hexdump_checks.h"

namespace kobtest {
namespace {

// The one byte that differs between the files: u16 at 40 tells them apart,
// and no row of any width tested begins there.
const size_t kDifferent = 41;

struct InspectGrid : NamedCase {
    int width;
    int height;
};

struct Scenario {
    const char* name;
    const char* keys;
    int shift;  // B is the first file behind a header of this many bytes
    bool inB;
    size_t address;  // the cursor's, in its own file
};

const Scenario kScenarios[] = {
    {"InA", ":i<Enter>:40<Enter>", 0, false, 40},
    {"InB", ":i<Enter>:40<Enter>w", 0, true, 40},
    {"ShiftedInB", ":i<Enter>:+3<Enter>:40<Enter>w", 3, true, 43},
    {"ShiftedBackInA", ":+3<Enter>w:i<Enter>:43<Enter>w", 3, false, 40},
    {"ScrolledInB", ":i<Enter>:1990<Enter>w", 0, true, 1990},
    {"SwitchedOnInB", ":1990<Enter>w:i<Enter>", 0, true, 1990},
    // The grid's own size comes back after another one.
    {"ResizedInB", ":i<Enter>:40<Enter>w<resize 50x7>", 0, true, 40},
};

// Two rows from 80 columns, one below; in compare mode only where each dump
// keeps a row of bytes, alone on a grid too small for two dumps as outside it.
int InspectorRowsOf(int width, int height) {
    const int wanted = width >= 80 ? 2 : 1;
    if (height < 5) return height - 1 - wanted >= 1 ? wanted : 0;
    return height - 2 - wanted >= 2 ? wanted : 0;
}

std::string LittleU16(const std::string& bytes, size_t at) {
    char text[64];
    const unsigned low = static_cast<unsigned char>(bytes[at]);
    const unsigned high = static_cast<unsigned char>(bytes[at + 1]);
    const unsigned value = low | high << 8;
    std::snprintf(text, sizeof text, "0x%08zX  LE  u16 %u  ", at, value);
    return text;
}

class CompareInspector : public KobTest, public ::testing::WithParamInterface<InspectGrid> {};

TEST_P(CompareInspector, ShowsTheCursorsFileWithBothDumpsAlike) {
    const InspectGrid& grid = GetParam();
    const int w = grid.width;
    const int h = grid.height;
    const int inspector = InspectorRowsOf(w, h);
    const std::string a = PatternBytes(2000);
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        std::string b = a;
        b[kDifferent] = static_cast<char>(~b[kDifferent]);
        b = std::string(static_cast<size_t>(scenario.shift), 'H') + b;
        writeFile("a.bin", a);
        writeFile("b.bin", b);
        const std::string back = "<resize " + std::to_string(w) + "x" + std::to_string(h) + ">";
        const Screen s = kob(scenario.keys + back, {"a.bin", "b.bin"}, w, h).screen();
        const std::string& file = scenario.inB ? b : a;
        if (inspector > 0) {
            const std::string first = s.row(h - 1 - inspector);
            EXPECT_EQ(first.substr(0, 22), LittleU16(file, scenario.address).substr(0, 22)) << s;
            if (inspector == 2) {
                EXPECT_EQ(s.row(h - 2).substr(0, 16), "            BE  ") << s;
            }
        }
        if (h < 5) {
            EXPECT_EQ(s.row(h - 1).substr(0, 2), scenario.inB ? "B " : "A ") << s;
            continue;
        }
        const int d = (h - 2 - inspector) / 2;
        ASSERT_GE(d, 1) << s;
        EXPECT_NE(s.row(d).find("/2000]"), std::string::npos) << "A's status line: " << s;
        EXPECT_NE(s.row(h - 1).find("/" + std::to_string(b.size()) + "]"), std::string::npos) << s;
        for (int y = 0; y < d; ++y) {
            SCOPED_TRACE("dump row " + std::to_string(y));
            EXPECT_EQ(s.row(y).substr(0, 3), s.row(d + 1 + y).substr(0, 3)) << s;
            if (s.modes(y).find('2') == std::string::npos) {
                EXPECT_EQ(s.row(y), s.row(d + 1 + y)) << s;
            }
        }
        if ((h - 2 - inspector) % 2 == 1) {
            EXPECT_EQ(s.rowTrimmed(2 * d + 1), "~") << s;
        }
        const int firstRow = scenario.inB ? d + 1 : 0;
        EXPECT_GE(s.caretY, firstRow) << s;
        EXPECT_LT(s.caretY, firstRow + d) << s;
    }
    EXPECT_EQ(readFile("a.bin"), a);
}

const InspectGrid kInspectGrids[] = {
    {{"Standard80x25"}, 80, 25}, {{"Even80x24"}, 80, 24},  {{"OneRowEach60x5"}, 60, 5},
    {{"NoRoom80x5"}, 80, 5},     {{"TwoRows80x6"}, 80, 6}, {{"Narrow40x9"}, 40, 9},
    {{"Tall100x60"}, 100, 60},   {{"Alone60x4"}, 60, 4},   {{"AloneNoRoom80x3"}, 80, 3},
};
INSTANTIATE_TEST_SUITE_P(Compare, CompareInspector, ::testing::ValuesIn(kInspectGrids), CaseName<InspectGrid>);

}  // namespace
}  // namespace kobtest
