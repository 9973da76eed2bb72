// kob: the search's walk through the file, one block at a time, and the
// helper threads that search the blocks ahead of it (see scan.h).
#include <cerrno>
#include <cstdlib>

#include "scan.h"
#include "scanWorkers.h"
#include "syscalls/syscalls.h"

namespace {

// Blocks stay in the processor's cache between the copy out of the page
// cache and the search (measured: 128 KiB copies 1.5 times faster than a
// MiB), and a read call and a hand-over cost a few microseconds, small
// beside a block's copy. With eight threads, 256 KiB searched 1 GiB in the
// page cache about a tenth faster than 128 KiB, and 512 KiB no faster
// (interleaved rounds).
//
// The fuzzer's files are a few KiB, and with such blocks every search it
// makes would be a single block: a match across a border, the walk through
// several blocks and Escape between two of them would never be tried. Its
// build asks for small blocks instead (KOB_SCAN_BLOCK_BYTES, a CMake setting);
// the walk is the same, and the rules below still raise a block to two
// screenfuls and to what the pattern needs.
#ifdef KOB_SCAN_BLOCK_BYTES
const uint64_t SCAN_BLOCK_BYTES = KOB_SCAN_BLOCK_BYTES;
#else
const uint64_t SCAN_BLOCK_BYTES = 256 * 1024;
#endif

// The largest block a read can ask for; a pattern that needs more cannot be
// searched.
const uint64_t SCAN_BLOCK_LIMIT = 0x40000000u;

// The first blocks are searched on the walk's own thread, without waking a
// helper: 'n' and 'p' mostly find their match in them.
const uint64_t SCAN_OWN_BLOCKS = 2;
const uint64_t SCAN_FIRST_PIECE = 4096;

// A backward walk keeps this much asked to be read ahead below it (less
// kept the walk waiting for a fast disk), in pieces of the second size.
const uint64_t SCAN_READ_AHEAD = 128 * 1024 * 1024;
const uint64_t SCAN_READ_AHEAD_PIECE = 8 * 1024 * 1024;

// Holes are looked for below a backward walk in windows of at least this
// size.
const uint64_t SCAN_HOLE_WINDOW = 1024 * 1024;

uint64_t AlignDown(uint64_t address, uint64_t alignment) {
    return address & ~(alignment - 1);
}
uint64_t AlignUp(uint64_t address, uint64_t alignment) {
    return AlignDown(address + alignment - 1, alignment);
}

unsigned char* NewBlockBuffer(uint64_t size) {
    void* block = nullptr;
    if (posix_memalign(&block, SCAN_ALIGNMENT, static_cast<size_t>(size)) != 0) return nullptr;
    return static_cast<unsigned char*>(block);
}

// Room for two patterns besides the bytes that an aligned start adds in
// front, so that every block moves the scan on by more than a pattern.
uint64_t RaisedBlock(uint64_t block, uint64_t n, uint64_t alignment) {
    const uint64_t needed = 2 * n + alignment;
    return block < needed ? needed : block;
}

int AllZeros(const CScanPattern* pattern) {
    for (size_t k = 0; k < pattern->GetSize(); k++)
        if (pattern->GetBytes()[k] != 0) return 0;
    return 1;
}

}  // namespace

uint64_t ScanBlockSize(int screenSize) {
    const uint64_t twoScreens = screenSize > 0 ? 2 * static_cast<uint64_t>(screenSize) : 0;
    return twoScreens > SCAN_BLOCK_BYTES ? twoScreens : SCAN_BLOCK_BYTES;
}

// The walk and its helpers: one thread for each processor it may run on.
int ScanWorkerCount() {
    const int processors = SysProcessorCount();
    // On one processor the helpers would only take turns with the walk.
    if (processors < 2) return 0;
    return static_cast<int>(processors < SCAN_THREADS_MAX ? processors : SCAN_THREADS_MAX) - 1;
}

