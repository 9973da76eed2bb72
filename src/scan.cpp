// kob: exact substring search, forwards and backwards, linear in the worst
// case (see scan.h).
#include "scan.h"

#include <cstring>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The filtered search earns this much verification work per byte it passes
// over, plus a fixed start-up allowance; a false candidate costs the pattern's
// length and the price of a comparison call. Once the work owed exceeds what
// was earned, the failure-table scan takes over, so a hostile input costs at
// most a few times a plain pass.
const size_t VERIFY_CREDIT_PER_BYTE = 4;
const size_t VERIFY_CREDIT_START = 64 * 1024;
const size_t VERIFY_CALL_COST = 32;

inline unsigned LowestBit(uint32_t mask) {
    return static_cast<unsigned>(__builtin_ctz(mask));
}
inline unsigned HighestBit(uint32_t mask) {
    return 31u - static_cast<unsigned>(__builtin_clz(mask));
}

#ifdef __SSE2__
// Bit k is set when the two filter bytes both match for the position base + k,
// for 32 consecutive positions. a and b point at the filter bytes of base.
inline uint32_t FilterMask32(const unsigned char* a, const unsigned char* b, __m128i va, __m128i vb) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16));
    const __m128i m0 = _mm_and_si128(_mm_cmpeq_epi8(a0, va), _mm_cmpeq_epi8(b0, vb));
    const __m128i m1 = _mm_and_si128(_mm_cmpeq_epi8(a1, va), _mm_cmpeq_epi8(b1, vb));
    const uint32_t lo = static_cast<uint32_t>(_mm_movemask_epi8(m0));
    const uint32_t hi = static_cast<uint32_t>(_mm_movemask_epi8(m1));
    return lo | (hi << 16);
}
#else
inline uint32_t FilterMask32(const unsigned char* a, const unsigned char* b, unsigned char ca, unsigned char cb) {
    uint32_t mask = 0;
    for (unsigned k = 0; k < 32; ++k) {
        if (a[k] == ca && b[k] == cb) mask |= 1u << k;
    }
    return mask;
}
#endif

}  // namespace

CScanPattern::CScanPattern(const char* pattern, size_t size)
    : pBytes(reinterpret_cast<const unsigned char*>(pattern)),
      lSize(size),
      lFilterA(0),
      lFilterB(0),
      pForwardFail(nullptr),
      pBackwardFail(nullptr),
      bReady(1) {
    if (lSize < 2) return;
    ChooseFilterBytes();
    pForwardFail = new (std::nothrow) size_t[lSize];
    pBackwardFail = new (std::nothrow) size_t[lSize];
    if (pForwardFail == nullptr || pBackwardFail == nullptr) {
        bReady = 0;
        return;
    }
    BuildFailureTables();
}

CScanPattern::~CScanPattern() {
    delete[] pForwardFail;
    delete[] pBackwardFail;
}

void CScanPattern::ChooseFilterBytes() {
    lFilterB = lSize - 1;
    lFilterA = 0;
    for (size_t k = lSize - 1; k-- > 0;) {
        if (pBytes[k] != pBytes[lFilterB]) {
            lFilterA = k;
            break;
        }
    }
}

void CScanPattern::BuildFailureTables() {
    const unsigned char* p = pBytes;
    const size_t n = lSize;
    pForwardFail[0] = 0;
    size_t k = 0;
    for (size_t i = 1; i < n; ++i) {
        while (k > 0 && p[i] != p[k]) k = pForwardFail[k - 1];
        if (p[i] == p[k]) ++k;
        pForwardFail[i] = k;
    }
    // The same table for the reversed pattern: r[i] = p[n - 1 - i].
    pBackwardFail[0] = 0;
    k = 0;
    for (size_t i = 1; i < n; ++i) {
        while (k > 0 && p[n - 1 - i] != p[n - 1 - k]) k = pBackwardFail[k - 1];
        if (p[n - 1 - i] == p[n - 1 - k]) ++k;
        pBackwardFail[i] = k;
    }
}

int CScanPattern::IsMatch(const unsigned char* at) const {
    return memcmp(at, pBytes, lSize) == 0;
}

size_t CScanPattern::FindForward(const unsigned char* data, size_t size) const {
    if (lSize == 0) return 0;
    if (!bReady || size < lSize) return SCAN_NOT_FOUND;
    if (lSize == 1) {
        const void* hit = memchr(data, pBytes[0], size);
        return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - data) : SCAN_NOT_FOUND;
    }
    return FindForwardFiltered(data, size);
}

