// The POSIX file primitives: what opens and what fails at once, reads and
// seeks at and past the end, the 4 GiB clamp, the log lines of each write,
// and writes refused when the file shrank behind the editor's back.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "folder_fixture.h"
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "kob.h"
#include "journalPlace.h"
#include "syscalls/faults.h"

namespace fs = std::filesystem;

namespace {

// The type matters: with a 64-bit unsigned factor, 4 * kGiB + 1 and 5 * kGiB (5368709120) are
// worked out in 64 bits, where a plain int would overflow.
const uint64_t kGiB = 1024ull * 1024ull * 1024ull;
const int kOpened = 200;  // child status: the open succeeded

// A child's report of an error code: kOpened for none, or the code (1 to 199).
int StatusOf(int code) {
    // A code outside 1 to 197, such as -1 or 300, is folded into 197, so a status above that is
    // never a code from the primitives: 198 and 199 stay free for the callers' own findings, and
    // kOpened cannot be mistaken for a failure.
    if (code == 0) return kOpened;
    return code > 0 && code < 198 ? code : 197;
}

// The child's report of one open: kOpened, or the error code.
int OpenStatus(const std::string& path) {
    ioLowLevel io;
    void* handle = io.ioOpenFile(path.c_str());
    // A handle together with a nonzero error code is a contradiction and gets its own status, 198;
    // no handle and no positive code gives 199. OpenFileTest accepts neither, whichever way the
    // case should end.
    if (handle != nullptr) return io.err() == 0 ? kOpened : 198;
    if (io.err() <= 0) return 199;
    return StatusOf(io.err());
}

// The child's report of what writing would meet: the look at open, then the
// open for writing (kOpened for each that found nothing), as two statuses.
struct WriteStatus {
    int looked;
    int opened;
};

// Writing is asked about through a file already opened for reading, as the editor's handle would
// be. With openForWriting 0 only the look is made, with 1 the real open; both end in the same
// statuses, so a test can demand the same code from each. 199 means that even the open for reading
// failed.
int WriteStatusOf(const std::string& path, int openForWriting) {
    ioLowLevel io;
    void* handle = io.ioOpenFile(path.c_str());
    if (handle == nullptr) return 199;
    // ioWriteBlocker returns its finding instead of a handle: 0, for nothing in the way, becomes
    // kOpened and an error code passes through.
    if (!openForWriting) return StatusOf(io.ioWriteBlocker(handle, path.c_str()));
    void* writing = io.ioOpenForWriting(handle, path.c_str());
    return writing != nullptr ? kOpened : StatusOf(io.err());
}

// Googletest builds a new fixture object for each test, so the list of handles starts empty.
// Handles that come from Open and OpenForWriting belong to the fixture; a test must not close them
// itself, or TearDown would close them a second time.
class FilePrimitivesTest : public FolderTest {
protected:
    FilePrimitivesTest() : FolderTest("kob-io") {}
    void TearDown() override {
        // The handles go first, while the folder and the log settings are still in place; the base
        // class then restores the globals and removes the folder.
        for (void* handle : opened) io.ioCloseFile(handle);
        FolderTest::TearDown();
    }

