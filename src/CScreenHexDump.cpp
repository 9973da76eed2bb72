// The layout of the hex dump, computed from the grid's size on every call,
// and the drawing of a range of bytes as dump rows.
#include <cerrno>
#include <cstring>

#include "CScreen.h"

// Turns a byte range into rows of hex cells followed by the same bytes as characters. The getters
// and HexDump all measure through GetDumpLayout, so they agree while the grid, the pane and
// bInspector stay unchanged. DrawSearch passes DrawDumpRows a layout of its own, so the drawing
// must measure by its argument, not by the getters.
CDumpLayout CScreen::GetDumpLayout() {
    if (GetPane() >= 0) {
        const CComparePlace place = PlaceOf(GetPane());
        if (place.bothShown) return CDumpLayout::OfPlace(GetMaxX(), place);
    }
    return CDumpLayout(GetMaxX(), GetMaxY(), bInspector);
}

int CScreen::GetHexDumpLineSize() {
    return GetDumpLayout().GetLineSize();
}

int CScreen::GetHexDumpScreenSize() {
    return GetDumpLayout().GetScreenSize();
}

int CScreen::GetMaxHexDump() {
    return GetDumpLayout().GetHexEnd();
}

int CScreen::GetMinAsciiDump() {
    return GetDumpLayout().GetTextStart();
}

int CScreen::HexDump(const char* data, const char* end, int fillEmptyRows) {
    return DrawDumpRows(GetDumpLayout(), data, end, fillEmptyRows);
}

// Each row is built whole in memory and written with one print.
int CScreen::DrawDumpRows(const CDumpLayout& layout, const char* data, const char* end, int fillEmptyRows) {
    setDisplayModus(DM_NORMAL);
    const int width = layout.GetColumns();
    const int perRow = layout.GetLineSize();
    int lastRow = 0;
    if (perRow <= 0) return 0;
    const size_t blockSize = static_cast<size_t>(width) + 1;
    char* rowText = nullptr;
    char* textArea = nullptr;
    size_t rowSize = 0;
    size_t areaSize = 0;
    if (!needmemory(&rowText, &rowSize, blockSize) || !needmemory(&textArea, &areaSize, blockSize)) {
        // Saved first, because clrscr may change errno before ShowError gets it.
        const int error = errno;
        clrscr();
        ShowError(static_cast<unsigned int>(error), "[CScreen::HexDump] Memory Allocation Failed.");
        freememory(rowText);
        freememory(textArea);
        return 0;
    }
    const size_t textStart = static_cast<size_t>(layout.GetTextStart());
    for (int i = 0; i < layout.GetDumpRows(); i++) {
        // The zeros end the text for print, which needs textStart + perRow to stay below width.
        std::memset(rowText, 0, blockSize);
        std::memset(textArea, 0, blockSize);
        gotoxy(0, i);
        if (data < end) {
            char* out = rowText;
            *out++ = ' ';
            for (int j = 0; j < perRow; j++) {
                if (data < end) {
                    atoh(*data, out);
                    out[2] = ' ';
                    textArea[j] = GetDisplayChar(*data);
                    data++;
                } else {
                    std::memcpy(out, "   ", 3);
                    textArea[j] = ' ';
                }
                out += 3;
            }
            lastRow = i;
            // The hex cells end at 1 + 3 * perRow, so 49 for 16 bytes per row. A smaller textStart
            // would wrap this unsigned length to a huge fill.
            std::memset(out, ' ', textStart - static_cast<size_t>(out - rowText));
            std::memcpy(rowText + textStart, textArea, static_cast<size_t>(perRow));
            rowText[textStart + static_cast<size_t>(perRow)] = ' ';
            print(rowText);
        } else if (fillEmptyRows != 0) {
            clrprintxy(0, i, "~");
        }
    }
    freememory(rowText);
    freememory(textArea);
    // An index, not a count: 40 bytes at 16 per row give 2, and 0 can also mean that nothing was
    // drawn.
    return lastRow;
}
