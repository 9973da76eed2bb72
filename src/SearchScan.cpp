// kob: the search's walk through the file, one block at a time, and the
// helper threads that read and search the blocks ahead of it (see scan.h).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <initializer_list>
#include <mutex>

#include "scan.h"

namespace {

// A block costs a read call and a hand-over between threads, a few
// microseconds whatever its size, and it is searched right after it is
// copied in, while it is still in the processor's cache: a MiB keeps both
// costs small.
//
// The fuzzer's files are a few KiB, and with blocks of a MiB every search it
// makes would be a single block: a match across a border, the walk through
// several blocks and Escape between two of them would never be tried. Its
// build asks for small blocks instead (KOB_SCAN_BLOCK_BYTES, a CMake setting);
// the walk is the same, and the rules below still raise a block to two
// screenfuls and to what the pattern needs.
#ifdef KOB_SCAN_BLOCK_BYTES
const uint64_t SCAN_BLOCK_BYTES = KOB_SCAN_BLOCK_BYTES;
#else
const uint64_t SCAN_BLOCK_BYTES = 1024 * 1024;
#endif

// The largest block a read can ask for; a pattern that needs more cannot be
// searched.
const uint64_t SCAN_BLOCK_LIMIT = 0x40000000u;

// Two helpers each copy a block out of the page cache and search it while
// the other copies the next: the copy is the larger cost, so the scan keeps
// pace with a plain read of the file, and more helpers would only take
// processors from everything else.
const int SCAN_WORKERS_MAX = 2;

// How many blocks the helpers may have planned ahead of the one the walk
// reports next: a match ends the walk, and whatever was searched beyond it
// is wasted.
const int SCAN_SLOTS = 2 * SCAN_WORKERS_MAX;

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

}  // namespace

// The helper threads of one walk and the outcomes they hand over, all
// guarded by one lock. Each helper plans the next block, searches it in a
// buffer of its own and files the outcome in the slot of the block's index;
// Step takes the outcomes out in order.
struct CScanWorkers {
    std::mutex lock;
    std::condition_variable outcomeFiled;
    std::condition_variable slotFreed;
    CSearchScan* pWalk;
    int nThreads;
    int bStop;
    uint64_t lTaken;  // outcomes taken out by Step
    pthread_t threads[SCAN_WORKERS_MAX];
    unsigned char* buffers[SCAN_WORKERS_MAX];
    CSearchScan::Block blocks[SCAN_SLOTS];
    CSearchScan::Outcome outcomes[SCAN_SLOTS];
    int filed[SCAN_SLOTS];

    struct Helper {
        CScanWorkers* pWorkers;
        int nIndex;
    };
    Helper helpers[SCAN_WORKERS_MAX];

    static void* Run(void* argument) {
        const Helper* helper = static_cast<const Helper*>(argument);
        helper->pWorkers->Work(helper->pWorkers->buffers[helper->nIndex]);
        return nullptr;
    }

    void Work(unsigned char* buffer) {
        std::unique_lock<std::mutex> hold(lock);
        const uint64_t slots = SCAN_SLOTS;
        for (;;) {
            while (!bStop && !pWalk->bPlannedAll && pWalk->lPlanned >= lTaken + slots) slotFreed.wait(hold);
            CSearchScan::Block block;
            if (bStop || !pWalk->PlanBlock(&block)) {
                // Step may be waiting to learn that there is nothing more.
                outcomeFiled.notify_all();
                return;
            }
            hold.unlock();
            const CSearchScan::Outcome outcome = pWalk->SearchBlock(block, buffer);
            hold.lock();
            const size_t slot = static_cast<size_t>(block.lIndex % slots);
            blocks[slot] = block;
            outcomes[slot] = outcome;
            filed[slot] = 1;
            outcomeFiled.notify_one();
        }
    }

