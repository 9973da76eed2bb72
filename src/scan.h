// kob: the exact substring search behind '/', 'n' and 'p', and the loop that
// walks the file block by block.
//
// The substring search finds the first match in scan order: the lowest
// offset forwards, the highest backwards. A vector filter tests a few pattern
// bytes at 32 or 16 positions at once and a byte comparison checks the
// positions that pass. When the positions that pass keep turning out false
// (data that resembles the pattern, such as periodic data), the filter
// learns: the byte at which a false candidate differed joins the bytes it
// tests, so that candidates like it are turned away. Should that not help,
// the rest of the range is searched by a Two-Way scan, which never looks at
// a byte more than twice, so every search stays linear in the size of its
// range.
#ifndef KOB_SCAN_H
#define KOB_SCAN_H

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "CBuffer.h"

const size_t SCAN_NOT_FOUND = SIZE_MAX;

// The most pattern bytes that the filter tests at each position: the two it
// starts with and those it learns.
const int SCAN_FILTER_MAX = 16;

// The pattern bytes the filter tests, at offsets into the pattern.
struct CScanFilter {
    size_t lOffset[SCAN_FILTER_MAX];
    unsigned char cByte[SCAN_FILTER_MAX];
    int nCount;
};

// The critical factorisation of a pattern for a Two-Way scan in one
// direction: the pattern (reversed for the backward scan) is compared from
// lSplit to its end first, then from lSplit down to its start; a mismatch in
// the first part moves on by as much as was compared, one in the second part
// by lPeriod. Before that, the byte under the pattern's end (backwards: its
// start) moves the pattern on to where that byte could fit (lSkip).
struct CTwoWay {
    size_t lSplit;
    size_t lPeriod;
    // 1 when the pattern has period lPeriod as a whole: the scan then
    // remembers how much of the pattern is known to match after a shift.
    int bPeriodic;
    size_t lSkip[256];
};

// The factorisation of a pattern of size >= 2, read from its end when
// reversed is set.
CTwoWay ScanFactorise(const unsigned char* pattern, size_t size, int reversed);

// A pattern prepared once for all the blocks of one search. Its functions
// keep no state between calls and may run on several threads at once.
class CScanPattern {
public:
    CScanPattern(const char* pattern, size_t size);
    CScanPattern(const CScanPattern&) = delete;
    CScanPattern& operator=(const CScanPattern&) = delete;

    size_t GetSize() const { return lSize; }
    const unsigned char* GetBytes() const { return pBytes; }

    // Offset of the first match in data[0, size): the lowest one forwards,
    // the highest one backwards; SCAN_NOT_FOUND when there is none. An empty
    // pattern matches at 0 forwards and at size backwards.
    size_t FindForward(const unsigned char* data, size_t size) const;
    size_t FindBackward(const unsigned char* data, size_t size) const;

    // The Two-Way scans on their own, from a starting offset: the forward one
    // finds the lowest match at or after from, the backward one the highest
    // match at or before from. Public so that tests can compare them with the
    // filtered search.
    size_t FindForwardLinear(const unsigned char* data, size_t size, size_t from) const;
    size_t FindBackwardLinear(const unsigned char* data, size_t size, size_t from) const;

private:
    size_t FindForwardFiltered(const unsigned char* data, size_t size) const;
    size_t FindBackwardFiltered(const unsigned char* data, size_t size) const;
    void ChooseFilterBytes();

    const unsigned char* pBytes;
    size_t lSize;
    CScanFilter filter;
    CTwoWay forwardScan;
    CTwoWay backwardScan;
};

// ------------------------------------------ vector kernels (scanVector.cpp)
// Chosen once by what the processor offers: AVX2 where it has it, SSE2
// otherwise, plain loops where neither exists.

