// kob: the Two-Way scans of the substring search (see scan.h), in linear
// time and constant space whatever the data. The pattern is cut at a
// critical point: its right part is compared first, and a mismatch there
// moves the pattern on by as much as matched; once the right part matches,
// a mismatch in the left part moves it on by the pattern's period. The
// backward scan is the same scan run on the reversed pattern and the
// reversed data, written in the data's own order. Comparisons go through
// the vector kernels, and before them the byte under the pattern's end moves
// the pattern on to where that byte could fit, as in Horspool's scan.
#include <cstring>

#include "scan.h"

namespace {

// How many bytes at the pattern's end (backwards: its start) are looked at
// for a byte that the pattern does not hold: one vector.
const size_t TAIL_LOOK = 16;

// The start of the lexicographically greatest suffix of the pattern (under
// the byte order, or its reverse when reverseOrder is set), and the period
// of that suffix. With reversedPattern the pattern is read from its end.
size_t MaximalSuffix(const unsigned char* p, size_t n, int reversedPattern, int reverseOrder, size_t* period) {
    const auto at = [&](size_t i) { return reversedPattern ? p[n - 1 - i] : p[i]; };
    // One before the start of the best suffix so far; SIZE_MAX stands for
    // -1, and the sums below wrap back to the right index.
    size_t before = SIZE_MAX;
    size_t j = 0;  // the start of the candidate suffix
    size_t k = 1;  // how far the candidate has been compared within its period
    size_t p1 = 1;
    while (j + k < n) {
        const unsigned char a = at(j + k);
        const unsigned char b = at(before + k);
        if (reverseOrder ? b < a : a < b) {
            j += k;
            k = 1;
            p1 = j - before;
        } else if (a == b) {
            if (k != p1) {
                ++k;
            } else {
                j += p1;
                k = 1;
            }
        } else {
            before = j++;
            k = p1 = 1;
        }
    }
    *period = p1;
    return before + 1;
}

}  // namespace

CTwoWay ScanFactorise(const unsigned char* p, size_t n, int reversed) {
    size_t period = 0;
    size_t periodReverse = 0;
    const size_t split = MaximalSuffix(p, n, reversed, 0, &period);
    const size_t splitReverse = MaximalSuffix(p, n, reversed, 1, &periodReverse);
    CTwoWay scan;
    scan.lSplit = split > splitReverse ? split : splitReverse;
    scan.lPeriod = split > splitReverse ? period : periodReverse;
    // The left part repeats at the period's distance: the whole pattern has
    // that period.
    scan.bPeriodic = 1;
    for (size_t i = 0; i < scan.lSplit && scan.bPeriodic; ++i) {
        const size_t here = reversed ? n - 1 - i : i;
        const size_t there = reversed ? n - 1 - i - scan.lPeriod : i + scan.lPeriod;
        scan.bPeriodic = p[here] == p[there];
    }
    if (!scan.bPeriodic) {
        const size_t rightPart = n - scan.lSplit;
        scan.lPeriod = (scan.lSplit > rightPart ? scan.lSplit : rightPart) + 1;
    }
    // How far the last byte of a pattern (of the reversed pattern: the
    // first) lies behind the byte's last occurrence in it.
    for (size_t& skip : scan.lSkip) skip = n;
    for (size_t i = 0; i < n; ++i) scan.lSkip[reversed ? p[n - 1 - i] : p[i]] = n - 1 - i;
    return scan;
}

size_t CScanPattern::FindForwardLinear(const unsigned char* data, size_t size, size_t from) const {
    const size_t n = lSize;
    if (n == 0) return from <= size ? from : SCAN_NOT_FOUND;
    if (size < n || from > size - n) return SCAN_NOT_FOUND;
    if (n == 1) {
        const size_t hit = FindForward(data + from, size - from);
        return hit == SCAN_NOT_FOUND ? hit : hit + from;
    }
    const unsigned char* p = pBytes;
    const CTwoWay& w = forwardScan;
    const size_t last = size - n;
    size_t j = from;
    size_t memory = 0;  // the pattern's first bytes known to match at j
    while (j <= last) {
        const unsigned char* window = data + j;
        size_t shift = w.lSkip[window[n - 1]];
        if (shift > 0) {
            // A periodic pattern whose last period has a byte out of place
            // cannot match before the bytes known to match are left behind.
            if (memory > 0 && shift < w.lPeriod) shift = n - w.lPeriod;
            memory = 0;
            j += shift;
            continue;
        }
        // A byte near the end that the pattern does not hold at all: no
        // match can cover it.
        const size_t tail = n < TAIL_LOOK ? 0 : n - TAIL_LOOK;
        const size_t agree = ScanAgreeingTail(p, window, tail, n);
        if (agree > tail && w.lSkip[window[agree - 1]] == n) {
            memory = 0;
            j += agree;
            continue;
        }
        // The right part; its last byte is known to match.
        const size_t differs = ScanFirstDifference(p, window, w.lSplit > memory ? w.lSplit : memory, n - 1);
        if (differs < n - 1) {
            j += differs - w.lSplit + 1;
            memory = 0;
            continue;
        }
        // The left part, down to the bytes known to match.
        const size_t known = memory < w.lSplit ? memory : w.lSplit;
        if (ScanAgreeingTail(p, window, known, w.lSplit) == known) return j;
        j += w.lPeriod;
        memory = w.bPeriodic ? n - w.lPeriod : 0;
    }
    return SCAN_NOT_FOUND;
}

// The forward scan on the reversed pattern and data: position r of the
// reversed pattern is the pattern's byte n - 1 - r.
size_t CScanPattern::FindBackwardLinear(const unsigned char* data, size_t size, size_t from) const {
    const size_t n = lSize;
    if (n == 0) return from <= size ? from : size;
    if (size < n) return SCAN_NOT_FOUND;
    if (from > size - n) from = size - n;
    if (n == 1) return FindBackward(data, from + 1);
    const unsigned char* p = pBytes;
    const CTwoWay& w = backwardScan;
    size_t j = from;
    size_t memory = 0;  // the pattern's last bytes known to match at j
    for (;;) {
        const unsigned char* window = data + j;
        size_t shift = w.lSkip[window[0]];
        if (shift > 0) {
            if (memory > 0 && shift < w.lPeriod) shift = n - w.lPeriod;
            memory = 0;
            if (j < shift) return SCAN_NOT_FOUND;
            j -= shift;
            continue;
        }
        const size_t head = n < TAIL_LOOK ? n : TAIL_LOOK;
        const size_t differs = ScanFirstDifference(p, window, 0, head);
        if (differs < head && w.lSkip[window[differs]] == n) {
            memory = 0;
            if (j < n - differs) return SCAN_NOT_FOUND;
            j -= n - differs;
            continue;
        }
        // The right part of the reversed pattern is the pattern's front,
        // compared from its end down; its first byte is known to match.
        const size_t begin = w.lSplit > memory ? w.lSplit : memory;
        const size_t agree = begin < n - 1 ? ScanAgreeingTail(p, window, 1, n - begin) : 1;
        if (agree > 1) {
            const size_t shiftBy = n - agree - w.lSplit + 1;
            memory = 0;
            if (j < shiftBy) return SCAN_NOT_FOUND;
            j -= shiftBy;
            continue;
        }
        const size_t known = memory < w.lSplit ? memory : w.lSplit;
        if (ScanFirstDifference(p, window, n - w.lSplit, n - known) == n - known) return j;
        if (j < w.lPeriod) return SCAN_NOT_FOUND;
        j -= w.lPeriod;
        memory = w.bPeriodic ? n - w.lPeriod : 0;
    }
}
