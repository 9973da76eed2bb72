// The store under SysStore, shared by plain.cpp and faults.cpp.
#ifndef KOB_MAPPED_STORE_H
#define KOB_MAPPED_STORE_H

#include <sys/types.h>

#include <cstddef>

// What SysStore promises (syscalls.h): bytes reach the file only through a
// shared mapping of their pages; a page past the end faults instead of
// growing the file, and the fault is caught here.
ssize_t StoreThroughMapping(int fd, const void* data, size_t count, off_t offset);

#endif