CSearchScan::CSearchScan(CBuffer* buffer, const CScanPattern* pattern, kaddr_t start, int forward, uint64_t blockSize,
                         uint64_t alignment, int workers)
    : pScan(new CBuffer(buffer)),
      pPattern(pattern),
      lPos(start),
      lFileSize(buffer->GetFileSize()),
      lBlock(RaisedBlock(blockSize, pattern->GetSize(), alignment ? alignment : 1)),
      lAlign(alignment ? alignment : 1),
      bForward(forward),
      bZeros(AllZeros(pattern)),
      nError(0),
      nWorkers(workers == SCAN_WORKERS_AUTO ? ScanWorkerCount() : workers),
      bStarted(0),
      lPlanFrom(start),
      lPlanned(0),
      lTaken(0),
      bPlannedAll(0),
      lAdvised(UINT64_MAX),

      holes(pScan, buffer->GetFileSize(), 2 * lBlock > SCAN_HOLE_WINDOW ? 2 * lBlock : SCAN_HOLE_WINDOW),
      pBuffer(nullptr),
      pOwnBuffer(nullptr),
      pPool(nullptr),
      pWorkers(nullptr),
      pWindow(nullptr),
      lWindowStart(0),
      lWindowEnd(0),
      lWindowMax(ScanMapWindow(lBlock)) {}

CSearchScan::~CSearchScan() {
    StopWorkers();
    DropWindow();
    std::free(pBuffer);
    delete pScan;
}

void CSearchScan::StopWorkers() {
    if (pPool == nullptr) return;
    delete pWorkers;
    pWorkers = nullptr;
    pPool->Release();
    pPool = nullptr;
}

int CSearchScan::Fail(int code) {
    nError = code != 0 ? code : EIO;
    return SCAN_FAILED;
}

// Gets the buffers ready at the first step; the helpers wake only once the
// walk's own blocks are done.
int CSearchScan::Start() {
    bStarted = 1;
    if (lBlock > SCAN_BLOCK_LIMIT) return 0;
    // A block lands at its file offset modulo the page size.
    const uint64_t bufferSize = lBlock + SCAN_ALIGNMENT;
    if (nWorkers > 0) pPool = CScanPool::Acquire(nWorkers, bufferSize);
    if (pPool != nullptr) {
        pOwnBuffer = pPool->GetOwnBuffer();
        return 1;
    }
    pBuffer = NewBlockBuffer(bufferSize);
    pOwnBuffer = pBuffer;
    return pBuffer != nullptr;
}

int CSearchScan::Step() {
    if (pPattern->GetSize() == 0) return SCAN_FOUND;
    if (!bStarted && !Start()) return Fail(ENOMEM);
    if (pPool != nullptr && lTaken >= SCAN_OWN_BLOCKS) {
        const int result = StepWithHelpers();
        // Whatever the helpers would search beyond the end is wasted.
        if (result != SCAN_MORE) StopWorkers();
        return result;
    }
    Block block;
    if (!PlanBlock(&block)) return SCAN_NOTFOUND;
    lTaken++;
    const Outcome outcome = block.lIndex == 0 ? SearchInPieces(block, pOwnBuffer) : SearchOwn(block);
    AskAhead(block);
    return Report(block, outcome);
}

int CSearchScan::StepWithHelpers() {
    if (pWorkers == nullptr) pWorkers = new CScanWorkers<CSearchScan>(this, pPool, lPlanned);
    Block block;
    Outcome outcome;
    if (!pWorkers->Next(&block, &outcome)) return SCAN_NOTFOUND;
    lTaken++;
    return Report(block, outcome);
}

int CSearchScan::Report(const Block& block, const Outcome& outcome) {
    if (outcome.nResult == SCAN_FAILED) return Fail(outcome.nError);
    if (outcome.nResult == SCAN_FOUND) {
        lPos = outcome.lMatch;
        return SCAN_FOUND;
    }
    lPos = block.lNext;
    return block.bLast ? SCAN_NOTFOUND : SCAN_MORE;
}

int CSearchScan::PlanBlock(Block* block) {
    const uint64_t n = pPattern->GetSize();
    if (bPlannedAll || n > lFileSize || !(bForward ? PlanForward(block) : PlanBackward(block))) {
        bPlannedAll = 1;
        return 0;
    }
    block->lIndex = lPlanned++;
    lPlanFrom = block->lNext;
    if (block->bLast) bPlannedAll = 1;
    return 1;
}

