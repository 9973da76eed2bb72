// Keeps the editor inside the run's folder: the fuzz program links these in
// place of the system's calls by path (src/syscalls/plain_paths.cpp), so
// every look at a path and every open of the editor comes here. While a run
// goes on, a path that does not lead
// into the run's folder fails with EACCES, as a file the user may not read
// would: the file list, ":cd" and the log can be fuzzed freely ('..', "/",
// any typed path) and still never reach another file. Outside a run (the
// fuzzer reading its corpus) the calls pass straight through.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "fuzz.h"
#include "syscalls/syscalls.h"

namespace kobfuzz {

namespace {

struct Confinement {
    int active;
    std::string folder;   // real path, no trailing '/'
    std::string fixture;  // real path of the run's file
    int fixtureLookups;
};

Confinement& Confined() {
    static Confinement confinement;
    return confinement;
}

// The real path of `path`, or "" when it does not resolve.
std::string RealPath(const char* path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string();
}

// 0 when the path may be used; otherwise the errno to fail with. Opening
// the fixture for reading, which only loading the file does, is counted;
// switching writing on opens it for writing and every write looks at its
// name, neither of which loads it again.
int Refusal(const char* path, int opensFile) {
    Confinement& c = Confined();
    if (!c.active) return 0;
    const std::string real = RealPath(path);
    if (real.empty()) return errno != 0 ? errno : ENOENT;
    if (opensFile && real == c.fixture) c.fixtureLookups++;
    if (real == c.folder || real.compare(0, c.folder.size() + 1, c.folder + "/") == 0) return 0;
    return EACCES;
}

}  // namespace

void ConfineTo(const std::string& folder, const std::string& fixture) {
    Confinement& c = Confined();
    c.folder = RealPath(folder.c_str());
    c.fixture = RealPath(fixture.c_str());
    c.fixtureLookups = 0;
    c.active = !c.folder.empty();
    if (!c.active) Fail("cannot resolve the run's folder %s", folder.c_str());
}

void ReleaseConfinement() {
    Confined().active = 0;
}

int TakeFixtureLookups() {
    const int count = Confined().fixtureLookups;
    Confined().fixtureLookups = 0;
    return count;
}

}  // namespace kobfuzz

namespace {

// 1, with errno set, when the call must fail.
int Refused(const char* path, int opensFile) {
    const int refusal = kobfuzz::Refusal(path, opensFile);
    if (refusal != 0) errno = refusal;
    return refusal != 0;
}

}  // namespace

int SysOpen(const char* path, int flags) {
    return Refused(path, (flags & O_ACCMODE) == O_RDONLY) ? -1 : open(path, flags);
}

int SysStatPath(const char* path, struct stat* info) {
    return Refused(path, 0) ? -1 : stat(path, info);
}

int SysCanWrite(const char* path) {
    return Refused(path, 0) ? -1 : faccessat(AT_FDCWD, path, W_OK, AT_EACCESS);
}

DIR* SysOpenFolder(const char* path) {
    return Refused(path, 0) ? nullptr : opendir(path);
}

int SysChangeFolder(const char* path) {
    return Refused(path, 0) ? -1 : chdir(path);
}

// The log, which the build puts outside every run's folder, is passed over
// while a run goes on, as a log that cannot be opened is.
int SysOpenLog(const char* path, int flags, mode_t mode) {
    return Refused(path, 0) ? -1 : open(path, flags, mode);
}

// Only a build that names no log folder makes one, and the fuzzer's names
// its own; were it called in a run, a folder not made yet would not resolve
// and be refused.
int SysMakeFolder(const char* path, mode_t mode) {
    return Refused(path, 0) ? -1 : mkdir(path, mode);
}

// The journal's calls by path reach only the journal, whose place is the
// build's log folder, never a path a run types: they are made as in the
// programs a user runs, so that the editor's bottom row is the same.
int SysOpenJournal(const char* path, int flags, mode_t mode) {
    return open(path, flags, mode);
}

int SysRenameJournal(const char* from, const char* to) {
    return rename(from, to);
}

int SysRemoveJournal(const char* path) {
    return unlink(path);
}

int SysIdentifyPath(const char* path, struct statx* info) {
    return statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, info);
}
