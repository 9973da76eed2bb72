// The mapping under SysMapRead, shared by plain.cpp and faults.cpp.
#ifndef KOB_MAPPED_READ_H
#define KOB_MAPPED_READ_H

#include <sys/types.h>

#include <cstddef>

// What SysMapRead promises (syscalls.h).
const unsigned char* MapForReading(int fd, size_t count, off_t offset);

#endif