// Bit k of the mask is set when position base + k passes the filter, for the
// 64 positions of one group; the groups below are searched from a first
// base upwards (forwards) or from a top downwards (backwards). Every load
// stays inside data[0, last + pattern size) as long as base + 63 <= last.
// Forwards: the lowest group at base, base + 64, ... with a set bit, up to
// the one that starts at most at last - 63; SCAN_NOT_FOUND when none has.
size_t ScanFilterUp(const unsigned char* data, size_t base, size_t last, const CScanFilter& f, uint64_t* mask);
// Backwards: the highest group at top - 64, top - 128, ... (never below 0).
size_t ScanFilterDown(const unsigned char* data, size_t top, const CScanFilter& f, uint64_t* mask);
// The mask of the one group at base, without a search.
uint64_t ScanFilterMask(const unsigned char* data, size_t base, const CScanFilter& f);

// Which filter kernels run: the best the processor has (the default), or,
// for tests, a given kind; 0 when the processor lacks it.
enum { SCAN_KERNELS_BEST = 0, SCAN_KERNELS_AVX2 = 1, SCAN_KERNELS_SSE2 = 2, SCAN_KERNELS_PLAIN = 3 };
int ScanUseKernels(int kind);

// The first i in [from, to) with a[i] != b[i], or to when they agree.
size_t ScanFirstDifference(const unsigned char* a, const unsigned char* b, size_t from, size_t to);
// The highest i in [from, to) with a[i] != b[i], or to when they agree.
size_t ScanLastDifference(const unsigned char* a, const unsigned char* b, size_t from, size_t to);
// The lowest k in [from, to] such that a and b agree on [k, to).
size_t ScanAgreeingTail(const unsigned char* a, const unsigned char* b, size_t from, size_t to);

// ------------------------------------------------ the block walk

// The outcome of one step of the block loop.
enum { SCAN_MORE = 0, SCAN_FOUND = 1, SCAN_NOTFOUND = 2, SCAN_FAILED = 3 };

// Where the file a walk reads keeps its data and its holes, learnt from the
// file system as the walk gets there (scanHoles.cpp). A run is a stretch
// of one kind, data or hole. A question the file system cannot answer
// turns the map off for the rest of the walk: the file is then read whole,
// as it is on a file system that knows no holes.
class CScanHoles {
public:
    CScanHoles(const CBuffer* file, uint64_t fileSize, uint64_t window);

    int IsOn() const { return bOn; }
    // Forwards: the kind of the byte at address (< the file size) and the
    // end of its run; 0 when the map is off.
    int RunFrom(uint64_t address, int* hole, uint64_t* end);
    // Backwards: the kind of the byte at address and the lowest address
    // known to start its run, which may lie above the run's true start; 0
    // when the map is off.
    int RunTo(uint64_t address, int* hole, uint64_t* start);

private:
    struct Run {
        uint64_t lStart;
        uint64_t lEnd;
        int bHole;
    };
    int Ask(uint64_t address, Run* run);
    int Fill(uint64_t address);

    const CBuffer* pFile;
    uint64_t lFileSize;
    uint64_t lWindowBase;
    uint64_t lWindow;
    int bOn;
    // Forwards, the last run met; backwards, the last runs of the window
    // looked at last, in file order.
    Run ahead;
    static const int RUNS = 32;
    Run behind[RUNS];
    int nBehind;
};

// The helper threads the walks share, started when a walk first hands work
// out and kept until the program ends, so that a search starts no threads
// (scanPool.cpp). One walk holds them at a time.
class CScanPool {
public:
    typedef void (*Work)(void* job, unsigned char* buffer);
    typedef void (*Stop)(void* job);

    // The pool for a walk that wants up to helpers threads, each with a
    // buffer of bufferSize bytes, and a buffer as large for the walk's own
    // thread; null when another walk holds it or memory is short.
    static CScanPool* Acquire(int helpers, uint64_t bufferSize);
    int GetHelpers() const { return nJobHelpers; }
    unsigned char* GetOwnBuffer() const { return buffers[0]; }
    // Each helper calls work(job, its buffer) once; stop(job) must make them
    // return (it is called at the program's end should a job still run).
    // 0 when not one helper could be started.
    int Start(Work work, Stop stop, void* job);
    // Waits until every helper has returned from the job; the job has told
    // them to stop.
    void Finish();
    void Release();

