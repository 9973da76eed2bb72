// The text dump of a grid of cells, the one format in which the headless
// device and the window's test read-back show what they presented, so that
// the tests can compare devices cell by cell.
#ifndef KOB_GRID_DUMP_H
#define KOB_GRID_DUMP_H

#include <cstdio>

#include "grid/cells.h"

// A label line, the size, the caret and the drawing calls so far, a text
// and a mode line per row, and "end".
void GridDumpWrite(FILE* out, const char* label, const GridCells& cells, long draws);

#endif
