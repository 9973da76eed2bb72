// Plain grids of cells: the resize-to-blank rule and the clip rule that the
// editor's grid and the devices' records share.
#include "grid/cells.h"

#include <cstdlib>
#include <cstring>

int GridCellsResize(GridCells* cells, int columns, int rows) {
    // Zero is allowed and gives an empty grid; only negative sizes are refused.
    if (columns < 0 || rows < 0) return 0;
    const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    // The extra byte keeps a grid of no cells from asking for zero bytes, where malloc may return
    // null and look like a failure. Both blocks are had before the old ones go, so a failure
    // changes nothing.
    unsigned char* text = static_cast<unsigned char*>(std::malloc(count + 1));
    unsigned char* modes = static_cast<unsigned char*>(std::calloc(count + 1, 1));
    if (!text || !modes) {
        std::free(text);
        std::free(modes);
        return 0;
    }
    std::memset(text, ' ', count);
    std::free(cells->text);
    std::free(cells->modes);
    cells->text = text;
    cells->modes = modes;
    cells->columns = columns;
    cells->rows = rows;
    return 1;
}

// The caret fields stay. With both sizes 0, GridClipRun rejects every later GridCellsPut, so the
// null pointers are not written through.
void GridCellsFree(GridCells* cells) {
    std::free(cells->text);
    std::free(cells->modes);
    cells->text = nullptr;
    cells->modes = nullptr;
    cells->columns = cells->rows = 0;
}

void GridCellsPut(GridCells* cells, int column, int row, const unsigned char* bytes, int count, int mode) {
    int skip = 0;
    // Five cells from column -2 become three at column 0 with skip 2, so the copy starts at
    // bytes[2].
    if (!GridClipRun(cells->columns, cells->rows, &column, row, &count, &skip)) return;
    const size_t start = GridCellIndex(*cells, column, row);
    std::memcpy(cells->text + start, bytes + skip, static_cast<size_t>(count));
    std::memset(cells->modes + start, mode >= 0 && mode <= 2 ? mode : 0, static_cast<size_t>(count));
}

void GridCellsMoveRows(GridCells* cells, int top, int bottom, int by) {
    if (top < 0 || bottom >= cells->rows || by == 0) return;
    const int kept = bottom - top + 1 - (by > 0 ? by : -by);
    if (kept <= 0) return;
    // With top 2, bottom 10 and by 3, six rows are kept: 5 to 10 land on 2 to 7. With by -3, rows
    // 2 to 7 land on 5 to 10.
    const int to = by > 0 ? top : top - by;
    const size_t length = static_cast<size_t>(kept) * static_cast<size_t>(cells->columns);
    // Source and target overlap when the shift is shorter than the kept rows, hence memmove.
    std::memmove(cells->text + GridCellIndex(*cells, 0, to), cells->text + GridCellIndex(*cells, 0, to + by), length);
    std::memmove(cells->modes + GridCellIndex(*cells, 0, to), cells->modes + GridCellIndex(*cells, 0, to + by), length);
}
