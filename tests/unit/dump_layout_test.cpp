// The hex dump's layout on every grid from 0 x 0 to 200 x 60: each byte's
// two cells map back to its index, the drawn rows put the digits and the
// character exactly where the layout says, and the screen's own geometry
// asks the same layout.
#include <gtest/gtest.h>

#include <string>

#include "device/headless/headless.h"
#include "kob.h"

namespace {

const int MAX_COLUMNS = 200;
const int MAX_ROWS = 60;

std::string Where(int columns, int rows) {
    return std::to_string(columns) + "x" + std::to_string(rows);
}

// The byte at a cell of what the grid holds now (drawn, not yet flushed).
unsigned char CellAt(int x, int y) {
    const GridCells& grid = GridDrawn();
    return grid.text[static_cast<size_t>(y) * static_cast<size_t>(grid.columns) + static_cast<size_t>(x)];
}

class DumpLayoutGrid : public ::testing::TestWithParam<int> {};

TEST_P(DumpLayoutGrid, EveryByteHasTwoCellsThatMapBack) {
    const int columns = GetParam();
    for (int rows = 0; rows <= MAX_ROWS; rows++) {
        const CDumpLayout layout(columns, rows);
        const int perRow = layout.GetLineSize();
        ASSERT_EQ(perRow, columns > 2 ? (columns - 2) / 4 : 0) << Where(columns, rows);
        ASSERT_EQ(layout.GetScreenSize(), layout.GetDumpRows() * perRow) << Where(columns, rows);
        ASSERT_EQ(layout.GetDumpRows(), rows > 1 ? rows - 1 : 0) << Where(columns, rows);
        if (perRow == 0) continue;
        // The last hex digit lies left of the text part, and the last text
        // cell is the last column but one.
        ASSERT_LT(layout.HexColumn(perRow - 1) + 1, layout.GetTextStart()) << Where(columns, rows);
        ASSERT_EQ(layout.TextColumn(perRow - 1), columns - 2) << Where(columns, rows);
        ASSERT_EQ(layout.GetHexEnd(), layout.HexColumn(perRow)) << Where(columns, rows);
        for (int y = 0; y < layout.GetDumpRows(); y++) {
            for (int k = 0; k < perRow; k++) {
                const int index = y * perRow + k;
                const int hex = layout.HexColumn(k);
                const int text = layout.TextColumn(k);
                ASSERT_EQ(layout.IndexAt(hex, y), index) << Where(columns, rows) << " byte " << k;
                ASSERT_EQ(layout.IndexAt(hex + 1, y), index) << Where(columns, rows) << " byte " << k;
                ASSERT_EQ(layout.IndexAt(text, y), index) << Where(columns, rows) << " byte " << k;
                ASSERT_FALSE(layout.IsTextColumn(hex + 1));
                ASSERT_TRUE(layout.IsTextColumn(text));
                ASSERT_EQ(layout.TwinColumn(hex), text);
                ASSERT_EQ(layout.TwinColumn(text), hex);
                int x = -1;
                int row = -1;
                layout.CellOf(index, 0, &x, &row);
                ASSERT_EQ(x, hex);
                ASSERT_EQ(row, y);
                layout.CellOf(index, 1, &x, &row);
                ASSERT_EQ(x, text);
                ASSERT_EQ(row, y);
            }
        }
    }
}

TEST_P(DumpLayoutGrid, DrawnRowsPutEveryByteWhereTheLayoutSays) {
    const int columns = GetParam();
    char bytes[MAX_ROWS * MAX_COLUMNS];
    for (size_t i = 0; i < sizeof bytes; i++) bytes[i] = static_cast<char>('A' + i % 26);
    CScreen screen;
    for (int rows = 0; rows <= MAX_ROWS; rows++) {
        ASSERT_TRUE(HeadlessResize(columns, rows));
        const CDumpLayout layout = screen.GetDumpLayout();
        ASSERT_EQ(screen.GetHexDumpLineSize(), layout.GetLineSize());
        ASSERT_EQ(screen.GetHexDumpScreenSize(), layout.GetScreenSize());
        ASSERT_EQ(screen.GetMaxHexDump(), layout.GetHexEnd());
        ASSERT_EQ(screen.GetMinAsciiDump(), layout.GetTextStart());
        const int size = layout.GetScreenSize();
        screen.HexDump(bytes, bytes + size, 1);
        for (int index = 0; index < size; index++) {
            int x = 0;
            int y = 0;
            char digits[3];
            atoh(bytes[index], digits);
            layout.CellOf(index, 0, &x, &y);
            ASSERT_EQ(CellAt(x, y), digits[0]) << Where(columns, rows) << " index " << index;
            ASSERT_EQ(CellAt(x + 1, y), digits[1]) << Where(columns, rows) << " index " << index;
            layout.CellOf(index, 1, &x, &y);
            ASSERT_EQ(CellAt(x, y), static_cast<unsigned char>(bytes[index])) << Where(columns, rows);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, DumpLayoutGrid, ::testing::Range(0, MAX_COLUMNS + 1));

}  // namespace