    ~CScanPool();

private:
    CScanPool();
    static CScanPool& Instance();
    static void* Run(void* argument);
    void Serve(int index, uint64_t seen);
    int StartThreads(int wanted);

    static const int THREADS_MAX = 8;
    struct Seat {
        CScanPool* pPool;
        int nIndex;
        uint64_t lSeen;
    };
    std::mutex lock;
    std::condition_variable wake;  // a job to work on, or the end
    std::condition_variable done;  // the last helper of a job has returned
    pthread_t threads[THREADS_MAX];
    Seat seats[THREADS_MAX];
    unsigned char* buffers[THREADS_MAX + 1];  // [0]: the walk's own thread's
    uint64_t lBufferSize;
    int nThreads;
    int nJobHelpers;  // of the walk that holds the pool
    // Of the job started last: a helper that wakes late for a job that has
    // ended must not take a later walk's count for that job's.
    int nStartedHelpers;
    int nRunning;
    uint64_t lSerial;
    int bBusy;
    int bQuit;
    long nOwner;  // the process that started the threads
    Work pWork;
    Stop pStop;
    void* pJob;
};

template <typename Walk>
class CScanWorkers;

const int SCAN_WORKERS_AUTO = -1;

// Walks the file from a start address one block at a time, forwards or
// backwards, and stops at the first match in that direction. Every address
// from the start on at which the whole pattern fits before the end of the
// file is tested exactly once, against the bytes the file holds; blocks
// overlap by n - 1 bytes, so a match across a border is found.
//
// Holes are not read: a pattern with a byte other than zero cannot match
// wholly inside one, so the walk passes over those positions, and reads
// only the data with what a pattern needs at each edge; a pattern of zeros
// matches at a position whose whole pattern lies in a hole. What the walk
// finds is what a read of every byte would find.
//
// The first blocks are searched on the walk's own thread, the very first in
// pieces growing from a page, so that a nearby match costs a small read.
// After them, helper threads (CScanPool) take the blocks the walk plans
// ahead, one at a time from a shared count, and search them, as the walk's
// own thread does while it waits; the outcomes are still reported in file
// order, one per step. The reads are positioned reads, which leave the
// file position that the view relies on alone; a walk without helpers
// searches its later blocks where they lie in a mapping of the file
// instead (the copy out of the page cache was most of its time), and reads
// a block whose mapped bytes were not all the file's (it was cut short
// meanwhile) or that could not be mapped, so that it finds what a read
// finds; the questions about holes,
// which move it, are asked on the walk's own thread only. A backward walk
// asks the system to read ahead below it, as it does by itself forwards.
//
// Each block lands in memory at the same offset modulo the page size as it
// has in the file (copying out of the page cache is several times slower
// when they disagree), and backward blocks start at a multiple of the
// alignment (or where the data below a hole starts to matter).
class CSearchScan {
public:
    // buffer: a buffer on the file; only its file is used. blockSize is
    // raised to what the pattern needs (two patterns and one alignment
    // unit); alignment is a power of two. workers: how many helper threads
    // (0: every block is searched within Step on the caller's thread;
    // SCAN_WORKERS_AUTO: as many as ScanWorkerCount).
    CSearchScan(CBuffer* buffer, const CScanPattern* pattern, kaddr_t start, int forward, uint64_t blockSize,
                uint64_t alignment, int workers = SCAN_WORKERS_AUTO);
    ~CSearchScan();
    CSearchScan(const CSearchScan&) = delete;
    CSearchScan& operator=(const CSearchScan&) = delete;

    // Reports the next block; SCAN_MORE while the scan goes on.
    int Step();

    // Before the end: the highest (forwards: lowest) address still to be
    // compared. After SCAN_FOUND: the match.
    kaddr_t GetPosition() const { return static_cast<kaddr_t>(lPos); }
    // After SCAN_FAILED: the error number of the failed read.
    int GetError() const { return nError; }
    uint64_t GetBlockSize() const { return lBlock; }

private:
    friend class CScanWorkers<CSearchScan>;

