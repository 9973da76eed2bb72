// Listing a folder on POSIX, and the path separator the file browser joins
// paths with.
#include <fnmatch.h>

#include <cerrno>
#include <cstring>

#include "CBuffer.h"
#include "ioDIR.h"
#include "syscalls/syscalls.h"

// The current directory, and after a listing the search pattern that
// was formed for it ("folder/mask").
static char Pwd[1024];

const char* ioLowLevel::ioListedPattern() {
    return Pwd;
}

char ioLowLevel::ioGetFileSeparatorChar() {
    return '/';
}

// "*.*" is how the file browser asks for everything; on POSIX most names have
// no dot, so it cannot be handed to fnmatch as it stands.
static int MatchesMask(const char* name, const char* mask) {
    if (mask == nullptr || std::strcmp(mask, "*.*") == 0) return 1;
    return fnmatch(mask, name, 0) == 0 ? 1 : 0;
}

static int AddEntry(ioDIR* list, const char* name, int isFolder) {
    return list->AddElement(DIRFILE{name, isFolder});
}

// A symbolic link counts as what it points to; a dangling one is a file. The
// folder's own record of the type spares a look at every entry: only links
// and entries of a file system that does not record types are looked at.
static int IsFolder(int folder, const dirent* found) {
    if (found->d_type != DT_LNK && found->d_type != DT_UNKNOWN) return found->d_type == DT_DIR ? 1 : 0;
    struct stat info;
    if (SysStatAt(folder, found->d_name, &info) != 0) return 0;
    return S_ISDIR(info.st_mode) ? 1 : 0;
}

// Every other name, in the order the system gives them. "." and ".." are
// already at the head of the list, wherever readdir puts them.
static int AddFolderContents(ioDIR* list, DIR* folder, const char* mask) {
    const int fd = dirfd(folder);
    for (;;) {
        errno = 0;
        const dirent* found = SysReadFolder(folder);
        if (found == nullptr) return errno;
        const char* name = found->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (std::strlen(name) >= DIRFILE_NAME_SIZE || !MatchesMask(name, mask)) continue;
        if (!AddEntry(list, name, IsFolder(fd, found))) return ENOMEM;
    }
}

int ioLowLevel::ioListDirectory(ioDIR* list, const char* path, const char* mask) {
    if (list == nullptr || path == nullptr) return -1;
    list->Reset();
    if (path[0] == 0) {
        std::memset(Pwd, 0, sizeof Pwd);
        if (SysCurrentFolder(Pwd, sizeof Pwd) == nullptr) {
            const int code = errno;
            std::memset(Pwd, 0, sizeof Pwd);
            if (AddEntry(list, ".", 1)) AddEntry(list, "..", 1);
            return code;
        }
        path = Pwd;
    }
    // The folder must fit szPath, and "folder/mask" must fit Pwd. A longer
    // folder is not cut (that would list some other folder): it lists as a
    // folder that cannot be read, with szPath left empty.
    const char* shownMask = mask != nullptr ? mask : "*.*";
    const size_t length = std::strlen(path);
    if (length >= sizeof list->szPath || length + 1 + std::strlen(shownMask) >= sizeof Pwd) {
        if (AddEntry(list, ".", 1)) AddEntry(list, "..", 1);
        return ENAMETOOLONG;
    }
    std::memcpy(list->szPath, path, length + 1);
    std::memcpy(Pwd, list->szPath, length);
    Pwd[length] = ioGetFileSeparatorChar();
    std::memcpy(Pwd + length + 1, shownMask, std::strlen(shownMask) + 1);

    if (!AddEntry(list, ".", 1) || !AddEntry(list, "..", 1)) return ENOMEM;
    DIR* folder = SysOpenFolder(list->szPath);
    if (folder == nullptr) return errno;
    const int code = AddFolderContents(list, folder, mask);
    SysCloseFolder(folder);
    return code;
}
