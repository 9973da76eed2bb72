// The one entry for drawing a whole screen, the refit of the file window to
// the grid, and the status line.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "journal.h"
#include "kob.h"

void CHexEd::DrawScreen(SCREENID id) {
    if (id == SCREEN_CURRENT) id = nScreen;
    // Compare mode draws the hex dump into the place of the cursor's file.
    if (IsComparing()) pScreen->SetPane(nScreen == SCREEN_HEXDUMP ? nActiveFile : -1, 0);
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
    // A refit writes nothing: a value still pending stays on its byte until
    // a move or a quit writes it.
    if (pBuffer->GetFileSize() != 0 && !IsLaidOutForTheGrid()) RefitWindow();
    pScreen->HexDump(pBuffer->GetBuffer(), pBuffer->GetBufferTail(), 1);
    HighLight(1, nCursorX, nCursorY);
    DrawFooter();
    DrawCompare();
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
    } else if (nJournalError != 0 || (nJournalError = JournalTakeUnshownError()) != 0) {
        // Taken only when nothing weightier holds the row, so that it is
        // seen once.
        pScreen->ShowError(0, "journal unavailable: %d", nJournalError);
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
// short by a write at the end of the file: read a whole screenful that
// holds the cursor's byte and put the cursor back on it.
void CHexEd::RefitWindow() {
    const CDumpLayout layout = pScreen->GetDumpLayout();
    nLaidColumns = layout.GetColumns();
    nLaidRows = layout.GetRows();
    // A grid without a dump cell keeps the window, the cursor and the typed
    // value until a grid shows them again.
    if (layout.GetScreenSize() <= 0) return;
    // The backward form: a window that reaches the end of the file would
    // refuse a forward read that runs past it, and keep its old block.
    pBuffer->ReadFrom(TopHoldingTheCursor(layout), -layout.GetScreenSize());
    lTop = pBuffer->GetWindowStart();
    ShowTypedValue();
    PlaceCursorOnItsByte();
}

// The top stays while the window still holds the cursor's byte; otherwise
// it moves by whole rows, as few as put the byte on the last dump row (or,
// for a byte before the window, on the first), so the rows the user saw
// keep their start.
kaddr_t CHexEd::TopHoldingTheCursor(const CDumpLayout& layout) const {
    const kaddr_t line = static_cast<kaddr_t>(layout.GetLineSize());
    const kaddr_t rows = static_cast<kaddr_t>(layout.GetDumpRows());
    if (lCursor < lTop) {
        const kaddr_t back = (lTop - lCursor + line - 1) / line * line;
        return back > lTop ? 0 : lTop - back;
    }
    const kaddr_t row = (lCursor - lTop) / line;
    return row < rows ? lTop : lTop + (row - (rows - 1)) * line;
}

// A window read from the file again holds the file's byte where a value is
// still being typed: the value goes back on it.
void CHexEd::ShowTypedValue() {
    if (szEdit[0] != 0) SetWindowByte(lEditAddress, cEditValue);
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

// Each element of the status line is built in a block far wider than any
// grid, so the rules below, not the blocks, decide what is left out.
const size_t STATUS_SIZE = 2048;

void Append(char* text, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Append(char* text, const char* format, ...) {
    const size_t used = std::strlen(text);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + used, STATUS_SIZE - used, format, args);
    va_end(args);
}

// The cells a text takes on the bottom row, where "%%" shows as one "%".
size_t ShownLength(const char* text) {
    size_t cells = 0;
    for (const char* p = text; *p != 0; p++, cells++)
        if (p[0] == '%' && p[1] == '%') p++;
    return cells;
}

}  // namespace

// The status line's elements, each whole or not at all: a line longer than
// the row would otherwise lose its first characters, the marks, or show a
// number cut to a plausible wrong one. The path gives way first (its end
// after "..." while one character of it fits), then the percentage, then
// the byte; the marks and the address stay while they fit.
void CHexEd::ComposeStatus(char* text, size_t room) {
    char marks[32] = {0};
    char percentage[64] = {0};
    char address[64] = {0};
    char byte[64] = {0};
    const kaddr_t size = pBuffer->GetFileSize();
    const float reached = lCursor == 0 ? 0.0f : static_cast<float>(lCursor) + 1.0f;
    const float percent =
        size != 0 ? static_cast<float>(reached / static_cast<float>(size)) * 100.0f : reached * 100.0f;
    Append(marks, "%s%s", ComparePrefix(), SW_DISKREAD ? "R" : " ");
    if (SW_READ_ONLY || pBuffer->IsWriteProtected())
        Append(marks, "--RO--");
    else if (nMode == MODE_OVERWRITE)
        Append(marks, "--OVERWRITE--");
    Append(percentage, " [%.2f%%%%]", static_cast<double>(percent));
    Append(address, " [%" PRI_KADDR "/%" PRI_KADDR "]", lCursor, size);
    // An empty window has no byte under the cursor; show the byte element
    // empty rather than read outside the loaded bytes.
    const int index = CursorIndex();
    const int ownByte = nStatusByte == STATUS_BYTE_OWN && index >= 0 && index < pBuffer->GetAmountLastLoaded();
    if (ownByte || nStatusByte >= 0) {
        const unsigned char value = static_cast<unsigned char>(ownByte ? pBuffer->GetBuffer()[index] : nStatusByte);
        Append(byte, " [%.3d,0x%.2X,%s]", value, value, AsciiXlat(value));
    } else {
        Append(byte, " [---,0x--,---]");
    }
    const char* path = pBuffer->GetPath();
    char shift[64] = {0};
    CompareShiftText(shift, sizeof shift);
    const char* const steps[][3] = {{percentage, address, byte}, {address, byte, ""}, {address, "", ""}};
    for (const auto& step : steps) {
        text[0] = 0;
        Append(text, "%s%s%s%s", marks, step[0], step[1], step[2]);
        if (step[0] == percentage) {
            Append(text, "%s", shift);
            const size_t before = ShownLength(text);
            const size_t pathLength = std::strlen(path);
            if (before + pathLength + 3 <= room) {
                Append(text, " [%s]", path);
                return;
            }
            // " [..." and "]" around at least one character of the path.
            if (before + 7 <= room) {
                Append(text, " [...%s]", path + pathLength - (room - before - 6));
                return;
            }
        }
        if (ShownLength(text) <= room) return;
    }
    // Too narrow for the address: the marks alone, as far as they fit.
    text[0] = 0;
    Append(text, "%.*s", static_cast<int>(room), marks);
}

void CHexEd::DrawInspector() {
    if (nScreen != SCREEN_HEXDUMP || pScreen->GetDumpLayout().GetInspectorRows() <= 0) return;
    if (!HasFile()) {
        pScreen->DrawInspector(nullptr, 0, 0);
        return;
    }
    const TypedValue typed = {szEdit[0] != 0, lEditAddress, static_cast<unsigned char>(cEditValue)};
    const InspectedBytes bytes = InspectBytes(*pBuffer, lCursor, typed);
    pScreen->DrawInspector(&bytes, lCursor, pBuffer->GetFileSize());
}

void CHexEd::DrawFooter() {
    DrawInspector();
    if (ShowPendingError()) {
        pScreen->gotoxy(nCursorX, nCursorY);
        return;
    }
    char text[STATUS_SIZE] = {0};
    if (!HasFile()) {
        Append(text, "%s", " [BUFFER EMPTY]. Basic Commands <:h> <:ls> <:q>    +   <enter>");
    } else {
        // The bottom row shows at most one cell less than the grid is wide.
        const int width = pScreen->GetMaxX();
        ComposeStatus(text, width > 1 ? static_cast<size_t>(width - 1) : 0);
    }
    if (IsComparing())
        pScreen->DrawStatusText(text);
    else
        pScreen->DrawCommandLine(text, 0);
    pScreen->gotoxy(nCursorX, nCursorY);
}
