// What writing meets from outside the editor: another program shortening
// the file while bytes are written, a running program, a read-only device,
// and a working folder changed by the file list. The file is held open for
// writing only while writing is on, it never grows, and a byte goes only
// into the file that was opened.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "harness.h"
#include "hexdump_checks.h"

namespace kobtest {
namespace {

namespace fs = std::filesystem;

const char* const kWritingOn = "^ Writing is ON, OFF = :r<enter>. ATTENTION: CHANGES ARE APPLIED IMMEDIATELY!";

// Until SIGTERM, cuts file to 500 bytes and gives it back its 1,000, looking
// at the size after each step. Returns the number of looks that found
// another size than the one just set (at most 253), 254 when a step failed.
int ShortenAndRestore(const std::string& file) {
    static volatile sig_atomic_t stop = 0;
    signal(SIGTERM, [](int) { stop = 1; });
    int wrong = 0;
    struct stat st;
    while (!stop) {
        for (off_t size : {500, 1000}) {
            if (truncate(file.c_str(), size) != 0) return 254;
            if (stat(file.c_str(), &st) != 0 || st.st_size != size) wrong++;
        }
    }
    return wrong < 253 ? wrong : 253;
}

class WriteAccess : public KobTest {
protected:
    // The bottom row of each dump a <dump> asked for, in order.
    static std::vector<std::string> BottomRows(const Result& r) {
        std::vector<std::string> rows;
        for (const Screen* s : r.allLabelled("dump ")) rows.push_back(s->rowTrimmed(s->height - 1));
        return rows;
    }
};

// Another program shortens the file and restores it again and again while
// the editor writes byte 950 over and over. No write may make the file
// longer than the other program left it: it is 500 or 1,000 bytes at every
// look.
TEST_F(WriteAccess, NoWriteMakesTheFileLongerWhileAnotherProgramShortensIt) {
    makeFile("data.bin", 1000, PatternByte);
    const std::string file = path("data.bin");
    const pid_t other = fork();
    if (other == 0) _exit(ShortenAndRestore(file));
    ASSERT_GT(other, 0);
    std::string keys = ":w<Enter>";
    for (int i = 0; i < 20000; i++) keys += "<Esc>:950<Enter>i41<Right>";
    KobRun run;
    run.keys = keys;
    run.args = {"data.bin"};
    // The race is the store's, not the journal's: a folder that does not
    // exist keeps the journal off, so that its flush per byte does not take
    // most of the run on a slow disk.
    run.deviceOptions = {"--journal-folder", path("no-journal")};
    run.timeoutSeconds = 120;
    const Result r = kob(run);
    kill(other, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "looks that found a size the other program did not set";
    EXPECT_EQ(fs::file_size(file), 1000u);
}

// A program that runs can be shown; it is opened for reading only, so it
// keeps running and can be started again, and writing says why it is off.
TEST_F(WriteAccess, RunningProgramIsShownReadOnly) {
    const std::string program = path("program");
    const pid_t running = StartRunningProgram(program, 60);
    ASSERT_GT(running, 0);
    const std::string before = readFile("program");
    const Result r = kob("<dump>:w<Enter><dump>i<dump>41<Right>:r<Enter><dump>", {"program"});
    EndChild(running);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> rows = BottomRows(r);
    ASSERT_EQ(rows.size(), 4u) << r.out;
    EXPECT_EQ(rows[0].substr(0, 16), " --RO-- [0.00%] ") << r.requested(1);
    EXPECT_EQ(r.requested(1).cells(1, 0, 11), "7F 45 4C 46") << r.requested(1);
    EXPECT_EQ(rows[1], "^ WRITE MODE IS DISABLED (file is a running program)!");
    EXPECT_EQ(rows[2], "^ WRITE MODE IS DISABLED (file is a running program)!");
    EXPECT_EQ(rows[3].substr(0, 7), " --RO--");
    EXPECT_TRUE(readFile("program") == before) << "the running program was changed";
}

// A read-only block device (a loop device set up read-only) shows "--RO--"
// and refuses writing from the start; the file under it keeps every byte.
TEST_F(WriteAccess, ReadOnlyDeviceIsShownReadOnly) {
    makeFile("image.bin", 4096, PatternByte);
    const std::string setUp = "losetup -r -f --show " + path("image.bin") + " 2>/dev/null";
    FILE* out = popen(setUp.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char device[64] = {0};
    const bool made = std::fgets(device, sizeof device, out) != nullptr;
    pclose(out);
    if (!made) GTEST_SKIP() << "no read-only loop device can be set up here";
    std::string loop(device);
    loop.erase(loop.find_last_not_of('\n') + 1);
    const Result r = kob("<dump>:w<Enter><dump>i<dump>41<Right>", {loop});
    std::system(("losetup -d " + loop).c_str());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> rows = BottomRows(r);
    ASSERT_EQ(rows.size(), 3u) << r.out;
    EXPECT_EQ(rows[0].substr(0, 7), " --RO--") << r.requested(1);
    EXPECT_EQ(rows[1], "^ WRITE MODE IS DISABLED (file is write-protected)!");
    EXPECT_EQ(rows[2], "^ WRITE MODE IS DISABLED (file is write-protected)!");
    EXPECT_EQ(DescribeDifference(readFile("image.bin"), PatternBytes(4096)), "");
}

// The file list's ":cd" changes the working folder; the file opened by a
// relative name is still the one written, not a file of that name in the
// new folder.
TEST_F(WriteAccess, WriteAfterAFolderChangeGoesToTheFileOpened) {
    makeFile("h.bin", 1000, PatternByte);
    makeFolder("sub");
    makeFile("sub/h.bin", 1000, PatternByte);
    const Result r = kob(":ls<Enter>:cd sub<Enter><Esc>:w<Enter><dump>i41<Right><dump>", {"h.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.requested(1).rowTrimmed(24), kWritingOn) << r.requested(1);
    EXPECT_EQ(r.requested(2).rowTrimmed(24).find("--OVERWRITE-- [0.20%] [1/1000]"), 1u) << r.requested(2);
    EXPECT_EQ(DescribeDifference(readFile("h.bin"), WithChanges(PatternBytes(1000), {{0, 0x41}})), "");
    EXPECT_EQ(DescribeDifference(readFile("sub/h.bin"), PatternBytes(1000)), "");
}

}  // namespace
}  // namespace kobtest
