// Growable byte strings and the raw block helper they stand on.
#include <cstdlib>
#include <cstring>

#include "kobTypes.h"

int needmemory(char** block, size_t* size, size_t wanted) {
    const size_t grown = (*block == nullptr ? 0 : *size) + NEEDMEMORY_CHUNK;
    if (*block == nullptr) *size = 0;
    const size_t target = wanted != 0 ? wanted : grown;
    void* moved = *block == nullptr ? std::malloc(target) : std::realloc(*block, target);
    if (moved == nullptr) return 0;  // a failed realloc leaves the old block in place
    *block = static_cast<char*>(moved);
    *size = target;
    return 1;
}

namespace {

// Every byte of a string's block after its text is kept 0, so that the text
// is always terminated: a grown block has its new bytes cleared once, and
// the appends then write only the bytes they add, whatever the size of the
// block.
int GrowZeroed(char** block, size_t* size, size_t wanted) {
    const size_t before = *block == nullptr ? 0 : *size;
    if (!needmemory(block, size, wanted)) return 0;
    std::memset(*block + before, 0, *size - before);
    return 1;
}

}  // namespace

void freememory(void* block) {
    std::free(block);
}

CStr::CStr(size_t size) : pStr(nullptr), lAlloc(0), lLen(0) {
    if (size != 0 && needmemory(&pStr, &lAlloc, size)) std::memset(pStr, 0, lAlloc);
}

CStr::~CStr() {
    clear();
}

void CStr::clear() {
    freememory(pStr);
    pStr = nullptr;
    lAlloc = 0;
    lLen = 0;
}

char* CStr::get() {
    static char empty[1] = {0};
    return pStr != nullptr ? pStr : empty;
}

char CStr::get(size_t i) {
    if (pStr == nullptr || i > std::strlen(pStr)) return 0;
    return pStr[i];
}

void CStr::setat(size_t i, char c) {
    if (i < lLen) pStr[i] = c;
}

int CStr::append(const char* s) {
    if (s == nullptr) return 0;
    const size_t n = std::strlen(s);
    if (lLen + n + 1 >= lAlloc && !GrowZeroed(&pStr, &lAlloc, lAlloc + n + 1)) return 0;
    std::memcpy(pStr + lLen, s, n);
    lLen += n;
    return static_cast<int>(n);
}

int CStr::append(char c) {
    if (lLen + 1 >= lAlloc && !GrowZeroed(&pStr, &lAlloc, lAlloc + NEEDMEMORY_CHUNK)) return 0;
    pStr[lLen] = c;
    lLen++;
    return 1;
}

void CStr::del() {
    if (lLen == 0) return;
    lLen--;
    pStr[lLen] = 0;
}

int CStr::startsWith(const char* prefix) {
    if (pStr == nullptr || prefix == nullptr) return 0;
    return std::strncmp(pStr, prefix, std::strlen(prefix)) == 0 ? 1 : 0;
}