    std::string MakeFile(const std::string& name, const std::string& contents) {
        const std::string path = folder + "/" + name;
        // The stream is a temporary that is destroyed at the end of this statement, so the
        // contents are flushed and the file closed before the path is handed out.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    // A file of the given size that takes no room on the disk.
    std::string MakeSparse(const std::string& name, uint64_t size) {
        const std::string path = folder + "/" + name;
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        // Growing an empty file this way leaves a hole that reads as zero bytes, so even the 5 GiB
        // cases are made at once.
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        close(fd);
        return path;
    }
    void* Open(const std::string& path) {
        void* handle = io.ioOpenFile(path.c_str());
        // An ASSERT cannot be used in a function that returns a value, so a failure is only
        // recorded here and null is returned; each test has to check the handle itself before
        // going on.
        EXPECT_NE(handle, nullptr) << path << ": error " << io.err();
        if (handle != nullptr) opened.push_back(handle);
        return handle;
    }
    // The file opened for reading, then for writing by the same name: the
    // handle for writing.
    void* OpenForWriting(const std::string& path) {
        // The handle for reading stays open beside the one for writing, since both are kept in the
        // list until TearDown. When the first open fails, the second is not tried.
        void* shown = Open(path);
        if (shown == nullptr) return nullptr;
        void* handle = io.ioOpenForWriting(shown, path.c_str());
        EXPECT_NE(handle, nullptr) << path << ": error " << io.err();
        if (handle != nullptr) opened.push_back(handle);
        return handle;
    }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        // A log that was never created reads as an empty string and so gives no lines, which is
        // what the cases expecting no log output rely on.
        std::istringstream in(Contents(logPath));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static std::string HandleLine(void* handle, int amount) {
        char line[128];
        // %X takes an unsigned int, so just the low 32 bits of the handle are expected in the
        // line: a handle of 0x7F0012345678 shows as 0x12345678. The cast must stay in step with
        // what ioWriteFile logs.
        std::snprintf(line, sizeof line, "ioLowLevel::ioWriteFile. FileHandle: 0x%X, amount: %d",
                      static_cast<unsigned int>(reinterpret_cast<uintptr_t>(handle)), amount);
        return line;
    }
    static std::string ErrorLine(int code) {
        char line[128];
        // The code appears twice, in hexadecimal and in decimal: 27 gives "Error: 0x1B (27)", and
        // success gives "Error: 0x0 (0)".
        std::snprintf(line, sizeof line, "ioLowLevel::ioWriteFile. Error: 0x%X (%d)", static_cast<unsigned int>(code),
                      code);
        return line;
    }

    ioLowLevel io;
    std::vector<void*> opened;
};

// ------------------------------------------------------------------ open

enum class Kind { Regular, Missing, Folder, Fifo, Socket, CharDevice };

// The leading string in each case's braces fills the NamedCase base and the rest fill these fields
// by position, so a reordered field changes the meaning of the whole list below.
struct OpenCase : NamedCase {
    Kind kind;
    int readOnly;
    bool opens;
};

class OpenFileTest : public FilePrimitivesTest, public ::testing::WithParamInterface<OpenCase> {
protected:
    std::string Make(Kind kind) {
        const std::string path = folder + "/target";
        switch (kind) {
        case Kind::Regular:
            return MakeFile("target", "data");
        case Kind::Missing:
            // Nothing is made here, so that the test can check afterwards that the open did not
            // create the file either.
            return path;
        case Kind::Folder:
            EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
            return path;
        case Kind::Fifo:
            // No process holds the other end of this pipe, so an ordinary blocking open for
            // reading would wait for a writer without end. This is the case that needs the open to
            // run in a child.
            EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
            return path;
        case Kind::Socket: {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address;
            std::memset(&address, 0, sizeof address);
            address.sun_family = AF_UNIX;
            // The structure was zeroed and the copy stops one byte short of the array, so the name
            // stays terminated. The folder's path has to be short enough for the whole name to
            // fit, or the socket would appear under a different name than the one returned.
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            // Binding is what creates the socket's entry in the folder. Closing the descriptor
            // afterwards leaves that entry behind, so the path still names a socket with nobody
            // listening.
            EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            close(fd);
            return path;
        }
        case Kind::CharDevice:
            // This is the one kind that lies outside the test's folder: making a device node takes
            // privileges, while this one is there already.
            return "/dev/null";
        }
        return path;
    }
};

TEST_P(OpenFileTest, OpensOnlyFilesAndNeverBlocks) {
    const OpenCase& c = GetParam();
    const std::string path = Make(c.kind);
    // The switch is set before the child starts, so that the child sees it; FolderTest puts the
    // old value back.
    SW_READ_ONLY = c.readOnly;
    // The open runs in a child so that one that blocks costs this case alone and not the whole
    // run: it comes back as -1, checked first because no other status means anything then.
    const int status = RunInChild([&path] { return OpenStatus(path); }, false);
    ASSERT_NE(status, -1) << "the open blocked";
    if (c.opens) {
        EXPECT_EQ(status, kOpened);
    } else {
        // The two bounds together admit only 1 to 197, a real error code. They also turn away
        // kOpened (200), a handle that came with an error (198) and a failure without a code
        // (199).
        EXPECT_GE(status, 1) << "a failed open must leave an error code";
        EXPECT_LT(status, 198) << "status " << status;
    }
    if (c.kind == Kind::Missing) {
        EXPECT_FALSE(fs::exists(path)) << "the open created the file";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OpenFileTest,
                         ::testing::Values(OpenCase{"RegularReadWrite", Kind::Regular, 0, true},
                                           OpenCase{"RegularReadOnly", Kind::Regular, 1, true},
                                           OpenCase{"MissingReadWrite", Kind::Missing, 0, false},
                                           OpenCase{"MissingReadOnly", Kind::Missing, 1, false},
                                           OpenCase{"FolderReadWrite", Kind::Folder, 0, false},
                                           OpenCase{"FolderReadOnly", Kind::Folder, 1, false},
                                           OpenCase{"FifoReadWrite", Kind::Fifo, 0, false},
                                           OpenCase{"FifoReadOnly", Kind::Fifo, 1, false},
                                           OpenCase{"Socket", Kind::Socket, 0, false},
                                           OpenCase{"CharacterDevice", Kind::CharDevice, 0, false}),
                         CaseName<OpenCase>);

// A file the user may not write opens all the same, for reading; the look
// at open and the open for writing both say why writing cannot work. Root
// may write a write-protected file, so the check runs as an ordinary user.
TEST_F(FilePrimitivesTest, WriteProtectedFileOpensForReadingOnly) {
    const std::string path = MakeFile("protected", "data");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);  // reachable by the unprivileged child
    for (int openForWriting : {0, 1}) {
        // The last argument makes the child give up root's rights before it runs the body; if it
        // cannot, it reports kCouldNotDrop, which must be ruled out before the status is read as
        // an error code.
        const int status = RunInChild([&] { return WriteStatusOf(path, openForWriting); }, true);
        ASSERT_NE(status, kCouldNotDrop) << "could not switch to uid 65534";
        EXPECT_EQ(status, EACCES) << (openForWriting ? "the open for writing" : "the look at open");
    }
    // Run as the same ordinary user, this shows that the refusals above concern writing alone.
    EXPECT_EQ(RunInChild([&] { return OpenStatus(path); }, true), kOpened);
}

// A running program can be opened and shown; writing it cannot work while
// it runs, and the look at open says so without opening it for writing.
TEST_F(FilePrimitivesTest, RunningProgramOpensForReadingOnly) {
    const std::string program = folder + "/program";
    const pid_t pid = StartRunningProgram(program, 30);
    ASSERT_GT(pid, 0);
    // The system refuses to open a file for writing while it is being executed, with ETXTBSY. Both
    // routes must give that very code, so that the look at open predicts what the real open would
    // meet.
    EXPECT_EQ(RunInChild([&] { return WriteStatusOf(program, 0); }, false), ETXTBSY);
    EXPECT_EQ(RunInChild([&] { return WriteStatusOf(program, 1); }, false), ETXTBSY);
    EndChild(pid);
    // With the process ended, the same look on the same file finds nothing, which shows that the
    // running program was the obstacle and not the file's permissions.
    EXPECT_EQ(RunInChild([&] { return WriteStatusOf(program, 0); }, false), kOpened);
}

// The name opened for writing must still lead to the file shown.
TEST_F(FilePrimitivesTest, OpenForWritingRefusesAFileReplacedUnderItsName) {
    const std::string path = MakeFile("file", "original");
    void* shown = Open(path);
    ASSERT_NE(shown, nullptr);
    // The rename puts another file under the path in one step, while the handle still holds the
    // original. Both can be opened without trouble, so only a comparison of the two files can find
    // the change.
    ASSERT_EQ(rename(MakeFile("new", "replaced").c_str(), path.c_str()), 0);
    EXPECT_EQ(io.ioOpenForWriting(shown, path.c_str()), nullptr);
    EXPECT_EQ(io.err(), ESTALE);
}

// The read-only switch is off here (FolderTest clears it), so the refusal comes from the handle,
// which was opened for reading only. A refused write still logs both of its lines, the second with
// the error code.
TEST_F(FilePrimitivesTest, ReadOnlyOpenWritesNoByte) {
    const std::string path = MakeFile("file", "abcdef");
    void* handle = Open(path);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(io.ioSeekFile(handle, 1), 0);
    EXPECT_EQ(io.ioWriteFile(handle, path.c_str(), "XY", 2), 0);
    EXPECT_NE(io.err(), 0);
    EXPECT_EQ(Contents(path), "abcdef");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{HandleLine(handle, 2), ErrorLine(io.err())}));
}

