// Temporary files and folders under $TMPDIR (or /tmp), and a folder per test
// removed with everything in it, also when a test took its permissions away.
#ifndef KOB_UNIT_FOLDER_FIXTURE_H
#define KOB_UNIT_FOLDER_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kob.h"

// The template of a new name under $TMPDIR (or /tmp), tag-XXXXXX, for
// mkdtemp and mkstemp.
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
    const bool written = size == 0 || write(fd, bytes, size) == static_cast<ssize_t>(size);
    close(fd);
    if (!written) unlink(name.data());
    return written ? std::string(name.data()) : std::string();
}

inline void RemoveTempFolder(const std::string& path) {
    if (path.empty()) return;
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

// A test with a folder of its own, the log pointed into it, and the
// read-only switch off; both globals are put back afterwards.
class FolderTest : public ::testing::Test {
protected:
    explicit FolderTest(const char* tag) : folderTag(tag) {}
    void SetUp() override {
        folder = MakeTempFolder(folderTag);
        ASSERT_FALSE(folder.empty());
        savedReadOnly = SW_READ_ONLY;
        SW_READ_ONLY = 0;
        savedLogfile = logfile;
        UseLog(folder + "/kob.log");
    }
    void TearDown() override {
        SW_READ_ONLY = savedReadOnly;
        logfile = savedLogfile;
        RemoveTempFolder(folder);
    }
    void UseLog(const std::string& path) {
        logPath = path;
        logfile = logPath.c_str();
    }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::string folder;
    std::string logPath;

private:
    const char* folderTag;
    int savedReadOnly = 0;
    const char* savedLogfile = nullptr;
};

#endif
