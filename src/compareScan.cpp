// kob: the comparison's walk through two files, one block at a time, with
// the search's helper threads working on the blocks ahead of it (see
// compareScan.h).
#include "compareScan.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "scanWorkers.h"

namespace {

// The first blocks are compared on the walk's own thread, the very first in
// pieces growing from a page: ']' mostly lands near the cursor.
const uint64_t COMPARE_OWN_BLOCKS = 2;
const uint64_t COMPARE_FIRST_PIECE = 4096;

// With the helpers, one step takes this many blocks: the caller polls for
// events between steps, and a poll per block would cost more than the
// comparison of a block.
const int COMPARE_BLOCKS_PER_STEP = 16;

// The largest block a read can ask for.
const uint64_t COMPARE_BLOCK_LIMIT = 0x40000000u;

// Holes are looked for below a backward walk in windows of at least this
// size, as the search does.
const uint64_t COMPARE_HOLE_WINDOW = 1024 * 1024;

uint64_t AlignDown(uint64_t address, uint64_t alignment) {
    return address & ~(alignment - 1);
}
uint64_t AlignUp(uint64_t address, uint64_t alignment) {
    return AlignDown(address + alignment - 1, alignment);
}
uint64_t Lower(uint64_t x, uint64_t y) {
    return x < y ? x : y;
}
uint64_t Higher(uint64_t x, uint64_t y) {
    return x > y ? x : y;
}

// Half the search's block by default, so that the two blocks of a thread
// take the memory of one of the search's, and the fuzzer's small blocks
// (KOB_SCAN_BLOCK_BYTES) are honoured as well.
uint64_t CompareBlock(uint64_t asked) {
    uint64_t block = asked != 0 ? asked : ScanBlockSize(0) / 2;
    if (block == 0) block = 1;
    return block > COMPARE_BLOCK_LIMIT ? COMPARE_BLOCK_LIMIT : block;
}

// A's blocks start at a multiple of this (the page size, or the largest
// power of two a small block is a multiple of), so that a block lands at
// its file offset modulo the page size and still fits its block's room.
uint64_t CompareAlignment(uint64_t block) {
    const uint64_t lowestBit = block & (~block + 1);
    return lowestBit < SCAN_ALIGNMENT ? lowestBit : SCAN_ALIGNMENT;
}

unsigned char* NewBlockBuffer(uint64_t size) {
    void* block = nullptr;
    if (posix_memalign(&block, SCAN_ALIGNMENT, static_cast<size_t>(size)) != 0) return nullptr;
    return static_cast<unsigned char*>(block);
}

uint64_t HoleWindow(uint64_t block) {
    return 2 * block > COMPARE_HOLE_WINDOW ? 2 * block : COMPARE_HOLE_WINDOW;
}

}  // namespace

kaddr_t CCompareScan::CompareEnd(kaddr_t sizeA, kaddr_t sizeB, int64_t shift) {
    // B's bytes from the shift on stand beside A's from 0 on.
    kaddr_t endB = 0;
    if (shift >= 0) {
        const kaddr_t skipped = static_cast<kaddr_t>(shift);
        endB = sizeB > skipped ? sizeB - skipped : 0;
    } else {
        endB = sizeB + (0 - static_cast<kaddr_t>(shift));
    }
    return sizeA > endB ? sizeA : endB;
}

