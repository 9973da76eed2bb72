// The layout of the hex dump, computed from the grid's size on every call,
// and the drawing of a range of bytes as dump rows.
#include <cerrno>
#include <cstring>

#include "kob.h"

int CScreen::GetHexDumpLineSize() {
    const int room = GetMaxX() - 2;
    return room > 0 ? room / 4 : 0;
}

int CScreen::GetHexDumpScreenSize() {
    const int rows = GetMaxY() - 1;
    return rows > 0 ? rows * GetHexDumpLineSize() : 0;
}

int CScreen::GetMaxHexDump() {
    return 3 * GetHexDumpLineSize() + 1;
}

int CScreen::GetMinAsciiDump() {
    return GetMaxX() - GetHexDumpLineSize() - 1;
}

// Each row is built whole in memory and written with one print.
int CScreen::HexDump(const char* data, const char* end, int flag) {
    setDisplayModus(DM_NORMAL);
    const int width = GetMaxX();
    const int rows = GetMaxY();
    const int perRow = GetHexDumpLineSize();
    int lastRow = 0;
    if (perRow <= 0) return 0;
    const size_t blockSize = static_cast<size_t>(width) + 1;
    char* rowText = nullptr;
    char* textArea = nullptr;
    size_t rowSize = 0;
    size_t areaSize = 0;
    if (!needmemory(&rowText, &rowSize, blockSize) || !needmemory(&textArea, &areaSize, blockSize)) {
        const int error = errno;
        clrscr();
        ShowError(static_cast<unsigned int>(error), "[CScreen::HexDump] Memory Allocation Failed.");
        freememory(rowText);
        freememory(textArea);
        return 0;
    }
    const size_t hexEnd = static_cast<size_t>(width - perRow - 1);
    for (int i = 0; i < rows - 1; i++) {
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
            std::memset(out, ' ', hexEnd - static_cast<size_t>(out - rowText));
            std::memcpy(rowText + hexEnd, textArea, static_cast<size_t>(perRow));
            rowText[hexEnd + static_cast<size_t>(perRow)] = ' ';
            print(rowText);
        } else if (flag != 0) {
            clrprintxy(0, i, "~");
        }
    }
    freememory(rowText);
    freememory(textArea);
    return lastRow;
}
