// Hexadecimal conversions, byte class names and the log file.
#include <gtest/gtest.h>

#include "child_process.h"
#include "folder_fixture.h"
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "kob.h"

namespace fs = std::filesystem;

namespace {

// The value is signed and 32 bits wide, so eight digits with the top bit set are expected as
// negative numbers: "ffffffff" reads as -1.
struct HtoiCase {
    const char* text;
    int32_t value;
    const char* textAfter;  // the letters are upper-cased in place
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HtoiCase. Without it a failure would print the struct's raw bytes, which are pointers here.
void PrintTo(const HtoiCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class HtoiTest : public ::testing::TestWithParam<HtoiCase> {};

TEST_P(HtoiTest, ReadsDigitsAndUpperCasesTheText) {
    std::string text = GetParam().text;
    // htoi writes into its argument, so it gets a writable copy instead of the literal. The range
    // copied ends before the string's terminator, which is why a zero is added by hand.
    std::vector<char> writable(text.begin(), text.end());
    writable.push_back(0);
    EXPECT_EQ(htoi(writable.data()), GetParam().value);
    EXPECT_STREQ(writable.data(), GetParam().textAfter);
}

// Worked through: 'G' is code 71, and 71 - 55 = 16; 'z' becomes 'Z', 90 - 55 = 35; a space gives
// 32 - 55 = -23. In "1g" the first digit has moved up by 16 before the second adds its 16, which
// makes 32.
INSTANTIATE_TEST_SUITE_P(Texts, HtoiTest,
                         ::testing::Values(HtoiCase{"ff", 255, "FF"}, HtoiCase{"FF", 255, "FF"}, HtoiCase{"0", 0, "0"},
                                           HtoiCase{"", 0, ""}, HtoiCase{"7fffffff", 2147483647, "7FFFFFFF"},
                                           // Eight digits fill 32 bits: more wrap, the last eight count.
                                           HtoiCase{"123456789", 0x23456789, "123456789"},
                                           HtoiCase{"ffffffff", -1, "FFFFFFFF"},
                                           HtoiCase{"80000000", INT32_MIN, "80000000"},
                                           HtoiCase{"aBc9", 0xABC9, "ABC9"},
                                           // Nothing is rejected: any other character adds its code minus 55.
                                           HtoiCase{"G", 16, "G"}, HtoiCase{"z", 35, "Z"}, HtoiCase{" ", -23, " "},
                                           HtoiCase{"1g", 0x10 + 16, "1G"}));

// The byte is an int so that values from 0x80 up can stand in the braces without narrowing, and so
// that it prints as a number. The test casts it to char at the call.
struct AtohCase {
    int byte;
    const char* digits;
};

void PrintTo(const AtohCase& c, std::ostream* os) {
    *os << c.byte;
}

class AtohTest : public ::testing::TestWithParam<AtohCase> {};

TEST_P(AtohTest, WritesTwoUpperCaseDigitsAndATerminator) {
    // The buffer starts full of 'x', so the string comparison passes only if a terminator was
    // written after the two digits.
    char out[4] = {'x', 'x', 'x', 'x'};
    atoh(static_cast<char>(GetParam().byte), out);
    EXPECT_STREQ(out, GetParam().digits);
    EXPECT_EQ(out[3], 'x');  // exactly three bytes written
}

INSTANTIATE_TEST_SUITE_P(Bytes, AtohTest,
                         ::testing::Values(AtohCase{0, "00"}, AtohCase{10, "0A"}, AtohCase{0x7F, "7F"},
                                           AtohCase{0x80, "80"}, AtohCase{0xAB, "AB"}, AtohCase{255, "FF"}));

// Indexed by the byte itself, 0 to 32. Shorter names are padded with a space, as the table test
// wants exactly three characters of every entry.
const char* const kControlNames[33] = {"NUL", "SOH", "STX", "EOX", "EOT", "ENQ", "ACK", "BEL", "BS ", "TAB", "LF ",
                                       "VT ", "FF ", "CR ", "SO ", "SI ", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                       "SYN", "ETB", "CAN", "EM ", "SUB", "ESC", "FS ", "GS ", "RS ", "US ", "SPC"};

TEST(AsciiXlatTest, NamesEveryByteByItsClass) {
    for (int b = 0; b < 256; b++) {
        SCOPED_TRACE("byte " + std::to_string(b));
        const char* name = AsciiXlat(static_cast<unsigned char>(b));
        ASSERT_NE(name, nullptr);
        // Three ranges: 0 to 32 have names of their own, 33 to 127 share "ASC" (127 included), 128
        // to 255 share "EXT".
        const char* expected = b <= 32 ? kControlNames[b] : b <= 127 ? "ASC" : "EXT";
        EXPECT_STREQ(name, expected);
    }
}

// 33 names for bytes 0 to 32 plus the two class names make 35; the other 221 entries are null. A
// byte above 32 is therefore no index into the table: asc[65] is null, while AsciiXlat(65) gives
// "ASC".
TEST(AsciiXlatTest, TableHoldsThirtyFiveThreeLetterNames) {
    for (int i = 0; i < 256; i++) {
        SCOPED_TRACE("entry " + std::to_string(i));
        if (i < 35) {
            ASSERT_NE(asc[i], nullptr);
            EXPECT_EQ(std::strlen(asc[i]), 3u);
        } else {
            EXPECT_EQ(asc[i], nullptr);
        }
    }
    EXPECT_STREQ(asc[33], "ASC");
    EXPECT_STREQ(asc[34], "EXT");
}

// A folder of its own for each test, with the log pointed into it.
class LogTest : public FolderTest {
protected:
    LogTest() : FolderTest("kob-log") {}
};

// The file is read between the calls, so a line has to be in it by the time log returns. The
// newline comes from log, not from the format.
TEST_F(LogTest, EachCallAppendsOneFormattedLine) {
    log("first %d", 1);
    log("second %s 0x%X", "two", 255u);
    EXPECT_EQ(Contents(logPath), "first 1\nsecond two 0xFF\n");
    log("third");
    EXPECT_EQ(Contents(logPath), "first 1\nsecond two 0xFF\nthird\n");
}

TEST_F(LogTest, LinesAccumulateAfterWhatTheFileHeld) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before log opens it.
    std::ofstream(logPath) << "earlier run\n";
    log("now");
    EXPECT_EQ(Contents(logPath), "earlier run\nnow\n");
}

TEST_F(LogTest, MissingFolderWritesNothing) {
    UseLog(folder + "/absent/kob.log");
    log("lost %d", 1);
    EXPECT_FALSE(fs::exists(folder + "/absent"));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(LogTest, NewLogIsReadableByItsOwnerOnly) {
    // With no umask at all, only the mode the log asks for applies.
    const mode_t savedMask = umask(0);
    log("line");
    // The mask belongs to the whole process, so it is put back before any assertion can leave the
    // test early.
    umask(savedMask);
    struct stat st;
    ASSERT_EQ(stat(logPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(LogTest, SymbolicLinkIsNeverFollowed) {
    const std::string target = folder + "/target";
    std::ofstream(target) << "precious\n";
    ASSERT_EQ(symlink(target.c_str(), logPath.c_str()), 0);
    log("through the link");
    EXPECT_EQ(Contents(target), "precious\n");
    EXPECT_TRUE(fs::is_symlink(logPath));
}

// Unlike the test above, there is no target yet: an open that creates files and follows links
// would make one here.
TEST_F(LogTest, DanglingSymbolicLinkCreatesNoFile) {
    const std::string target = folder + "/made-through-link";
    ASSERT_EQ(symlink(target.c_str(), logPath.c_str()), 0);
    log("through the link");
    EXPECT_FALSE(fs::exists(target));
}

// What may stand at the log's place in a shared folder. Each log call runs
// in a child process, so that one that blocks fails instead of hanging.
enum class LogPlace {
    FifoWithoutReader,
    // With a reader present an open for writing succeeds at once, so a failing open cannot be what
    // keeps the line out.
    FifoWithReader,
    Folder,
    Socket,
    OtherUsersFile,
    GroupWritable,
    OtherWritable,
    HardLinkToAnotherFile
};

struct LogPlaceCase {
    const char* name;
    LogPlace place;
};

std::ostream& operator<<(std::ostream& out, const LogPlaceCase& c) {
    return out << c.name;
}

// LogTest is already a test class, so only the parameter interface is added; TestWithParam would
// bring in a second ::testing::Test base.
class LogPlaceTest : public LogTest, public ::testing::WithParamInterface<LogPlaceCase> {};

TEST_P(LogPlaceTest, IsPassedOverWithoutWaitingOrWriting) {
    const LogPlace place = GetParam().place;
    const char* path = logPath.c_str();
    int reader = -1;
    bool asNobody = false;
    switch (place) {
    case LogPlace::FifoWithoutReader:
    case LogPlace::FifoWithReader:
        ASSERT_EQ(mkfifo(path, 0666), 0);
        // O_NONBLOCK lets this open return although no writer exists, and later keeps the read
        // below from waiting. The descriptor must stay open while the child runs, or this would be
        // the case without a reader.
        if (place == LogPlace::FifoWithReader) reader = open(path, O_RDONLY | O_NONBLOCK);
        break;
    case LogPlace::Folder:
        ASSERT_EQ(mkdir(path, 0777), 0);
        break;
    case LogPlace::Socket: {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Closing the descriptor leaves the socket's file in the folder, and that file is what log
        // meets.
        close(fd);
        break;
    }
    case LogPlace::OtherUsersFile:
        // Root's file, open to everyone, seen by a child that is not root.
        if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
        std::ofstream(logPath) << "theirs\n";
        // Set explicitly because the umask trims the mode at creation. With file and folder open
        // to all, a refused permission cannot be why the file stays unchanged.
        ASSERT_EQ(chmod(path, 0666), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        asNobody = true;
        break;
    case LogPlace::HardLinkToAnotherFile: {
        // A file of the user's own elsewhere, which a link at the log's place
        // must not make grow.
        const std::string other = folder + "/other";
        std::ofstream(other) << "theirs\n";
        // This is the mode a new log gets, so the mode cannot give the file away; what differs is
        // its link count, 2 after the link call.
        ASSERT_EQ(chmod(other.c_str(), 0600), 0);
        ASSERT_EQ(link(other.c_str(), path), 0);
        break;
    }
    case LogPlace::GroupWritable:
    case LogPlace::OtherWritable:
        std::ofstream(logPath) << "theirs\n";
        // Each case sets a single write bit beyond the owner's, so the group's and the others' are
        // tested apart.
        ASSERT_EQ(chmod(path, place == LogPlace::GroupWritable ? 0620 : 0602), 0);
        break;
    }
    const int status = RunInChild(
        [] {
            log("a line %d", 1);
            return 0;
        },
        asNobody);
    // The two special results are checked first, since the comparison with 0 would fail for them
    // without telling why.
    EXPECT_NE(status, -1) << "the log waited";
    EXPECT_NE(status, kCouldNotDrop);
    EXPECT_EQ(status, 0);
    if (reader >= 0) {
        char byte = 0;
        // Bytes the child wrote would still be in the FIFO after its exit, as this end stayed
        // open. With nothing written the read gives 0, or -1 if a writer is still there.
        EXPECT_LE(read(reader, &byte, 1), 0) << "a line went into the FIFO";
        close(reader);
    }
    // Contents is read only for the cases that put a file here; opening a FIFO for reading could
    // block. For the hard link, this path shows the other file's own bytes.
    if (fs::is_regular_file(logPath)) {
        EXPECT_EQ(Contents(logPath), "theirs\n");
    }
}

// A build that names no folder logs under the user's home: the folders are
// made as needed, for the user alone, and folders already there are kept.
class LogHomeTest : public FolderTest {
protected:
    LogHomeTest() : FolderTest("kob-log-home") {}
    // A path that cannot be examined gives 0, so a missing folder fails the comparison with 0700
    // without a check of its own.
    static mode_t ModeOf(const std::string& path) {
        struct stat st = {};
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
};

TEST_F(LogHomeTest, StateFoldersAreMadeForTheUserAlone) {
    // With the mask at 0, a result of 0700 has to come from the modes LogPathUnder asks for.
    const mode_t savedMask = umask(0);
    char path[1024];
    const int made = LogPathUnder(folder.c_str(), path, sizeof path);
    umask(savedMask);
    ASSERT_EQ(made, 1);
    EXPECT_EQ(std::string(path), folder + "/.local/state/kob/kob.log");
    for (const char* step : {"/.local", "/.local/state", "/.local/state/kob"})
        EXPECT_EQ(ModeOf(folder + step), 0700u) << step;
    EXPECT_FALSE(fs::exists(path)) << "the log itself waits for its first line";
}

TEST_F(LogHomeTest, FoldersAlreadyThereAreKept) {
    fs::create_directory(folder + "/.local");
    // The chmod makes 0755 certain under any umask. That mode must survive, while the folders made
    // below it still get 0700.
    chmod((folder + "/.local").c_str(), 0755);
    char path[1024];
    ASSERT_EQ(LogPathUnder(folder.c_str(), path, sizeof path), 1);
    EXPECT_EQ(ModeOf(folder + "/.local"), 0755u);
    EXPECT_EQ(ModeOf(folder + "/.local/state/kob"), 0700u);
}

TEST_F(LogHomeTest, NoPlaceMeansNoLog) {
    // The buffer starts with text so that the later check for an empty string shows that a refusal
    // clears it.
    char path[1024] = "unchanged";
    EXPECT_EQ(LogPathUnder(nullptr, path, sizeof path), 0);
    EXPECT_EQ(LogPathUnder("relative/home", path, sizeof path), 0);
    EXPECT_FALSE(fs::exists("relative"));
    std::ofstream(folder + "/.local") << "a file where the folder belongs\n";
    EXPECT_EQ(LogPathUnder(folder.c_str(), path, sizeof path), 0);
    EXPECT_STREQ(path, "");
    // With the slash this home is 2001 characters, too long for the 1024 of path; the answer has
    // to be 0, not a shortened path.
    const std::string deep(2000, 'd');
    EXPECT_EQ(LogPathUnder(("/" + deep).c_str(), path, sizeof path), 0);
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(SharedFolder, LogPlaceTest,
                         ::testing::Values(LogPlaceCase{"FifoWithoutReader", LogPlace::FifoWithoutReader},
                                           LogPlaceCase{"FifoWithReader", LogPlace::FifoWithReader},
                                           LogPlaceCase{"Folder", LogPlace::Folder},
                                           LogPlaceCase{"Socket", LogPlace::Socket},
                                           LogPlaceCase{"OtherUsersFile", LogPlace::OtherUsersFile},
                                           LogPlaceCase{"GroupWritable", LogPlace::GroupWritable},
                                           LogPlaceCase{"OtherWritable", LogPlace::OtherWritable},
                                           LogPlaceCase{"HardLinkToAnotherFile", LogPlace::HardLinkToAnotherFile}),
                         [](const ::testing::TestParamInfo<LogPlaceCase>& c) { return std::string(c.param.name); });

}  // namespace
