// The file primitives on calls that fail: an interrupted call is made again,
// a short transfer is carried on, a write that takes nothing is an error, a
// failed end-of-file probe finds no end, and a file whose size cannot be
// learnt is not opened. The faults come from the test programs' system calls
// (syscalls/faults.h).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "folder_fixture.h"
#include "kob.h"
#include "syscalls/faults.h"

namespace {

const char kContents[] = "abcdefgh";
// The file's name, which a write checks still leads to the file.
std::string gPath;

struct PrimitiveCase {
    const char* name;
    const char* plan;
    // Runs one primitive on the open file; returns what it returned.
    std::function<long(ioLowLevel&, void*)> run;
    long result;
    int error;
    const char* contents;  // the file afterwards
};

std::ostream& operator<<(std::ostream& out, const PrimitiveCase& c) {
    return out << c.name;
}

long ReadAll(ioLowLevel& io, void* handle) {
    char data[sizeof kContents] = {0};
    const long got = io.ioReadFile(handle, data, 8);
    return std::strncmp(data, kContents, static_cast<size_t>(got)) == 0 ? got : -1;
}

long WriteXY(ioLowLevel& io, void* handle) {
    return io.ioWriteFile(handle, gPath.c_str(), "XY", 2);
}

long WriteX(ioLowLevel& io, void* handle) {
    return io.ioWriteFile(handle, gPath.c_str(), "X", 1);
}

long Flush(ioLowLevel& io, void* handle) {
    io.ioFlushFile(handle);
    return 0;
}

long Seek(ioLowLevel& io, void* handle) {
    return io.ioSeekFile(handle, 3);
}

long ProbeAfterSix(ioLowLevel& io, void* handle) {
    char data[6];
    io.ioReadFile(handle, data, 6);
    return io.ioIsEofFile(handle);
}

class FileFaultTest : public FolderTest, public ::testing::WithParamInterface<PrimitiveCase> {
protected:
    FileFaultTest() : FolderTest("kob-faults") {}
    void SetUp() override {
        FolderTest::SetUp();
        path = folder + "/file";
        gPath = path;
        std::ofstream(path, std::ios::binary) << kContents;
        FaultsClear();
    }
    void TearDown() override {
        FaultsClear();
        FolderTest::TearDown();
    }
    void Plan(const char* plan) {
        char error[160];
        ASSERT_TRUE(FaultsPlan(plan, error, sizeof error)) << error;
    }
    std::string path;
};

// Open for reading, then for writing, then one call of the primitive on the
// handle for writing; calls are counted from there on.
TEST_P(FileFaultTest, PrimitiveKeepsItsPromise) {
    const PrimitiveCase& c = GetParam();
    ioLowLevel io;
    void* shown = io.ioOpenFile(path.c_str());
    ASSERT_NE(shown, nullptr);
    void* handle = io.ioOpenForWriting(shown, path.c_str());
    ASSERT_NE(handle, nullptr) << io.err();
    FaultsClear();
    Plan(c.plan);
    EXPECT_EQ(c.run(io, handle), c.result);
    EXPECT_EQ(io.err(), c.error);
    io.ioCloseFile(handle);
    io.ioCloseFile(shown);
    EXPECT_EQ(Contents(path), c.contents);
}

const PrimitiveCase kCases[] = {
    {"InterruptedReadIsMadeAgain", "read:1:EINTR", ReadAll, 8, 0, kContents},
    {"ShortReadIsReadOn", "read:1:short", ReadAll, 8, 0, kContents},
    {"FailedRead", "read:1:EIO", ReadAll, 0, EIO, kContents},
    {"InterruptedPositionIsAskedAgain", "tell:1:EINTR", ReadAll, 8, 0, kContents},
    {"InterruptedWriteIsMadeAgain", "write:1:EINTR", WriteXY, 2, 0, "XYcdefgh"},
    {"ShortWriteIsWrittenOn", "write:1:short", WriteXY, 2, 0, "XYcdefgh"},
    {"WriteThatTakesNothingFails", "write:1:short", WriteX, 0, EIO, kContents},
    {"FailedWrite", "write:1:ENOSPC", WriteXY, 0, ENOSPC, kContents},
    // A write looks at the file (stat 1) and at its name (stat 2) before the
    // store, and at the file's size again after it (stat 3): a byte whose
    // place cannot be confirmed is not reported as written.
    {"FailedLookBeforeTheWrite", "stat:1:EIO", WriteXY, 0, EIO, kContents},
    {"FailedLookAtTheNameBeforeTheWrite", "stat:2:EACCES", WriteXY, 0, EACCES, kContents},
    {"FailedLookAfterTheStore", "stat:3:EIO", WriteXY, 0, EIO, "XYcdefgh"},
    {"InterruptedFlushIsMadeAgain", "flush:1:EINTR", Flush, 0, 0, kContents},
    {"FailedFlush", "flush:1:EIO", Flush, 0, EIO, kContents},
    {"InterruptedSeekIsMadeAgain", "seek:1:EINTR", Seek, 0, 0, kContents},
    {"FailedSeek", "seek:1:EROFS", Seek, -1, EROFS, kContents},
    {"FailedProbeFindsNoEnd", "read:2:EIO", ProbeAfterSix, 0, EIO, kContents},
};

INSTANTIATE_TEST_SUITE_P(Faults, FileFaultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PrimitiveCase>& c) { return std::string(c.param.name); });

TEST_F(FileFaultTest, InterruptedOpenAndCloseSucceed) {
    Plan("open:1:EINTR");
    Plan("close:1:EINTR");
    ioLowLevel io;
    void* handle = io.ioOpenFile(path.c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(io.err(), 0);
    EXPECT_EQ(io.ioCloseFile(handle), 1);
    EXPECT_EQ(FaultsCallCount("open"), 2);
}

// Stat 1 looks at the path, 2 at the file opened, 3 asks for its size.
TEST_F(FileFaultTest, FileWhoseSizeCannotBeLearntIsNotOpened) {
    Plan("stat:3:EOVERFLOW");
    CBuffer buffer(path.c_str(), 0);
    EXPECT_EQ(buffer.err(), EOVERFLOW);
    EXPECT_EQ(buffer.GetFileSize(), 0u);
    EXPECT_EQ(buffer.ReadFrom(0, 8), 0);
    EXPECT_EQ(FaultsCallCount("close"), 1);
}

// The flush fails after the write succeeded: the log's lines say so with the
// flush's own code, as the screen does.
TEST_F(FileFaultTest, FailedFlushIsLoggedWithItsOwnCode) {
    CBuffer buffer(path.c_str(), 0);
    ASSERT_EQ(buffer.SetReadOnly(0), 0);
    ASSERT_EQ(buffer.ReadFrom(0, 8), 8);
    Plan("flush:1:EIO");
    EXPECT_EQ(buffer.WriteFile(0, "X", 1), 1);
    EXPECT_EQ(buffer.err(), EIO);
    std::istringstream log(Contents(logPath));
    std::string line;
    std::string last;
    while (std::getline(log, line)) last = line;
    EXPECT_EQ(last, "ioLowLevel::ioFlushFile. Error: 0x5 (5)") << Contents(logPath);
}

}  // namespace
