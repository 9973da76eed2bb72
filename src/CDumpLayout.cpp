// The hex dump's layout on a grid of a given size: bytes per row and per
// screenful, and the cell of every byte. A row is one blank, three columns
// per byte (two digits and a blank), the gap, and one column per byte of
// text, with the last column left free.
#include "CScreen.h"

CDumpLayout::CDumpLayout(int columns, int rows, int withInspector) : nColumns(columns), nRows(rows) {
    const int room = columns - 2;
    nLineSize = room > 0 ? room / 4 : 0;
    nInspectorRows = withInspector ? InspectorRows(columns, rows) : 0;
    nDumpRows = rows - 1 - nInspectorRows > 0 ? rows - 1 - nInspectorRows : 0;
    nScreenSize = nDumpRows * nLineSize;
}

CDumpLayout CDumpLayout::OfPlace(int columns, const CComparePlace& place) {
    CDumpLayout layout(columns, place.dumpRows + place.inspectorRows + 1);
    layout.nInspectorRows = place.inspectorRows;
    layout.nDumpRows = place.dumpRows;
    layout.nScreenSize = layout.nDumpRows * layout.nLineSize;
    return layout;
}

int CDumpLayout::IndexAt(int x, int y) const {
    if (!IsTextColumn(x)) return y * nLineSize + (x - (x % 2)) / 3;
    return y * nLineSize + x - GetTextStart();
}

void CDumpLayout::CellOf(int64_t index, int textPart, int* x, int* y) const {
    const int64_t row = nLineSize > 0 ? index / nLineSize : index;
    const int k = nLineSize > 0 ? static_cast<int>(index % nLineSize) : 0;
    *y = static_cast<int>(row);
    *x = textPart ? TextColumn(k) : HexColumn(k);
}

int CDumpLayout::TwinColumn(int x) const {
    return IsTextColumn(x) ? (x - GetTextStart()) * 3 + 1 : x / 3 + GetTextStart();
}
