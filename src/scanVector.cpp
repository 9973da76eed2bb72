// kob: the search's vector kernels (see scan.h): the filter that tests a few
// pattern bytes at 64 positions per step, and the comparisons that find
// where two byte ranges differ. AVX2 is used when the processor has it,
// chosen once at run time, so that one program runs everywhere; SSE2 is part
// of every x86-64 processor.
#include <atomic>
#include <cstring>
#include <initializer_list>

#include "scan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KOB_SCAN_X86 1
#endif

namespace {

const size_t GROUP = 64;

#ifdef KOB_SCAN_X86

// ---------------------------------------------------------------- SSE2

inline uint32_t EqualBits16(__m128i x, __m128i y) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
}

inline __m128i Load16(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The positions of one group at which every filter byte is in place.
inline uint64_t GroupMaskSse2(const unsigned char* data, size_t base, const CScanFilter& f) {
    uint64_t mask = 0;
    for (size_t part = 0; part < GROUP; part += 16) {
        __m128i all = _mm_set1_epi8(-1);
        for (int k = 0; k < f.nCount; ++k) {
            const __m128i want = _mm_set1_epi8(static_cast<char>(f.cByte[k]));
            all = _mm_and_si128(all, _mm_cmpeq_epi8(Load16(data + base + part + f.lOffset[k]), want));
        }
        mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(all))) << part;
    }
    return mask;
}

// Two filter bytes, the common case, with the comparisons kept in
// registers.
inline uint64_t PairMaskSse2(const unsigned char* a, const unsigned char* b, __m128i va, __m128i vb) {
    uint64_t mask = 0;
    for (size_t part = 0; part < GROUP; part += 16) {
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(Load16(a + part), va), _mm_cmpeq_epi8(Load16(b + part), vb));
        mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(both))) << part;
    }
    return mask;
}

size_t FilterUpSse2(const unsigned char* data, size_t base, size_t last, const CScanFilter& f, uint64_t* mask) {
    if (f.nCount == 2) {
        const unsigned char* a = data + f.lOffset[0];
        const unsigned char* b = data + f.lOffset[1];
        const __m128i va = _mm_set1_epi8(static_cast<char>(f.cByte[0]));
        const __m128i vb = _mm_set1_epi8(static_cast<char>(f.cByte[1]));
        for (; base + GROUP - 1 <= last; base += GROUP) {
            const uint64_t m = PairMaskSse2(a + base, b + base, va, vb);
            if (m != 0) {
                *mask = m;
                return base;
            }
        }
        return SCAN_NOT_FOUND;
    }
    for (; base + GROUP - 1 <= last; base += GROUP) {
        const uint64_t m = GroupMaskSse2(data, base, f);
        if (m != 0) {
            *mask = m;
            return base;
        }
    }
    return SCAN_NOT_FOUND;
}

size_t FilterDownSse2(const unsigned char* data, size_t top, const CScanFilter& f, uint64_t* mask) {
    if (f.nCount == 2) {
        const unsigned char* a = data + f.lOffset[0];
        const unsigned char* b = data + f.lOffset[1];
        const __m128i va = _mm_set1_epi8(static_cast<char>(f.cByte[0]));
        const __m128i vb = _mm_set1_epi8(static_cast<char>(f.cByte[1]));
        for (; top >= GROUP; top -= GROUP) {
            const uint64_t m = PairMaskSse2(a + top - GROUP, b + top - GROUP, va, vb);
            if (m != 0) {
                *mask = m;
                return top - GROUP;
            }
        }
        return SCAN_NOT_FOUND;
    }
    for (; top >= GROUP; top -= GROUP) {
        const uint64_t m = GroupMaskSse2(data, top - GROUP, f);
        if (m != 0) {
            *mask = m;
            return top - GROUP;
        }
    }
    return SCAN_NOT_FOUND;
}

// ---------------------------------------------------------------- AVX2

#define KOB_AVX2 __attribute__((target("avx2")))

