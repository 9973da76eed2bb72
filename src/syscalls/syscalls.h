// The system calls under the file primitives, one function for each. The
// primitives call nothing else to touch an open file, so that a test program
// can put its own definitions underneath: every program links exactly one of
// plain.cpp (the system's calls as they are) and faults.cpp (the same calls,
// any of which a test can make fail). The editor's own programs link plain.cpp.
//
// Each returns what the system call returns and leaves errno as it leaves it.
// None of them retries anything: that is the primitives' decision.
#ifndef KOB_SYSCALLS_H
#define KOB_SYSCALLS_H

#include <sys/stat.h>
#include <sys/types.h>

int SysOpen(const char* path, int flags);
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
int SysStatPath(const char* path, struct stat* info);

// The search's questions about where a file keeps its data.
// The next offset at or after from that holds data (hole 0) or lies in a hole
// (hole 1), as lseek's SEEK_DATA and SEEK_HOLE answer: -1 with ENXIO when
// there is none, with another errno when the file system cannot tell. It
// moves the file position, as lseek does.
off_t SysSeekData(int fd, off_t from, int hole);
// Asks the system to start reading a range into the page cache
// (posix_fadvise WILLNEED); 0 or an errno.
int SysReadAhead(int fd, off_t offset, off_t length);
// 1 when the byte at offset is in the page cache (a read that may not wait,
// preadv2 RWF_NOWAIT, gets it), 0 when it is not, -1 when the system cannot
// tell.
int SysIsCached(int fd, off_t offset);

#endif