// ------------------------------------------------------- read and seek

TEST_F(FilePrimitivesTest, ReadsUpToTheEndWithoutAnError) {
    void* handle = Open(MakeFile("file", "abcdef"));
    ASSERT_NE(handle, nullptr);
    char data[16] = {0};
    ASSERT_EQ(io.ioSeekFile(handle, 4), 0);
    // A stale code is planted before the call, so that a 0 afterwards proves that the read cleared
    // it and did not merely leave it alone. Other tests here use 99 in the same way.
    io.seterr(99);
    EXPECT_EQ(io.ioReadFile(handle, data, 10), 2);  // a short read is no failure
    EXPECT_EQ(io.err(), 0);
    EXPECT_EQ(std::string(data, 2), "ef");
    io.seterr(99);
    EXPECT_EQ(io.ioReadFile(handle, data, 10), 0);  // at the end
    EXPECT_EQ(io.err(), 0);
}

TEST_F(FilePrimitivesTest, EofProbeConsumesTheByteItFinds) {
    void* handle = Open(MakeFile("file", "abcdef"));
    ASSERT_NE(handle, nullptr);
    char byte = 0;
    ASSERT_EQ(io.ioSeekFile(handle, 5), 0);
    ASSERT_EQ(io.ioReadFile(handle, &byte, 1), 1);
    EXPECT_EQ(io.ioIsEofFile(handle), 1);
    ASSERT_EQ(io.ioSeekFile(handle, 2), 0);
    // The probe reads one byte to find out: from position 2 it takes 'c' and leaves the position
    // at 3. Code that probes and then wants that byte has to seek back first.
    EXPECT_EQ(io.ioIsEofFile(handle), 0);
    ASSERT_EQ(io.ioReadFile(handle, &byte, 1), 1);
    EXPECT_EQ(byte, 'd');  // the probe moved past 'c'
}