KOB_AVX2 inline __m256i Load32(const unsigned char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

KOB_AVX2 inline uint64_t Bits64(__m256i low, __m256i high) {
    const uint64_t lo = static_cast<uint32_t>(_mm256_movemask_epi8(low));
    const uint64_t hi = static_cast<uint32_t>(_mm256_movemask_epi8(high));
    return lo | (hi << 32);
}

// A filter of more than two bytes tests a run of four groups at a time, one
// filter byte after the other, so that each byte is loaded into a register
// once per run and its comparisons do not wait on each other. Most runs are
// turned away by the first few bytes.
const size_t RUN = 4 * GROUP;
const int EARLY_OUT_EVERY = 4;

// The mask of the groups in a run at base, or 0 when no position passes;
// run[] receives the comparisons, two vectors per group.
KOB_AVX2 inline int RunAvx2(const unsigned char* data, size_t base, const CScanFilter& f, __m256i run[8]) {
    const __m256i first = _mm256_set1_epi8(static_cast<char>(f.cByte[0]));
    const unsigned char* at = data + base + f.lOffset[0];
#pragma GCC unroll 8
    for (int v = 0; v < 8; ++v) run[v] = _mm256_cmpeq_epi8(Load32(at + 32 * v), first);
    for (int k = 1; k < f.nCount; ++k) {
        const __m256i want = _mm256_set1_epi8(static_cast<char>(f.cByte[k]));
        at = data + base + f.lOffset[k];
#pragma GCC unroll 8
        for (int v = 0; v < 8; ++v) run[v] = _mm256_and_si256(run[v], _mm256_cmpeq_epi8(Load32(at + 32 * v), want));
        if (k % EARLY_OUT_EVERY == 0) {
            const __m256i any =
                _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(run[0], run[1]), _mm256_or_si256(run[2], run[3])),
                                _mm256_or_si256(_mm256_or_si256(run[4], run[5]), _mm256_or_si256(run[6], run[7])));
            if (_mm256_testz_si256(any, any)) return 0;
        }
    }
    return 1;
}

KOB_AVX2 inline uint64_t GroupMaskAvx2(const unsigned char* data, size_t base, const CScanFilter& f) {
    __m256i low = _mm256_set1_epi8(-1);
    __m256i high = low;
    for (int k = 0; k < f.nCount; ++k) {
        const __m256i want = _mm256_set1_epi8(static_cast<char>(f.cByte[k]));
        const unsigned char* at = data + base + f.lOffset[k];
        low = _mm256_and_si256(low, _mm256_cmpeq_epi8(Load32(at), want));
        high = _mm256_and_si256(high, _mm256_cmpeq_epi8(Load32(at + 32), want));
    }
    return Bits64(low, high);
}

// Asks for the cache line at a byte distance from a base, which may lie
// outside the data: a prefetch never faults. The system's mapping of the
// file puts each page where it likes, and the processor's own prefetcher
// stops at each page's edge: a search straight out of a mapped file
// (memory, not the cache) ran up to a fifth faster asking two pages ahead.
const uintptr_t PREFETCH_DISTANCE = 8192;

inline void PrefetchAt(const unsigned char* base, size_t offset, int forward) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(base) + offset;
    _mm_prefetch(reinterpret_cast<const char*>(forward ? at + PREFETCH_DISTANCE : at - PREFETCH_DISTANCE), _MM_HINT_T0);
}

// The pair loop tests both halves of a group with one branch and builds the
// mask only for a group with a candidate.
KOB_AVX2 inline int PairGroupAvx2(const unsigned char* a, const unsigned char* b, __m256i va, __m256i vb,
                                  uint64_t* mask) {
    const __m256i low = _mm256_and_si256(_mm256_cmpeq_epi8(Load32(a), va), _mm256_cmpeq_epi8(Load32(b), vb));
    const __m256i high = _mm256_and_si256(_mm256_cmpeq_epi8(Load32(a + 32), va), _mm256_cmpeq_epi8(Load32(b + 32), vb));
    const __m256i any = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(any, any)) return 0;
    *mask = Bits64(low, high);
    return 1;
}

