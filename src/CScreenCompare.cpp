// Compare mode on the grid: where each file's dump and status line stand,
// and the drawing of one dump's rows beside the bytes of the other file.
#include <cstring>

#include "CScreen.h"

// With H rows each dump gets D = (H - 2) / 2 rows and a status line under
// them; an odd H leaves one row between the second dump and its status line,
// the bottom row, which also serves the command line and the messages. The
// inspector's rows stand right above the bottom row and come out of both
// dumps alike, D = (H - 2 - I) / 2, so that both keep showing the same
// addresses; it shows only where each dump keeps a row of bytes.
CComparePlace ComparePlaceOf(int columns, int rows, int which, int withInspector) {
    if (rows < COMPARE_MIN_ROWS) return CComparePlace{0, rows > 0 ? rows - 1 : 0, rows - 1, 0, rows - 1, 0, -1};
    int inspector = withInspector ? InspectorRows(columns, rows) : 0;
    if (rows - 2 - inspector < 2) inspector = 0;
    const int left = rows - 2 - inspector;
    const int dumpRows = left / 2;
    const int gapRow = left % 2 == 1 ? 2 * dumpRows + 1 : -1;
    const int inspectorRow = rows - 1 - inspector;
    if (which == 0) return CComparePlace{0, dumpRows, dumpRows, 1, inspectorRow, inspector, gapRow};
    return CComparePlace{dumpRows + 1, dumpRows, rows - 1, 1, inspectorRow, inspector, gapRow};
}

namespace {

int Differs(const CCompareStrip& mine, const CCompareStrip& theirs, ksize_t index) {
    const int mineHas = mine.Holds(index);
    const int theirsHas = theirs.Holds(index);
    if (mineHas != theirsHas) return 1;
    return mineHas && mine.pBytes[index] != theirs.pBytes[index];
}

}  // namespace

void CScreen::CompareDump(const CCompareStrip& mine, const CCompareStrip& theirs) {
    const CDumpLayout layout = GetDumpLayout();
    const int perRow = layout.GetLineSize();
    if (perRow <= 0) return;
    for (int row = 0; row < layout.GetDumpRows(); row++) {
        const ksize_t first = static_cast<ksize_t>(row) * perRow;
        int anyByte = 0;
        for (int k = 0; k < perRow; k++) anyByte |= mine.Holds(first + k) | theirs.Holds(first + k);
        setDisplayModus(DM_NORMAL);
        if (!anyByte) {
            clrprintxy(0, row, "~");
            continue;
        }
        clrprintxy(0, row, "%s", "");
        for (int k = 0; k < perRow; k++) {
            const ksize_t index = first + k;
            char digits[4] = {' ', ' ', 0, 0};
            char shown = ' ';
            if (mine.Holds(index)) {
                atoh(mine.pBytes[index], digits);
                shown = GetDisplayChar(mine.pBytes[index]);
            }
            // A byte that only one file holds differs too; its blank twin
            // stays plain, as there is nothing to see in it.
            setDisplayModus(Differs(mine, theirs, index) && mine.Holds(index) ? DM_BRIGHT : DM_NORMAL);
            printxy(layout.HexColumn(k), row, digits);
            printcharxy(layout.TextColumn(k), row, shown);
        }
    }
    setDisplayModus(DM_NORMAL);
}

// Drawn on the place's own status row; a message on the bottom row stays
// until the next key, as it does outside compare mode.
void CScreen::DrawStatusText(const char* text) {
    const int ownStatus = GetPaneOwnStatus();
    const int keepsMessage = bMessageShown;
    SetPane(GetPane(), 1);
    const int onTheBottomRow = GetPane() < 0 || PlaceOf(GetPane()).statusRow == GetGridRows() - 1;
    DrawCommandLine(text, 0);
    if (!onTheBottomRow) bMessageShown = keepsMessage;
    SetPane(GetPane(), ownStatus);
}

void CScreen::DrawCompareGap() {
    const int gapRow = PlaceOf(0).gapRow;
    if (gapRow < 0) return;
    const int pane = GetPane();
    const int ownStatus = GetPaneOwnStatus();
    SetPane(-1, 0);
    setDisplayModus(DM_NORMAL);
    clrprintxy(0, gapRow, "~");
    SetPane(pane, ownStatus);
}
