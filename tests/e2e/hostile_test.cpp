// What a user may hand the editor besides a plain file: things that are no
// file to edit (each refused at once with its error line, none waited on),
// and names built to do harm, which are shown as the bytes they are and are
// never taken as a format, whether the file exists or not.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "hexdump_checks.h"

namespace fs = std::filesystem;

namespace kobtest {
namespace {

// ------------------------------------------------------ no file to edit

struct NotAFileCase {
    const char* name;
    const char* target;  // relative to the test folder, or a device
    int code;            // the error line's code
};

std::ostream& operator<<(std::ostream& out, const NotAFileCase& c) {
    return out << c.name;
}

class NotAFile : public KobTest, public ::testing::WithParamInterface<NotAFileCase> {
protected:
    void Make(const std::string& target) {
        if (target == "folder") makeFolder(target);
        if (target == "fifo") {
            ASSERT_EQ(mkfifo(path(target).c_str(), 0600), 0);
        }
        if (target == "socket") {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path(target).c_str(), sizeof address.sun_path - 1);
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            close(fd);
        }
    }
};

// Each is refused as the program starts, with and without -r; writing
// switched on afterwards finds nothing to write to.
TEST_P(NotAFile, IsRefusedAtOnceWithItsErrorLine) {
    const NotAFileCase& c = GetParam();
    Make(c.target);
    for (const char* readOnly : {"", "-r"}) {
        std::vector<std::string> args = {c.target};
        if (*readOnly != 0) args.insert(args.begin(), readOnly);
        const Result r = kob("<dump>:w<Enter>i41<Right><Esc><dump>ZZ", args);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const Screen& first = r.labelled("dump");
        EXPECT_EQ(first.row(24),
                  PaddedRow("^ERROR " + std::to_string(c.code) + ": Failed to read file " + c.target, 80))
            << readOnly << first;
        EXPECT_EQ(first.row(0), PaddedRow("~", 80)) << first;
    }
}

const NotAFileCase kNotFiles[] = {
    {"Missing", "missing.bin", 2}, {"Folder", "folder", 21},     {"Fifo", "fifo", 22},         {"Socket", "socket", 22},
    {"DevZero", "/dev/zero", 22},  {"DevFull", "/dev/full", 22}, {"DevNull", "/dev/null", 22},
};
INSTANTIATE_TEST_SUITE_P(Kinds, NotAFile, ::testing::ValuesIn(kNotFiles), CaseName<NotAFileCase>);

// A write-protected file opens with -r and not a byte of it is written,
// whatever is typed. Without -r only root may write it; anyone else gets it
// opened for reading only, and nothing written either.
TEST_F(NotAFile, WriteProtectedFileIsNotWritten) {
    makeFile("protected.bin", 100, PatternByte);
    ASSERT_EQ(chmod(path("protected.bin").c_str(), 0444), 0);
    const Screen readOnly = kob(":w<Enter>i41<Right>ZZ", {"-r", "protected.bin"}).screen();
    EXPECT_EQ(readOnly.cells(0, 0, 3), " 03") << readOnly;
    EXPECT_EQ(readFile("protected.bin"), PatternBytes(100));
    const Screen writable = kob(":w<Enter>i41<Right>ZZ", {"protected.bin"}).screen();
    EXPECT_EQ(readFile("protected.bin").size(), 100u);
    if (geteuid() != 0) {
        EXPECT_EQ(writable.rowTrimmed(24).rfind(" --RO--", 0), 0u) << writable;
        EXPECT_EQ(readFile("protected.bin"), PatternBytes(100));
    }
}

// --------------------------------------------------------- hostile names

struct NameCase {
    const char* name;
    std::string fileName;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
    return out << c.name;
}

class HostileName : public KobTest, public ::testing::WithParamInterface<NameCase> {};

// Shown on the status line when the file opens and on the error line when it
// does not, byte for byte as far as the row reaches, and as the tail after
// "..." when the status line cannot hold it all.
TEST_P(HostileName, IsShownAsItsOwnBytes) {
    const std::string& name = GetParam().fileName;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) fs::create_directories(path(name.substr(0, slash)));
    makeFile(name, 100, PatternByte);

    const Screen opened = kob(":w<Enter>i41<Right>ZZ", {name}).screen();
    const std::string status = opened.rowTrimmed(24);
    const size_t dots = status.rfind("[...");
    if (dots == std::string::npos) {
        ASSERT_GE(status.size(), name.size() + 2) << opened;
        EXPECT_EQ(status.substr(status.size() - name.size() - 2), "[" + name + "]") << opened;
    } else {
        const std::string tail = status.substr(dots + 4, status.size() - dots - 5);
        EXPECT_FALSE(tail.empty()) << opened;
        EXPECT_EQ(tail, name.substr(name.size() - tail.size())) << opened;
        EXPECT_EQ(status.back(), ']') << opened;
    }
    EXPECT_EQ(readFile(name), WithChanges(PatternBytes(100), {{0, 0x41}}));

    fs::remove(path(name));
    const Screen missing = kob("", {name}).screen();
    EXPECT_EQ(missing.row(24), PaddedRow("^ERROR 2: Failed to read file " + name, 80)) << missing;
}

// Folders of 250 characters make a path of about 4,000.
std::string LongPath() {
    std::string path;
    while (path.size() < 3750) path += std::string(250, static_cast<char>('a' + path.size() / 251)) + "/";
    return path + std::string(240, 'z');
}

const NameCase kNames[] = {
    {"Percent", "100%"},
    {"FormatConversions", "%s%n%x%99999d"},
    {"ControlBytes", std::string("a\x01\x02\x07\x08\x7f\x9b", 7) + "b"},
    {"TitleAndClearSequences", "\x1b]2;pwned\x07\x1b[2J\x1b[?1049l.bin"},
    {"InvalidUtf8", "\xff\xfe\xc3(\xed\xa0\x80.bin"},
    {"FourThousandCharacters", LongPath()},
};
INSTANTIATE_TEST_SUITE_P(Names, HostileName, ::testing::ValuesIn(kNames), CaseName<NameCase>);

}  // namespace
}  // namespace kobtest
