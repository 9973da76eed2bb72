// Overwrite editing: typed values change the byte under the cursor in the
// window at once, and save() writes that one byte to the file when a movement
// key leaves it. HighLight draws a byte's two cells for the cursor.
#include "kob.h"

#include <cstring>

void CHexEd::save() {
    if (!HasFile() || nMode != MODE_OVERWRITE || szEdit[0] == 0) return;
    int index = GetBufferIndexXY(-1, -1);
    std::memset(szEdit, 0, sizeof szEdit);
    // Only a loaded byte inside the file, of a buffer with writing switched
    // on, may reach the disk; anything else is a change that cannot be kept.
    if (index < 0 || index >= pBuffer->GetAmountLastLoaded() || pBuffer->IsReadOnly()) return;
    kaddr_t address = lTop + static_cast<kaddr_t>(index);
    if (address < lTop || address >= pBuffer->GetFileSize()) return;
    pBuffer->WriteFile(address, pBuffer->GetBuffer() + index, 1);
    if (pBuffer->err() != 0) ShowReadError(pBuffer->err());
}

void CHexEd::ShowReadError(int code) {
    pScreen->ShowError(static_cast<unsigned int>(code), "Failed to read file %s", pBuffer->GetPath());
}

void CHexEd::HighLight(int on, int x, int y) {
    if (!HasFile()) return;
    // Without dump rows or bytes per row no cell shows a byte.
    if (pScreen->GetHexDumpScreenSize() <= 0 || y < 0 || y >= pScreen->GetMaxY() - 1) return;
    int index = GetBufferIndexXY(x, y);
    if (index < 0 || index >= pBuffer->GetAmountLastLoaded()) return;
    char byte = pBuffer->GetBuffer()[index];
    char digits[3];
    atoh(byte, digits);

    const CDumpLayout layout = pScreen->GetDumpLayout();
    const int inHex = !layout.IsTextColumn(x);
    const int hexColumn = inHex ? x : layout.TwinColumn(x);
    const int textColumn = inHex ? layout.TwinColumn(x) : x;

    // The cell under the caret is bright while typing replaces it; its twin
    // in the other part is inverse so that the eye finds it.
    DISPLAY_MODUS caretSide = DM_NORMAL;
    DISPLAY_MODUS twinSide = DM_NORMAL;
    if (on) {
        caretSide = nMode == MODE_OVERWRITE ? DM_BRIGHT : DM_NORMAL;
        twinSide = DM_INVERSE;
    }
    pScreen->setDisplayModus(inHex ? caretSide : twinSide);
    pScreen->printxy(hexColumn, y, digits);
    pScreen->setDisplayModus(inHex ? twinSide : caretSide);
    pScreen->printcharxy(textColumn, y, pScreen->GetDisplayChar(byte));
    pScreen->gotoxy(nCursorX, nCursorY);
}

void CHexEd::EnterOverwrite() {
    if (!HasOpenFile()) return;
    std::memset(szEdit, 0, sizeof szEdit);
    if (SW_READ_ONLY || pBuffer->IsReadOnly()) {
        pScreen->ShowError(0, "%s",
                           SW_READ_ONLY                  ? "WRITE MODE IS DISABLED (commandline --read-only)!"
                           : pBuffer->IsWriteProtected() ? "WRITE MODE IS DISABLED (file is write-protected)!"
                                                         : "BUFFER IS READ ONLY. Type :w<enter> to enable writing...");
        pScreen->commit();
        return;
    }
    nMode = MODE_OVERWRITE;
    DrawFooter();
    HighLight(1, nCursorX, nCursorY);
}

void CHexEd::LeaveOverwrite() {
    // A pending value is dropped: the file keeps its byte, and the window
    // shows the typed one until it is next read.
    std::memset(szEdit, 0, sizeof szEdit);
    nMode = MODE_NORMAL;
    DrawFooter();
    HighLight(1, nCursorX, nCursorY);
}

void CHexEd::TypeValue(int key) {
    if (!HasFile() || pScreen->GetHexDumpScreenSize() <= 0) return;
    int index = GetBufferIndexXY(-1, -1);
    if (index < 0 || index >= pBuffer->GetAmountLastLoaded()) return;
    char* byte = pBuffer->GetBuffer() + index;
    if (pScreen->GetDumpLayout().IsTextColumn(nCursorX)) {
        *byte = static_cast<char>(key & 0xFF);
        szEdit[0] = *byte;
        szEdit[1] = 0;
    } else {
        if (!IsHexDigit(key)) return;
        // A third digit starts the byte's value anew.
        size_t typed = std::strlen(szEdit);
        if (typed >= 2) {
            std::memset(szEdit, 0, sizeof szEdit);
            typed = 0;
        }
        szEdit[typed] = static_cast<char>(key);
        *byte = static_cast<char>(htoi(szEdit));
    }
    HighLight(1, nCursorX, nCursorY);
    DrawFooter();
}
