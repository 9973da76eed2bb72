// The one entry for drawing a whole screen, the refit of the file window to
// the grid, and the status line.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kob.h"

void CHexEd::DrawScreen(SCREENID id) {
    if (id == SCREEN_CURRENT) id = nScreen;
    pScreen->cursor_on(0);
    switch (id) {
    case SCREEN_COMMANDLINE:
        if (pCmdLine->getsize() != 0)
            pScreen->DrawCommandLine(pCmdLine->get(), 0);
        else
            pScreen->gotoxy(nCursorX, nCursorY);
        break;
    case SCREEN_INTRO:
        pScreen->DrawIntro();
        DrawScreen(SCREEN_COMMANDLINE);
        break;
    case SCREEN_HEXDUMP:
        DrawHexDumpScreen();
        // A paint while a command line is typed keeps it on the bottom row,
        // with the caret after it.
        if (nMode == MODE_COLON && pCmdLine->getsize() != 0) pScreen->DrawCommandLine(pCmdLine->get(), 0);
        break;
    case SCREEN_LS:
        pScreen->DrawLS(pDir);
        break;
    case SCREEN_SEARCH:
        pScreen->DrawSearch(pSearch, nSearchType);
        break;
    case SCREEN_HELP:
        pScreen->DrawHelp();
        break;
    case SCREEN_CMDLINEHELP:
        pScreen->DrawCommandlineHelp();
        break;
    default:
        pScreen->DrawUnknownScreen(nScreen);
        break;
    }
    pScreen->commit();
    pScreen->cursor_on(1);
}

void CHexEd::DrawHexDumpScreen() {
    if (!HasFile()) {
        pScreen->HexDump(nullptr, nullptr, 1);
        DrawFooter();
        return;
    }
    if (pBuffer->GetFileSize() != 0 && pBuffer->GetBufferSize() != pScreen->GetHexDumpScreenSize()) {
        // The refit re-reads the window and moves the cursor off its byte: a
        // typed value still pending would be lost, so it is written first.
        save();
        RefitWindow();
    }
    pScreen->HexDump(pBuffer->GetBuffer(), pBuffer->GetBufferTail(), 1);
    HighLight(1, nCursorX, nCursorY);
    if (pBuffer->err() != 0)
        ShowReadError(pBuffer->err());
    else
        DrawFooter();
}

// The first draw of a file, a resized grid or a block cut short by a write
// at the end of the file: read a whole screenful at the window's start and
// put the cursor on the first hex cell of a row that still holds a byte.
void CHexEd::RefitWindow() {
    const CDumpLayout layout = pScreen->GetDumpLayout();
    pBuffer->ReadFrom(pBuffer->GetWindowStart(), layout.GetScreenSize());
    lTop = pBuffer->GetWindowStart();
    if (layout.GetDumpRows() <= 0) {
        SetCursor(nCursorX, nCursorY);
        return;
    }
    int row = nCursorY;
    const uint64_t size = pBuffer->GetFileSize();
    const uint64_t perRow = static_cast<uint64_t>(layout.GetLineSize());
    while (row > 0 && (row >= layout.GetDumpRows() || lTop + static_cast<uint64_t>(row) * perRow >= size)) row--;
    if (row < 0) row = 0;
    SetCursor(layout.HexColumn(0), row);
}

namespace {

// The status line is built in a block far wider than any grid, so the
// path's shortening, not the block, decides what is cut.
const size_t STATUS_SIZE = 2048;

void Append(char* text, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Append(char* text, const char* format, ...) {
    const size_t used = std::strlen(text);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + used, STATUS_SIZE - used, format, args);
    va_end(args);
}

}  // namespace

void CHexEd::DrawFooter() {
    char text[STATUS_SIZE] = {0};
    if (!HasFile()) {
        Append(text, "%s", " [BUFFER EMPTY]. Basic Commands <:h> <:ls> <:q>    +   <enter>");
    } else {
        const kaddr_t size = pBuffer->GetFileSize();
        const float reached = lCursor == 0 ? 0.0f : static_cast<float>(lCursor) + 1.0f;
        const float percent =
            size != 0 ? static_cast<float>(reached / static_cast<float>(size)) * 100.0f : reached * 100.0f;
        Append(text, "%s", SW_DISKREAD ? "R" : " ");
        if (SW_READ_ONLY || pBuffer->IsWriteProtected())
            Append(text, "--RO--");
        else if (nMode == MODE_OVERWRITE)
            Append(text, "--OVERWRITE--");
        Append(text, " [%.2f%%%%]", static_cast<double>(percent));
        Append(text, " [%u/%u]", lCursor, size);
        // An empty window has no byte under the cursor; show the byte element
        // empty rather than read outside the loaded bytes.
        const int index = GetBufferIndexXY(-1, -1);
        if (index >= 0 && index < pBuffer->GetAmountLastLoaded()) {
            const unsigned char byte = static_cast<unsigned char>(pBuffer->GetBuffer()[index]);
            Append(text, " [%.3d,0x%.2X,%s] [", byte, byte, AsciiXlat(byte));
        } else {
            Append(text, " [---,0x--,---] [");
        }
        const char* path = pBuffer->GetPath();
        const size_t pathLength = std::strlen(path);
        const size_t width = static_cast<size_t>(pScreen->GetMaxX() > 0 ? pScreen->GetMaxX() : 0);
        size_t from = 0;
        while (from < pathLength && std::strlen(text) + (pathLength - from) > width) {
            if (from == 0) Append(text, "...");
            from++;
        }
        Append(text, "%s]", path + from);
    }
    pScreen->DrawCommandLine(text, 0);
    pScreen->gotoxy(nCursorX, nCursorY);
}