    // Starts up to wanted helpers, each with a block buffer; 0 when not even
    // one could be started. The helpers take no asynchronous signals: those
    // stay with the editor's thread, which handles them.
    int Launch(CSearchScan* walk, int wanted, uint64_t bufferSize) {
        pWalk = walk;
        nThreads = 0;
        bStop = 0;
        lTaken = 0;
        for (int& f : filed) f = 0;
        sigset_t blocked;
        sigset_t previous;
        sigfillset(&blocked);
        for (int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
            sigdelset(&blocked, synchronous);
        pthread_sigmask(SIG_SETMASK, &blocked, &previous);
        for (int k = 0; k < wanted && k < SCAN_WORKERS_MAX; ++k) {
            buffers[k] = NewBlockBuffer(bufferSize);
            helpers[k] = Helper{this, k};
            if (buffers[k] == nullptr || pthread_create(&threads[k], nullptr, Run, &helpers[k]) != 0) {
                std::free(buffers[k]);
                break;
            }
            ++nThreads;
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return nThreads;
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> hold(lock);
            bStop = 1;
        }
        slotFreed.notify_all();
        for (int k = 0; k < nThreads; ++k) {
            pthread_join(threads[k], nullptr);
            std::free(buffers[k]);
        }
        nThreads = 0;
    }

    // The next block's outcome, in order; 0 when every block has been
    // reported.
    int Take(CSearchScan::Block* block, CSearchScan::Outcome* outcome) {
        std::unique_lock<std::mutex> hold(lock);
        const size_t slot = static_cast<size_t>(lTaken % SCAN_SLOTS);
        while (!filed[slot]) {
            if (pWalk->bPlannedAll && lTaken >= pWalk->lPlanned) return 0;
            outcomeFiled.wait(hold);
        }
        *block = blocks[slot];
        *outcome = outcomes[slot];
        filed[slot] = 0;
        ++lTaken;
        slotFreed.notify_all();
        return 1;
    }
};

uint64_t ScanBlockSize(int screenSize) {
    const uint64_t twoScreens = screenSize > 0 ? 2 * static_cast<uint64_t>(screenSize) : 0;
    return twoScreens > SCAN_BLOCK_BYTES ? twoScreens : SCAN_BLOCK_BYTES;
}

int ScanWorkerCount() {
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // On one processor the helpers would only take turns with each other.
    return processors >= 2 ? SCAN_WORKERS_MAX : 0;
}

CSearchScan::CSearchScan(CBuffer* buffer, const CScanPattern* pattern, kaddr_t start, int forward, uint64_t blockSize,
                         uint64_t alignment, int workers)
    : pScan(new CBuffer(buffer)),
      pPattern(pattern),
      lPos(start),
      lFileSize(buffer->GetFileSize()),
      lBlock(blockSize),
      lAlign(alignment ? alignment : 1),
      bForward(forward),
      nError(0),
      nWorkers(workers == SCAN_WORKERS_AUTO ? ScanWorkerCount() : workers),
      bStarted(0),
      lPlanFrom(start),
      lPlanned(0),
      bPlannedAll(0),
      pBuffer(nullptr),
      pWorkers(nullptr) {
    // Room for two patterns besides the bytes that an aligned start adds in
    // front, so that every block moves the scan on by more than a pattern.
    const uint64_t needed = 2 * static_cast<uint64_t>(pattern->GetSize()) + lAlign;
    if (lBlock < needed) lBlock = needed;
}

CSearchScan::~CSearchScan() {
    StopWorkers();
    std::free(pBuffer);
    delete pScan;
}

void CSearchScan::StopWorkers() {
    if (pWorkers == nullptr) return;
    pWorkers->Stop();
    delete pWorkers;
    pWorkers = nullptr;
}

int CSearchScan::Fail(int code) {
    nError = code != 0 ? code : EIO;
    return SCAN_FAILED;
}

// Gets the buffers and the helpers ready at the first step.
int CSearchScan::Start() {
    bStarted = 1;
    if (lBlock > SCAN_BLOCK_LIMIT) return 0;
    // A block lands at its file offset modulo the page size.
    const uint64_t bufferSize = lBlock + SCAN_ALIGNMENT;
    if (nWorkers > 0) {
        pWorkers = new CScanWorkers;
        if (pWorkers->Launch(this, nWorkers, bufferSize) > 0) return 1;
        delete pWorkers;
        pWorkers = nullptr;
    }
    pBuffer = NewBlockBuffer(bufferSize);
    return pBuffer != nullptr;
}

int CSearchScan::Step() {
    if (pPattern->GetSize() == 0) return SCAN_FOUND;
    if (!bStarted && !Start()) return Fail(ENOMEM);
    Block block;
    if (pWorkers != nullptr) {
        Outcome outcome;
        const int taken = pWorkers->Take(&block, &outcome);
        const int result = taken ? Report(block, outcome) : SCAN_NOTFOUND;
        // Whatever the helpers would search beyond the end is wasted.
        if (result != SCAN_MORE) StopWorkers();
        return result;
    }
    if (!PlanBlock(&block)) return SCAN_NOTFOUND;
    return Report(block, SearchBlock(block, pBuffer));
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

// Forwards, a block reads from its first position up to a multiple of the
// alignment, and the next block begins at the first position whose pattern
// did not fit. Backwards, a block reads from a multiple of the alignment up
// to the end of the pattern at its highest position, and the next block's
// highest position is the one just below.
int CSearchScan::PlanBlock(Block* block) {
    const uint64_t n = pPattern->GetSize();
    if (bPlannedAll || n > lFileSize) {
        bPlannedAll = 1;
        return 0;
    }
    if (bForward) {
        const uint64_t from = lPlanFrom;
        if (from > lFileSize - n) {
            bPlannedAll = 1;
            return 0;
        }
        uint64_t end = AlignDown(from, lAlign) + lBlock;
        if (end > lFileSize) end = lFileSize;
        block->lReadStart = from;
        block->lReadEnd = end;
        block->lNext = end - n + 1;
        block->bLast = end == lFileSize;
    } else {
        // Positions whose pattern would run past the end of the file are
        // passed over.
        const uint64_t highest = lPlanFrom < lFileSize - n ? lPlanFrom : lFileSize - n;
        const uint64_t needed = highest + n;
        const uint64_t start = needed > lBlock ? AlignUp(needed - lBlock, lAlign) : 0;
        block->lReadStart = start;
        block->lReadEnd = needed;
        block->lNext = start > 0 ? start - 1 : 0;
        block->bLast = start == 0;
    }
    block->lIndex = lPlanned++;
    lPlanFrom = block->lNext;
    if (block->bLast) bPlannedAll = 1;
    return 1;
}

// A read that delivers less than the block before the end of the file (a
// read error, or a file cut short since it was opened) ends the walk: what
// arrived is still searched forwards, where it comes first.
CSearchScan::Outcome CSearchScan::SearchBlock(const Block& block, unsigned char* buffer) const {
    const uint64_t n = pPattern->GetSize();
    const uint64_t wanted = block.lReadEnd - block.lReadStart;
    unsigned char* into = buffer + block.lReadStart % SCAN_ALIGNMENT;
    int error = 0;
    const ksize_t got = pScan->ReadAt(static_cast<kaddr_t>(block.lReadStart), reinterpret_cast<char*>(into),
                                      static_cast<ksize_t>(wanted), &error);
    const uint64_t have = got > 0 ? static_cast<uint64_t>(got) : 0;
    Outcome outcome = {SCAN_MORE, 0, 0};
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
