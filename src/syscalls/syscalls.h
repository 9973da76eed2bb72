// The system calls of the editor, one function for each: the file
// primitives, the file list, the look at whether writing could work, the log
// and the search's thread count call nothing else of the system, so that a
// test program can put its own definitions underneath. The programs a user
// runs link the system's calls as they are: plain.cpp (what is open),
// plain_paths.cpp (what is named by a path) and processors.cpp. kob-headless
// and the unit tests link faults.cpp in place of the first two, where a plan
// can make a call fail; the fuzzer links its own path calls, which keep a run
// inside its folder, and its own processor count. Every program links
// unplanned.cpp, mapped_store.cpp and mapped_read.cpp.
//
// Each returns what the system call returns and leaves errno as it leaves it.
// None of them retries anything: that is the callers' decision.
#ifndef KOB_SYSCALLS_H
#define KOB_SYSCALLS_H

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

// ------------------------------------------------ by path (plain_paths.cpp)
int SysOpen(const char* path, int flags);
int SysStatPath(const char* path, struct stat* info);
// Whether this user may write the file the path names (faccessat W_OK with
// the effective ids): 0, or -1 with errno.
int SysCanWrite(const char* path);
DIR* SysOpenFolder(const char* path);
int SysChangeFolder(const char* path);
// The log's calls: the file made readable by its owner only when it is
// missing, and the folders above it.
int SysOpenLog(const char* path, int flags, mode_t mode);
int SysMakeFolder(const char* path, mode_t mode);

// ------------------------------------------------ on what is open (plain.cpp)
int SysClose(int fd);
ssize_t SysRead(int fd, void* data, size_t count);
// Reads at an offset without moving the file position; the search's helper
// threads call it at the same time as each other.
ssize_t SysReadAt(int fd, void* data, size_t count, off_t offset);
// Stores count bytes at offset through a shared mapping of their pages,
// never by a write call, so that no store can make the file longer, whatever
// another program does to its size meanwhile. A page wholly past the file's
// end takes nothing (-1, EFBIG); a page that cannot be read in or given room
// on the disk neither (-1, EIO); a byte in the last page but past the end is
// dropped by the system without a word, so the caller looks at the size
// again afterwards. The descriptor must be open for reading and writing.
ssize_t SysStore(int fd, const void* data, size_t count, off_t offset);
// Moves to an offset from the start of the file.
off_t SysSeek(int fd, off_t offset);
// The current offset.
off_t SysTell(int fd);
// Has the system write the file's data (dataOnly) or its data and its
// attributes to the device.
int SysFlush(int fd, int dataOnly);
int SysStat(int fd, struct stat* info);
// Clears O_NONBLOCK, with which a file is opened so that the open cannot wait.
int SysMakeBlocking(int fd);
// A block device's size in bytes (ioctl BLKGETSIZE64).
int SysDeviceSize(int fd, uint64_t* bytes);
// Whether a block device is set read-only (ioctl BLKROGET).
int SysDeviceReadOnly(int fd, int* readOnly);
// The next entry of a folder: null at its end (errno untouched) or on an
// error (errno set), as readdir.
dirent* SysReadFolder(DIR* folder);
// Looks at an entry of an open folder, following a symbolic link.
int SysStatAt(int folder, const char* name, struct stat* info);
// The working folder, as getcwd: into may be null (size 0) for a copy the
// caller frees.
char* SysCurrentFolder(char* into, size_t size);

// The search's mapped read: maps the pages that hold count bytes from
// offset, read-only and shared (every page put in place at once), and
// returns the address of the byte at offset; null with errno when the
// system refuses. A page the file no longer reaches raises SIGBUS when it
// is touched: the bytes are looked at through SysLookThroughMapping only,
// and released with SysUnmapRead.
const unsigned char* SysMapRead(int fd, size_t count, off_t offset);

// The search's question about where a file keeps its data: the next offset
// at or after from that holds data (hole 0) or lies in a hole (hole 1), as
// lseek's SEEK_DATA and SEEK_HOLE answer: -1 with ENXIO when there is none,
// with another errno when the file system cannot tell. It moves the file
// position, as lseek does.
off_t SysSeekData(int fd, off_t from, int hole);

// ------------------------------------------------ the journal of writes
// By path (plain_paths.cpp): the journal's own file, the new journal a prune
// writes and renames over it, and what a file given by name is.
int SysOpenJournal(const char* path, int flags, mode_t mode);
int SysRenameJournal(const char* from, const char* to);
int SysRemoveJournal(const char* path);
int SysIdentifyPath(const char* path, struct statx* info);
// On what is open (plain.cpp). SysIdentify is statx of a descriptor: the
// device, the inode and, where the file system keeps one, the birth time,
// which tell a file from a later one that was given the same inode.
int SysIdentify(int fd, struct statx* info);
// flock.
int SysLockJournal(int fd, int operation);
ssize_t SysReadJournal(int fd, void* data, size_t count, off_t offset);
ssize_t SysWriteJournal(int fd, const void* data, size_t count, off_t offset);
// fdatasync of the journal.
int SysFlushJournal(int fd);
// The bytes a store is about to replace, read from the file itself (the
// window in memory already holds the typed value).
ssize_t SysReadOldValue(int fd, void* data, size_t count, off_t offset);

// ------------------------------------------------ no plan fails (unplanned.cpp)
int SysCloseFolder(DIR* folder);
// Asks the system to start reading a range into the page cache
// (posix_fadvise WILLNEED); 0 or an errno.
int SysReadAhead(int fd, off_t offset, off_t length);
// 1 when the byte at offset is in the page cache (a read that may not wait,
// preadv2 RWF_NOWAIT, gets it), 0 when it is not, -1 when the system cannot
// tell.
int SysIsCached(int fd, off_t offset);

// ------------------------------------------------ mapped_read.cpp
// Releases what SysMapRead mapped, given the same count and offset.
void SysUnmapRead(const unsigned char* at, size_t count, off_t offset);
// Runs look(argument) over the bytes [offset, end) of the file, which a
// mapping of fd from SysMapRead holds at at and on up to mappedEnd: 1 when
// every byte it looked at was the file's (no page faulted, and the file
// still reaches end afterwards), 0 when not: then what look found is not
// to be trusted, and a read tells what the file holds. -1 with errno when
// look could not be run safely. look must hold nothing that leaving it
// midway would leak (see bus_guard.h).
int SysLookThroughMapping(int fd, const unsigned char* at, off_t offset, off_t end, off_t mappedEnd,
                          void (*look)(void*), void* argument);

// ------------------------------------------------ processors.cpp
// The processors this process may run on (its affinity mask, which taskset
// or a container may make fewer than those online), at least 1.
int SysProcessorCount();

#endif