TEST_F(FilePrimitivesTest, SeekBeyondTheEndSucceedsAndReadsNothing) {
    const std::string path = MakeFile("file", "abcdef");
    void* handle = Open(path);
    ASSERT_NE(handle, nullptr);
    io.seterr(99);
    // Position 1000 in a file of 6 bytes is accepted. Reading there gives 0 bytes without an
    // error, the same answer as exactly at the end, and the seek by itself does not make the file
    // longer.
    EXPECT_EQ(io.ioSeekFile(handle, 1000), 0);
    EXPECT_EQ(io.err(), 0);
    char data[4];
    EXPECT_EQ(io.ioReadFile(handle, data, 4), 0);
    EXPECT_EQ(io.err(), 0);
    EXPECT_EQ(io.ioIsEofFile(handle), 1);
    EXPECT_EQ(fs::file_size(path), 6u);
}

// Every call is wrapped to return a long, so that one test body can serve operations with
// different result types; the flush, which is called for its effect alone, is given a fixed 0.
struct NullHandleCase : NamedCase {
    std::function<long(ioLowLevel&)> call;
    long result;
    // Of the listed operations only the write logs with a null handle: one line, since it stops
    // before the line that reports the error.
    size_t logLines;
};

class NullHandleTest : public FilePrimitivesTest, public ::testing::WithParamInterface<NullHandleCase> {};

TEST_P(NullHandleTest, DoesNothingAndKeepsTheErrorCode) {
    // With a null handle the operations leave the error code as it was, unlike calls on a real
    // handle, which set it to 0 on success. The planted 77 has to survive.
    io.seterr(77);
    EXPECT_EQ(GetParam().call(io), GetParam().result);
    EXPECT_EQ(io.err(), 77);
    EXPECT_EQ(LogLines().size(), GetParam().logLines);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, NullHandleTest,
    ::testing::Values(
        NullHandleCase{"Seek", [](ioLowLevel& io) { return long{io.ioSeekFile(nullptr, 10)}; }, 0, 0},
        NullHandleCase{"Read",
                       [](ioLowLevel& io) {
                           char data[4];
                           return long{io.ioReadFile(nullptr, data, 4)};
                       },
                       0, 0},
        NullHandleCase{"Size", [](ioLowLevel& io) { return static_cast<long>(io.ioFileSize(nullptr)); }, 0, 0},
        NullHandleCase{"EofProbe", [](ioLowLevel& io) { return long{io.ioIsEofFile(nullptr)}; }, 1, 0},
        NullHandleCase{"Flush",
                       [](ioLowLevel& io) {
                           io.ioFlushFile(nullptr);
                           return 0L;
                       },
                       0, 0},
        NullHandleCase{"Write", [](ioLowLevel& io) { return long{io.ioWriteFile(nullptr, "", "abc", 3)}; }, 0, 1}),
    CaseName<NullHandleCase>);

