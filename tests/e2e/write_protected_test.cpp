// A file the user may read but not write: it opens read-only and says why
// writing is refused; a file that could not be opened at all offers nothing
// to write or to edit. As root, whom permissions do not stop, the editor runs
// as the user nobody (65534); as anyone else, as the test itself.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "harness.h"
#include "hexdump_checks.h"

namespace kobtest {
namespace {

const char* const kWriteProtected = "^ WRITE MODE IS DISABLED (file is write-protected)!";
const char* const kWritingOn = "^ Writing is ON, OFF = :r<enter>. ATTENTION: CHANGES ARE APPLIED IMMEDIATELY!";

// Whether the user nobody can run program in folder (asked as root).
bool NobodyCanRun(const std::string& program, const std::string& folder) {
    const int status = RunInChild(
        [&] { return access(program.c_str(), X_OK) == 0 && access(folder.c_str(), R_OK | X_OK) == 0 ? 0 : 1; }, true);
    return status == 0;
}

// The n-th dump asked for with <dump>.
const Screen& Dump(const Result& r, int n) {
    static const Screen none;
    int seen = 0;
    for (const Screen& s : r.dumps)
        if (s.label.rfind("dump ", 0) == 0 && ++seen == n) return s;
    ADD_FAILURE() << "no dump " << n;
    return none;
}

class WriteProtected : public KobTest {
protected:
    void SetUp() override {
        KobTest::SetUp();
        // The folder and both files are open to the other user; only
        // free.bin may be written.
        ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
        makeFile("locked.bin", 1000, PatternByte);
        ASSERT_EQ(chmod(path("locked.bin").c_str(), 0444), 0);
        makeFile("free.bin", 1000, PatternByte);
        ASSERT_EQ(chmod(path("free.bin").c_str(), 0666), 0);
        if (geteuid() != 0) return;
        uid_ = static_cast<int>(kNobody);
        // A build folder the other user cannot reach: a copy of the program
        // in the test's folder.
        if (!NobodyCanRun(KOB_HEADLESS_PATH, dir())) {
            program_ = path("kob-headless");
            std::error_code ec;
            std::filesystem::copy_file(KOB_HEADLESS_PATH, program_, ec);
            ASSERT_FALSE(ec) << ec.message();
            ASSERT_EQ(chmod(program_.c_str(), 0755), 0);
        }
        if (!NobodyCanRun(program_.empty() ? KOB_HEADLESS_PATH : program_, dir()))
            GTEST_SKIP() << "user " << uid_ << " cannot reach " << dir();
    }

    Result run(const std::string& keys, const std::vector<std::string>& args) const {
        KobRun launch;
        launch.keys = keys;
        launch.args = args;
        launch.uid = uid_;
        launch.program = program_;
        return kob(launch);
    }

private:
    int uid_ = -1;
    std::string program_;
};

// The bytes show with "--RO--", and ":w" and 'i' say why writing is refused;
// nothing typed reaches the file.
TEST_F(WriteProtected, OpensReadOnlyAndRefusesWriting) {
    const Result r = run("<dump>:w<Enter><dump>i<dump>41<Right>:w<Enter>o42<Left>", {"locked.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Screen& opened = Dump(r, 1);
    EXPECT_EQ(opened.cells(1, 0, 2), Hex(PatternByte(0))) << opened;
    EXPECT_EQ(opened.rowTrimmed(24), " --RO-- [0.00%] [0/1000] [003,0x03,EOX] [locked.bin]") << opened;
    for (int n : {2, 3}) {
        EXPECT_EQ(Dump(r, n).rowTrimmed(24), kWriteProtected) << Dump(r, n);
        EXPECT_EQ(Dump(r, n).modeAt(0, 24), 1) << Dump(r, n);
    }
    const Screen& s = r.screen();
    EXPECT_EQ(s.rowTrimmed(24).substr(0, 7), " --RO--") << s;
    EXPECT_EQ(DescribeDifference(readFile("locked.bin"), PatternBytes(1000)), "");
}

// A file that cannot be opened at all: the error line, and then ":w" says
// nothing and 'i' does nothing, before and after Escape has cleared it.
TEST_F(WriteProtected, FileThatCannotBeOpenedOffersNothingToWrite) {
    ASSERT_EQ(chmod(path("locked.bin").c_str(), 0), 0);
    const Result r = run(":w<Enter><dump>i<dump><Esc>:w<Enter><dump>i<dump>41<Right>", {"locked.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string error = "^ERROR 13: Failed to read file locked.bin";
    EXPECT_EQ(Dump(r, 1).rowTrimmed(24), error) << Dump(r, 1);
    EXPECT_EQ(Dump(r, 2).rowTrimmed(24), error) << Dump(r, 2);
    const std::string status = "  [0.00%] [0/0] [---,0x--,---] [locked.bin]";
    EXPECT_EQ(Dump(r, 3).rowTrimmed(24), status) << Dump(r, 3);
    EXPECT_EQ(Dump(r, 4).rowTrimmed(24), status) << Dump(r, 4);
    ASSERT_EQ(chmod(path("locked.bin").c_str(), 0644), 0);
    EXPECT_EQ(DescribeDifference(readFile("locked.bin"), PatternBytes(1000)), "");
}

// Another file opened from the file list starts afresh, either way round.
TEST_F(WriteProtected, FileFromTheListStartsAfresh) {
    const Result toFree = run(":ls<Enter>free<Enter>:w<Enter><dump>i41<Right>", {"locked.bin"});
    EXPECT_EQ(Dump(toFree, 1).rowTrimmed(24), kWritingOn) << Dump(toFree, 1);
    EXPECT_EQ(DescribeDifference(readFile("free.bin"), WithChanges(PatternBytes(1000), {{0, 0x41}})), "");

    makeFile("free.bin", 1000, PatternByte);
    const Result toLocked = run(":w<Enter>:ls<Enter>lock<Enter><dump>i<dump>41<Right>", {"free.bin"});
    EXPECT_EQ(Dump(toLocked, 1).rowTrimmed(24).substr(0, 7), " --RO--") << Dump(toLocked, 1);
    EXPECT_EQ(Dump(toLocked, 2).rowTrimmed(24), kWriteProtected) << Dump(toLocked, 2);
    EXPECT_EQ(DescribeDifference(readFile("locked.bin"), PatternBytes(1000)), "");
    EXPECT_EQ(DescribeDifference(readFile("free.bin"), PatternBytes(1000)), "");
}

}  // namespace
}  // namespace kobtest
