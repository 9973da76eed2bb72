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
class CCompareScan {
public:
    // a, b: buffers on the two files; only their files are used.
    CCompareScan(CBuffer* a, CBuffer* b, int64_t shift, kaddr_t start, int forward, int workers = SCAN_WORKERS_AUTO);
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

private:
    int StepForward();
    int StepBackward();
    // 1 when the byte at address a of A and the one beside it in B are
    // both there; the read of such a stretch is the caller's.
    int BothHold(kaddr_t a) const;
    int ReadBoth(kaddr_t from, ksize_t size);

    CBuffer* pA;
    CBuffer* pB;
    int64_t lShift;
    kaddr_t lEnd;
    kaddr_t lPos;
    int bForward;
    int nError;
    unsigned char* pBytesA;
    unsigned char* pBytesB;
};

#endif
