// Keeps the editor inside the run's folder. The fuzz program is linked with
// -Wl,--wrap for open, stat, opendir and chdir (and open64 and stat64, their
// names with 64-bit offsets), so every such call of the editor comes here
// first. While a run goes on, a path that does not lead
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
#include <cstdarg>
#include <cstring>
#include <string>

#include "fuzz.h"

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
int __real_stat(const char* path, struct stat* st);
int __real_stat64(const char* path, struct stat64* st);
DIR* __real_opendir(const char* path);
int __real_chdir(const char* path);
}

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

extern "C" {

namespace {

mode_t ModeArgument(int flags, va_list args) {
    const int creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return creates ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// 1, with errno set, when the call must fail.
int Refused(const char* path, int opensFile) {
    const int refusal = kobfuzz::Refusal(path, opensFile);
    if (refusal != 0) errno = refusal;
    return refusal != 0;
}

}  // namespace

int __wrap_open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    return Refused(path, (flags & O_ACCMODE) == O_RDONLY) ? -1 : __real_open(path, flags, mode);
}

int __wrap_open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeArgument(flags, args);
    va_end(args);
    return Refused(path, (flags & O_ACCMODE) == O_RDONLY) ? -1 : __real_open64(path, flags, mode);
}

int __wrap_stat(const char* path, struct stat* st) {
    return Refused(path, 0) ? -1 : __real_stat(path, st);
}

int __wrap_stat64(const char* path, struct stat64* st) {
    return Refused(path, 0) ? -1 : __real_stat64(path, st);
}

DIR* __wrap_opendir(const char* path) {
    return Refused(path, 0) ? nullptr : __real_opendir(path);
}

int __wrap_chdir(const char* path) {
    return Refused(path, 0) ? -1 : __real_chdir(path);
}

}  // extern "C"
