// Fault injection under the editor's system calls, for test programs only
// (see syscalls.h). A plan names one call of one kind, counted from 1 since the
// program started (or since FaultsClear), and what it does instead:
//
//   CALL:N:WHAT   CALL  open close read write seek tell flush stat hole map
//                       (open: the file for reading, and for writing when
//                       writing is switched on; write: the store of a typed
//                       byte; tell: the position a write asks for first;
//                       stat: the look at a path before it is opened, at the
//                       file opened, for its size, whether it could be
//                       written; when writing is switched on at the file
//                       shown, its name and the file opened; at the file and
//                       its name before each store and at the size after it;
//                       hole: the search's SEEK_DATA and SEEK_HOLE questions;
//                       map: the search's mapping of a window of the file,
//                       made only by a walk without helper threads)
//                       fcntl ioctl access opendir readdir fstatat chdir getcwd
//                       (fcntl: clearing O_NONBLOCK after an open; ioctl: a
//                       block device's size and whether it is read-only;
//                       access: whether the file opened may be written;
//                       opendir, readdir: the file list's folder, and /proc
//                       when an executable file is opened; fstatat: an entry
//                       of the list whose type its folder does not record,
//                       and each process's program in /proc; chdir: ":cd";
//                       getcwd: the working folder, at open of a relative
//                       name and for a file list of it)
//                       journal-open journal-lock journal-read journal-write
//                       journal-flush journal-rename old-value
//                       (the journal of writes: its open, flock, a read of
//                       it, a write of a record or of its header, the
//                       fdatasync before the store, a prune's rename;
//                       old-value: the read of the bytes a store replaces)
//                 N     the n-th call of that kind (1 is the first)
//                 WHAT  an errno name (EIO, ENOSPC, EFBIG, EROFS, EINTR, ...)
//                       or number: the call fails with it and does nothing;
//                       "short": a read or write moves half the bytes asked
//                       for (none when one byte is asked for); "end": the
//                       program is killed (SIGKILL) instead of making the
//                       call, as a crash or a power cut would end it
//
// e.g. "write:1:ENOSPC" or "read:3:short". Several plans may be in force.
#ifndef KOB_FAULTS_H
#define KOB_FAULTS_H

#include <cstddef>

// Adds a plan; returns 0 and leaves a message in error (size bytes) when the
// text is not one.
int FaultsPlan(const char* text, char* error, size_t size);
// Drops every plan and the hook below, and starts counting afresh.
void FaultsClear();
// Calls hook(argument) between a store's checks and the store itself, so
// that a test can change the file exactly there, as another program may;
// null removes it.
void FaultsBeforeEachStore(void (*hook)(void*), void* argument);
// Calls hook(argument) as the journal's record is flushed, before the
// store's checks, so that a test can replace the file while the flush
// waits for the disk; null removes it.
void FaultsDuringEachJournalFlush(void (*hook)(void*), void* argument);
// The calls of one kind made so far (since FaultsClear); -1 for an unknown kind.
long FaultsCallCount(const char* call);

#endif
