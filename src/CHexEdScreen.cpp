// The one entry for drawing a whole screen, the refit of the file window to
// the grid, and the status line.
#include <cerrno>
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
    // No flush here: the screen is shown when the editor next waits for a
    // key, reads a window or reports progress, so that a key which redraws
    // several times still reaches the terminal as the one step it is.
    pScreen->cursor_on(1);
}

void CHexEd::DrawHexDumpScreen() {
    if (!HasFile()) {
        pScreen->HexDump(nullptr, nullptr, 1);
        DrawFooter();
        return;
    }
    if (pBuffer->GetFileSize() != 0 && !IsLaidOutForTheGrid()) {
        // A typed value still pending is written first, to the byte it was
        // typed on, before anything is laid out anew.
        save();
        RefitWindow();
    }
    pScreen->HexDump(pBuffer->GetBuffer(), pBuffer->GetBufferTail(), 1);
    HighLight(1, nCursorX, nCursorY);
    DrawFooter();
}

int CHexEd::ShowPendingError() {
    if (!HasFile()) return 0;
    if (nWriteError == ESTALE) {
        pScreen->ShowError(static_cast<unsigned int>(nWriteError), "%s was removed or replaced, not written",
                           pBuffer->GetPath());
    } else if (nWriteOnError != 0) {
        pScreen->ShowError(static_cast<unsigned int>(nWriteOnError), "cannot write file %s", pBuffer->GetPath());
    } else if (nWriteError != 0) {
        pScreen->ShowError(static_cast<unsigned int>(nWriteError), "Failed to write file %s", pBuffer->GetPath());
    } else if (pBuffer->err() != 0) {
        ShowReadError(pBuffer->err());
    } else if (nSearchError != 0) {
        ShowReadError(nSearchError);
    } else {
        return 0;
    }
    return 1;
}

// Whether the window and the cursor cell were laid out for the grid as it is
// now. A grid of another shape moves every byte's cell even when it holds as
// many bytes as before.
int CHexEd::IsLaidOutForTheGrid() {
    return pBuffer->GetBufferSize() == pScreen->GetHexDumpScreenSize() && nLaidColumns == pScreen->GetMaxX() &&
           nLaidRows == pScreen->GetMaxY();
}

// The first draw of a file, a grid of a new size or shape, or a block cut
// short by a write at the end of the file: read a whole screenful at the
// window's start and put the cursor back on its byte.
void CHexEd::RefitWindow() {
    const CDumpLayout layout = pScreen->GetDumpLayout();
    pBuffer->ReadFrom(pBuffer->GetWindowStart(), layout.GetScreenSize());
    lTop = pBuffer->GetWindowStart();
    nLaidColumns = layout.GetColumns();
    nLaidRows = layout.GetRows();
    // A grid without a dump cell keeps the cursor's byte until a grid shows
    // it again.
    if (layout.GetScreenSize() > 0) PlaceCursorOnItsByte();
}

// The cursor stands on its own byte in its own part while the window holds
// it; otherwise on the nearest byte the window holds.
void CHexEd::PlaceCursorOnItsByte() {
    const CDumpLayout layout = pScreen->GetDumpLayout();
    ksize_t loaded = pBuffer->GetAmountLastLoaded();
    if (loaded > layout.GetScreenSize()) loaded = layout.GetScreenSize();
    int64_t index = lCursor < lTop ? 0 : static_cast<int64_t>(lCursor - lTop);
    if (index >= loaded) index = loaded > 0 ? loaded - 1 : 0;
    int x = 0;
    int y = 0;
    layout.CellOf(index, nCursorPart, &x, &y);
    SetCursor(x, y);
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
    if (ShowPendingError()) {
        pScreen->gotoxy(nCursorX, nCursorY);
        return;
    }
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
        Append(text, " [%" PRI_KADDR "/%" PRI_KADDR "]", lCursor, size);
        // An empty window has no byte under the cursor; show the byte element
        // empty rather than read outside the loaded bytes.
        const int index = CursorIndex();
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
