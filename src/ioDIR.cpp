// The directory list: the entries of one folder, the selection and the top
// entry of the file-list screen, and the sort by first character.
#include <cstdlib>
#include <cstring>

#include "kob.h"

ioDIR::ioDIR() : lCount(0), pItems(nullptr), lSelectedItem(0), lTopItem(0), nLastKey(0) {
    std::memset(szPath, 0, sizeof szPath);
}

ioDIR::~ioDIR() {
    Reset();
    strCommand.clear();
}

void ioDIR::Reset() {
    for (size_t i = 0; i < lCount; i++) std::free(pItems[i]);
    std::free(pItems);
    pItems = nullptr;
    lCount = 0;
    std::memset(szPath, 0, sizeof szPath);
    lSelectedItem = 1;
    lTopItem = 1;
    nLastKey = 0;
    strCommand.clear();
}

int ioDIR::AddElement(DIRFILE entry) {
    // Grow the array first: when that works but the record cannot be had,
    // the spare slot is harmless because lCount still counts only records.
    void* grown = std::realloc(pItems, (lCount + 1) * sizeof(DIRFILE*));
    if (grown == nullptr) return 0;
    pItems = static_cast<DIRFILE**>(grown);
    DIRFILE* record = static_cast<DIRFILE*>(std::malloc(sizeof(DIRFILE)));
    if (record == nullptr) return 0;
    // The caller's name may lack its terminator; never read or write past
    // the field.
    size_t i = 0;
    for (; i + 1 < sizeof record->szName && entry.szName[i] != 0; i++) record->szName[i] = entry.szName[i];
    std::memset(record->szName + i, 0, sizeof record->szName - i);
    record->bDirectory = entry.bDirectory;
    pItems[lCount] = record;
    lCount++;
    return 1;
}

DIRFILE* ioDIR::ElementAt(size_t index) {
    if (pItems == nullptr || index >= lCount) return nullptr;
    return pItems[index];
}

// The clamps shared by the selection and the top entry. Index 0 is the
// folder's own entry and is never chosen, even in a list too short to hold
// anything else.
static size_t AddClamped(size_t value, size_t n, size_t count) {
    const size_t last = count > 1 ? count - 1 : 1;
    if (value >= last || n > last - value) return last;
    return value + n;
}

static size_t SubClamped(size_t value, size_t n, size_t count) {
    if (n >= value || value - n >= count) return 1;
    return value - n;
}

void ioDIR::AddSelectedItem(size_t n) {
    lSelectedItem = AddClamped(lSelectedItem, n, lCount);
}

void ioDIR::SubSelectedItem(size_t n) {
    lSelectedItem = SubClamped(lSelectedItem, n, lCount);
}

void ioDIR::SetSelectedItem(size_t index) {
    if (index > 0 && index < lCount) lSelectedItem = index;
}

void ioDIR::AddTopItem(size_t n) {
    lTopItem = AddClamped(lTopItem, n, lCount);
}

void ioDIR::SubTopItem(size_t n) {
    lTopItem = SubClamped(lTopItem, n, lCount);
}

void ioDIR::SetTopItem(size_t index) {
    if (index > 0 && index < lCount) lTopItem = index;
}

size_t ioDIR::GetFirstFile() {
    size_t i = 0;
    while (i < lCount) {
        const char* name = pItems[i]->szName;
        if (std::strcmp(name, ".") != 0 && std::strncmp(name, "..", 2) != 0) break;
        i++;
    }
    return i;
}

void ioDIR::Sort(size_t, size_t, int keepOrder) {
    if (keepOrder != 0) return;
    QuickSort(GetFirstFile(), CountElements(), 0);
}

// The sort key: one byte of the name, capitals folded. Bytes are taken as
// unsigned so that names beginning with 128 or more sort after all 7-bit
// names, and pivot and entries always compare alike.
static unsigned SortKey(const DIRFILE* entry, size_t position) {
    const char* name = entry->szName;
    if (std::strlen(name) < position) return 0;
    const unsigned c = static_cast<unsigned char>(name[position]);
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

void ioDIR::QuickSort(size_t first, size_t last, int position) {
    if (last == lCount && last > 0) last--;
    // Partitioning the same ranges in any order gives the same result, so
    // the larger part is sorted by the loop instead of a nested call: the
    // depth stays logarithmic however the names fall.
    while (first < last) {
        const size_t pos = static_cast<size_t>(position);
        const unsigned pivot = SortKey(pItems[first + (last - first) / 2], pos);
        long long i = static_cast<long long>(first);
        long long j = static_cast<long long>(last);
        while (i <= j) {
            while (SortKey(pItems[i], pos) < pivot) i++;
            while (SortKey(pItems[j], pos) > pivot) j--;
            if (i <= j) {
                DIRFILE* swap = pItems[i];
                pItems[i] = pItems[j];
                pItems[j] = swap;
                i++;
                j--;
            }
        }
        const long long lo = static_cast<long long>(first);
        const long long hi = static_cast<long long>(last);
        const bool leftPart = lo < j;
        const bool rightPart = i < hi;
        position = 0;
        if (leftPart && rightPart && j - lo < hi - i) {
            QuickSort(first, static_cast<size_t>(j), 0);
            first = static_cast<size_t>(i);
        } else if (leftPart && rightPart) {
            QuickSort(static_cast<size_t>(i), last, 0);
            last = static_cast<size_t>(j);
        } else if (leftPart) {
            last = static_cast<size_t>(j);
        } else if (rightPart) {
            first = static_cast<size_t>(i);
        } else {
            return;
        }
    }
}
