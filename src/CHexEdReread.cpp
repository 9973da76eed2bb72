// The write of a typed byte and the window read again after it. Another
// program may have written into the bytes shown since they were read, so
// the read after a write (or after a failed one) draws again every cell
// whose byte it changed; the cells it left alone are not drawn.
#include <cstring>

#include "kob.h"

void CHexEd::WriteTypedByte() {
    char* before = nullptr;
    size_t blockSize = 0;
    const ksize_t amount = pBuffer->GetAmountLastLoaded();
    const kaddr_t start = pBuffer->GetWindowStart();
    // Without a copy every cell is drawn again: a few more cells to send,
    // never an old value left on the screen.
    if (amount > 0 && needmemory(&before, &blockSize, static_cast<size_t>(amount)))
        std::memcpy(before, pBuffer->GetBuffer(), static_cast<size_t>(amount));
    pBuffer->WriteFile(lEditAddress, &cEditValue, 1);
    if (pBuffer->err() != 0) WriteFailed(pBuffer->err());
    DrawBytesTheReadChanged(before, start, amount);
    freememory(before);
}

void CHexEd::DrawBytesTheReadChanged(const char* before, kaddr_t start, ksize_t amount) {
    // A grid of a new shape is drawn whole by the refit that follows.
    if (nLaidColumns != pScreen->GetMaxX() || nLaidRows != pScreen->GetMaxY()) return;
    const CDumpLayout layout = pScreen->GetDumpLayout();
    if (layout.GetScreenSize() <= 0) return;
    if (before == nullptr || start != pBuffer->GetWindowStart() || amount != pBuffer->GetAmountLastLoaded()) {
        pScreen->HexDump(pBuffer->GetBuffer(), pBuffer->GetBufferTail(), 1);
        HighLight(1, nCursorX, nCursorY);
        return;
    }
    const char* now = pBuffer->GetBuffer();
    const ksize_t shown = amount < layout.GetScreenSize() ? amount : layout.GetScreenSize();
    const int cursor = CursorIndex();
    for (ksize_t i = 0; i < shown; i++) {
        if (before[i] == now[i]) continue;
        int x = 0;
        int y = 0;
        layout.CellOf(i, 0, &x, &y);
        // The cursor's byte keeps its highlight, in the part it is in.
        if (i == cursor)
            HighLight(1, nCursorX, nCursorY);
        else
            HighLight(0, x, y);
    }
}
