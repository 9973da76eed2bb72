// kob: exact substring search, forwards and backwards: the filtered search
// and how it learns (see scan.h).
#include "scan.h"

#include <cstring>

namespace {

const size_t GROUP = 64;

// The filtered search earns verification work as it passes over bytes, from
// a small start-up allowance and up to a ceiling; a false candidate costs
// the price of starting a comparison and a share of the bytes it compared.
// At these prices, false candidates (at most one in 256 bytes, a hundred
// cycles or more each) take about as long as the copy out of the page cache
// of the bytes they are spread over. Whenever the work owed exceeds what was
// earned, the filter learns one more byte, and once it is full the Two-Way
// scan takes over.
const int64_t VERIFY_CREDIT_PER_BYTE = 1;
const int64_t VERIFY_CREDIT_START = 4096;
const int64_t VERIFY_CREDIT_CEILING = 16 * VERIFY_CREDIT_START;
const int64_t VERIFY_CALL_COST = 256;
const int64_t VERIFY_BYTES_PER_UNIT = 4;

// How often a byte value is met in the files people search, roughly: zero
// bytes and runs of 0xFF in binary data, blanks and the common letters in
// text. The filter starts with the pattern's least common bytes.
int Commonness(unsigned char byte) {
    static const char letters[] = "etaoinshrdlcumwfgypbvkjxqz";
    if (byte == 0x00) return 250;
    if (byte == ' ') return 240;
    if (byte == 0xFF) return 200;
    if (byte == '\n') return 180;
    const char* lower = byte >= 'a' && byte <= 'z' ? std::strchr(letters, byte) : nullptr;
    if (lower != nullptr) return 230 - 4 * static_cast<int>(lower - letters);
    if (byte >= '0' && byte <= '9') return 125;
    const char* upper = byte >= 'A' && byte <= 'Z' ? std::strchr(letters, byte - 'A' + 'a') : nullptr;
    if (upper != nullptr) return 120 - static_cast<int>(upper - letters);
    if (byte == '\r' || byte == '\t') return 110;
    if (byte > ' ' && byte < 0x7F) return 90;
    if (byte < ' ') return 60;
    return 40;
}

size_t Distance(size_t a, size_t b) {
    return a > b ? a - b : b - a;
}

// Adds the pattern byte at offset to the filter; 0 when the filter is full.
int Learn(CScanFilter* filter, const unsigned char* pattern, size_t offset) {
    if (filter->nCount >= SCAN_FILTER_MAX) return 0;
    filter->lOffset[filter->nCount] = offset;
    filter->cByte[filter->nCount] = pattern[offset];
    filter->nCount++;
    return 1;
}

void Earn(int64_t* credit, size_t bytes) {
    *credit += static_cast<int64_t>(bytes) * VERIFY_CREDIT_PER_BYTE;
    if (*credit > VERIFY_CREDIT_CEILING) *credit = VERIFY_CREDIT_CEILING;
}

// Charges one false candidate that differed from the pattern at offset;
// 0 when the work owed now exceeds what was earned.
int Charge(int64_t* credit, size_t offset) {
    *credit -= VERIFY_CALL_COST + static_cast<int64_t>(offset) / VERIFY_BYTES_PER_UNIT;
    if (*credit >= 0) return 1;
    *credit = VERIFY_CREDIT_START;
    return 0;
}

inline unsigned LowestBit(uint64_t mask) {
    return static_cast<unsigned>(__builtin_ctzll(mask));
}
inline unsigned HighestBit(uint64_t mask) {
    return 63u - static_cast<unsigned>(__builtin_clzll(mask));
}

}  // namespace

CScanPattern::CScanPattern(const char* pattern, size_t size)
    : pBytes(reinterpret_cast<const unsigned char*>(pattern)), lSize(size), filter(), forwardScan(), backwardScan() {
    if (lSize < 2) return;
    ChooseFilterBytes();
    forwardScan = ScanFactorise(pBytes, lSize, 0);
    backwardScan = ScanFactorise(pBytes, lSize, 1);
}