TEST_F(FilePrimitivesTest, NullHandleWriteLogsItsFirstLineOnly) {
    io.ioWriteFile(nullptr, "", "abc", 3);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"ioLowLevel::ioWriteFile. FileHandle: 0x0, amount: 3"}));
}

// -------------------------------------------------------------- size

struct SizeCase : NamedCase {
    uint64_t bytes;
    // In every case below this equals the real size, also past 2^32. A size cut to 32 bits would
    // show at once: 4 GiB + 1 would be reported as 1, and exactly 4 GiB as an empty file.
    kaddr_t reported;
};

class FileSizeTest : public FilePrimitivesTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FileSizeTest, ReportsTheRealSize) {
    void* handle = Open(MakeSparse("sized", GetParam().bytes));
    ASSERT_NE(handle, nullptr);
    io.seterr(99);
    EXPECT_EQ(io.ioFileSize(handle), GetParam().reported);
    EXPECT_EQ(io.err(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileSizeTest,
                         ::testing::Values(SizeCase{"Empty", 0, 0}, SizeCase{"Small", 1000, 1000},
                                           SizeCase{"JustBelow4GiB", 0xFFFFFFFFull, 0xFFFFFFFFull},
                                           SizeCase{"Exactly4GiB", 4 * kGiB, 4 * kGiB},
                                           SizeCase{"JustPast4GiB", 4 * kGiB + 1, 4 * kGiB + 1},
                                           SizeCase{"FiveGiB", 5 * kGiB, 5 * kGiB}),
                         CaseName<SizeCase>);

TEST_F(FilePrimitivesTest, ReadsReachEveryByteOfAFileOverFourGibibytes) {
    const std::string path = MakeSparse("huge", 5 * kGiB);
    // Distinct bytes on both sides of 2^32 and at the very end.
    char marks[32];
    // The values run from 0xA0 to 0xBF, none of them zero, so neither the hole around them nor the
    // cleared buffer can pass for a mark.
    for (int i = 0; i < 32; i++) marks[i] = static_cast<char>(0xA0 + i);
    {
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        // The offset is 2^32 - 16, so the first 16 marks end just below 4 GiB and the other 16
        // begin exactly at it. A position that wrapped at 32 bits would read zeros from the start
        // of the file for the second half.
        ASSERT_EQ(pwrite(fd, marks, sizeof marks, static_cast<off_t>(0xFFFFFFF0ull)), 32);
        ASSERT_EQ(pwrite(fd, marks, 16, static_cast<off_t>(5 * kGiB - 16)), 16);
        close(fd);
    }
    void* handle = Open(path);
    ASSERT_NE(handle, nullptr);
    char data[64];
    std::memset(data, 0, sizeof data);
    ASSERT_EQ(io.ioSeekFile(handle, 0xFFFFFFF0u), 0);
    EXPECT_EQ(io.ioReadFile(handle, data, 32), 32);
    EXPECT_EQ(io.err(), 0);
    EXPECT_EQ(std::memcmp(data, marks, 32), 0);

    std::memset(data, 0, sizeof data);
    ASSERT_EQ(io.ioSeekFile(handle, 5 * kGiB - 16), 0);
    // 64 bytes are asked for with 16 left, so the read is cut at the real end of the file; the
    // probe after it then finds nothing more.
    EXPECT_EQ(io.ioReadFile(handle, data, 64), 16);
    EXPECT_EQ(std::memcmp(data, marks, 16), 0);
    EXPECT_EQ(io.ioIsEofFile(handle), 1);

    // The first probe succeeds and takes the last byte, which is why the second one, without a
    // seek between, reports the end.
    ASSERT_EQ(io.ioSeekFile(handle, 5 * kGiB - 1), 0);
    EXPECT_EQ(io.ioIsEofFile(handle), 0);  // the last byte
    EXPECT_EQ(io.ioIsEofFile(handle), 1);  // nothing after it
}

// ------------------------------------------------------------- write

TEST_F(FilePrimitivesTest, WriteLogsTwoLinesAndChangesTheBytesInPlace) {
    const std::string path = MakeFile("file", "abcdef");
    void* handle = OpenForWriting(path);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(io.ioSeekFile(handle, 2), 0);
    io.seterr(99);
    // The write starts at the position left by the seek and replaces bytes without inserting: "XY"
    // at 2 takes the place of "cd" and the length stays 6.
    EXPECT_EQ(io.ioWriteFile(handle, path.c_str(), "XY", 2), 2);
    EXPECT_EQ(io.err(), 0);
    io.ioFlushFile(handle);
    EXPECT_EQ(io.err(), 0);
    EXPECT_EQ(Contents(path), "abXYef");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{HandleLine(handle, 2), "ioLowLevel::ioWriteFile. Error: 0x0 (0)"}));
}

