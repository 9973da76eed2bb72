// kob: the walk behind ']' and '[' of compare mode, which looks for the next
// address at which two files differ.
#ifndef KOB_COMPARESCAN_H
#define KOB_COMPARESCAN_H

#include <cstdint>

#include "CBuffer.h"
#include "scan.h"

// The two files are compared address by address in A's numbering: with a
// shift S, B's byte at a + S stands beside A's byte at a. The addresses
// compared are [0, end), end the larger of A's size and B's size - S; a byte
// that one file lacks (past its end, or before B's start) differs from
// anything. From the start on (forwards: upwards, backwards: downwards,
// start included), the walk stops at the first address that differs.
//
// Where both files hold a byte, the walk reads them in blocks, as the
// search's walk does: the first blocks on the caller's thread, the very
// first in pieces growing from a page, so that a nearby difference costs a
// small read; then the search's helper threads (CScanPool) take the blocks
// planned ahead and the outcomes are reported in file order. A range that
// is a hole in both files is equal without a read; a block that lies in a
// hole of one file reads only the other. What the walk finds is what a
// comparison of every byte would find.
class CCompareScan {
public:
    // a, b: buffers on the two files; only their files are used, through
    // copies, so the walk may outlive them. workers: how many helper threads
    // (0: every block within Step on the caller's thread; SCAN_WORKERS_AUTO:
    // ScanWorkerCount). blockSize: the bytes of each file a block reads (0:
    // the walk's own, half the search's block, so that a thread's two
    // blocks take the memory of one of the search's).
    CCompareScan(CBuffer* a, CBuffer* b, int64_t shift, kaddr_t start, int forward, int workers = SCAN_WORKERS_AUTO,
                 uint64_t blockSize = 0);
    ~CCompareScan();
    CCompareScan(const CCompareScan&) = delete;
    CCompareScan& operator=(const CCompareScan&) = delete;

    // The last address compared plus one: A's size or B's size - shift.
    static kaddr_t CompareEnd(kaddr_t sizeA, kaddr_t sizeB, int64_t shift);

    // Compares the next stretch; SCAN_MORE while the walk goes on, then
    // SCAN_FOUND, SCAN_NOTFOUND or SCAN_FAILED.
    int Step();
    // Before the end: the next address still to be compared. After
    // SCAN_FOUND: the address that differs.
    kaddr_t GetPosition() const { return lPos; }
    // After SCAN_FAILED: the error number of the failed read.
    int GetError() const { return nError; }
    uint64_t GetBlockSize() const { return lBlock; }

private:
    friend class CScanWorkers<CCompareScan>;

    // A stretch of A's addresses [lFrom, lTo) to compare; bEqual when it
    // lies in a hole of both files and nothing is read, bHoleA and bHoleB
    // when it lies in a hole of that file, which is then not read.
    struct Block {
        uint64_t lFrom;
        uint64_t lTo;
        int bEqual;
        int bHoleA;
        int bHoleB;
        int bLast;
    };
    // SCAN_MORE (the stretch is equal), SCAN_FOUND at lAt, or SCAN_FAILED.
    struct Outcome {
        int nResult;
        uint64_t lAt;
        int nError;
    };

    int StepOnce();
    int Start();
    int Finish();
    int OneHolds(uint64_t at) const;
    int OneLacks(uint64_t from);
    int PlanBlock(Block* block);
    int PlanForward(Block* block);
    int PlanBackward(Block* block);
    Outcome WorkOn(const Block& block, unsigned char* buffer) const;
    // The comparison asks for no read-ahead: nothing to do once a block is filed.
    void AfterFiling(const Block&) const {}
    Outcome WorkInPieces(const Block& block, unsigned char* buffer) const;
    int ReadSide(const CBuffer* file, uint64_t address, unsigned char* into, uint64_t size, int hole, int* error) const;
    // B's address beside A's address a, and A's address beside B's b
    // (clamped to 0 where B's byte stands before A's start).
    uint64_t InB(uint64_t a) const { return a + static_cast<uint64_t>(lShift); }
    uint64_t InA(uint64_t b) const;
    int StepWithHelpers();
    int Report(const Block& block, const Outcome& outcome);
    int Fail(int code);
    void StopWorkers();

    CBuffer* pA;
    CBuffer* pB;
    int64_t lShift;
    kaddr_t lEnd;
    kaddr_t lPos;
    int bForward;
    int nError;
    int nWorkers;
    uint64_t lBlock;
    uint64_t lAlign;
    int bStarted;
    int nFinal;  // the outcome once the walk has ended, 0 before
    // The addresses both files hold: [lBothFrom, lBothTo), empty when
    // lBothTo <= lBothFrom.
    uint64_t lBothFrom;
    uint64_t lBothTo;
    // The addresses B holds: [lBFrom, lBTo).
    uint64_t lBFrom;
    uint64_t lBTo;
    // The planner: forwards the next address, backwards the end of the
    // next block.
    uint64_t lPlanFrom;
    uint64_t lPlanned;
    uint64_t lTaken;
    int bPlannedAll;
    CScanHoles holesA;
    CScanHoles holesB;
    unsigned char* pBuffer;     // the blocks of a walk without the pool
    unsigned char* pOwnBuffer;  // the blocks of the walk's own thread
    CScanPool* pPool;
    CScanWorkers<CCompareScan>* pWorkers;
};

#endif
