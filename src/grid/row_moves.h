// Rows that show now what other rows showed at the last flush: a dump
// scrolled by whole rows. A device shows such a move (a terminal's scroll
// region, a copy within a window's picture) for a fraction of what drawing
// the rows again costs, and then draws only the rows that are new.
#ifndef KOB_GRID_ROW_MOVES_H
#define KOB_GRID_ROW_MOVES_H

#include "grid/cells.h"

// Rows top..bottom take the rows `by` below them (above when by < 0);
// by 0: no move.
struct GridRowMove {
    int top;
    int bottom;
    int by;
};

// The move of one band of rows that keeps the most rows that changed, less
// the unchanged rows it would lose, when that keeps at least one; `before`
// and `now` have the same size, and rowChanged marks every row of `now`
// that may differ from `before`.
GridRowMove GridFindRowMove(const GridCells& before, const GridCells& now, const unsigned char* rowChanged);

#endif
