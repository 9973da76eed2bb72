// The editor's grid hands the device only the cells that changed. Whatever
// the editor draws, clipped or not, over cells that change or stay, and
// whatever the device's size does meanwhile, the device's picture after a
// flush must be exactly the grid: a changed cell left out of the runs, or a
// run that gives a cell another's mode, shows there. Drawings that shift a
// band of rows (a dump scrolled) are presented as a move of rows and the
// runs after it, which must come to the same picture.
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
    int scrollEvery;  // flushes between shifts of a band of rows; 0: never
};

const GridCase kGridCases[] = {
    {"Empty", 0, 0, 0, 0},
    {"OneCell", 1, 1, 0, 0},
    {"NarrowerThanAWord", 7, 3, 0, 0},
    {"Terminal", 80, 25, 0, 0},
    {"WideAndTall", 300, 100, 0, 0},
    {"ResizedOften", 80, 25, 3, 0},
    {"ResizedToSameSize", 40, 10, 2, 0},
    {"Scrolled", 80, 25, 0, 1},
    {"ScrolledNarrow", 12, 6, 0, 2},
    {"ScrolledAndResized", 30, 12, 7, 2},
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

// Draws rows top..bottom again as rows `by` below them were (above for a
// negative by), cell by cell; the rows without a source get other bytes.
void DrawShifted(std::mt19937& random, int top, int bottom, int by) {
    const GridCells before = GridDrawn();
    const size_t cells = static_cast<size_t>(before.columns) * static_cast<size_t>(before.rows);
    std::string text(reinterpret_cast<const char*>(before.text), cells);
    std::string modes(reinterpret_cast<const char*>(before.modes), cells);
    for (int row = top; row <= bottom; row++) {
        const int source = row + by;
        for (int column = 0; column < before.columns; column++) {
            unsigned char byte = static_cast<unsigned char>('0' + random() % 10);
            int mode = static_cast<int>(random() % 3);
            if (source >= top && source <= bottom) {
                const size_t at =
                    static_cast<size_t>(source) * static_cast<size_t>(before.columns) + static_cast<size_t>(column);
                byte = static_cast<unsigned char>(text[at]);
                mode = modes[at];
            }
            GridDraw(column, row, &byte, 1, mode);
        }
    }
}

TEST_P(GridPresents, ThePictureAfterEveryFlushIsTheGrid) {
    const GridCase& c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.columns * 1000 + c.rows));
    ASSERT_TRUE(HeadlessResize(c.columns, c.rows));
    const long movesBefore = Headless().rowMoves;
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
        if (c.scrollEvery != 0 && flush % c.scrollEvery == 0 && rows >= 2) {
            const int top = static_cast<int>(random() % static_cast<unsigned>(rows - 1));
            const int bottom = top + 1 + static_cast<int>(random() % static_cast<unsigned>(rows - 1 - top));
            const int reach = bottom - top;
            const int by = 1 + static_cast<int>(random() % static_cast<unsigned>(reach));
            DrawShifted(random, top, bottom, random() % 2 ? by : -by);
        }
        const int draws = static_cast<int>(random() % (c.scrollEvery != 0 ? 3 : 12));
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
    // The scrolled cases must have met moves, or they test nothing new.
    if (c.scrollEvery != 0) {
        EXPECT_GT(Headless().rowMoves, movesBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Grid, GridPresents, ::testing::ValuesIn(kGridCases), CaseName<GridCase>);

}  // namespace