KOB_AVX2 size_t FilterUpAvx2(const unsigned char* data, size_t base, size_t last, const CScanFilter& f,
                             uint64_t* mask) {
    if (f.nCount == 2) {
        const unsigned char* a = data + f.lOffset[0];
        const unsigned char* b = data + f.lOffset[1];
        const __m256i va = _mm256_set1_epi8(static_cast<char>(f.cByte[0]));
        const __m256i vb = _mm256_set1_epi8(static_cast<char>(f.cByte[1]));
        for (; base + GROUP - 1 <= last; base += GROUP) {
            PrefetchAt(a, base, 1);
            if (PairGroupAvx2(a + base, b + base, va, vb, mask)) return base;
        }
        return SCAN_NOT_FOUND;
    }
    __m256i run[8];
    for (; base + RUN - 1 <= last; base += RUN) {
        for (size_t line = 0; line < RUN; line += GROUP) PrefetchAt(data, base + line, 1);
        if (!RunAvx2(data, base, f, run)) continue;
        for (int g = 0; g < 4; ++g) {
            const uint64_t m = Bits64(run[2 * g], run[2 * g + 1]);
            if (m != 0) {
                *mask = m;
                return base + GROUP * static_cast<size_t>(g);
            }
        }
    }
    for (; base + GROUP - 1 <= last; base += GROUP) {
        const uint64_t m = GroupMaskAvx2(data, base, f);
        if (m != 0) {
            *mask = m;
            return base;
        }
    }
    return SCAN_NOT_FOUND;
}

KOB_AVX2 size_t FilterDownAvx2(const unsigned char* data, size_t top, const CScanFilter& f, uint64_t* mask) {
    if (f.nCount == 2) {
        const unsigned char* a = data + f.lOffset[0];
        const unsigned char* b = data + f.lOffset[1];
        const __m256i va = _mm256_set1_epi8(static_cast<char>(f.cByte[0]));
        const __m256i vb = _mm256_set1_epi8(static_cast<char>(f.cByte[1]));
        for (; top >= GROUP; top -= GROUP) {
            PrefetchAt(a, top - GROUP, 0);
            if (PairGroupAvx2(a + top - GROUP, b + top - GROUP, va, vb, mask)) return top - GROUP;
        }
        return SCAN_NOT_FOUND;
    }
    __m256i run[8];
    for (; top >= RUN; top -= RUN) {
        for (size_t line = 0; line < RUN; line += GROUP) PrefetchAt(data, top - RUN + line, 0);
        if (!RunAvx2(data, top - RUN, f, run)) continue;
        for (int g = 3; g >= 0; --g) {
            const uint64_t m = Bits64(run[2 * g], run[2 * g + 1]);
            if (m != 0) {
                *mask = m;
                return top - RUN + GROUP * static_cast<size_t>(g);
            }
        }
    }
    for (; top >= GROUP; top -= GROUP) {
        const uint64_t m = GroupMaskAvx2(data, top - GROUP, f);
        if (m != 0) {
            *mask = m;
            return top - GROUP;
        }
    }
    return SCAN_NOT_FOUND;
}

#endif

// ----------------------------------------------- without vector units

uint64_t GroupMaskPlain(const unsigned char* data, size_t base, const CScanFilter& f) {
    uint64_t mask = 0;
    for (size_t k = 0; k < GROUP; ++k) {
        int pass = 1;
        for (int j = 0; j < f.nCount && pass; ++j) pass = data[base + k + f.lOffset[j]] == f.cByte[j];
        if (pass) mask |= uint64_t{1} << k;
    }
    return mask;
}

size_t FilterUpPlain(const unsigned char* data, size_t base, size_t last, const CScanFilter& f, uint64_t* mask) {
    for (; base + GROUP - 1 <= last; base += GROUP) {
        const uint64_t m = GroupMaskPlain(data, base, f);
        if (m != 0) {
            *mask = m;
            return base;
        }
    }
    return SCAN_NOT_FOUND;
}

size_t FilterDownPlain(const unsigned char* data, size_t top, const CScanFilter& f, uint64_t* mask) {
    for (; top >= GROUP; top -= GROUP) {
        const uint64_t m = GroupMaskPlain(data, top - GROUP, f);
        if (m != 0) {
            *mask = m;
            return top - GROUP;
        }
    }
    return SCAN_NOT_FOUND;
}

struct Kernels {
    size_t (*up)(const unsigned char*, size_t, size_t, const CScanFilter&, uint64_t*);
    size_t (*down)(const unsigned char*, size_t, const CScanFilter&, uint64_t*);
};

const Kernels PLAIN_KERNELS = {FilterUpPlain, FilterDownPlain};
#ifdef KOB_SCAN_X86
const Kernels SSE2_KERNELS = {FilterUpSse2, FilterDownSse2};
const Kernels AVX2_KERNELS = {FilterUpAvx2, FilterDownAvx2};
#endif

