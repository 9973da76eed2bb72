// Temporary files and folders under $TMPDIR (or /tmp), named tag-XXXXXX, for
// the unit and the end-to-end tests alike.
#ifndef KOB_TESTS_TEMP_FILES_H
#define KOB_TESTS_TEMP_FILES_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The template of a new name, for mkdtemp and mkstemp.
inline std::vector<char> TempTemplate(const std::string& tag) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + tag + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    return name;
}

// The new folder's path, or "" when none could be made.
inline std::string MakeTempFolder(const std::string& tag) {
    std::vector<char> name = TempTemplate(tag);
    return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
}

// A new file holding size bytes: its path, or "" when none could be made.
inline std::string MakeTempFile(const std::string& tag, const void* bytes, size_t size) {
    std::vector<char> name = TempTemplate(tag);
    const int fd = mkstemp(name.data());
    if (fd < 0) return std::string();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, static_cast<const char*>(bytes) + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    if (done < size) unlink(name.data());
    return done == size ? std::string(name.data()) : std::string();
}

// Removes the folder and everything in it. A test may have taken
// permissions away; they are given back first so that everything goes.
inline void RemoveTempFolder(const std::string& path) {
    if (path.empty()) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path, ec);
}

#endif
