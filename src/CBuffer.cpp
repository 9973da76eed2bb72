// The window of the open file: one screenful read at any address, and
// single bytes written through to the disk.
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "kob.h"

namespace {

// Blocks are page aligned: reading the page cache into a buffer whose
// address disagrees with the file offset modulo the page size is several
// times slower, and the search reads whole blocks.
const size_t BLOCK_ALIGNMENT = 4096;

// Refusals to write: no permission, or a file system mounted read-only.
int IsPermissionError(int code) {
    return code == EACCES || code == EPERM || code == EROFS;
}

}  // namespace

CBuffer::CBuffer(const char* path, int)
    : bShared(0),
      pPath(new CStr(0)),
      pData(nullptr),
      bReadOnly(1),
      bWriteProtected(0),
      bEof(0),
      lAmountLastLoaded(0),
      lBufferSize(0),
      lFileAddress(0),
      lFileSize(0),
      hFile(nullptr) {
    pPath->append(path);
    hFile = ioOpenFile(path, 0);
    // A file the user may read but not write is still shown: read-only, for
    // the whole time it is open.
    if (hFile == nullptr && !SW_READ_ONLY && IsPermissionError(err())) {
        hFile = ioOpenFile(path, 1);
        bWriteProtected = hFile != nullptr;
    }
    if (err() == 0) lFileSize = ioFileSize(hFile);
    // A file whose size cannot be learnt has no known end to stop at: it is
    // not opened at all.
    if (err() != 0 && hFile != nullptr) {
        const int code = err();
        ioCloseFile(hFile);
        hFile = nullptr;
        lFileSize = 0;
        seterr(code);
    }
}

CBuffer::CBuffer(CBuffer* source)
    : bShared(1),
      pPath(new CStr(0)),
      pData(nullptr),
      bReadOnly(source->bReadOnly),
      bWriteProtected(source->bWriteProtected),
      bEof(0),
      lAmountLastLoaded(0),
      lBufferSize(0),
      lFileAddress(0),
      lFileSize(source->lFileSize),
      hFile(source->hFile) {
    pPath->append(source->pPath->get());
    seterr(0);
}

CBuffer::~CBuffer() {
    delete pPath;
    if (bShared == 0 && hFile != nullptr) ioCloseFile(hFile);
    std::free(pData);
    hFile = nullptr;
}

char* CBuffer::GetPath() {
    return pPath->getsize() == 0 ? const_cast<char*>("Empty Buffer") : pPath->get();
}

int CBuffer::ResizeBlock(ksize_t size) {
    std::free(pData);
    pData = nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, BLOCK_ALIGNMENT, static_cast<size_t>(size)) != 0) return 0;
    pData = static_cast<char*>(block);
    return 1;
}

ksize_t CBuffer::ReadFrom(kaddr_t address, ksize_t size) {
    if (hFile == nullptr || size == 0) return 0;
    // Once the window reaches the end of the file, a forward read that would
    // run past it leaves the window where it is. Written as a difference, so
    // the test cannot wrap whatever the address.
    if (size > 0 && bEof != 0 && (address > lFileSize || static_cast<kaddr_t>(size) > lFileSize - address))
        return lAmountLastLoaded;
    if (size < 0) {
        // A start computed by subtraction that went below 0 means the start.
        if (address > lFileSize) address = 0;
        size = size == INT32_MIN ? INT32_MAX : -size;
    }
    lAmountLastLoaded = 0;
    if (size != lBufferSize || pData == nullptr) {
        lBufferSize = 0;
        if (!ResizeBlock(size)) return 0;
    }
    lBufferSize = size;
    if (ioSeekFile(hFile, address) != 0) return 0;
    // Bytes a file gained after it was opened are not shown: the cursor and
    // the status line know only the size taken at open.
    const kaddr_t rest = address < lFileSize ? lFileSize - address : 0;
    const ksize_t wanted = rest < static_cast<kaddr_t>(lBufferSize) ? static_cast<ksize_t>(rest) : lBufferSize;
    lAmountLastLoaded = wanted > 0 ? ioReadFile(hFile, pData, wanted) : 0;
    const int readError = err();
    lFileAddress = address + static_cast<kaddr_t>(lAmountLastLoaded);
    int lookError = 0;
    bEof = wanted < lBufferSize || LookFindsTheEnd(&lookError);
    // The window's own read decides what the read reports. A failed look
    // past a whole window only leaves its end unknown; past a window that
    // came short it is why the rest is missing.
    if (readError != 0)
        seterr(readError);
    else
        seterr(lAmountLastLoaded < wanted ? lookError : 0);
    return lAmountLastLoaded;
}

// Reads the one byte after the window. A look that fails is made once more
// before the end counts as unknown: the second read is cheap, and a device
// may answer it (a sector read again).
int CBuffer::LookFindsTheEnd(int* lookError) {
    for (int attempt = 0; attempt < 2; attempt++) {
        const int end = ioIsEofFile(hFile);
        *lookError = err();
        if (*lookError == 0) return end;
    }
    return 0;
}

ksize_t CBuffer::WriteFile(kaddr_t address, const char* data, ksize_t amount) {
    const kaddr_t windowEnd = lFileAddress;
    const ksize_t windowAmount = lAmountLastLoaded;
    if (hFile == nullptr || amount <= 0) return 0;
    if (ioSeekFile(hFile, address) != 0) return 0;
    const ksize_t written = ioWriteFile(hFile, data, amount);
    // Whether to flush and reload depends on the write's own result, never on
    // what the log lines did to errno.
    if (err() != 0) return written;
    ioFlushFile(hFile);
    const int flushError = err();
    ReadFrom(windowEnd - static_cast<kaddr_t>(windowAmount), windowAmount);
    if (flushError != 0) seterr(flushError);
    return written;
}
