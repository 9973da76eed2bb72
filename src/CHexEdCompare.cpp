// Compare mode: two files, each in a dump of its own on the one grid, both
// showing the same addresses. The editor's state (buffer, window, cursor,
// errors) is the state of the dump the cursor is in, so every key of the
// editor acts there as it does outside compare mode; the other file's state
// waits in pOther until 'w' or a difference brings the cursor there. The
// other dump is drawn from the cursor's window on each pass of the key loop
// (DrawCompare), which is what makes every move, jump and search move both.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "CHexEdWalk.h"
#include "compareScan.h"

struct CHexEd::CompareSide {
    CBuffer* pBuffer;
    kaddr_t lTop;
    kaddr_t lCursor;
    int nCursorX;
    int nCursorY;
    int nLaidColumns;
    int nLaidRows;
    int nWriteError;
    int nWriteOnError;
    int nSearchError;
};

namespace {

// An address moved by a signed distance, or -1 when it falls before 0.
int64_t Moved(kaddr_t address, int64_t by) {
    const int64_t at = static_cast<int64_t>(address);
    if (by < 0 && at < -by) return -1;
    return at + by;
}

}  // namespace

int CHexEd::LoadSecondFile(const char* path) {
    EndCompare();
    pOther = new CompareSide{new CBuffer(path, 0), 0, 0, 0, 0, -1, -1, 0, 0, 0};
    nActiveFile = 0;
    lShift = 0;
    pScreen->SetPane(0, 0);
    return pOther->pBuffer->err();
}

void CHexEd::EndCompare() {
    if (pOther == nullptr) return;
    delete pOther->pBuffer;
    delete pOther;
    pOther = nullptr;
}

void CHexEd::SwapSides() {
    CompareSide here = {pBuffer,      lTop,      lCursor,     nCursorX,      nCursorY,
                        nLaidColumns, nLaidRows, nWriteError, nWriteOnError, nSearchError};
    pBuffer = pOther->pBuffer;
    lTop = pOther->lTop;
    lCursor = pOther->lCursor;
    nCursorX = pOther->nCursorX;
    nCursorY = pOther->nCursorY;
    nLaidColumns = pOther->nLaidColumns;
    nLaidRows = pOther->nLaidRows;
    nWriteError = pOther->nWriteError;
    nWriteOnError = pOther->nWriteOnError;
    nSearchError = pOther->nSearchError;
    *pOther = here;
    nActiveFile ^= 1;
    pScreen->SetPane(nScreen == SCREEN_HEXDUMP ? nActiveFile : -1, 0);
}

// With shift S the second file's byte at a + S stands beside the first's at a.
int64_t CHexEd::OtherDistance() const {
    return nActiveFile == 0 ? lShift : -lShift;
}

CCompareStrip CHexEd::ReadOtherStrip(ksize_t size) {
    CCompareStrip strip = {nullptr, 0, 0};
    if (size <= 0 || !needmemory(&pCompareBytes, &lCompareBytesSize, static_cast<size_t>(size))) return strip;
    strip.pBytes = pCompareBytes;
    CBuffer* other = pOther->pBuffer;
    if (!other->IsOpen()) return strip;
    const int64_t distance = OtherDistance();
    const int64_t fileSize = static_cast<int64_t>(other->GetFileSize());
    const int64_t top = static_cast<int64_t>(lTop);
    // Window index i shows the other file's byte at top + distance + i.
    int64_t from = top + distance < 0 ? -(top + distance) : 0;
    int64_t to = fileSize - (top + distance);
    if (to > size) to = size;
    if (from >= to) return strip;
    int error = 0;
    const ksize_t wanted = static_cast<ksize_t>(to - from);
    const ksize_t got =
        other->ReadAt(static_cast<kaddr_t>(top + distance + from), pCompareBytes + from, wanted, &error);
    strip.lFrom = static_cast<ksize_t>(from);
    strip.lTo = static_cast<ksize_t>(from) + (got > 0 ? got : 0);
    return strip;
}

int CHexEd::CompareHidesTheOther() {
    return !pScreen->PlaceOf(nActiveFile).bothShown;
}

