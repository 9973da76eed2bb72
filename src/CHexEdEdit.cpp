// Overwrite editing: typed values change the byte under the cursor in the
// window at once, and save() writes that one byte to the file when a movement
// key leaves it. HighLight draws a byte's two cells for the cursor.
#include "kob.h"

#include <cstring>

void CHexEd::save() {
    if (!HasFile() || nMode != MODE_OVERWRITE || szEdit[0] == 0) return;
    std::memset(szEdit, 0, sizeof szEdit);
    // Only a byte inside the file, of a buffer with writing switched on, may
    // reach the disk; anything else is a change that cannot be kept.
    if (pBuffer->IsReadOnly() || lEditAddress >= pBuffer->GetFileSize()) return;
    WriteTypedByte();
}

void CHexEd::WriteFailed(int code) {
    nWriteError = code;
    pBuffer->noerr();
    nMode = MODE_NORMAL;
    // The window may still hold the typed value: read it again in the form
    // the buffer never refuses, so every cell shows what the file holds.
    const ksize_t size = pBuffer->GetBufferSize();
    if (size > 0) pBuffer->ReadFrom(pBuffer->GetWindowStart(), -size);
    if (pBuffer->err() != 0) {
        // The file cannot be read either: that error is the one to show.
        nWriteError = 0;
        return;
    }
    DrawFooter();
}

void CHexEd::WriteTypedByte() {
    pBuffer->WriteFile(lEditAddress, &cEditValue, 1);
    if (pBuffer->err() != 0) WriteFailed(pBuffer->err());
    DrawDumpAfterTheRead();
}

// The window read after a write, or after a failed one, may differ from
// what was shown in more than the typed byte: another program may have
// written into it, or shortened the file so that the refused value stands
// where no byte is left. The whole dump is drawn again; the grid passes on
// only the cells whose byte changed.
void CHexEd::DrawDumpAfterTheRead() {
    // A grid of a new shape is drawn whole by the refit that follows.
    if (nLaidColumns != pScreen->GetMaxX() || nLaidRows != pScreen->GetMaxY()) return;
    if (pScreen->GetDumpLayout().GetScreenSize() <= 0) return;
    pScreen->HexDump(pBuffer->GetBuffer(), pBuffer->GetBufferTail(), 1);
    HighLight(1, nCursorX, nCursorY);
}

void CHexEd::ShowReadError(int code) {
    pScreen->ShowError(static_cast<unsigned int>(code), "Failed to read file %s", pBuffer->GetPath());
}

int CHexEd::CursorIndex() const {
    if (!HasFile() || lCursor < lTop) return -1;
    const kaddr_t index = lCursor - lTop;
    return index < static_cast<kaddr_t>(INT32_MAX) ? static_cast<int>(index) : -1;
}

void CHexEd::RememberTheValueBeforeZ() {
    std::memcpy(szEditBeforeZ, szEdit, sizeof szEdit);
    cEditValueBeforeZ = cEditValue;
}

// The first Z of ZZ was typed as a value (in the text part); the quit must
// not write it, so the byte gets back what it held before that Z.
void CHexEd::TakeBackTheFirstZ() {
    const int typedByTheZ = szEdit[0] != 0 && szEditBeforeZ[0] == 0;
    std::memcpy(szEdit, szEditBeforeZ, sizeof szEdit);
    cEditValue = cEditValueBeforeZ;
    if (szEdit[0] == 0 && !typedByTheZ) return;
    SetWindowByte(lEditAddress, szEdit[0] != 0 ? cEditValue : cEditOriginal);
}

// The window's byte at a file address, where the window holds it.
void CHexEd::SetWindowByte(kaddr_t address, char value) {
    if (address < lTop) return;
    const kaddr_t index = address - lTop;
    if (index < static_cast<kaddr_t>(pBuffer->GetAmountLastLoaded())) pBuffer->GetBuffer()[index] = value;
}

int CHexEd::QuitKeepingTheTypedValue() {
    save();
    return nWriteError == 0;
}

void CHexEd::HighLight(int on, int x, int y) {
    if (!HasFile()) return;
    // Without dump rows or bytes per row no cell shows a byte.
    if (pScreen->GetHexDumpScreenSize() <= 0 || y < 0 || y >= pScreen->GetDumpLayout().GetDumpRows()) return;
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
                           : pBuffer->IsRunningProgram() ? "WRITE MODE IS DISABLED (file is a running program)!"
                           : pBuffer->IsWriteProtected() ? "WRITE MODE IS DISABLED (file is write-protected)!"
                                                         : "BUFFER IS READ ONLY. Type :w<enter> to enable writing...");
        return;
    }
    if (pBuffer->GetFileSize() == 0) {
        pScreen->ShowError(0, "NOTHING TO OVERWRITE (the file is empty)");
        return;
    }
    nMode = MODE_OVERWRITE;
    DrawFooter();
    HighLight(1, nCursorX, nCursorY);
}

void CHexEd::LeaveOverwrite() {
    // A pending value is dropped: the window shows the file's byte again.
    if (szEdit[0] != 0 && lEditAddress >= lTop) {
        const kaddr_t index = lEditAddress - lTop;
        if (index < static_cast<kaddr_t>(pBuffer->GetAmountLastLoaded())) pBuffer->GetBuffer()[index] = cEditOriginal;
    }
    std::memset(szEdit, 0, sizeof szEdit);
    nMode = MODE_NORMAL;
    DrawFooter();
    HighLight(1, nCursorX, nCursorY);
}

void CHexEd::TypeValue(int key) {
    if (!HasFile() || pScreen->GetHexDumpScreenSize() <= 0) return;
    const int index = CursorIndex();
    if (index < 0 || index >= pBuffer->GetAmountLastLoaded()) return;
    char* byte = pBuffer->GetBuffer() + index;
    if (szEdit[0] == 0) {
        lEditAddress = lCursor;
        cEditOriginal = *byte;
    }
    if (nCursorPart) {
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
    cEditValue = *byte;
    HighLight(1, nCursorX, nCursorY);
    DrawFooter();
}
