// kob: the exact substring search behind '/', 'n' and 'p', and the loop that
// walks the file block by block through a copy of the view's buffer.
//
// The substring search finds the first match in scan order: the lowest
// offset forwards, the highest backwards. A two-byte vector filter with a
// byte comparison of the candidates does the work on ordinary data; when the
// candidates turn out to be mostly false (periodic data that fools the
// filter) the search switches to a failure-table (Knuth-Morris-Pratt) scan,
// so every search stays linear in the size of the range.
#ifndef KOB_SCAN_H
#define KOB_SCAN_H

#include <cstddef>
#include <cstdint>

#include "kob.h"

const size_t SCAN_NOT_FOUND = SIZE_MAX;

// A pattern prepared once for all the blocks of one search.
class CScanPattern {
public:
    CScanPattern(const char* pattern, size_t size);
    ~CScanPattern();
    CScanPattern(const CScanPattern&) = delete;
    CScanPattern& operator=(const CScanPattern&) = delete;

    // 0 when the failure tables could not be allocated; nothing can be
    // searched then.
    int IsReady() const { return bReady; }
    size_t GetSize() const { return lSize; }

    // Offset of the first match in data[0, size): the lowest one forwards,
    // the highest one backwards; SCAN_NOT_FOUND when there is none. An empty
    // pattern matches at 0 forwards and at size backwards.
    size_t FindForward(const unsigned char* data, size_t size) const;
    size_t FindBackward(const unsigned char* data, size_t size) const;

    // The linear scans on their own, from a starting offset: the forward one
    // finds the lowest match at or after from, the backward one the highest
    // match at or before from. Public so that tests can compare them with the
    // filtered search.
    size_t FindForwardLinear(const unsigned char* data, size_t size, size_t from) const;
    size_t FindBackwardLinear(const unsigned char* data, size_t size, size_t from) const;

private:
    size_t FindForwardFiltered(const unsigned char* data, size_t size) const;
    size_t FindBackwardFiltered(const unsigned char* data, size_t size) const;
    int IsMatch(const unsigned char* at) const;
    void ChooseFilterBytes();
    void BuildFailureTables();

    const unsigned char* pBytes;
    size_t lSize;
    // Offsets of the two pattern bytes that the filter tests at every
    // position; the last byte, and the nearest one before it that differs
    // from it, so that runs of one byte do not pass the filter.
    size_t lFilterA;
    size_t lFilterB;
    // Border lengths of the pattern's prefixes (forwards) and of its
    // suffixes (backwards).
    size_t* pForwardFail;
    size_t* pBackwardFail;
    int bReady;
};

// The outcome of one step of the block loop.
enum { SCAN_MORE = 0, SCAN_FOUND = 1, SCAN_NOTFOUND = 2, SCAN_FAILED = 3 };

// Walks the file from a start address one block at a time, forwards or
// backwards, and stops at the first match in that direction. Every address
// from the start on at which the whole pattern fits before the end of the
// file is tested exactly once, against bytes read from the file; blocks
// overlap by n - 1 bytes, so a match across a border is found.
//
// Each read starts at a multiple of the alignment, so that the block in
// memory and the file offset agree modulo the page size (copying out of the
// page cache is several times slower when they do not).
class CSearchScan {
public:
    // buffer: the search's own copy of the view's buffer; its window is
    // overwritten. blockSize is raised to what the pattern needs (two
    // patterns and one alignment unit); alignment is a power of two.
    CSearchScan(CBuffer* buffer, const CScanPattern* pattern, kaddr_t start, int forward, uint64_t blockSize,
                uint64_t alignment);

    // Reads and searches one block; SCAN_MORE while the scan goes on.
    int Step();

    // Before the end: the highest (forwards: lowest) address still to be
    // compared. After SCAN_FOUND: the match.
    kaddr_t GetPosition() const { return static_cast<kaddr_t>(lPos); }
    // After SCAN_FAILED: the error number of the failed read.
    int GetError() const { return nError; }
    uint64_t GetBlockSize() const { return lBlock; }

private:
    int StepForward();
    int StepBackward();
    int ReadBlock(uint64_t start, uint64_t needed);
    int Fail(int code);

    CBuffer* pScan;
    const CScanPattern* pPattern;
    uint64_t lPos;
    uint64_t lFileSize;
    uint64_t lBlock;
    uint64_t lAlign;
    int bForward;
    int nError;
};

// The block size kob scans with for a screenful of screenSize bytes: at least
// two screens, and large enough that the cost of a read call vanishes, small
// enough to stay in the processor's cache between the read and the search.
uint64_t ScanBlockSize(int screenSize);

// Reads are aligned to this (the page size of every system kob runs on).
const uint64_t SCAN_ALIGNMENT = 4096;

#endif
