// The comparison walk, one stretch per step on the caller's thread.
#include "compareScan.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const ksize_t COMPARE_STRETCH = 1 << 20;

}  // namespace

kaddr_t CCompareScan::CompareEnd(kaddr_t sizeA, kaddr_t sizeB, int64_t shift) {
    // B's bytes from the shift on stand beside A's from 0 on.
    kaddr_t endB = 0;
    if (shift >= 0) {
        const kaddr_t skipped = static_cast<kaddr_t>(shift);
        endB = sizeB > skipped ? sizeB - skipped : 0;
    } else {
        endB = sizeB + static_cast<kaddr_t>(-shift);
    }
    return sizeA > endB ? sizeA : endB;
}

CCompareScan::CCompareScan(CBuffer* a, CBuffer* b, int64_t shift, kaddr_t start, int forward, int workers)
    : pA(a),
      pB(b),
      lShift(shift),
      lEnd(CompareEnd(a->GetFileSize(), b->GetFileSize(), shift)),
      lPos(start),
      bForward(forward),
      nError(0),
      pBytesA(static_cast<unsigned char*>(std::malloc(COMPARE_STRETCH))),
      pBytesB(static_cast<unsigned char*>(std::malloc(COMPARE_STRETCH))) {
    (void)workers;
}

CCompareScan::~CCompareScan() {
    std::free(pBytesA);
    std::free(pBytesB);
}

int CCompareScan::BothHold(kaddr_t a) const {
    if (a >= pA->GetFileSize()) return 0;
    if (lShift < 0 && a < static_cast<kaddr_t>(-lShift)) return 0;
    const kaddr_t b = a + static_cast<kaddr_t>(lShift);
    return b < pB->GetFileSize();
}

// Reads [from, from + size) of A and the bytes beside it of B; both must
// hold every byte of it.
int CCompareScan::ReadBoth(kaddr_t from, ksize_t size) {
    int error = 0;
    if (pA->ReadAt(from, reinterpret_cast<char*>(pBytesA), size, &error) != size ||
        pB->ReadAt(from + static_cast<kaddr_t>(lShift), reinterpret_cast<char*>(pBytesB), size, &error) != size) {
        nError = error ? error : EIO;
        return 0;
    }
    return 1;
}

int CCompareScan::Step() {
    if (nError) return SCAN_FAILED;
    return bForward ? StepForward() : StepBackward();
}

int CCompareScan::StepForward() {
    if (lPos >= lEnd) return SCAN_NOTFOUND;
    if (!BothHold(lPos)) return SCAN_FOUND;
    // The stretch ends where either file does.
    kaddr_t stop = lPos + COMPARE_STRETCH;
    while (stop > lPos + 1 && !BothHold(stop - 1)) stop = lPos + (stop - lPos) / 2;
    const ksize_t size = static_cast<ksize_t>(stop - lPos);
    if (!ReadBoth(lPos, size)) return SCAN_FAILED;
    for (ksize_t i = 0; i < size; i++) {
        if (pBytesA[i] != pBytesB[i]) {
            lPos += static_cast<kaddr_t>(i);
            return SCAN_FOUND;
        }
    }
    lPos = stop;
    return SCAN_MORE;
}

int CCompareScan::StepBackward() {
    if (lEnd == 0) return SCAN_NOTFOUND;
    if (lPos >= lEnd) lPos = lEnd - 1;
    if (!BothHold(lPos)) return SCAN_FOUND;
    kaddr_t low = lPos >= COMPARE_STRETCH - 1 ? lPos - (COMPARE_STRETCH - 1) : 0;
    while (low < lPos && !BothHold(low)) low = lPos - (lPos - low) / 2;
    const ksize_t size = static_cast<ksize_t>(lPos - low + 1);
    if (!ReadBoth(low, size)) return SCAN_FAILED;
    for (ksize_t i = size; i-- > 0;) {
        if (pBytesA[i] != pBytesB[i]) {
            lPos = low + static_cast<kaddr_t>(i);
            return SCAN_FOUND;
        }
    }
    if (low == 0) return SCAN_NOTFOUND;
    lPos = low - 1;
    return SCAN_MORE;
}