void CHexEd::DrawCompare() {
    if (!IsComparing() || nScreen != SCREEN_HEXDUMP) return;
    pScreen->SetPane(nActiveFile, 0);
    // A grid of a new shape is drawn whole by the refit that follows; a
    // block that a write at the end of the file cut short holds the window's
    // bytes all the same, and its differences show at once.
    const int laidOut = nLaidColumns == pScreen->GetMaxX() && nLaidRows == pScreen->GetMaxY();
    if (CompareHidesTheOther() || (pBuffer->GetFileSize() != 0 && !laidOut)) return;
    const CDumpLayout layout = pScreen->GetDumpLayout();
    const ksize_t size = layout.GetScreenSize();
    if (size <= 0) return;
    ksize_t loaded = pBuffer->GetAmountLastLoaded();
    if (loaded > size) loaded = size;
    const CCompareStrip mine = {pBuffer->GetBuffer(), 0, loaded > 0 ? loaded : 0};
    const CCompareStrip theirs = ReadOtherStrip(size);
    if (theirs.pBytes == nullptr) return;
    pScreen->CompareDump(mine, theirs);
    HighLight(1, nCursorX, nCursorY);
    pScreen->SetPane(nActiveFile ^ 1, 0);
    pScreen->CompareDump(theirs, mine);
    DrawOtherStatus(theirs);
    pScreen->SetPane(nActiveFile, 0);
    pScreen->DrawCompareGap();
    pScreen->gotoxy(nCursorX, nCursorY);
}

// The other file's status line, for the address the cursor stands on in
// its numbering; a message on the bottom row stays until the next key.
void CHexEd::DrawOtherStatus(const CCompareStrip& theirs) {
    const CComparePlace place = pScreen->PlaceOf(nActiveFile ^ 1);
    if (place.statusRow == pScreen->GetGridRows() - 1 && pScreen->HoldsMessage()) return;
    const int64_t cursor = Moved(lCursor, OtherDistance());
    const int64_t index = static_cast<int64_t>(lCursor - lTop);
    const int mode = nMode;
    SwapSides();
    pScreen->SetPane(nActiveFile, 0);
    char text[2048] = {0};
    if (pBuffer->err() != 0) {
        std::snprintf(text, sizeof text, "ERROR %d: Failed to read file %s", pBuffer->err(), pBuffer->GetPath());
    } else {
        lCursor = cursor < 0 ? 0 : static_cast<kaddr_t>(cursor);
        nStatusByte = index >= 0 && index < INT32_MAX && theirs.Holds(static_cast<ksize_t>(index))
                          ? static_cast<unsigned char>(theirs.pBytes[index])
                          : STATUS_BYTE_NONE;
        nMode = MODE_NORMAL;
        const int width = pScreen->GetMaxX();
        ComposeStatus(text, width > 1 ? static_cast<size_t>(width - 1) : 0);
        nMode = mode;
        nStatusByte = STATUS_BYTE_OWN;
    }
    pScreen->DrawStatusText(text);
    // The other side's own cursor was not moved: put it back.
    SwapSides();
}

const char* CHexEd::ComparePrefix() {
    if (!IsComparing() || !CompareHidesTheOther()) return "";
    return nActiveFile == 0 ? "A " : "B ";
}

void CHexEd::CompareShiftText(char* text, size_t room) {
    text[0] = 0;
    const int second = nActiveFile == 1;
    if (!IsComparing() || !second || lShift == 0) return;
    std::snprintf(text, room, " [shift %+" PRId64 "]", lShift);
}

// 'w' and ']' and '[' of normal mode; 1 when the key was one of them.
int CHexEd::CompareKey(int key) {
    if (!IsComparing()) return 0;
    if (key == 'w') {
        SwitchDump();
        return 1;
    }
    if (key != ']' && key != '[') return 0;
    FindDifference(key == ']');
    return 1;
}

// To the same address in the other dump, or the nearest byte the other
// file holds.
void CHexEd::SwitchDump() {
    if (!pOther->pBuffer->IsOpen() || pOther->pBuffer->GetFileSize() == 0) return;
    const int64_t distance = OtherDistance();
    const int64_t cursor = Moved(lCursor, distance);
    const int64_t top = Moved(lTop, distance);
    SwapSides();
    const kaddr_t size = pBuffer->GetFileSize();
    lCursor = cursor < 0 ? 0 : static_cast<kaddr_t>(cursor) < size ? static_cast<kaddr_t>(cursor) : size - 1;
    lTop = top < 0 ? 0 : static_cast<kaddr_t>(top);
    nWriteError = 0;
    nWriteOnError = 0;
    nSearchError = 0;
    // The window is read again around the cursor, as after a resize.
    nLaidColumns = -1;
    DrawScreen(SCREEN_CURRENT);
}

