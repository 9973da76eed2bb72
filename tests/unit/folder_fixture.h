// A folder per test, removed with everything in it (temp_files.h), with the
// editor's globals a test may change put back.
#ifndef KOB_UNIT_FOLDER_FIXTURE_H
#define KOB_UNIT_FOLDER_FIXTURE_H

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kob.h"
#include "temp_files.h"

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
