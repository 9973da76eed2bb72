// The file-list screen's key loop: typing, Enter on an entry or a ":cd"
// command, and leaving. The drawing applies the movement keys.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kob.h"
#include "syscalls/syscalls.h"

namespace {

enum { LS_STAY = 0, LS_LEAVE = 1, LS_TOO_LONG = 2, LS_LIST_FAILED = 3, LS_NOT_A_FOLDER = 4 };

// A folder text is handed to the listing, which needs room in its 1024-byte
// fields for the separator, the mask "*.*" and the terminator.
const size_t MAX_FOLDER_TEXT = sizeof(ioDIR::szPath) - sizeof("/*.*");

const size_t MAX_TYPED = 1022;

// folder + separator + name; no separator after an empty folder text (the
// current directory) or after the root, which already ends in one.
void JoinPath(CStr* out, CStr* folder, const char* name) {
    const char separator = ioLowLevel::ioGetFileSeparatorChar();
    out->append(folder->get());
    const size_t length = folder->getsize();
    if (length != 0 && folder->get(length - 1) != separator) out->append(separator);
    out->append(name);
}

void Assign(CStr* to, const char* text) {
    to->clear();
    to->append(text);
}

// Up one folder: everything up to and including the last separator goes.
// Going up from a folder directly below the root, or from the root itself,
// gives the root.
void StripLastFolder(CStr* folder) {
    const char separator = ioLowLevel::ioGetFileSeparatorChar();
    const int fromRoot = folder->get(0) == separator;
    while (folder->getsize() != 0) {
        const char last = folder->get(folder->getsize() - 1);
        folder->del();
        if (last == separator) break;
    }
    if (folder->getsize() == 0 && fromRoot) folder->append(separator);
}

// An absolute folder is kept as typed, without trailing separators (but
// the root stays "/"), so that paths joined to it do not double them.
void TrimTrailingSeparators(CStr* folder) {
    const char separator = ioLowLevel::ioGetFileSeparatorChar();
    while (folder->getsize() > 1 && folder->get(folder->getsize() - 1) == separator) folder->del();
}

// "." and ".." and doubled separators of a full path worked out by name, as
// a shell's cd does, so that ".." also leads out of a folder that does not
// exist.
void NormaliseFolder(CStr* path) {
    const char separator = ioLowLevel::ioGetFileSeparatorChar();
    CStr normal(0);
    for (const char* name = path->get(); *name != 0;) {
        while (*name == separator) name++;
        const char* end = name;
        while (*end != 0 && *end != separator) end++;
        const size_t length = static_cast<size_t>(end - name);
        if (length == 2 && name[0] == '.' && name[1] == '.') {
            StripLastFolder(&normal);
        } else if (length > 0 && !(length == 1 && name[0] == '.')) {
            if (normal.getsize() == 0 || normal.get(normal.getsize() - 1) != separator) normal.append(separator);
            for (const char* c = name; c < end; c++) normal.append(*c);
        }
        name = end;
    }
    if (normal.getsize() == 0) normal.append(separator);
    Assign(path, normal.get());
}

// The user's home folder: $HOME, else the user's entry in the password
// database; null when neither names one.
const char* HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != 0) return home;
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] != 0 ? entry->pw_dir : nullptr;
}

// A path that names a file, or leads through one, can never be listed, and
// unlike a missing folder there is nothing to climb out of. opendir says
// ENOTDIR for both without a stat of the file, which the fuzzer's
// confinement would count as the file being opened again.
int IsNotAFolder(const char* path) {
    if (path[0] == 0) return 0;
    DIR* folder = SysOpenFolder(path);
    if (folder == nullptr) return errno == ENOTDIR;
    SysCloseFolder(folder);
    return 0;
}

// The process's current directory follows a ":cd", for ":cd" alone to list
// it again. Returns 0 when it cannot: the folder's listing then says why.
int EnterFolder(const char* path) {
    return path[0] != 0 && SysChangeFolder(path) == 0;
}

// Where a ":cd" target leads. An empty target is the current directory (an
// empty folder text), an absolute one is kept as typed, "~" and "~/..."
// start from the home folder, and any other target from the folder shown.
void ResolveTarget(CStr* out, CStr* folder, const char* target) {
    const char separator = ioLowLevel::ioGetFileSeparatorChar();
    const int fromHome = target[0] == '~' && (target[1] == 0 || target[1] == separator);
    const char* home = fromHome ? HomeFolder() : nullptr;
    if (home != nullptr) {
        out->append(home);
        out->append(target + 1);
    } else if (target[0] == 0 || target[0] == separator || folder->getsize() == 0) {
        out->append(target);
    } else {
        JoinPath(out, folder, target);
    }
    if ((home != nullptr || target[0] != separator) && out->get(0) == separator) NormaliseFolder(out);
    TrimTrailingSeparators(out);
}

}  // namespace