CCompareScan::CCompareScan(CBuffer* a, CBuffer* b, int64_t shift, kaddr_t start, int forward, int workers,
                           uint64_t blockSize)
    : pA(new CBuffer(a)),
      pB(new CBuffer(b)),
      lShift(shift),
      lEnd(CompareEnd(a->GetFileSize(), b->GetFileSize(), shift)),
      lPos(start),
      bForward(forward),
      nError(0),
      nWorkers(workers == SCAN_WORKERS_AUTO ? ScanWorkerCount() : workers),
      lBlock(CompareBlock(blockSize)),
      lAlign(CompareAlignment(lBlock)),
      bStarted(0),
      nFinal(0),
      lBothFrom(shift < 0 ? 0 - static_cast<uint64_t>(shift) : 0),
      lBothTo(0),
      lBFrom(0),
      lBTo(0),
      lPlanFrom(0),
      lPlanned(0),
      lTaken(0),
      bPlannedAll(0),
      holesA(pA, a->GetFileSize(), HoleWindow(lBlock)),
      holesB(pB, b->GetFileSize(), HoleWindow(lBlock)),
      pBuffer(nullptr),
      pOwnBuffer(nullptr),
      pPool(nullptr),
      pWorkers(nullptr) {
    // B holds A's address a when 0 <= a + shift < B's size.
    const uint64_t sizeA = a->GetFileSize();
    const uint64_t sizeB = b->GetFileSize();
    lBFrom = lBothFrom;
    if (shift >= 0) {
        const uint64_t skipped = static_cast<uint64_t>(shift);
        lBTo = sizeB > skipped ? sizeB - skipped : 0;
    } else {
        lBTo = sizeB + lBothFrom;
    }
    lBothTo = Lower(sizeA, lBTo);
}

CCompareScan::~CCompareScan() {
    StopWorkers();
    std::free(pBuffer);
    delete pA;
    delete pB;
}

uint64_t CCompareScan::InA(uint64_t b) const {
    if (lShift >= 0) {
        const uint64_t skipped = static_cast<uint64_t>(lShift);
        return b > skipped ? b - skipped : 0;
    }
    return b + lBothFrom;
}

void CCompareScan::StopWorkers() {
    if (pPool == nullptr) return;
    delete pWorkers;
    pWorkers = nullptr;
    pPool->Release();
    pPool = nullptr;
}

int CCompareScan::Fail(int code) {
    nError = code != 0 ? code : EIO;
    return SCAN_FAILED;
}

int CCompareScan::Step() {
    if (nError) return SCAN_FAILED;
    if (nFinal) return nFinal;
    const int result = StepOnce();
    if (result != SCAN_MORE) {
        nFinal = result;
        // Whatever the helpers would compare beyond the end is wasted.
        StopWorkers();
    }
    return result;
}

int CCompareScan::StepOnce() {
    if (!bStarted) {
        const int known = Start();
        if (known != SCAN_MORE) return known;
    }
    if (pPool != nullptr && lTaken >= COMPARE_OWN_BLOCKS) return StepWithHelpers();
    Block block;
    if (!PlanBlock(&block)) return Finish();
    lTaken++;
    return Report(block, lTaken == 1 ? WorkInPieces(block, pOwnBuffer) : WorkOn(block, pOwnBuffer));
}

// The outcome when the start lies where one file lacks its byte, or beyond
// the end; otherwise the buffers are made ready and the walk goes on over
// the addresses both files hold.
int CCompareScan::Start() {
    bStarted = 1;
    if (bForward) {
        if (lPos >= lEnd) return SCAN_NOTFOUND;
    } else {
        if (lEnd == 0) return SCAN_NOTFOUND;
        if (lPos >= lEnd) lPos = lEnd - 1;
    }
    if (lPos < lBothFrom || lPos >= lBothTo) return OneLacks(lPos);
    lPlanFrom = bForward ? lPos : lPos + 1;
    // A's block at offset 0, B's after it at its own offset modulo the page.
    const uint64_t bufferSize = 2 * lBlock + SCAN_ALIGNMENT;
    if (nWorkers > 0) pPool = CScanPool::Acquire(nWorkers, bufferSize);
    if (pPool != nullptr) {
        pOwnBuffer = pPool->GetOwnBuffer();
        return SCAN_MORE;
    }
    pBuffer = NewBlockBuffer(bufferSize);
    pOwnBuffer = pBuffer;
    return pBuffer != nullptr ? SCAN_MORE : Fail(ENOMEM);
}

// Past the addresses both files hold, the next address is one that a file
// lacks.
int CCompareScan::Finish() {
    if (bForward) return OneLacks(lBothTo);
    if (lBothFrom == 0) return SCAN_NOTFOUND;
    return OneLacks(lBothFrom - 1);
}

