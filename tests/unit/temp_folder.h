// A temporary folder per test, under $TMPDIR (or /tmp), removed with
// everything in it, also when a test took its permissions away.
#ifndef KOB_UNIT_TEMP_FOLDER_H
#define KOB_UNIT_TEMP_FOLDER_H

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The new folder's path, or "" when none could be made.
inline std::string MakeTempFolder(const std::string& tag) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + tag + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
}

inline void RemoveTempFolder(const std::string& path) {
    if (path.empty())
        return;
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

#endif