// The least common byte, and the least common byte of another value; among
// equals the one farthest from the first, so that the two also catch data
// that repeats with a short period. A pattern of one value gets its two
// ends.
void CScanPattern::ChooseFilterBytes() {
    size_t first = 0;
    for (size_t k = 1; k < lSize; ++k) {
        if (Commonness(pBytes[k]) < Commonness(pBytes[first])) first = k;
    }
    size_t second = SCAN_NOT_FOUND;
    for (size_t k = 0; k < lSize; ++k) {
        if (pBytes[k] == pBytes[first]) continue;
        if (second == SCAN_NOT_FOUND || Commonness(pBytes[k]) < Commonness(pBytes[second]) ||
            (Commonness(pBytes[k]) == Commonness(pBytes[second]) && Distance(k, first) > Distance(second, first)))
            second = k;
    }
    if (second == SCAN_NOT_FOUND) second = first < lSize - 1 - first ? lSize - 1 : 0;
    if (second == first) second = first == 0 ? lSize - 1 : 0;
    filter.nCount = 0;
    Learn(&filter, pBytes, first);
    Learn(&filter, pBytes, second);
}

size_t CScanPattern::FindForward(const unsigned char* data, size_t size) const {
    if (lSize == 0) return 0;
    if (size < lSize) return SCAN_NOT_FOUND;
    if (lSize == 1) {
        const void* hit = std::memchr(data, pBytes[0], size);
        return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - data) : SCAN_NOT_FOUND;
    }
    return FindForwardFiltered(data, size);
}

size_t CScanPattern::FindBackward(const unsigned char* data, size_t size) const {
    if (lSize == 0) return size;
    if (size < lSize) return SCAN_NOT_FOUND;
    if (lSize == 1) {
        const void* hit = memrchr(data, pBytes[0], size);
        return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - data) : SCAN_NOT_FOUND;
    }
    return FindBackwardFiltered(data, size);
}

size_t CScanPattern::FindForwardFiltered(const unsigned char* data, size_t size) const {
    const size_t n = lSize;
    const size_t last = size - n;  // the highest position at which the pattern fits
    // Too short for one group of positions.
    if (last < GROUP - 1) return FindForwardLinear(data, size, 0);
    CScanFilter learnt = filter;
    int64_t credit = VERIFY_CREDIT_START;
    size_t base = 0;  // the positions from base on are still to be tested
    while (base <= last) {
        uint64_t mask = 0;
        size_t group = ScanFilterUp(data, base, last, learnt, &mask);
        if (group == SCAN_NOT_FOUND) {
            // The positions after the last whole group: the group that ends
            // at last, without those already tested.
            const size_t rest =
                base + GROUP - 1 > last ? base : base + ((last - (GROUP - 1) - base) / GROUP + 1) * GROUP;
            if (rest > last) return SCAN_NOT_FOUND;
            group = last - (GROUP - 1);
            mask = ScanFilterMask(data, group, learnt) & (~uint64_t{0} << (rest - group));
            if (mask == 0) return SCAN_NOT_FOUND;
        }
        Earn(&credit, group + GROUP - base);
        for (; mask != 0; mask &= mask - 1) {
            const size_t at = group + LowestBit(mask);
            const size_t differs = ScanFirstDifference(pBytes, data + at, 0, n);
            if (differs == n) return at;
            if (!Charge(&credit, differs) && !Learn(&learnt, pBytes, differs))
                return FindForwardLinear(data, size, at + 1);
        }
        base = group + GROUP;
    }
    return SCAN_NOT_FOUND;
}

size_t CScanPattern::FindBackwardFiltered(const unsigned char* data, size_t size) const {
    const size_t n = lSize;
    const size_t last = size - n;
    if (last < GROUP - 1) return FindBackwardLinear(data, size, last);
    CScanFilter learnt = filter;
    int64_t credit = VERIFY_CREDIT_START;
    size_t top = last + 1;  // positions [0, top) are still to be tested
    while (top > 0) {
        uint64_t mask = 0;
        size_t group = ScanFilterDown(data, top, learnt, &mask);
        if (group == SCAN_NOT_FOUND) {
            // The positions below the last whole group: the group at 0,
            // without those already tested.
            const size_t rest = top % GROUP;
            if (rest == 0) return SCAN_NOT_FOUND;
            group = 0;
            mask = ScanFilterMask(data, 0, learnt) & ((uint64_t{1} << rest) - 1);
            if (mask == 0) return SCAN_NOT_FOUND;
            top = rest;
        }
        Earn(&credit, top - group);
        while (mask != 0) {
            const unsigned bit = HighestBit(mask);
            const size_t at = group + bit;
            const size_t differs = ScanFirstDifference(pBytes, data + at, 0, n);
            if (differs == n) return at;
            if (!Charge(&credit, differs) && !Learn(&learnt, pBytes, differs))
                return at == 0 ? SCAN_NOT_FOUND : FindBackwardLinear(data, size, at - 1);
            mask &= ~(uint64_t{1} << bit);
        }
        top = group;
    }
    return SCAN_NOT_FOUND;
}
