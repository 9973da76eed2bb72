// kob: the search's walk through the file, one block at a time (see scan.h).
#include <cerrno>

#include "scan.h"

namespace {

// A read call costs a few microseconds whatever its size, and the block is
// searched right after it is copied in, while it is still in the cache:
// a quarter of a MiB keeps both costs small.
const uint64_t SCAN_BLOCK_BYTES = 256 * 1024;

// The largest block a read can ask for; a pattern that needs more cannot be
// searched.
const uint64_t SCAN_BLOCK_LIMIT = 0x40000000u;

uint64_t AlignDown(uint64_t address, uint64_t alignment) {
    return address & ~(alignment - 1);
}
uint64_t AlignUp(uint64_t address, uint64_t alignment) {
    return AlignDown(address + alignment - 1, alignment);
}

}  // namespace

uint64_t ScanBlockSize(int screenSize) {
    const uint64_t twoScreens = screenSize > 0 ? 2 * static_cast<uint64_t>(screenSize) : 0;
    return twoScreens > SCAN_BLOCK_BYTES ? twoScreens : SCAN_BLOCK_BYTES;
}

CSearchScan::CSearchScan(CBuffer* buffer, const CScanPattern* pattern, kaddr_t start, int forward, uint64_t blockSize,
                         uint64_t alignment)
    : pScan(buffer),
      pPattern(pattern),
      lPos(start),
      lFileSize(buffer->GetFileSize()),
      lBlock(blockSize),
      lAlign(alignment ? alignment : 1),
      bForward(forward),
      nError(0) {
    // Room for two patterns besides the bytes that an aligned start adds in
    // front, so that every block moves the scan on by more than a pattern.
    const uint64_t needed = 2 * static_cast<uint64_t>(pattern->GetSize()) + lAlign;
    if (lBlock < needed) lBlock = needed;
}

int CSearchScan::Step() {
    if (!pPattern->IsReady() || lBlock > SCAN_BLOCK_LIMIT) return Fail(ENOMEM);
    if (pPattern->GetSize() == 0) return SCAN_FOUND;
    return bForward ? StepForward() : StepBackward();
}

int CSearchScan::Fail(int code) {
    nError = code != 0 ? code : EIO;
    return SCAN_FAILED;
}

// Reads the block that starts at start; it must reach at least up to needed.
// A read that delivers less than that before the end of the file (a read
// error, or a file cut short since it was opened) ends the scan.
int CSearchScan::ReadBlock(uint64_t start, uint64_t needed) {
    // The backward form of the read is never refused at the end of the file
    // and loads the same bytes as the forward one.
    pScan->ReadFrom(static_cast<kaddr_t>(start), -static_cast<ksize_t>(lBlock));
    if (pScan->GetAmountLastLoaded() <= 0 || pScan->GetWindowStart() != start || pScan->GetFileAddress() < needed) {
        Fail(pScan->err());
        return 0;
    }
    return 1;
}

int CSearchScan::StepForward() {
    const uint64_t n = pPattern->GetSize();
    if (lPos + n > lFileSize) return SCAN_NOTFOUND;
    const uint64_t start = AlignDown(lPos, lAlign);
    if (!ReadBlock(start, lPos + n)) return SCAN_FAILED;
    uint64_t end = pScan->GetFileAddress();
    if (end > lFileSize) end = lFileSize;  // bytes the file gained since it was opened
    const unsigned char* block = reinterpret_cast<const unsigned char*>(pScan->GetBuffer());
    const size_t hit = pPattern->FindForward(block + (lPos - start), static_cast<size_t>(end - lPos));
    if (hit != SCAN_NOT_FOUND) {
        lPos += hit;
        return SCAN_FOUND;
    }
    lPos = end - n + 1;
    return lPos + n > lFileSize ? SCAN_NOTFOUND : SCAN_MORE;
}

int CSearchScan::StepBackward() {
    const uint64_t n = pPattern->GetSize();
    if (n > lFileSize) return SCAN_NOTFOUND;
    // Positions whose pattern would run past the end of the file are passed
    // over.
    const uint64_t highest = lPos < lFileSize - n ? lPos : lFileSize - n;
    const uint64_t needed = highest + n;
    const uint64_t start = needed > lBlock ? AlignUp(needed - lBlock, lAlign) : 0;
    if (!ReadBlock(start, needed)) return SCAN_FAILED;
    const unsigned char* block = reinterpret_cast<const unsigned char*>(pScan->GetBuffer());
    const size_t hit = pPattern->FindBackward(block, static_cast<size_t>(needed - start));
    if (hit != SCAN_NOT_FOUND) {
        lPos = start + hit;
        return SCAN_FOUND;
    }
    if (start == 0) return SCAN_NOTFOUND;
    lPos = start - 1;
    return SCAN_MORE;
}