TEST_F(FilePrimitivesTest, WriteGoesOnWithoutALog) {
    const std::string path = MakeFile("file", "abcdef");
    // The folder "absent" does not exist, so the log file cannot be created. The write must
    // nevertheless succeed and report no error on that account.
    UseLog(folder + "/absent/kob.log");
    void* handle = OpenForWriting(path);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(io.ioSeekFile(handle, 0), 0);
    EXPECT_EQ(io.ioWriteFile(handle, path.c_str(), "Z", 1), 1);
    EXPECT_EQ(io.err(), 0);
    EXPECT_EQ(Contents(path), "Zbcdef");
}

struct ShrunkCase : NamedCase {
    kaddr_t position;
    ksize_t amount;
    // True exactly when position + amount is at most 50, the size after the cut. 49 + 1 fits; 49 +
    // 2 does not, and is refused whole rather than shortened to the one byte that would fit.
    bool allowed;
};

class ShrunkFileWriteTest : public FilePrimitivesTest, public ::testing::WithParamInterface<ShrunkCase> {};

// Another program cut the file from 100 to 50 bytes after the editor opened
// it: a write must never grow it back.
TEST_P(ShrunkFileWriteTest, WritesOnlyInsideTheCurrentSize) {
    const ShrunkCase& c = GetParam();
    const std::string original(100, 'o');
    const std::string path = MakeFile("file", original);
    void* handle = OpenForWriting(path);
    ASSERT_NE(handle, nullptr);
    // Truncating by path changes the same file that the handle holds, so its name still leads to
    // it and the size is the only thing that differs from when it was opened.
    ASSERT_EQ(truncate(path.c_str(), 50), 0);
    const std::string data(static_cast<size_t>(c.amount), 'W');
    ASSERT_EQ(io.ioSeekFile(handle, c.position), 0);
    const ksize_t written = io.ioWriteFile(handle, path.c_str(), data.data(), c.amount);
    EXPECT_EQ(fs::file_size(path), 50u);
    std::string expected(50, 'o');
    if (c.allowed) {
        EXPECT_EQ(written, c.amount);
        EXPECT_EQ(io.err(), 0);
        expected.replace(c.position, static_cast<size_t>(c.amount), data);
    } else {
        EXPECT_EQ(written, 0);
        EXPECT_NE(io.err(), 0);
    }
    EXPECT_EQ(Contents(path), expected);
    // Both lines are expected whether the write was allowed or refused; the amount logged is the
    // one asked for, not the one written, and the second line carries 0 or the error code.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{HandleLine(handle, c.amount), ErrorLine(io.err())}));
}

INSTANTIATE_TEST_SUITE_P(Positions, ShrunkFileWriteTest,
                         ::testing::Values(ShrunkCase{"AtTheNewEnd", 50, 1, false},
                                           ShrunkCase{"PastTheNewEnd", 60, 1, false},
                                           ShrunkCase{"PastTheOldEnd", 200, 1, false},
                                           ShrunkCase{"StraddlingTheEnd", 49, 2, false},
                                           ShrunkCase{"LastByte", 49, 1, true}, ShrunkCase{"WholeFile", 0, 50, true}),
                         CaseName<ShrunkCase>);

