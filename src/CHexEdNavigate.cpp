// Navigation on the hex dump: how a screen cell maps to a byte of the file
// window, how the cursor is placed, how the window moves for paging and
// scrolling, and what each movement key does.
#include "kob.h"

#include <cstdint>

namespace {

// An address moved by a window index or a screen size. The sum saturates
// instead of wrapping, so a move can never land back at the start of the
// file; every caller compares the result with the file's size.
kaddr_t AddressPlus(kaddr_t address, int64_t offset) {
    const kaddr_t distance = offset < 0 ? static_cast<kaddr_t>(-(offset + 1)) + 1 : static_cast<kaddr_t>(offset);
    if (offset < 0) return address < distance ? 0 : address - distance;
    return address > UINT64_MAX - distance ? UINT64_MAX : address + distance;
}

}  // namespace

int CHexEd::GetBufferIndexXY(int x, int y) {
    if (!HasFile()) return 0;
    if (x == -1 && y == -1) {
        x = nCursorX;
        y = nCursorY;
    }
    return pScreen->GetDumpLayout().IndexAt(x, y);
}

void CHexEd::SetCursor(int x, int y) {
    // A grid without a dump cell has no cell that names a byte: the cursor
    // keeps its byte until a grid shows it again.
    if (HasFile() && pScreen->GetHexDumpScreenSize() <= 0) {
        nCursorX = x;
        nCursorY = y;
        pScreen->gotoxy(x, y);
        return;
    }
    if (HasFile()) {
        uint64_t address = AddressPlus(lTop, GetBufferIndexXY(x, y));
        uint64_t fileSize = pBuffer->GetFileSize();
        // Never record an address past the file, whatever cell was given.
        lCursor = static_cast<kaddr_t>(address < fileSize ? address : fileSize);
    } else {
        x = 0;
        y = 0;
        lCursor = 0;
    }
    HighLight(0, nCursorX, nCursorY);
    nCursorX = x;
    nCursorY = y;
    nCursorPart = pScreen->GetDumpLayout().IsTextColumn(x);
    HighLight(1, x, y);
    pScreen->gotoxy(x, y);
}

void CHexEd::ReadWindow(kaddr_t from, ksize_t size) {
    SW_DISKREAD = 1;
    DrawFooter();
    pScreen->commit();
    pBuffer->ReadFrom(from, size);
    SW_DISKREAD = 0;
    // A refused read leaves the window, so this finds the old top again.
    lTop = pBuffer->GetWindowStart();
}

int CHexEd::WindowHolds(kaddr_t address) {
    const ksize_t screenSize = pScreen->GetHexDumpScreenSize();
    ksize_t shown = pBuffer->GetAmountLastLoaded();
    if (shown > screenSize) shown = screenSize;
    return address >= lTop && address - lTop < static_cast<kaddr_t>(shown > 0 ? shown : 0);
}

void CHexEd::ShowAddress(kaddr_t target, kaddr_t from, int textPart) {
    const CDumpLayout layout = pScreen->GetDumpLayout();
    // An empty file has no byte to stand on (an empty pattern still matches
    // there): the cursor keeps the corner.
    if (pBuffer->GetFileSize() == 0) {
        SetCursor(0, 0);
        return;
    }
    const ksize_t screenSize = layout.GetScreenSize();
    if (screenSize <= 0) {
        // No dump to show it on: a one-byte window at the target keeps the
        // place, and the next draw on a grid large enough starts there.
        ReadWindow(target, -1);
        nCursorPart = textPart;
        SetCursor(textPart ? layout.GetTextStart() : 1, 0);
        return;
    }
    if (!WindowHolds(target)) ReadWindow(from, -screenSize);
    // A window read from before the target may still end before it (a grid
    // of one dump row): then the target starts the window.
    if (!WindowHolds(target)) ReadWindow(target, -screenSize);
    int x = 0;
    int y = 0;
    layout.CellOf(static_cast<int64_t>(target - lTop), textPart, &x, &y);
    SetCursor(x, y);
}

void CHexEd::MoveTop(int key) {
    if (!HasFile()) return;
    ksize_t screenSize = pScreen->GetHexDumpScreenSize();
    kaddr_t lineSize = static_cast<kaddr_t>(pScreen->GetHexDumpLineSize());
    kaddr_t pageSize = static_cast<kaddr_t>(screenSize);
    uint64_t fileSize = pBuffer->GetFileSize();
    switch (key) {
    case 0:
        ReadWindow(lTop, screenSize);
        return;
    case KEY_HOME:
        lTop = 0;
        lCursor = 0;
        // The backward form: a window that reaches the end of a file smaller
        // than a screenful would refuse the forward read and stay where it is.
        ReadWindow(0, -screenSize);
        return;
    case KEY_PAGEUP:
        ReadWindow(lTop < pageSize ? 0 : lTop - pageSize, -screenSize);
        return;
    case KEY_UP:
        ReadWindow(lTop < lineSize ? 0 : lTop - lineSize, -screenSize);
        return;
    case KEY_PAGEDOWN:
    case KEY_DOWN: {
        const kaddr_t from = AddressPlus(lTop, static_cast<int64_t>(key == KEY_DOWN ? lineSize : pageSize));
        // Past the end there is nothing to read: the window stays, as it
        // does when the buffer refuses a read at the end of the file.
        if (from >= fileSize) return;
        ReadWindow(from, screenSize);
        return;
    }
    default:
        return;
    }
}

