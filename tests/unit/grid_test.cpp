// The editor's grid hands the device only the cells that changed. Whatever
// the editor draws, clipped or not, over cells that change or stay, and
// whatever the device's size does meanwhile, the device's picture after a
// flush must be exactly the grid: a changed cell left out of the runs, or a
// run that gives a cell another's mode, shows there.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "case_name.h"
#include "device/headless/headless.h"
#include "grid/grid.h"

namespace {

struct GridCase {
    const char* name;
    int columns;
    int rows;
    int resizeEvery;  // flushes between new sizes; 0: never
};

const GridCase kGridCases[] = {
    {"Empty", 0, 0, 0},
    {"OneCell", 1, 1, 0},
    {"NarrowerThanAWord", 7, 3, 0},
    {"Terminal", 80, 25, 0},
    {"WideAndTall", 300, 100, 0},
    {"ResizedOften", 80, 25, 3},
    {"ResizedToSameSize", 40, 10, 2},
};

class GridPresents : public ::testing::TestWithParam<GridCase> {};

std::string Where(int flush) {
    return "after flush " + std::to_string(flush);
}

void ExpectPictureIsTheGrid(int flush) {
    const GridCells& drawn = GridDrawn();
    const GridCells& shown = Headless().shown;
    ASSERT_EQ(shown.columns, drawn.columns) << Where(flush);
    ASSERT_EQ(shown.rows, drawn.rows) << Where(flush);
    const size_t cells = static_cast<size_t>(drawn.columns) * static_cast<size_t>(drawn.rows);
    for (size_t i = 0; i < cells; i++) {
        ASSERT_EQ(shown.text[i], drawn.text[i]) << Where(flush) << " cell " << i;
        ASSERT_EQ(shown.modes[i], drawn.modes[i]) << Where(flush) << " cell " << i;
    }
    EXPECT_EQ(shown.caretColumn, drawn.caretColumn) << Where(flush);
    EXPECT_EQ(shown.caretRow, drawn.caretRow) << Where(flush);
    EXPECT_EQ(shown.caretVisible, drawn.caretVisible) << Where(flush);
}

TEST_P(GridPresents, ThePictureAfterEveryFlushIsTheGrid) {
    const GridCase& c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.columns * 1000 + c.rows));
    ASSERT_TRUE(HeadlessResize(c.columns, c.rows));
    // Few byte values and long runs, so that most drawings meet cells that
    // already show them, and the unchanged stretches vary in length. 0xA0
    // differs from the blank in the top bit only.
    const unsigned char alphabet[] = {' ', 'a', 0xA0};
    unsigned char bytes[400];
    int columns = c.columns;
    int rows = c.rows;
    for (int flush = 1; flush <= 300; flush++) {
        if (c.resizeEvery != 0 && flush % c.resizeEvery == 0) {
            if (c.columns != 40) {
                columns = static_cast<int>(random() % 90);
                rows = static_cast<int>(random() % 30);
            }
            ASSERT_TRUE(HeadlessResize(columns, rows));
        }
        const int draws = static_cast<int>(random() % 12);
        for (int d = 0; d < draws; d++) {
            const int count = static_cast<int>(random() % 400);
            const unsigned char byte = alphabet[random() % 3];
            for (int i = 0; i < count; i++) bytes[i] = random() % 8 == 0 ? alphabet[random() % 3] : byte;
            const int column = static_cast<int>(random() % static_cast<unsigned>(columns + 20)) - 10;
            const int row = static_cast<int>(random() % static_cast<unsigned>(rows + 2)) - 1;
            GridDraw(column, row, bytes, count, static_cast<int>(random() % 3));
        }
        GridPlaceCaret(static_cast<int>(random() % 100), static_cast<int>(random() % 30));
        GridShowCaret(static_cast<int>(random() % 2));
        GridFlush();
        ExpectPictureIsTheGrid(flush);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Grid, GridPresents, ::testing::ValuesIn(kGridCases), CaseName<GridCase>);

}  // namespace