// Another program shortens the file between the write's look at the size
// and the store itself: the file keeps the size it was given, and the byte
// is refused, never reported as written. A byte in the page of the new end
// is dropped by the system without a fault; one in a page wholly past it
// faults.
struct ShortenedMeanwhileCase : NamedCase {
    size_t size;
    off_t shortenedTo;
    // With pages of 4096 bytes, 950 lies in page 0 together with the new end at 500, whereas 9000
    // lies in page 2 and the new end at 100 in page 0. A file cut to nothing has no page left, so
    // even position 0 is past it.
    kaddr_t position;
};

class ShortenedMeanwhileTest : public FilePrimitivesTest, public ::testing::WithParamInterface<ShortenedMeanwhileCase> {
protected:
    void TearDown() override {
        // The hook points at a local variable of the test body, which is gone by now, so it is
        // removed before anything else runs. Doing it here covers a test that ended early on a
        // failed ASSERT too.
        FaultsClear();
        FilePrimitivesTest::TearDown();
    }
};

TEST_P(ShortenedMeanwhileTest, RefusesTheByteAndKeepsTheNewSize) {
    const ShortenedMeanwhileCase& c = GetParam();
    const std::string path = MakeFile("file", std::string(c.size, 'o'));
    void* handle = OpenForWriting(path);
    ASSERT_NE(handle, nullptr);
    // The hook takes a plain function and a void pointer, so its lambda can capture nothing; what
    // it needs travels in this structure, which has to outlive the write.
    struct Shortening {
        std::string path;
        off_t size;
    } shortening{path, c.shortenedTo};
    // Installed after the open, so that the file is opened at its full size and shortened only
    // once the write has begun. Repeating the truncation before a further store would change
    // nothing more.
    FaultsBeforeEachStore(
        [](void* argument) {
            const Shortening* s = static_cast<const Shortening*>(argument);
            EXPECT_EQ(truncate(s->path.c_str(), s->size), 0);
        },
        &shortening);
    ASSERT_EQ(io.ioSeekFile(handle, c.position), 0);
    EXPECT_EQ(io.ioWriteFile(handle, path.c_str(), "W", 1), 0);
    EXPECT_EQ(io.err(), EFBIG);
    EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(c.shortenedTo));
    // The kept bytes are compared as well as the size, so a 'W' that landed anywhere inside the
    // new length would be found.
    EXPECT_EQ(Contents(path), std::string(static_cast<size_t>(c.shortenedTo), 'o'));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{HandleLine(handle, 1), ErrorLine(EFBIG)}));
}

INSTANTIATE_TEST_SUITE_P(Pages, ShortenedMeanwhileTest,
                         ::testing::Values(ShortenedMeanwhileCase{"InThePageOfTheNewEnd", 1000, 500, 950},
                                           ShortenedMeanwhileCase{"InAPageWhollyPastTheNewEnd", 10000, 100, 9000},
                                           ShortenedMeanwhileCase{"ToNothing", 1000, 0, 0}),
                         CaseName<ShortenedMeanwhileCase>);

// The name the file was opened by no longer leads to it: the write is
// refused with ESTALE and neither the file kob holds nor whatever now has
// its name takes a byte, even when the file kob holds keeps another name
// (a hard link), or the name was a symbolic link now pointed elsewhere.
enum class Gone { Removed, ReplacedByRename, ReplacedKeepingAHardLink, SymbolicLinkPointedElsewhere };

struct GoneCase : NamedCase {
    Gone how;
};