void CHexEd::FindDifference(int forward) {
    CBuffer* first = nActiveFile == 0 ? pBuffer : pOther->pBuffer;
    CBuffer* second = nActiveFile == 0 ? pOther->pBuffer : pBuffer;
    const kaddr_t end = CCompareScan::CompareEnd(first->GetFileSize(), second->GetFileSize(), lShift);
    // The cursor's address in the first file's numbering, -1 before its start.
    const int64_t cursor = nActiveFile == 0 ? static_cast<int64_t>(lCursor) : Moved(lCursor, -lShift);
    kaddr_t start = 0;
    if (forward) {
        start = cursor < 0 ? 0 : static_cast<kaddr_t>(cursor) + 1;
        if (start >= end) return ShowNoMoreDifferences();
    } else {
        if (cursor <= 0 || end == 0) return ShowNoMoreDifferences();
        start = static_cast<kaddr_t>(cursor) - 1 < end ? static_cast<kaddr_t>(cursor) - 1 : end - 1;
    }
    int outcome = SCAN_MORE;
    kaddr_t found = 0;
    int error = 0;
    {
        CCompareScan scan(first, second, lShift, start, forward);
        outcome = RunWalk(&scan, end, " Comparing");
        found = scan.GetPosition();
        error = scan.GetError();
    }
    if (outcome == WALK_QUIT) return;
    if (outcome == SCAN_FOUND) {
        MoveToDifference(found);
    } else if (outcome == WALK_CANCELLED) {
        DrawScreen(SCREEN_CURRENT);
        pScreen->ShowError(0, " COMPARE CANCELLED...");
    } else if (outcome == SCAN_FAILED) {
        DrawScreen(SCREEN_CURRENT);
        pScreen->ShowError(static_cast<unsigned int>(error), "Failed to compare %s with %s", first->GetPath(),
                           second->GetPath());
    } else {
        ShowNoMoreDifferences();
    }
}

void CHexEd::ShowNoMoreDifferences() {
    DrawScreen(SCREEN_CURRENT);
    pScreen->ShowError(0, " NO MORE DIFFERENCES...");
}

// The cursor goes to the difference in its own dump; where its file lacks
// that address (it is the shorter one), to the other dump, which holds it.
void CHexEd::MoveToDifference(kaddr_t found) {
    const int64_t here = nActiveFile == 0 ? static_cast<int64_t>(found) : Moved(found, lShift);
    if (here < 0 || static_cast<kaddr_t>(here) >= pBuffer->GetFileSize()) {
        const int64_t there = nActiveFile == 0 ? Moved(found, lShift) : static_cast<int64_t>(found);
        if (there >= 0 && static_cast<kaddr_t>(there) < pOther->pBuffer->GetFileSize()) {
            SwapSides();
            nLaidColumns = -1;
            lCursor = static_cast<kaddr_t>(there);
            DrawScreen(SCREEN_CURRENT);
            MoveToMatch(static_cast<kaddr_t>(there), nCursorPart);
        }
    } else {
        MoveToMatch(static_cast<kaddr_t>(here), nCursorPart);
    }
    DrawScreen(SCREEN_CURRENT);
    DrawFooter();
}

// ":w" and ":r" switch writing for both files; a failure of either is told.
const char* CHexEd::SwitchWritingOfBoth(int code) {
    SwapSides();
    const char* otherMessage = SwitchWriting(code);
    const int otherError = nWriteOnError;
    nWriteOnError = 0;
    SwapSides();
    const char* message = SwitchWriting(code);
    if (otherError != 0) {
        std::snprintf(szCompareMessage, sizeof szCompareMessage, "^ERROR %d: cannot write file %s", otherError,
                      pOther->pBuffer->GetPath());
        return szCompareMessage;
    }
    return message != nullptr || nWriteOnError != 0 ? message : otherMessage;
}
