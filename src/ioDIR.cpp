// The directory list: the entries of one folder, the selection and the top
// entry of the file-list screen, and the sort by name.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ioDIR.h"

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

// Capitals fold to small letters; every other byte, from 128 up included,
// stays as it is, taken as unsigned so that such names sort after the
// 7-bit ones.
static unsigned Folded(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned>(c - 'A' + 'a') : c;
}

// Names compare with capitals folded over their whole length, a name before
// the longer names it begins. Names equal when folded keep byte order, so
// that the order is total and no two names of a folder ever tie: the
// first byte where they differ decides. One pass serves both.
static bool NameBefore(const DIRFILE& first, const DIRFILE& second) {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(first.szName);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(second.szName);
    int byteOrder = 0;
    for (;; a++, b++) {
        if (*a == *b) {
            if (*a == 0) return byteOrder < 0;
            continue;
        }
        const unsigned foldedA = Folded(*a);
        const unsigned foldedB = Folded(*b);
        if (foldedA != foldedB) return foldedA < foldedB;
        if (byteOrder == 0) byteOrder = *a < *b ? -1 : 1;
    }
}

// The same order for names known to agree, folded, before position: the
// rest decides, and only names equal when folded are compared whole.
static bool NameBeforeFrom(const DIRFILE& first, const DIRFILE& second, size_t position) {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(first.szName) + position;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(second.szName) + position;
    for (;; a++, b++) {
        if (*a == *b) {
            if (*a == 0) return NameBefore(first, second);
            continue;
        }
        const unsigned foldedA = Folded(*a);
        const unsigned foldedB = Folded(*b);
        if (foldedA != foldedB) return foldedA < foldedB;
    }
}

// The folded byte at position of a name whose earlier bytes are no
// terminator.
static unsigned KeyAt(const DIRFILE& entry, size_t position) {
    return Folded(static_cast<unsigned char>(entry.szName[position]));
}

static void Swap(DIRFILE* a, DIRFILE* b) {
    const DIRFILE kept = *a;
    *a = *b;
    *b = kept;
}

// The middle one of three keys, so that a listing already in order, or in
// reverse, splits in halves.
static unsigned MedianKey(const DIRFILE* items, size_t count, size_t position) {
    const unsigned a = KeyAt(items[0], position);
    const unsigned b = KeyAt(items[count / 2], position);
    const unsigned c = KeyAt(items[count - 1], position);
    if (a < b) return b < c ? b : (a < c ? c : a);
    return a < c ? a : (b < c ? c : b);
}

// Short runs, and runs whose splits went badly, are sorted by comparing the
// rest of their names: that bounds the work at n log n comparisons whatever
// names a folder holds.
const size_t SHORT_RUN = 12;

// A sort by one character at a time: the entries, whose names agree (folded)
// before position, are split into those whose character at position is
// below, equal to and above a pivot's; the equal ones go on at the next
// position. A character of a shared beginning is thus looked at once per
// split, not once per comparison, which matters in folders of names such
// as "measurement-0012345.dat". Names that end together are equal when
// folded and go by byte order.
static void SortFrom(DIRFILE* items, size_t count, size_t position, int badSplitsLeft) {
    while (count > 1) {
        if (count <= SHORT_RUN || badSplitsLeft <= 0) {
            std::sort(items, items + count,
                      [position](const DIRFILE& a, const DIRFILE& b) { return NameBeforeFrom(a, b, position); });
            return;
        }
        const unsigned pivot = MedianKey(items, count, position);
        size_t below = 0;
        size_t above = count;
        for (size_t i = 0; i < above;) {
            const unsigned key = KeyAt(items[i], position);
            if (key < pivot)
                Swap(&items[below++], &items[i++]);
            else if (key > pivot)
                Swap(&items[i], &items[--above]);
            else
                i++;
        }
        const size_t equal = above - below;
        if (below > count / 2 || count - above > count / 2) badSplitsLeft--;
        SortFrom(items, below, position, badSplitsLeft);
        SortFrom(items + above, count - above, position, badSplitsLeft);
        items += below;
        count = equal;
        if (pivot == 0) {
            std::sort(items, items + count, NameBefore);
            return;
        }
        position++;
    }
}

// About twice the splits that halving would take.
static int SplitBudget(size_t count) {
    int budget = 2;
    while (count > 1) {
        count /= 2;
        budget += 2;
    }
    return budget;
}

void ioDIR::Sort(size_t, size_t, int keepOrder) {
    if (keepOrder != 0) return;
    const size_t first = GetFirstFile();
    if (first >= lCount) return;
    SortFrom(pItems + first, lCount - first, 0, SplitBudget(lCount - first));
}
