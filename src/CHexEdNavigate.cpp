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
        PlaceCursor(0, textPart);
        return;
    }
    if (!WindowHolds(target)) ReadWindow(from, -screenSize);
    // A window read from before the target may still end before it (a grid
    // of one dump row): then the target starts the window.
    if (!WindowHolds(target)) ReadWindow(target, -screenSize);
    PlaceCursor(static_cast<ksize_t>(target - lTop), textPart);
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
    case KEY_END:
        // A screenful that ends with the file, or all of a shorter file:
        // the last byte stands on the last dump row.
        ReadWindow(fileSize > pageSize ? fileSize - pageSize : 0, -screenSize);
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
    case '\t':
        // In the text part of overwrite mode Tab is a value like any other.
        return nMode == MODE_NORMAL || !nCursorPart;
    case KEY_END:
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
    const ksize_t index = GetBufferIndexXY(-1, -1);
    const int textPart = nCursorPart;
    switch (key) {
    case KEY_HOME:
        MoveHome();
        break;
    case KEY_END:
        MoveEnd(textPart);
        break;
    case '\t':
        MoveCursorTo(index, !textPart);
        break;
    case KEY_RIGHT:
    case 'l':
        MoveRight(index, textPart);
        break;
    case KEY_LEFT:
    case 'h':
        MoveLeft(index, textPart);
        break;
    case KEY_PAGEDOWN:
        MovePageDown(index, textPart);
        break;
    case KEY_PAGEUP:
        MovePageUp(index, textPart);
        break;
    case KEY_DOWN:
    case 'j':
        MoveDown(index, textPart);
        break;
    default:
        MoveUp(index, textPart);
        break;
    }
    return 1;
}

int CHexEd::IsPastEnd(ksize_t index) {
    return AddressPlus(lTop, index) >= pBuffer->GetFileSize();
}

void CHexEd::PlaceCursor(ksize_t index, int textPart) {
    int x = 0;
    int y = 0;
    pScreen->GetDumpLayout().CellOf(index, textPart, &x, &y);
    SetCursor(x, y);
}

void CHexEd::MoveCursorTo(ksize_t index, int textPart) {
    // The cursor always ends on a loaded byte: an index past the window's
    // bytes (a last page shorter than the cursor's column) takes the
    // window's last byte, in the part of the dump where the cursor was.
    const ksize_t loaded = pBuffer->GetAmountLastLoaded();
    if (index >= loaded || IsPastEnd(index)) index = loaded > 0 ? loaded - 1 : 0;
    PlaceCursor(index, textPart);
    DrawFooter();
}

void CHexEd::MoveWindow(int key) {
    MoveTop(key);
    DrawScreen(SCREEN_CURRENT);
}

void CHexEd::MoveHome() {
    MoveWindow(KEY_HOME);
    PlaceCursor(0, 0);
}

void CHexEd::MoveEnd(int textPart) {
    MoveWindow(KEY_END);
    const kaddr_t last = pBuffer->GetFileSize() - 1;
    const ksize_t loaded = pBuffer->GetAmountLastLoaded();
    // A window that does not reach the last byte (a read that came short)
    // gives the cursor its own last byte instead.
    const int holdsIt = last >= lTop && last - lTop < static_cast<kaddr_t>(loaded);
    MoveCursorTo(holdsIt ? static_cast<ksize_t>(last - lTop) : loaded, textPart);
}

// Along a row the walk takes the hex part's bytes, then the text part's; the
// last text byte of a row goes on to the first hex byte of the next.
int CHexEd::MoveRight(ksize_t index, int textPart) {
    const CDumpLayout layout = pScreen->GetDumpLayout();
    const ksize_t rowStart = layout.RowStart(index);
    const int atRowEnd = index - rowStart == layout.GetLineSize() - 1;
    if (!textPart) {
        // Past the last byte of a short row, too, the walk goes on in the
        // text part, at the row's first byte.
        const int toText = atRowEnd || IsPastEnd(index + 1);
        MoveCursorTo(toText ? rowStart : index + 1, toText);
        return 1;
    }
    if (IsPastEnd(index + 1)) return 0;
    if (atRowEnd) return MoveDown(rowStart, 0);
    MoveCursorTo(index + 1, 1);
    return 1;
}

int CHexEd::MoveLeft(ksize_t index, int textPart) {
    const CDumpLayout layout = pScreen->GetDumpLayout();
    const ksize_t rowStart = layout.RowStart(index);
    const ksize_t rowEnd = rowStart + layout.GetLineSize() - 1;
    if (index > rowStart) {
        MoveCursorTo(index - 1, textPart);
        return 1;
    }
    if (!textPart) return MoveUp(rowEnd, 1);
    // From the text part's first byte to the hex part's last. A short last
    // row ends before it: the cursor then takes the window's last byte, which
    // is that row's last.
    MoveCursorTo(rowEnd, 0);
    return 1;
}

void CHexEd::MovePageDown(ksize_t index, int textPart) {
    MoveWindow(KEY_PAGEDOWN);
    // The cursor keeps its cell, a row higher while the new window's byte
    // there lies past the end of the file.
    const ksize_t lineSize = pScreen->GetHexDumpLineSize();
    while (index >= lineSize && IsPastEnd(index)) index -= lineSize;
    MoveCursorTo(index, textPart);
}

int CHexEd::MovePageUp(ksize_t index, int textPart) {
    if (lTop == 0) return 0;
    MoveWindow(KEY_PAGEUP);
    MoveCursorTo(index, textPart);
    return 1;
}

// A byte on the last dump row goes down by scrolling the window a row, and
// the cursor keeps its cell; MoveUp likewise on the first.
int CHexEd::MoveDown(ksize_t index, int textPart) {
    const CDumpLayout layout = pScreen->GetDumpLayout();
    const ksize_t below = index + layout.GetLineSize();
    if (IsPastEnd(below)) return 0;
    if (below < layout.GetScreenSize())
        index = below;
    else
        MoveWindow(KEY_DOWN);
    MoveCursorTo(index, textPart);
    return 1;
}

int CHexEd::MoveUp(ksize_t index, int textPart) {
    const ksize_t lineSize = pScreen->GetHexDumpLineSize();
    if (index >= lineSize) {
        index -= lineSize;
    } else {
        if (lTop == 0) return 0;
        MoveWindow(KEY_UP);
    }
    MoveCursorTo(index, textPart);
    return 1;
}