// 1 when exactly one file holds the byte at A's address: that byte
// differs. Where neither holds one (B shifted back past A's end) there is
// nothing to differ.
int CCompareScan::OneHolds(uint64_t at) const {
    const int aHolds = at < pA->GetFileSize();
    const int bHolds = at >= lBFrom && at < lBTo;
    return aHolds != bHolds;
}

// From an address outside those both files hold, in the walk's direction:
// the first whose byte one file lacks. Which file holds a byte changes only
// where a file starts or ends, so those are the addresses to look at.
int CCompareScan::OneLacks(uint64_t from) {
    if (lEnd == 0) return SCAN_NOTFOUND;
    if (from >= lEnd) {
        if (bForward) return SCAN_NOTFOUND;
        from = lEnd - 1;
    }
    if (OneHolds(from)) {
        lPos = from;
        return SCAN_FOUND;
    }
    const uint64_t edges[] = {pA->GetFileSize(), lBFrom, lBTo};
    uint64_t best = bForward ? UINT64_MAX : 0;
    int found = 0;
    for (uint64_t edge : edges) {
        if (bForward && edge > from && edge < lEnd && OneHolds(edge) && edge < best) {
            best = edge;
            found = 1;
        } else if (!bForward && edge > 0 && edge <= from && OneHolds(edge - 1) && edge - 1 >= best) {
            best = edge - 1;
            found = 1;
        }
    }
    if (!found) return SCAN_NOTFOUND;
    lPos = best;
    return SCAN_FOUND;
}

int CCompareScan::StepWithHelpers() {
    if (pWorkers == nullptr) pWorkers = new CScanWorkers<CCompareScan>(this, pPool, lPlanned);
    for (int k = 0; k < COMPARE_BLOCKS_PER_STEP; k++) {
        Block block;
        Outcome outcome;
        if (!pWorkers->Next(&block, &outcome)) return Finish();
        lTaken++;
        const int result = Report(block, outcome);
        if (result != SCAN_MORE) return result;
    }
    return SCAN_MORE;
}

int CCompareScan::Report(const Block& block, const Outcome& outcome) {
    if (outcome.nResult == SCAN_FAILED) return Fail(outcome.nError);
    if (outcome.nResult == SCAN_FOUND) {
        lPos = outcome.lAt;
        return SCAN_FOUND;
    }
    lPos = bForward ? block.lTo : (block.lFrom > 0 ? block.lFrom - 1 : 0);
    return block.bLast ? Finish() : SCAN_MORE;
}

int CCompareScan::PlanBlock(Block* block) {
    if (bPlannedAll || !(bForward ? PlanForward(block) : PlanBackward(block))) {
        bPlannedAll = 1;
        return 0;
    }
    lPlanned++;
    if (block->bLast) bPlannedAll = 1;
    return 1;
}

// A block reads up to a multiple of the alignment; where both files have a
// hole it takes the whole of the shorter hole without a read, and where
// one has, it ends with that hole.
int CCompareScan::PlanForward(Block* block) {
    const uint64_t from = lPlanFrom;
    if (from >= lBothTo) return 0;
    uint64_t to = Lower(AlignDown(from, lAlign) + lBlock, lBothTo);
    int holeA = 0;
    int holeB = 0;
    uint64_t endA = 0;
    uint64_t endB = 0;
    const int knownA = holesA.RunFrom(from, &holeA, &endA) && holeA;
    const int knownB = holesB.RunFrom(InB(from), &holeB, &endB) && holeB;
    block->bEqual = knownA && knownB;
    block->bHoleA = knownA;
    block->bHoleB = knownB;
    if (block->bEqual) to = lBothTo;
    if (knownA) to = Lower(to, endA);
    if (knownB) to = Lower(to, InA(endB));
    block->lFrom = from;
    block->lTo = to;
    block->bLast = to == lBothTo;
    lPlanFrom = to;
    return 1;
}