const Kernels* Available(int kind) {
#ifdef KOB_SCAN_X86
    if (kind == SCAN_KERNELS_AVX2) return __builtin_cpu_supports("avx2") ? &AVX2_KERNELS : nullptr;
    if (kind == SCAN_KERNELS_SSE2) return &SSE2_KERNELS;
#endif
    if (kind == SCAN_KERNELS_PLAIN) return &PLAIN_KERNELS;
    return nullptr;
}

const Kernels* Best() {
    for (int kind : {SCAN_KERNELS_AVX2, SCAN_KERNELS_SSE2, SCAN_KERNELS_PLAIN}) {
        if (Available(kind) != nullptr) return Available(kind);
    }
    return &PLAIN_KERNELS;
}

std::atomic<const Kernels*> chosen{nullptr};

const Kernels& TheKernels() {
    const Kernels* kernels = chosen.load(std::memory_order_relaxed);
    if (kernels == nullptr) {
        kernels = Best();
        chosen.store(kernels, std::memory_order_relaxed);
    }
    return *kernels;
}

}  // namespace

int ScanUseKernels(int kind) {
    const Kernels* kernels = kind == SCAN_KERNELS_BEST ? Best() : Available(kind);
    if (kernels == nullptr) return 0;
    chosen.store(kernels, std::memory_order_relaxed);
    return 1;
}

size_t ScanFilterUp(const unsigned char* data, size_t base, size_t last, const CScanFilter& f, uint64_t* mask) {
    return TheKernels().up(data, base, last, f, mask);
}

size_t ScanFilterDown(const unsigned char* data, size_t top, const CScanFilter& f, uint64_t* mask) {
    return TheKernels().down(data, top, f, mask);
}

uint64_t ScanFilterMask(const unsigned char* data, size_t base, const CScanFilter& f) {
#ifdef KOB_SCAN_X86
    return GroupMaskSse2(data, base, f);
#else
    return GroupMaskPlain(data, base, f);
#endif
}

#ifdef KOB_SCAN_X86
// Whether the 64 bytes at a and b are all equal: four comparisons and one
// test, so that a comparison of whole blocks runs at the speed of its loads.
inline int Equal64(const unsigned char* a, const unsigned char* b) {
    const __m128i e0 = _mm_cmpeq_epi8(Load16(a), Load16(b));
    const __m128i e1 = _mm_cmpeq_epi8(Load16(a + 16), Load16(b + 16));
    const __m128i e2 = _mm_cmpeq_epi8(Load16(a + 32), Load16(b + 32));
    const __m128i e3 = _mm_cmpeq_epi8(Load16(a + 48), Load16(b + 48));
    const __m128i all = _mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3));
    return _mm_movemask_epi8(all) == 0xFFFF;
}
#endif

size_t ScanFirstDifference(const unsigned char* a, const unsigned char* b, size_t from, size_t to) {
    size_t i = from;
#ifdef KOB_SCAN_X86
    while (i + 64 <= to && Equal64(a + i, b + i)) i += 64;
    for (; i + 16 <= to; i += 16) {
        const uint32_t equal = EqualBits16(Load16(a + i), Load16(b + i));
        if (equal != 0xFFFF) return i + static_cast<size_t>(__builtin_ctz(~equal));
    }
#endif
    for (; i < to; ++i) {
        if (a[i] != b[i]) return i;
    }
    return to;
}

size_t ScanLastDifference(const unsigned char* a, const unsigned char* b, size_t from, size_t to) {
    size_t k = to;
#ifdef KOB_SCAN_X86
    while (k >= from + 64 && Equal64(a + k - 64, b + k - 64)) k -= 64;
#endif
    k = ScanAgreeingTail(a, b, from, k);
    return k > from ? k - 1 : to;
}

size_t ScanAgreeingTail(const unsigned char* a, const unsigned char* b, size_t from, size_t to) {
    size_t k = to;
#ifdef KOB_SCAN_X86
    for (; k >= from + 16; k -= 16) {
        const uint32_t differ = ~EqualBits16(Load16(a + k - 16), Load16(b + k - 16)) & 0xFFFF;
        if (differ != 0) return k - 16 + static_cast<size_t>(32 - __builtin_clz(differ));
    }
#endif
    while (k > from && a[k - 1] == b[k - 1]) --k;
    return k;
}
