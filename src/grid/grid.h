// The editor's grid: the one copy of the cells the editor drew, the caret,
// and which cells changed since the last flush. uiLowLevel draws into it;
// each flush hands the device the runs that changed (device_present). The
// grid follows the device's size, measured on every call, and becomes blank
// whenever it changes (GridCellsResize).
#ifndef KOB_GRID_GRID_H
#define KOB_GRID_GRID_H

#include "grid/cells.h"

// Draws a run of bytes at a cell in a display mode, clipped to the grid.
void GridDraw(int column, int row, const unsigned char* bytes, int count, int mode);
void GridPlaceCaret(int column, int row);
void GridShowCaret(int visible);
// Presents what changed since the last flush, and the caret.
void GridFlush();

// What the editor has drawn so far, flushed or not (for tests and the
// fuzzer), at the device's present size.
const GridCells& GridDrawn();
// The runs the editor has drawn inside the grid so far, changed cells or not.
long GridDrawCalls();
// The device blanked its picture, perhaps at the same size (the headless
// grid set up again for a new run): the grid's cells become blanks too.
void GridBlank();

#endif