size_t CScanPattern::FindBackward(const unsigned char* data, size_t size) const {
    if (lSize == 0) return size;
    if (!bReady || size < lSize) return SCAN_NOT_FOUND;
    if (lSize == 1) {
        const void* hit = memrchr(data, pBytes[0], size);
        return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - data) : SCAN_NOT_FOUND;
    }
    return FindBackwardFiltered(data, size);
}

size_t CScanPattern::FindForwardFiltered(const unsigned char* data, size_t size) const {
    const size_t n = lSize;
    const size_t last = size - n;  // the highest position at which the pattern fits
    const unsigned char* a = data + lFilterA;
    const unsigned char* b = data + lFilterB;
    const unsigned char ca = pBytes[lFilterA];
    const unsigned char cb = pBytes[lFilterB];
    size_t credit = VERIFY_CREDIT_START;
    size_t base = 0;
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi8(static_cast<char>(ca));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(cb));
#else
    const unsigned char va = ca;
    const unsigned char vb = cb;
#endif
    // Whole groups of 32 positions; the loads stay inside the range because
    // the filter bytes lie within the pattern.
    for (; base + 31 <= last; base += 32) {
        uint32_t mask = FilterMask32(a + base, b + base, va, vb);
        while (mask != 0) {
            const size_t at = base + LowestBit(mask);
            if (IsMatch(data + at)) return at;
            if (credit < n + VERIFY_CALL_COST) return FindForwardLinear(data, size, at + 1);
            credit -= n + VERIFY_CALL_COST;
            mask &= mask - 1;
        }
        credit += 32 * VERIFY_CREDIT_PER_BYTE;
    }
    for (size_t at = base; at <= last; ++at) {
        if (a[at] == ca && b[at] == cb && IsMatch(data + at)) return at;
    }
    return SCAN_NOT_FOUND;
}

size_t CScanPattern::FindBackwardFiltered(const unsigned char* data, size_t size) const {
    const size_t n = lSize;
    const unsigned char* a = data + lFilterA;
    const unsigned char* b = data + lFilterB;
    const unsigned char ca = pBytes[lFilterA];
    const unsigned char cb = pBytes[lFilterB];
    size_t credit = VERIFY_CREDIT_START;
    size_t top = size - n + 1;  // positions [0, top) are still to be tested
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi8(static_cast<char>(ca));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(cb));
#else
    const unsigned char va = ca;
    const unsigned char vb = cb;
#endif
    for (; top >= 32; top -= 32) {
        const size_t base = top - 32;
        uint32_t mask = FilterMask32(a + base, b + base, va, vb);
        while (mask != 0) {
            const unsigned bit = HighestBit(mask);
            const size_t at = base + bit;
            if (IsMatch(data + at)) return at;
            if (credit < n + VERIFY_CALL_COST) return at == 0 ? SCAN_NOT_FOUND : FindBackwardLinear(data, size, at - 1);
            credit -= n + VERIFY_CALL_COST;
            mask &= ~(1u << bit);
        }
        credit += 32 * VERIFY_CREDIT_PER_BYTE;
    }
    for (size_t at = top; at-- > 0;) {
        if (a[at] == ca && b[at] == cb && IsMatch(data + at)) return at;
    }
    return SCAN_NOT_FOUND;
}

size_t CScanPattern::FindForwardLinear(const unsigned char* data, size_t size, size_t from) const {
    const size_t n = lSize;
    if (n == 0) return from <= size ? from : SCAN_NOT_FOUND;
    if (!bReady || size < n || from > size - n) return SCAN_NOT_FOUND;
    if (n == 1) {
        const size_t hit = FindForward(data + from, size - from);
        return hit == SCAN_NOT_FOUND ? hit : hit + from;
    }
    const unsigned char* p = pBytes;
    size_t matched = 0;
    for (size_t t = from; t < size; ++t) {
        while (matched > 0 && data[t] != p[matched]) matched = pForwardFail[matched - 1];
        if (data[t] == p[matched]) ++matched;
        if (matched == n) return t + 1 - n;
    }
    return SCAN_NOT_FOUND;
}

size_t CScanPattern::FindBackwardLinear(const unsigned char* data, size_t size, size_t from) const {
    const size_t n = lSize;
    if (n == 0) return from <= size ? from : size;
    if (!bReady || size < n) return SCAN_NOT_FOUND;
    if (from > size - n) from = size - n;
    if (n == 1) return FindBackward(data, from + 1);
    const unsigned char* p = pBytes;
    size_t matched = 0;  // pattern bytes matched from its end
    for (size_t t = from + n; t-- > 0;) {
        while (matched > 0 && data[t] != p[n - 1 - matched]) matched = pBackwardFail[matched - 1];
        if (data[t] == p[n - 1 - matched]) ++matched;
        if (matched == n) return t;
    }
    return SCAN_NOT_FOUND;
}
