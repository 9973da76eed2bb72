// The window of the open file: one screenful read at any address, and
// single bytes written through to the disk.
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "CBuffer.h"
#include "syscalls/syscalls.h"

namespace {

// Blocks are page aligned: reading the page cache into a buffer whose
// address disagrees with the file offset modulo the page size is several
// times slower, and the search reads whole blocks.
const size_t BLOCK_ALIGNMENT = 4096;

// The name made absolute against the working folder, which the file list's
// ':cd' changes later; it is not resolved further, so that a symbolic link
// pointed elsewhere meanwhile is noticed. 0, with errno set, when the working
// folder cannot be learnt.
int MakeAbsolute(const char* path, CStr* absolute) {
    if (path[0] != '/' && path[0] != 0) {
        char* folder = SysCurrentFolder(nullptr, 0);
        if (folder == nullptr) return 0;
        const int joined = absolute->append(folder) && absolute->append('/');
        std::free(folder);
        if (!joined) return 0;
    }
    return path[0] == 0 || absolute->append(path) > 0;
}

}  // namespace

CBuffer::CBuffer(const char* path, int)
    : bShared(0),
      pPath(new CStr(0)),
      pAbsolutePath(new CStr(0)),
      pData(nullptr),
      bReadOnly(1),
      nWriteBlocker(0),
      bEof(0),
      lAmountLastLoaded(0),
      lBufferSize(0),
      lFileAddress(0),
      lFileSize(0),
      hFile(nullptr),
      hWrite(nullptr) {
    pPath->append(path);
    if (!MakeAbsolute(path, pAbsolutePath)) {
        seterr(errno != 0 ? errno : ENOMEM);
        return;
    }
    hFile = ioOpenFile(pAbsolutePath->get());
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
    if (hFile != nullptr && !SW_READ_ONLY) nWriteBlocker = ioWriteBlocker(hFile, pAbsolutePath->get());
}

CBuffer::CBuffer(CBuffer* source)
    : bShared(1),
      pPath(new CStr(0)),
      pAbsolutePath(new CStr(0)),
      pData(nullptr),
      bReadOnly(source->bReadOnly),
      nWriteBlocker(source->nWriteBlocker),
      bEof(0),
      lAmountLastLoaded(0),
      lBufferSize(0),
      lFileAddress(0),
      lFileSize(source->lFileSize),
      hFile(source->hFile),
      hWrite(nullptr) {
    pPath->append(source->pPath->get());
    pAbsolutePath->append(source->pAbsolutePath->get());
    seterr(0);
}

CBuffer::~CBuffer() {
    delete pPath;
    delete pAbsolutePath;
    if (hWrite != nullptr) ioCloseFile(hWrite);
    if (bShared == 0 && hFile != nullptr) ioCloseFile(hFile);
    std::free(pData);
    hFile = nullptr;
}

int CBuffer::SetReadOnly(int on) {
    if (on) {
        if (hWrite != nullptr) ioCloseFile(hWrite);
        hWrite = nullptr;
        bReadOnly = 1;
        return 0;
    }
    if (SW_READ_ONLY) return EROFS;
    if (hWrite == nullptr && hFile != nullptr) {
        // What the open leaves in the error code is its own; a read error
        // still shown stays.
        const int shown = err();
        hWrite = ioOpenForWriting(hFile, pAbsolutePath->get());
        const int code = hWrite != nullptr ? 0 : err();
        seterr(shown);
        if (code != 0) return code;
    }
    if (hWrite == nullptr) return EBADF;
    bReadOnly = 0;
    return 0;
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
    // Only a file opened for writing, while writing is on, takes a byte.
    if (hWrite == nullptr) {
        seterr(EBADF);
        return 0;
    }
    if (ioSeekFile(hWrite, address) != 0) return 0;
    const ksize_t written = ioWriteFile(hWrite, pAbsolutePath->get(), data, amount);
    // Whether to flush and reload depends on the write's own result, never on
    // what the log lines did to errno.
    if (err() != 0) return written;
    ioFlushFile(hWrite);
    const int flushError = err();
    ReadFrom(windowEnd - static_cast<kaddr_t>(windowAmount), windowAmount);
    if (flushError != 0) seterr(flushError);
    return written;
}
