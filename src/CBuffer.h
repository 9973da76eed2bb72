// The file primitives on POSIX (ioLowLevel) and the file window on top of
// them (CBuffer).
#ifndef KOB_CBUFFER_H
#define KOB_CBUFFER_H

#include <cerrno>

#include "kobTypes.h"

class ioDIR;

// ------------------------------------------------- platform: files, keys
// A file handle is the file descriptor plus one, so that a null handle means
// "no file" and descriptor 0 stays usable.
inline int ioDescriptorOf(void* handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1);
}

inline void* ioHandleOf(int fd) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
}

class ioLowLevel : public CObject {
public:
    // Opens for reading only: a file kob shows is opened for writing only
    // while writing is on (ioOpenForWriting).
    void* ioOpenFile(const char* path);
    // Opens the file shown through handle `shown` for reading and writing, by
    // its name; ESTALE when the name now leads to another file.
    void* ioOpenForWriting(void* shown, const char* path);
    // 0 when writing the open file could work; otherwise why not: EACCES,
    // EPERM or EROFS (write-protected), ETXTBSY (a running program).
    int ioWriteBlocker(void* handle, const char* path);
    int ioCloseFile(void* handle);
    int ioIsEofFile(void* handle);
    ksize_t ioReadFile(void* handle, char* data, ksize_t amount);
    // Writes at the file position of handle, which must be open for writing,
    // only while path still names that file and only inside its present size.
    ksize_t ioWriteFile(void* handle, const char* path, const char* data, ksize_t amount);
    void ioFlushFile(void* handle);
    int ioSeekFile(void* handle, kaddr_t position);
    kaddr_t ioFileSize(void* handle);
    // A read at a position that leaves the file position and every object's
    // state alone, so that it may run on any thread; *error is 0 or errno.
    static ksize_t ioReadFileAt(void* handle, kaddr_t position, char* data, ksize_t amount, int* error);
    // Where the file keeps data (ioFileLayout.cpp): 1 with *found the first
    // offset at or after from that holds data (hole 0) or lies in a hole
    // (hole 1; the end of the file counts as one); 0 when there is none; -1
    // with *error when the file system cannot tell. It moves the file
    // position: only the thread that reads with it may ask.
    static int ioFindData(void* handle, kaddr_t from, int hole, kaddr_t* found, int* error);
    // Has the system start reading a range into its cache; any thread.
    static void ioReadAhead(void* handle, kaddr_t from, kaddr_t size);
    // The search's reads through a mapping (ioMappedRead.cpp, SysMapRead):
    // amount bytes from position mapped for reading, null with *error when
    // the system refuses; look(argument) run over the bytes [position, end)
    // of a mapping that holds them at at and on up to mappedEnd, 1 when
    // every byte it looked at was the file's, 0 when not (a read then tells
    // what the file holds), -1 when it could not run; the release, given
    // the same position and amount.
    static const unsigned char* ioMapFileAt(void* handle, kaddr_t position, kaddr_t amount, int* error);
    static int ioLookAtMapped(void* handle, const unsigned char* at, kaddr_t position, kaddr_t end, kaddr_t mappedEnd,
                              void (*look)(void*), void* argument);
    static void ioUnmapFile(const unsigned char* at, kaddr_t position, kaddr_t amount);
    static char ioGetFileSeparatorChar();
    static int ioListDirectory(ioDIR* list, const char* path, const char* mask);
    // What the last listing asked for: "folder/mask" (ioListDirectory.cpp).
    static const char* ioListedPattern();

    // Defined with the grid (uiLowLevel.cpp): they drive the event handler.
    int GetKey();
    int DoEvents();
};

class CUserInput : public ioLowLevel {
public:
    int GetInput();
};

// ------------------------------------------------------ file window
class CBuffer : public ioLowLevel {
public:
    CBuffer(const char* path, int unused);
    explicit CBuffer(CBuffer* source);
    ~CBuffer();
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    ksize_t ReadFrom(kaddr_t address, ksize_t size);
    // The search's read: size bytes from address into a block of the
    // caller's, leaving the window alone (ioReadFileAt).
    ksize_t ReadAt(kaddr_t address, char* into, ksize_t size, int* error) const {
        return ioReadFileAt(hFile, address, into, size, error);
    }
    // The search's questions about the file's holes (ioFindData).
    int FindData(kaddr_t from, int hole, kaddr_t* found, int* error) const {
        return ioFindData(hFile, from, hole, found, error);
    }
    void ReadAhead(kaddr_t from, kaddr_t size) const { ioReadAhead(hFile, from, size); }
    // The search's mapped reads (ioMapFileAt, ioLookAtMapped, ioUnmapFile).
    const unsigned char* MapAt(kaddr_t address, kaddr_t size, int* error) const {
        return ioMapFileAt(hFile, address, size, error);
    }
    int LookAtMapped(const unsigned char* at, kaddr_t address, kaddr_t end, kaddr_t mappedEnd, void (*look)(void*),
                     void* argument) const {
        return ioLookAtMapped(hFile, at, address, end, mappedEnd, look, argument);
    }
    ksize_t WriteFile(kaddr_t address, const char* data, ksize_t amount);

    int IsReadOnly() const { return bReadOnly; }
    // Switching writing on opens the file for writing, by its name, and
    // switching it off closes that again. Returns 0, or the errno of an open
    // that failed: writing then stays off. err() is left as it was.
    int SetReadOnly(int on);
    // Writing could not work when the file was opened (permissions, a
    // read-only mount or device, a running program): it cannot be switched on.
    int IsWriteProtected() const { return nWriteBlocker != 0; }
    int IsRunningProgram() const { return nWriteBlocker == ETXTBSY; }
    int IsOpen() const { return hFile != nullptr; }
    kaddr_t GetFileSize() const { return lFileSize; }
    ksize_t GetBufferSize() const { return lBufferSize; }
    char* GetBufferTail() const { return pData + lAmountLastLoaded; }
    kaddr_t GetFileAddress() const { return lFileAddress; }
    ksize_t GetAmountLastLoaded() const { return lAmountLastLoaded; }
    char* GetBuffer() const { return pData; }
    char* GetPath();
    // The first address of the window: a convenience for the many callers
    // that need it.
    kaddr_t GetWindowStart() const { return lFileAddress - static_cast<kaddr_t>(lAmountLastLoaded); }

private:
    int ResizeBlock(ksize_t size);
    int LookFindsTheEnd(int* lookError);

    int bShared;
    CStr* pPath;          // the name as given, which the screens show
    CStr* pAbsolutePath;  // the name made absolute at open (a ':cd' changes the folder)
    char* pData;
    int bReadOnly;
    int nWriteBlocker;  // why writing could not work, from the look at open (0: it could)
    int bEof;
    ksize_t lAmountLastLoaded;
    ksize_t lBufferSize;
    kaddr_t lFileAddress;
    kaddr_t lFileSize;
    void* hFile;   // open for reading, all the time the buffer lives
    void* hWrite;  // open for writing, while writing is on
};

#endif
