// The file-list screen's key loop: typing, Enter on an entry or a ":cd"
// command, and leaving. The drawing applies the movement keys.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kob.h"

namespace {

enum { LS_STAY = 0, LS_LEAVE = 1, LS_TOO_LONG = 2 };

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

}  // namespace

void CHexEd::ListFolder(CStr* folder) {
    pDir->Reset();
    pScreen->DrawCommandLine("LS: Opening folder...", 0);
    pScreen->commit();
    ioLowLevel::ioListDirectory(pDir, folder->get(), "*.*");
    pScreen->DrawCommandLine("LS: Sorting...", 0);
    pScreen->commit();
    pDir->Sort(0, 0, 0);
    Assign(folder, pDir->szPath);
}

int CHexEd::OpenSelected(CStr* folder) {
    const DIRFILE* entry = pDir->ElementAt(pDir->GetSelectedItem());
    if (entry == nullptr) return LS_STAY;
    if (entry->bDirectory && std::strcmp(entry->szName, "..") == 0) {
        StripLastFolder(folder);
        ListFolder(folder);
        return LS_STAY;
    }
    CStr path(0);
    JoinPath(&path, folder, entry->szName);
    if (!entry->bDirectory) {
        LoadFile(path.get());
        return LS_LEAVE;
    }
    if (path.getsize() > MAX_FOLDER_TEXT) return LS_TOO_LONG;
    Assign(folder, path.get());
    ListFolder(folder);
    return LS_STAY;
}

// ":cd" with or without blanks before the target; ":cd" alone lists the
// current directory. A relative target is shown and kept as the full path of
// the folder it leads to, since the list joins every later path to the
// folder text. A target that cannot be entered is kept as typed, which lists
// as "." and ".." only.
int CHexEd::ChangeFolder(CStr* folder) {
    const char* command = pDir->strCommand.get();
    if (std::strncmp(command + 1, "cd", 2) != 0) return LS_STAY;
    const char* target = command + 3;
    while (*target == ' ') target++;
    const int relative = target[0] != 0 && target[0] != ioLowLevel::ioGetFileSeparatorChar();

    CStr chosen(0);
    chosen.append(target);
    TrimTrailingSeparators(&chosen);
    if (!relative && chosen.getsize() > MAX_FOLDER_TEXT) return LS_TOO_LONG;
    // Resolved before the change, so that a folder too deep to be shown is
    // refused before the current directory moves there.
    char* resolved = relative ? realpath(target, nullptr) : nullptr;
    if (resolved != nullptr && std::strlen(resolved) > MAX_FOLDER_TEXT) {
        std::free(resolved);
        return LS_TOO_LONG;
    }
    const int entered = target[0] != 0 && chdir(target) == 0;
    if (entered && resolved != nullptr) Assign(&chosen, resolved);
    std::free(resolved);
    if (chosen.getsize() > MAX_FOLDER_TEXT) return LS_TOO_LONG;
    Assign(folder, chosen.get());
    ListFolder(folder);
    return LS_STAY;
}

void CHexEd::dolistfiles() {
    CStr folderText(0);
    CStr* folder = &folderText;
    folder->append(pDir->szPath);
    if (pDir->CountElements() == 0) ListFolder(folder);
    pDir->strCommand.clear();
    nScreen = SCREEN_LS;
    int next = LS_STAY;
    for (;;) {
        DrawScreen(SCREEN_CURRENT);
        if (next == LS_TOO_LONG) {
            // Stays on the bottom row until the next key.
            pScreen->ShowError(ENAMETOOLONG, "folder path longer than %d characters, folder not changed",
                               static_cast<int>(MAX_FOLDER_TEXT));
        }
        next = LS_STAY;
        int key = pInput->GetInput();
        if (bQuit) return;
        if (key == KEY_ESCAPE)
            next = LS_LEAVE;
        else if (key == KEY_ENTER && pDir->strCommand.get()[0] == ':')
            next = ChangeFolder(folder);
        else if (key == KEY_ENTER)
            next = OpenSelected(folder);
        else if (key == KEY_BACKSPACE)
            pDir->strCommand.del();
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