int CSearchScan::PlanKnownMatch(Block* block, uint64_t at) {
    block->lReadStart = at;
    block->lReadEnd = at;
    block->lNext = at;
    block->bLast = 1;
    block->bMatchKnown = 1;
    block->lAheadSize = 0;
    return 1;
}

// A block reads from its first position up to a multiple of the alignment,
// and the next block begins at the first position whose pattern did not
// fit. A hole moves the first position on to where the pattern reaches the
// data after it, and the end of the data ends the block a pattern later.
int CSearchScan::PlanForward(Block* block) {
    const uint64_t n = pPattern->GetSize();
    uint64_t from = lPlanFrom;
    if (from > lFileSize - n) return 0;
    uint64_t dataEnd = lFileSize;
    int hole = 0;
    uint64_t runEnd = 0;
    if (holes.RunFrom(from, &hole, &runEnd)) {
        if (hole && bZeros && runEnd - from >= n) return PlanKnownMatch(block, from);
        if (hole && !bZeros) {
            if (runEnd >= lFileSize) return 0;
            if (runEnd - from >= n) from = runEnd - n + 1;
            if (holes.RunFrom(runEnd, &hole, &runEnd) && !hole) dataEnd = runEnd;
        } else if (!bZeros) {
            dataEnd = runEnd;
        }
    }
    uint64_t end = AlignDown(from, lAlign) + lBlock;
    if (end > lFileSize) end = lFileSize;
    if (end > dataEnd + n - 1) end = dataEnd + n - 1;
    block->lReadStart = from;
    block->lReadEnd = end;
    block->lNext = end - n + 1;
    block->bLast = end == lFileSize;
    block->bMatchKnown = 0;
    block->lAheadSize = 0;
    return 1;
}

// A block reads from a multiple of the alignment up to the end of the
// pattern at its highest position, and the next block's highest position is
// the one just below. Holes below that position move it down to the highest
// data byte under them; the block then starts no lower than where a pattern
// still reaches that byte's run of data.
int CSearchScan::PlanBackward(Block* block) {
    const uint64_t n = pPattern->GetSize();
    // Positions whose pattern would run past the end of the file are
    // passed over.
    uint64_t highest = lPlanFrom < lFileSize - n ? lPlanFrom : lFileSize - n;
    uint64_t lowestNeeded = 0;
    int hole = 0;
    uint64_t runStart = 0;
    uint64_t byte = highest + n - 1;
    if (holes.RunTo(byte, &hole, &runStart)) {
        if (hole && bZeros && runStart <= highest) return PlanKnownMatch(block, highest);
        if (!bZeros) {
            int known = 1;
            while (known && hole) {
                if (runStart == 0) return 0;
                byte = runStart - 1;
                known = holes.RunTo(byte, &hole, &runStart);
            }
            if (byte < highest) highest = byte;
            if (known && runStart >= n - 1) lowestNeeded = runStart - (n - 1);
        }
    }
    const uint64_t needed = highest + n;
    uint64_t start = needed > lBlock ? AlignUp(needed - lBlock, lAlign) : 0;
    if (start < lowestNeeded) start = lowestNeeded;
    block->lReadStart = start;
    block->lReadEnd = needed;
    block->lNext = start > 0 ? start - 1 : 0;
    block->bLast = start == 0;
    block->bMatchKnown = 0;
    block->lAheadSize = 0;
    if (lPlanned >= SCAN_OWN_BLOCKS) ReadAheadBelow(block);
    return 1;
}

// The system reads ahead of forward reads by itself, never of backward
// ones: without this, a backward walk through a file not in the cache
// waits for the disk at every block. Each block asks for one piece below
// the walk until SCAN_READ_AHEAD is asked for, and the thread that reads
// the block asks for it once the block is filed, so that no one thread
// waits for all the asking and no wait holds up the blocks behind it
// (ioReadAhead asks only when the piece is not in the cache already).
void CSearchScan::ReadAheadBelow(Block* block) {
    block->lAheadFrom = 0;
    block->lAheadSize = 0;
    const uint64_t start = block->lReadStart;
    if (lAdvised == UINT64_MAX || start < lAdvised) lAdvised = start;
    if (lAdvised == 0 || start - lAdvised >= SCAN_READ_AHEAD) return;
    const uint64_t from = lAdvised > SCAN_READ_AHEAD_PIECE ? lAdvised - SCAN_READ_AHEAD_PIECE : 0;
    block->lAheadFrom = from;
    block->lAheadSize = lAdvised - from;
    lAdvised = from;
}