// The same downwards: a block starts at a multiple of the alignment, or at
// the start of a hole it lies in.
int CCompareScan::PlanBackward(Block* block) {
    const uint64_t to = lPlanFrom;
    if (to <= lBothFrom) return 0;
    uint64_t from = Higher(to > lBlock ? AlignUp(to - lBlock, lAlign) : 0, lBothFrom);
    int holeA = 0;
    int holeB = 0;
    uint64_t startA = 0;
    uint64_t startB = 0;
    const int knownA = holesA.RunTo(to - 1, &holeA, &startA) && holeA;
    const int knownB = holesB.RunTo(InB(to - 1), &holeB, &startB) && holeB;
    block->bEqual = knownA && knownB;
    block->bHoleA = knownA;
    block->bHoleB = knownB;
    if (block->bEqual) from = lBothFrom;
    if (knownA) from = Higher(from, startA);
    if (knownB) from = Higher(from, InA(startB));
    block->lFrom = from;
    block->lTo = to;
    block->bLast = from == lBothFrom;
    lPlanFrom = from;
    return 1;
}

// A side that lies in a hole reads as zeros without a read. A read that
// delivers less than asked for (a read error, or a file cut short since it
// was opened) fails the block.
int CCompareScan::ReadSide(const CBuffer* file, uint64_t address, unsigned char* into, uint64_t size, int hole,
                           int* error) const {
    if (hole) {
        std::memset(into, 0, static_cast<size_t>(size));
        return 1;
    }
    const ksize_t wanted = static_cast<ksize_t>(size);
    return file->ReadAt(static_cast<kaddr_t>(address), reinterpret_cast<char*>(into), wanted, error) == wanted;
}

// Each side lands at its file offset modulo the page size: copying out of
// the page cache is several times slower when they disagree.
CCompareScan::Outcome CCompareScan::WorkOn(const Block& block, unsigned char* buffer) const {
    Outcome outcome = {SCAN_MORE, 0, 0};
    if (block.bEqual) return outcome;
    const uint64_t size = block.lTo - block.lFrom;
    unsigned char* intoA = buffer + block.lFrom % lAlign;
    unsigned char* intoB = buffer + lBlock + InB(block.lFrom) % SCAN_ALIGNMENT;
    int error = 0;
    if (!ReadSide(pA, block.lFrom, intoA, size, block.bHoleA, &error) ||
        !ReadSide(pB, InB(block.lFrom), intoB, size, block.bHoleB, &error)) {
        outcome.nResult = SCAN_FAILED;
        outcome.nError = error != 0 ? error : EIO;
        return outcome;
    }
    const size_t n = static_cast<size_t>(size);
    const size_t at = bForward ? ScanFirstDifference(intoA, intoB, 0, n) : ScanLastDifference(intoA, intoB, 0, n);
    if (at < n) {
        outcome.nResult = SCAN_FOUND;
        outcome.lAt = block.lFrom + at;
    }
    return outcome;
}

// Pieces growing from a page, each starting where the one before ended.
CCompareScan::Outcome CCompareScan::WorkInPieces(const Block& block, unsigned char* buffer) const {
    if (block.bEqual) return WorkOn(block, buffer);
    Block piece = block;
    for (uint64_t size = COMPARE_FIRST_PIECE; size < lBlock; size *= 2) {
        if (bForward) {
            const uint64_t end = AlignDown(piece.lFrom, COMPARE_FIRST_PIECE) + size;
            if (end >= block.lTo) break;
            piece.lTo = end;
        } else {
            const uint64_t start = piece.lTo > size ? AlignUp(piece.lTo - size, COMPARE_FIRST_PIECE) : 0;
            if (start <= block.lFrom) break;
            piece.lFrom = start;
        }
        const Outcome outcome = WorkOn(piece, buffer);
        if (outcome.nResult != SCAN_MORE) return outcome;
        if (bForward) {
            piece.lFrom = piece.lTo;
            piece.lTo = block.lTo;
        } else {
            piece.lTo = piece.lFrom;
            piece.lFrom = block.lFrom;
        }
    }
    return WorkOn(piece, buffer);
}
