// The line writers every screen uses, and the two writers of the bottom row.
// Each line is formatted into a block one grid width long (plus its zero), so
// formatted text is cut to the width of the grid.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CScreen.h"

namespace {

// A zeroed block of width + 1 bytes, or null when there is none to be had.
char* NewLineBlock(int width) {
    if (width < 0) return nullptr;
    char* block = nullptr;
    size_t size = 0;
    if (!needmemory(&block, &size, static_cast<size_t>(width) + 1)) return nullptr;
    std::memset(block, 0, size);
    return block;
}

void FormatInto(char* block, int width, size_t used, const char* format, va_list args) {
    const size_t room = static_cast<size_t>(width) + 1 - used;
    std::vsnprintf(block + used, room, format, args);
}

// The formatted text in a new line block, or null when there is no block.
char* FormattedLine(int width, const char* format, va_list args) {
    char* line = NewLineBlock(width);
    if (line != nullptr) FormatInto(line, width, 0, format, args);
    return line;
}

void PadWithBlanks(char* block, int width) {
    const size_t length = std::strlen(block);
    std::memset(block + length, ' ', static_cast<size_t>(width) - length);
    block[width] = 0;
}

}  // namespace

void CScreen::clrprintxy(int x, int y, const char* format, ...) {
    const int width = GetMaxX();
    char* line = NewLineBlock(width);
    if (line == nullptr) return;
    // Only column 0 is ever asked for; another column is given as leading
    // blanks so the row is still cleared from its start.
    const size_t indent = x > 0 ? (x < width ? static_cast<size_t>(x) : static_cast<size_t>(width)) : 0;
    std::memset(line, ' ', indent);
    va_list args;
    va_start(args, format);
    FormatInto(line, width, indent, format, args);
    va_end(args);
    const int caret = static_cast<int>(std::strlen(line));
    PadWithBlanks(line, width);
    printxy(0, y, line);
    gotoxy(caret, y);
    freememory(line);
}

// Centred and right-aligned lines differ only in where the text starts.
void CScreen::PrintAligned(int y, int centred, const char* format, va_list args) {
    const int width = GetMaxX();
    char* line = FormattedLine(width, format, args);
    if (line == nullptr) return;
    const int room = width - static_cast<int>(std::strlen(line));
    printxy(centred ? room / 2 : room, y, line);
    freememory(line);
}

void CScreen::center(int y, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintAligned(y, 1, format, args);
    va_end(args);
}

void CScreen::right(int y, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintAligned(y, 0, format, args);
    va_end(args);
}

void CScreen::linexy(int x, int y, int count) {
    gotoxy(x, y);
    for (int i = 0; i < count; i++) printchar(BOX_HORZ);
}

void CScreen::ShowError(unsigned int code, const char* format, ...) {
    const int width = GetMaxX();
    char* line = NewLineBlock(width);
    if (line == nullptr) return;
    if (code != 0)
        std::snprintf(line, static_cast<size_t>(width) + 1, "^ERROR %d: ", static_cast<int>(code));
    else
        std::snprintf(line, static_cast<size_t>(width) + 1, "^ ");
    va_list args;
    va_start(args, format);
    FormatInto(line, width, std::strlen(line), format, args);
    va_end(args);
    PadWithBlanks(line, width);
    setDisplayModus(DM_INVERSE);
    printxy(0, GetMaxY() - 1, line);
    freememory(line);
    bMessageShown = 1;
}

// Messages reach the bottom row already formatted; a "%%" left in them by
// that formatting stands for one "%". The text itself is never used as a
// format, so names and typed text show as they are.
void CScreen::DrawCommandLine(const char* message, int asMessage) {
    const int width = GetMaxX();
    const int bottom = GetMaxY() - 1;
    if (bottom <= 0) return;
    bMessageShown = asMessage != 0;
    setDisplayModus(asMessage != 0 ? DM_INVERSE : DM_BRIGHT);
    CStr shown(0);
    for (const char* p = message; *p != 0; p++) {
        shown.append(*p);
        if (p[0] == '%' && p[1] == '%') p++;
    }
    // The last W - 1 cells, measured as shown, so a line that fits is whole.
    const char* text = shown.get();
    const size_t length = std::strlen(text);
    if (width >= 1 && length > static_cast<size_t>(width - 1)) text += length - static_cast<size_t>(width - 1);
    clrprintxy(0, bottom, "%s", text);
}