// Asking may wait for the disk's queue: it comes after the block's outcome,
// which the walk takes in file order, so that a wait holds up this thread
// alone and not every block behind this one.
void CSearchScan::AskAhead(const Block& block) const {
    if (block.lAheadSize > 0)
        pScan->ReadAhead(static_cast<kaddr_t>(block.lAheadFrom), static_cast<kaddr_t>(block.lAheadSize));
}

// A read that delivers less than the block before the end of the file (a
// read error, or a file cut short since it was opened) ends the walk: what
// arrived is still searched forwards, where it comes first.
CSearchScan::Outcome CSearchScan::SearchBlock(const Block& block, unsigned char* buffer) const {
    Outcome outcome = {SCAN_MORE, 0, 0};
    if (block.bMatchKnown) {
        outcome.nResult = SCAN_FOUND;
        outcome.lMatch = block.lReadStart;
        return outcome;
    }
    const uint64_t n = pPattern->GetSize();
    const uint64_t wanted = block.lReadEnd - block.lReadStart;
    unsigned char* into = buffer + block.lReadStart % SCAN_ALIGNMENT;
    int error = 0;
    const ksize_t got = pScan->ReadAt(static_cast<kaddr_t>(block.lReadStart), reinterpret_cast<char*>(into),
                                      static_cast<ksize_t>(wanted), &error);
    const uint64_t have = got > 0 ? static_cast<uint64_t>(got) : 0;
    size_t hit = SCAN_NOT_FOUND;
    if (bForward && have >= n) hit = pPattern->FindForward(into, static_cast<size_t>(have));
    if (!bForward && have == wanted) hit = pPattern->FindBackward(into, static_cast<size_t>(have));
    if (hit != SCAN_NOT_FOUND) {
        outcome.nResult = SCAN_FOUND;
        outcome.lMatch = block.lReadStart + hit;
    } else if (have < wanted) {
        outcome.nResult = SCAN_FAILED;
        outcome.nError = error;
    }
    return outcome;
}

// Without helpers no other thread reads, so the walk's own thread may search
// in place what it would otherwise copy. Its first blocks are read, so that
// an 'n' to a nearby match maps nothing.
CSearchScan::Outcome CSearchScan::SearchOwn(const Block& block) {
    if (pPool == nullptr && block.lIndex >= SCAN_OWN_BLOCKS && !block.bMatchKnown) return SearchMapped(block);
    return SearchBlock(block, pOwnBuffer);
}

CSearchScan::Outcome CSearchScan::SearchInPieces(const Block& block, unsigned char* buffer) const {
    const uint64_t n = pPattern->GetSize();
    if (block.bMatchKnown) return SearchBlock(block, buffer);
    Block piece = block;
    for (uint64_t size = SCAN_FIRST_PIECE; size < lBlock; size *= 2) {
        // Each piece overlaps the one before by n - 1 bytes; the last one
        // is what is left of the block.
        if (bForward) {
            uint64_t end = AlignDown(piece.lReadStart, SCAN_ALIGNMENT) + size;
            if (end < piece.lReadStart + n) end = piece.lReadStart + n;
            if (end >= block.lReadEnd) break;
            piece.lReadEnd = end;
        } else {
            uint64_t start = piece.lReadEnd > size ? AlignUp(piece.lReadEnd - size, SCAN_ALIGNMENT) : 0;
            if (start + n > piece.lReadEnd) start = piece.lReadEnd - n;
            if (start <= block.lReadStart) break;
            piece.lReadStart = start;
        }
        const Outcome outcome = SearchBlock(piece, buffer);
        if (outcome.nResult != SCAN_MORE) return outcome;
        if (bForward) {
            piece.lReadStart = piece.lReadEnd - n + 1;
            piece.lReadEnd = block.lReadEnd;
        } else {
            piece.lReadEnd = piece.lReadStart + n - 1;
            piece.lReadStart = block.lReadStart;
        }
    }
    return SearchBlock(piece, buffer);
}
