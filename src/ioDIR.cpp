// The directory list: the entries of one folder, the selection and the top
// entry of the file-list screen, and the sort by first character.
#include <cstdlib>
#include <cstring>

#include "kob.h"

// Names are kept end to end in blocks of this many bytes; every name the
// list keeps fits in a block of its own.
const size_t NAME_BLOCK_SIZE = 64 * 1024;
static_assert(DIRFILE_NAME_SIZE <= NAME_BLOCK_SIZE, "a name must fit in a block");

struct DIRNAMES {
    DIRNAMES* pPrevious;
    size_t lUsed;
    char szText[NAME_BLOCK_SIZE];
};

ioDIR::ioDIR() : lCount(0), lCapacity(0), pItems(nullptr), pNames(nullptr), lSelectedItem(0), lTopItem(0), nLastKey(0) {
    std::memset(szPath, 0, sizeof szPath);
}

ioDIR::~ioDIR() {
    Reset();
    strCommand.clear();
}

void ioDIR::Reset() {
    while (pNames != nullptr) {
        DIRNAMES* previous = pNames->pPrevious;
        std::free(pNames);
        pNames = previous;
    }
    std::free(pItems);
    pItems = nullptr;
    lCount = 0;
    lCapacity = 0;
    std::memset(szPath, 0, sizeof szPath);
    lSelectedItem = 1;
    lTopItem = 1;
    nLastKey = 0;
    strCommand.clear();
}

const char* ioDIR::StoreName(const char* name, size_t length) {
    if (pNames == nullptr || NAME_BLOCK_SIZE - pNames->lUsed < length + 1) {
        DIRNAMES* block = static_cast<DIRNAMES*>(std::malloc(sizeof(DIRNAMES)));
        if (block == nullptr) return nullptr;
        block->pPrevious = pNames;
        block->lUsed = 0;
        pNames = block;
    }
    char* copy = pNames->szText + pNames->lUsed;
    std::memcpy(copy, name, length);
    copy[length] = 0;
    pNames->lUsed += length + 1;
    return copy;
}

int ioDIR::AddElement(DIRFILE entry) {
    // The room for entries doubles, so that a folder of n entries costs
    // about log n copies of the array, not n.
    if (lCount == lCapacity) {
        const size_t capacity = lCapacity == 0 ? 64 : 2 * lCapacity;
        void* grown = std::realloc(pItems, capacity * sizeof(DIRFILE));
        if (grown == nullptr) return 0;
        pItems = static_cast<DIRFILE*>(grown);
        lCapacity = capacity;
    }
    // A name longer than the list keeps is cut, so that the copy is still a
    // proper text.
    const char* name = entry.szName != nullptr ? entry.szName : "";
    const char* copy = StoreName(name, strnlen(name, DIRFILE_NAME_SIZE - 1));
    if (copy == nullptr) return 0;
    pItems[lCount].szName = copy;
    pItems[lCount].bDirectory = entry.bDirectory;
    lCount++;
    return 1;
}

DIRFILE* ioDIR::ElementAt(size_t index) {
    if (pItems == nullptr || index >= lCount) return nullptr;
    return &pItems[index];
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
        const char* name = pItems[i].szName;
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
    if (strnlen(name, position) < position) return 0;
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
        const unsigned pivot = SortKey(&pItems[first + (last - first) / 2], pos);
        long long i = static_cast<long long>(first);
        long long j = static_cast<long long>(last);
        while (i <= j) {
            while (SortKey(&pItems[i], pos) < pivot) i++;
            while (SortKey(&pItems[j], pos) > pivot) j--;
            if (i <= j) {
                const DIRFILE swap = pItems[i];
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
