// The search of a walk without helper threads in windows of the file mapped
// for reading (see scan.h): the window, the guarded look at a block in it
// and the read that takes over where the mapping cannot be trusted.
#include "scan.h"

namespace {

// Without helper threads the walk maps the file in windows of this size
// rather than copying its blocks: on one processor the copy out of the page
// cache was most of a search's time. 1 MiB windows spent what the copy
// saved on mapping and unmapping. The fuzzer's small blocks get windows of
// two blocks, so that its walks move from window to window.
const uint64_t SCAN_MAP_WINDOW = 8 * 1024 * 1024;

// The search of a block in the mapped window, run under the guard against
// a page the file no longer reaches: it holds nothing that leaving it
// midway would leak.
struct MappedLook {
    const CScanPattern* pPattern;
    const unsigned char* pData;
    size_t lSize;
    int bForward;
    size_t lHit;
};

void LookForThePattern(void* argument) {
    MappedLook* look = static_cast<MappedLook*>(argument);
    look->lHit = look->bForward ? look->pPattern->FindForward(look->pData, look->lSize)
                                : look->pPattern->FindBackward(look->pData, look->lSize);
}

}  // namespace

// A window holds a block even where the block is larger than the window.
uint64_t ScanMapWindow(uint64_t block) {
#ifdef KOB_SCAN_BLOCK_BYTES
    if (2 * block < SCAN_MAP_WINDOW) return 2 * block;
#endif
    return block > SCAN_MAP_WINDOW ? block : SCAN_MAP_WINDOW;
}

// Searches the block where it lies in the window. A block whose bytes were
// not all the file's while they were searched (it was cut short: a page
// past the end faulted, or the last page's tail read as zeros) is read
// instead, and so is one that cannot be mapped: what a read gives, a match,
// a short read or an error, is then the outcome, exactly as without the
// mapping. The window is dropped, since it may hold more such pages.
CSearchScan::Outcome CSearchScan::SearchMapped(const Block& block) {
    if (!MapWindowFor(block)) return SearchBlock(block, pOwnBuffer);
    const unsigned char* at = pWindow + (block.lReadStart - lWindowStart);
    MappedLook look = {pPattern, at, static_cast<size_t>(block.lReadEnd - block.lReadStart), bForward, SCAN_NOT_FOUND};
    if (pScan->LookAtMapped(at, static_cast<kaddr_t>(block.lReadStart), static_cast<kaddr_t>(block.lReadEnd),
                            static_cast<kaddr_t>(lWindowEnd), LookForThePattern, &look) != 1) {
        DropWindow();
        return SearchBlock(block, pOwnBuffer);
    }
    Outcome outcome = {SCAN_MORE, 0, 0};
    if (look.lHit != SCAN_NOT_FOUND) {
        outcome.nResult = SCAN_FOUND;
        outcome.lMatch = block.lReadStart + look.lHit;
    }
    return outcome;
}

// The window that holds the block: the one mapped, or a new one from the
// block on in the walk's direction, up to lWindowMax bytes and never past
// the end of the file. 0 when the system refuses the mapping.
int CSearchScan::MapWindowFor(const Block& block) {
    if (pWindow != nullptr && block.lReadStart >= lWindowStart && block.lReadEnd <= lWindowEnd) return 1;
    DropWindow();
    uint64_t start = block.lReadStart;
    uint64_t end = block.lReadEnd;
    if (bForward) {
        end = lFileSize - start > lWindowMax ? start + lWindowMax : lFileSize;
        if (end < block.lReadEnd) end = block.lReadEnd;
    } else {
        start = end > lWindowMax ? end - lWindowMax : 0;
        if (start > block.lReadStart) start = block.lReadStart;
    }
    int error = 0;
    pWindow = pScan->MapAt(static_cast<kaddr_t>(start), static_cast<kaddr_t>(end - start), &error);
    if (pWindow == nullptr) return 0;
    lWindowStart = start;
    lWindowEnd = end;
    return 1;
}

void CSearchScan::DropWindow() {
    if (pWindow == nullptr) return;
    CBuffer::ioUnmapFile(pWindow, static_cast<kaddr_t>(lWindowStart), static_cast<kaddr_t>(lWindowEnd - lWindowStart));
    pWindow = nullptr;
}