class GoneFileWriteTest : public FilePrimitivesTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(GoneFileWriteTest, RefusesTheWrite) {
    const std::string file = MakeFile("file", "original");
    const std::string other = MakeFile("new", "replaced");
    const std::string name = folder + "/name";
    const Gone how = GetParam().how;
    // Either way "name" leads to the file holding "original" when it is opened: through a symbolic
    // link in one case, as the file's own name in the others.
    if (how == Gone::SymbolicLinkPointedElsewhere)
        ASSERT_EQ(symlink(file.c_str(), name.c_str()), 0);
    else
        ASSERT_EQ(rename(file.c_str(), name.c_str()), 0);
    void* handle = OpenForWriting(name);
    ASSERT_NE(handle, nullptr);
    switch (how) {
    case Gone::Removed:
        ASSERT_EQ(unlink(name.c_str()), 0);
        break;
    case Gone::ReplacedKeepingAHardLink:
        // The link has to be made before the rename, while "name" still leads to the original. The
        // original then keeps a name and a link count above zero, so a check that only asked
        // whether the file has any name left would miss the replacement.
        ASSERT_EQ(link(name.c_str(), (folder + "/link").c_str()), 0);
        [[fallthrough]];
    case Gone::ReplacedByRename:
        ASSERT_EQ(rename(other.c_str(), name.c_str()), 0);
        break;
    case Gone::SymbolicLinkPointedElsewhere:
        // symlink fails when the name already exists, so the old link is removed first. The
        // original stays in place as "file"; only the way to it has changed.
        ASSERT_EQ(unlink(name.c_str()), 0);
        ASSERT_EQ(symlink(other.c_str(), name.c_str()), 0);
        break;
    }
    ASSERT_EQ(io.ioSeekFile(handle, 0), 0);
    EXPECT_EQ(io.ioWriteFile(handle, name.c_str(), "W", 1), 0);
    EXPECT_EQ(io.err(), ESTALE);
    char first = 0;
    ASSERT_EQ(io.ioSeekFile(handle, 0), 0);
    // The original is read back through the handle, since in some of these cases no name leads to
    // it any more. Its first byte must still be the 'o' of "original".
    EXPECT_EQ(io.ioReadFile(handle, &first, 1), 1);
    EXPECT_EQ(first, 'o');
    if (how != Gone::Removed) {
        EXPECT_EQ(Contents(name), "replaced");
    }
}

// The journal's flush of the byte's record waits for the disk, and another
// program may replace the file meanwhile: the looks come after it, so the
// byte is refused and neither file takes it.
TEST_F(FilePrimitivesTest, FileReplacedWhileTheRecordIsFlushedIsNotWritten) {
    const std::string name = MakeFile("name", "original");
    const std::string other = MakeFile("new", "replaced");
    // The journal needs a folder before the write, or there would be no record to flush and the
    // hook below would have no moment to run in.
    JournalSetFolder(folder.c_str());
    void* handle = OpenForWriting(name);
    ASSERT_NE(handle, nullptr);
    struct Replacing {
        std::string from;
        std::string to;
    } replacing{other, name};
    // The replacement happens inside the write, after it has begun and before its byte is stored.
    // If no flush took place the write would simply succeed, and the checks for 0 and ESTALE would
    // fail. The rename works once only, as its source is then gone, so a second flush would fail
    // the check in the hook.
    FaultsDuringEachJournalFlush(
        [](void* argument) {
            const Replacing* r = static_cast<const Replacing*>(argument);
            EXPECT_EQ(rename(r->from.c_str(), r->to.c_str()), 0);
        },
        &replacing);
    ASSERT_EQ(io.ioSeekFile(handle, 0), 0);
    EXPECT_EQ(io.ioWriteFile(handle, name.c_str(), "W", 1), 0);
    EXPECT_EQ(io.err(), ESTALE);
    // This fixture's TearDown resets neither the hook nor the journal's folder, so both are put
    // back here; otherwise they would carry over into later tests in the same process.
    FaultsClear();
    JournalSetFolder(nullptr);
    char first = 0;
    ASSERT_EQ(io.ioSeekFile(handle, 0), 0);
    EXPECT_EQ(io.ioReadFile(handle, &first, 1), 1);
    EXPECT_EQ(first, 'o');
    EXPECT_EQ(Contents(name), "replaced");
}

INSTANTIATE_TEST_SUITE_P(
    WhileOpen, GoneFileWriteTest,
    ::testing::Values(GoneCase{"Removed", Gone::Removed}, GoneCase{"ReplacedByRename", Gone::ReplacedByRename},
                      GoneCase{"ReplacedKeepingAHardLink", Gone::ReplacedKeepingAHardLink},
                      GoneCase{"SymbolicLinkPointedElsewhere", Gone::SymbolicLinkPointedElsewhere}),
    CaseName<GoneCase>);

}  // namespace