int CHexEd::ListFolder(CStr* folder) {
    // The current directory by its full path, however long: a folder too
    // deep for the list's fields still has a name to climb out of.
    if (folder->getsize() == 0) {
        char* current = SysCurrentFolder(nullptr, 0);
        if (current != nullptr) Assign(folder, current);
        std::free(current);
    }
    pDir->Reset();
    pScreen->DrawCommandLine("LS: Opening folder...", 0);
    pScreen->commit();
    nListError = ioLowLevel::ioListDirectory(pDir, folder->get(), "*.*");
    pScreen->DrawCommandLine("LS: Sorting...", 0);
    pScreen->commit();
    pDir->Sort(0, 0, 0);
    // A folder that the list's fields cannot hold keeps its text, so that
    // ".." leads out of it.
    if (pDir->szPath[0] != 0) Assign(folder, pDir->szPath);
    return nListError;
}

int CHexEd::OpenSelected(CStr* folder) {
    const DIRFILE* entry = pDir->ElementAt(pDir->GetSelectedItem());
    if (entry == nullptr) return LS_STAY;
    if (entry->bDirectory && std::strcmp(entry->szName, "..") == 0) {
        StripLastFolder(folder);
        return ListFolder(folder) != 0 ? LS_LIST_FAILED : LS_STAY;
    }
    CStr path(0);
    JoinPath(&path, folder, entry->szName);
    if (!entry->bDirectory) {
        LoadFile(path.get());
        return LS_LEAVE;
    }
    if (path.getsize() > MAX_FOLDER_TEXT) return LS_TOO_LONG;
    Assign(folder, path.get());
    return ListFolder(folder) != 0 ? LS_LIST_FAILED : LS_STAY;
}

// ":cd" with or without blanks before the target; ":cd" alone lists the
// current directory. A relative target is shown and kept as the full path of
// the folder it leads to, since the list joins every later path to the
// folder text. A folder that cannot be read lists ".." alone, and says why;
// a file is refused and the folder stays.
int CHexEd::ChangeFolder(CStr* folder, CStr* refused) {
    const char* command = pDir->strCommand.get();
    if (std::strncmp(command + 1, "cd", 2) != 0) return LS_STAY;
    const char* target = command + 3;
    while (*target == ' ') target++;

    CStr chosen(0);
    ResolveTarget(&chosen, folder, target);
    // Refused before the current directory moves there.
    if (chosen.getsize() > MAX_FOLDER_TEXT) return LS_TOO_LONG;
    if (IsNotAFolder(chosen.get())) {
        Assign(refused, chosen.get());
        return LS_NOT_A_FOLDER;
    }
    EnterFolder(chosen.get());
    Assign(folder, chosen.get());
    return ListFolder(folder) != 0 ? LS_LIST_FAILED : LS_STAY;
}

void CHexEd::dolistfiles() {
    CStr folderText(0);
    CStr* folder = &folderText;
    folder->append(pDir->szPath);
    CStr refused(0);
    int next = LS_STAY;
    if (pDir->CountElements() == 0 && ListFolder(folder) != 0) next = LS_LIST_FAILED;
    pDir->strCommand.clear();
    nScreen = SCREEN_LS;
    for (;;) {
        DrawScreen(SCREEN_CURRENT);
        // Each stays on the bottom row until the next key.
        if (next == LS_TOO_LONG) {
            pScreen->ShowError(ENAMETOOLONG, "folder path longer than %d characters, folder not changed",
                               static_cast<int>(MAX_FOLDER_TEXT));
        } else if (next == LS_LIST_FAILED) {
            pScreen->ShowError(static_cast<unsigned int>(nListError), "cannot open folder %s", folder->get());
        } else if (next == LS_NOT_A_FOLDER) {
            pScreen->ShowError(ENOTDIR, "cannot open folder %s", refused.get());
        }
        next = LS_STAY;
        int key = pInput->GetInput();
        if (bQuit) return;
        if (key == KEY_ESCAPE)
            next = LS_LEAVE;
        else if (key == KEY_ENTER && pDir->strCommand.get()[0] == ':')
            next = ChangeFolder(folder, &refused);
        else if (key == KEY_ENTER)
            next = OpenSelected(folder);
        else if (key == KEY_BACKSPACE)
            pDir->strCommand.del();
        else if (key == KEY_CTRL_Z && pDir->strCommand.getsize() == 0)
            pScreen->suspend();  // in list mode; typed text keeps it as before
        else if (key >= 32 && key <= 126 && pDir->strCommand.getsize() <= MAX_TYPED)
            key = pDir->strCommand.append(static_cast<char>(key)) ? 0 : key;
        pDir->nLastKey = key;
        if (next == LS_LEAVE) {
            nScreen = SCREEN_HEXDUMP;
            DrawScreen(SCREEN_COMMANDLINE);
            return;
        }
    }
}
