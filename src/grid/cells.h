// A grid of cells as plain data: a byte and a display mode per cell, row by
// row, and where the caret stands and whether it shows. The editor's grid
// holds the one copy of what the editor drew; a device that must show its
// own output as text (the headless dumps, the window's test read-back)
// records what it presented in one of these too. Free of the editor's own
// names, so that the devices can include it.
#ifndef KOB_GRID_CELLS_H
#define KOB_GRID_CELLS_H

#include <cstddef>

struct GridCells {
    int columns;
    int rows;
    unsigned char* text;
    unsigned char* modes;  // 0 normal, 1 inverse, 2 bright
    int caretColumn;
    int caretRow;
    int caretVisible;
};

inline size_t GridCellIndex(const GridCells& cells, int column, int row) {
    return static_cast<size_t>(row) * static_cast<size_t>(cells.columns) + static_cast<size_t>(column);
}

// A grid that changes size loses its picture, as a resized window is erased
// to its background before it is painted again: every cell becomes a blank
// in mode 0 (the same size included); the caret stays. Returns 0, leaving
// the cells as they were, when there is no memory for them.
int GridCellsResize(GridCells* cells, int columns, int rows);
void GridCellsFree(GridCells* cells);

// The one clip rule: the part of a run of count cells from (column, row)
// that lies inside a grid of columns x rows. Returns 0 when none does;
// otherwise *skip is the number of the run's cells left of the grid, and
// *column and *count describe the part inside. (Here, as every drawing
// passes it.)
inline int GridClipRun(int columns, int rows, int* column, int row, int* count, int* skip) {
    if (row < 0 || row >= rows || *count <= 0) return 0;
    const int first = *column < 0 ? 0 : *column;
    const long end = static_cast<long>(*column) + *count;
    const int last = end < columns ? static_cast<int>(end) : columns;
    if (first >= last) return 0;
    *skip = first - *column;
    *column = first;
    *count = last - first;
    return 1;
}

// Moves whole rows as a frame's move asks (device/device.h): row r from
// top to bottom takes what row r + by held, where that lies between them
// too; the rows without a source keep what they held.
void GridCellsMoveRows(GridCells* cells, int top, int bottom, int by);

// Writes a run of cells in one mode, clipped.
void GridCellsPut(GridCells* cells, int column, int row, const unsigned char* bytes, int count, int mode);

#endif