    // One planned block: the addresses it reads, and where the positions of
    // the next block begin (forwards: the lowest, backwards: the highest).
    // A block whose match is known without a read (a pattern of zeros in a
    // hole) reads nothing.
    struct Block {
        uint64_t lIndex;
        uint64_t lReadStart;
        uint64_t lReadEnd;
        uint64_t lNext;
        int bLast;
        int bMatchKnown;
        // Backwards: a range below to ask the system to read ahead.
        uint64_t lAheadFrom;
        uint64_t lAheadSize;
    };
    // What searching a block gave: SCAN_MORE (no match in it), SCAN_FOUND
    // or SCAN_FAILED.
    struct Outcome {
        int nResult;
        uint64_t lMatch;
        int nError;
    };

    int Start();
    // Plans the block after those planned so far; 0 when there is none.
    // Only on the walk's own thread.
    int PlanBlock(Block* block);
    int PlanForward(Block* block);
    int PlanBackward(Block* block);
    int PlanKnownMatch(Block* block, uint64_t at);
    void ReadAheadBelow(Block* block);
    // Asks for the range below that the block carries; safe on any thread.
    void AskAhead(const Block& block) const;
    // Reads and searches one block; safe on any thread.
    Outcome SearchBlock(const Block& block, unsigned char* buffer) const;
    Outcome WorkOn(const Block& block, unsigned char* buffer) const { return SearchBlock(block, buffer); }
    void AfterFiling(const Block& block) const { AskAhead(block); }
    // The same in pieces growing from a page: a match near the start costs
    // a small read.
    Outcome SearchInPieces(const Block& block, unsigned char* buffer) const;
    // A block the walk's own thread searches: in the mapped window when the
    // walk maps (see SearchMapped), else read into its buffer.
    Outcome SearchOwn(const Block& block);
    Outcome SearchMapped(const Block& block);
    int MapWindowFor(const Block& block);
    void DropWindow();
    int StepWithHelpers();
    int Report(const Block& block, const Outcome& outcome);
    int Fail(int code);
    void StopWorkers();

    // A copy of the buffer given, sharing its file: the helpers read through
    // it until they stop, whatever becomes of the buffer given.
    CBuffer* pScan;
    const CScanPattern* pPattern;
    uint64_t lPos;
    uint64_t lFileSize;
    uint64_t lBlock;
    uint64_t lAlign;
    int bForward;
    int bZeros;  // the pattern is all zero bytes
    int nError;
    int nWorkers;
    int bStarted;
    // The planner: where the positions of the next block begin.
    uint64_t lPlanFrom;
    uint64_t lPlanned;
    uint64_t lTaken;
    int bPlannedAll;
    uint64_t lAdvised;  // backwards: the lowest address asked to be read ahead
    CScanHoles holes;
    unsigned char* pBuffer;     // the block of a walk without the pool
    unsigned char* pOwnBuffer;  // the block of the walk's own thread
    CScanPool* pPool;
    CScanWorkers<CSearchScan>* pWorkers;
    // A walk without helpers searches its later blocks in a window of the
    // file mapped for reading, [lWindowStart, lWindowEnd), up to lWindowMax
    // bytes (or a block, should one be larger); the window goes with the walk.
    const unsigned char* pWindow;
    uint64_t lWindowStart;
    uint64_t lWindowEnd;
    uint64_t lWindowMax;
};

// The block size kob scans with for a screenful of screenSize bytes: at least
// two screens, and large enough that the cost of a read call vanishes, small
// enough to stay in the processor's cache between the read and the search.
uint64_t ScanBlockSize(int screenSize);

// The size of the mapped windows in which a walk without helpers searches
// blocks of this size (SearchScanMapped.cpp).
uint64_t ScanMapWindow(uint64_t block);

// The helper threads a search uses on this machine: one fewer than the
// processors this process may run on, up to 8 threads in all.
int ScanWorkerCount();

// Reads are aligned to this (the page size of every system kob runs on).
const uint64_t SCAN_ALIGNMENT = 4096;

#endif