int CHexEd::IsMovementKey(int key) const {
    int letters = nMode == MODE_NORMAL;
    switch (key) {
    case KEY_HOME:
    case KEY_RIGHT:
    case KEY_LEFT:
    case KEY_PAGEDOWN:
    case KEY_PAGEUP:
    case KEY_DOWN:
    case KEY_UP:
        return 1;
    case 'l':
    case 'h':
    case 'j':
    case 'k':
        return letters;
    default:
        return 0;
    }
}

int CHexEd::Move(int key) {
    if (!IsMovementKey(key)) return 0;
    if (!HasFile() || nScreen != SCREEN_HEXDUMP || pBuffer->GetFileSize() == 0) return 0;
    save();
    // A grid without dump rows or without a byte per row shows no cell to
    // move over: the key is taken and nothing moves.
    if (pScreen->GetHexDumpScreenSize() <= 0) return 1;
    int x = nCursorX;
    int y = nCursorY;
    switch (key) {
    case KEY_HOME:
        MoveHome();
        break;
    case KEY_RIGHT:
    case 'l':
        MoveRight(x, y);
        break;
    case KEY_LEFT:
    case 'h':
        MoveLeft(x, y);
        break;
    case KEY_PAGEDOWN:
        MovePageDown(x, y);
        break;
    case KEY_PAGEUP:
        MovePageUp(x, y);
        break;
    case KEY_DOWN:
    case 'j':
        MoveDown(x, y);
        break;
    default:
        MoveUp(x, y);
        break;
    }
    return 1;
}

int CHexEd::IsPastEnd(int x, int y) {
    return AddressPlus(lTop, GetBufferIndexXY(x, y)) >= pBuffer->GetFileSize();
}

void CHexEd::LastByteCell(int textPart, int* x, int* y) {
    int last = pBuffer->GetAmountLastLoaded() - 1;
    if (last < 0) last = 0;
    pScreen->GetDumpLayout().CellOf(last, textPart, x, y);
}

void CHexEd::MoveCursorTo(int x, int y) {
    int index = GetBufferIndexXY(x, y);
    // The cursor always ends on a loaded byte: a cell past the window's bytes
    // (a last page shorter than the cursor's column) takes the window's last
    // byte, in the part of the dump where the cursor was.
    if (index < 0 || index >= pBuffer->GetAmountLastLoaded() || IsPastEnd(x, y))
        LastByteCell(pScreen->GetDumpLayout().IsTextColumn(x), &x, &y);
    SetCursor(x, y);
    DrawFooter();
}

void CHexEd::MoveHome() {
    MoveTop(KEY_HOME);
    DrawScreen(SCREEN_CURRENT);
    SetCursor(1, 0);
}

int CHexEd::MoveRight(int x, int y) {
    const CDumpLayout layout = pScreen->GetDumpLayout();
    const int hexEnd = layout.GetHexEnd();
    const int textStart = layout.GetTextStart();
    int next;
    if (x < hexEnd - 3)
        next = x + 3;
    else if (x <= hexEnd - 1)
        next = textStart;
    else
        next = x + 1;
    if (IsPastEnd(next, y)) {
        if (next >= textStart) return 0;
        // Past the last byte of a short row the walk goes on in the text
        // part, at the row's first byte.
        next = textStart;
    }
    if (next <= layout.GetColumns() - 2) {
        MoveCursorTo(next, y);
        return 1;
    }
    return MoveDown(1, y);
}

int CHexEd::MoveLeft(int x, int y) {
    const CDumpLayout layout = pScreen->GetDumpLayout();
    const int hexEnd = layout.GetHexEnd();
    const int textStart = layout.GetTextStart();
    int next;
    if (x < hexEnd)
        next = x - 3;
    else if (x == textStart)
        next = hexEnd - 3;
    else
        next = x - 1;
    if (next == hexEnd - 3) {
        // On a short last row: the hex cell of the row's last byte.
        while (next > 0 && IsPastEnd(next, y)) next -= 3;
    }
    if (next > 0) {
        MoveCursorTo(next, y);
        return 1;
    }
    return MoveUp(layout.GetColumns() - 2, y);
}

void CHexEd::MovePageDown(int x, int y) {
    MoveTop(KEY_PAGEDOWN);
    DrawScreen(SCREEN_CURRENT);
    while (y > 0 && IsPastEnd(x, y)) --y;
    MoveCursorTo(x, y);
}

int CHexEd::MovePageUp(int x, int y) {
    if (lTop == 0) return 0;
    MoveTop(KEY_PAGEUP);
    DrawScreen(SCREEN_CURRENT);
    MoveCursorTo(x, y);
    return 1;
}

int CHexEd::MoveDown(int x, int y) {
    const CDumpLayout layout = pScreen->GetDumpLayout();
    if (AddressPlus(lTop, layout.IndexAt(x, y) + layout.GetLineSize()) >= pBuffer->GetFileSize()) return 0;
    if (y + 1 < layout.GetDumpRows()) {
        ++y;
    } else {
        MoveTop(KEY_DOWN);
        DrawScreen(SCREEN_CURRENT);
    }
    MoveCursorTo(x, y);
    return 1;
}

int CHexEd::MoveUp(int x, int y) {
    if (y - 1 >= 0) {
        --y;
    } else {
        if (lTop == 0) return 0;
        MoveTop(KEY_UP);
        DrawScreen(SCREEN_CURRENT);
    }
    MoveCursorTo(x, y);
    return 1;
}
