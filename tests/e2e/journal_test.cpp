// The journal of writes: every byte kob stores is recorded first, with its
// old value, and can be listed (--changes) and put back (--revert), also
// after a crash between the record and the store. Each test keeps its
// journal in its own folder (kob-headless --journal-folder).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "harness.h"

namespace kobtest {
namespace {

const char* const kOriginal = "0123456789";

class Journal : public KobTest {
protected:
    void SetUp() override {
        KobTest::SetUp();
        makeFolder("state");
        writeFile("a.bin", kOriginal);
    }

    std::string journalPath() const { return path("state/journal"); }

    KobRun run(const std::string& keys, const std::vector<std::string>& args) const {
        KobRun r;
        r.keys = keys;
        r.args = args;
        r.deviceOptions = {"--journal-folder", path("state")};
        return r;
    }

    // Writes each of values (two hex digits each) at the bytes from the
    // first on, one session.
    Result edit(const std::string& file, const std::string& values, const std::string& before = "") const {
        std::string keys = ":w<Enter>" + before + "i";
        for (size_t i = 0; i + 1 < values.size(); i += 2) keys += values.substr(i, 2) + "<Right>";
        return kob(run(keys + "ZZ", {file}));
    }

    Result command(const std::vector<std::string>& args) const { return kob(run("", args)); }
};

// Whether a line begins with a time as --changes prints it,
// "2026-12-26T06:34:09Z", and two blanks.
bool BeginsWithATime(const std::string& line) {
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ  ";
    if (line.size() < shape.size()) return false;
    for (size_t i = 0; i < shape.size(); i++)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i]) return false;
    return true;
}

// The lines of --changes without their time, which each run makes anew.
std::vector<std::string> WithoutTimes(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(BeginsWithATime(line)) << line;
        lines.push_back(BeginsWithATime(line) ? line.substr(22) : line);
    }
    return lines;
}

TEST_F(Journal, RecordsEveryStoreBeforeItAndListsIt) {
    edit("a.bin", "4142");
    EXPECT_EQ(readFile("a.bin"), "AB23456789");
    struct stat st;
    ASSERT_EQ(stat(journalPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const Result r = command({"--changes", "a.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string file = path("a.bin");
    EXPECT_EQ(WithoutTimes(r.out), (std::vector<std::string>{"session 1  " + file + "  0x00000000  30 -> 41",
                                                             "session 1  " + file + "  0x00000001  31 -> 42"}));
    // Another file's records are not its own.
    writeFile("b.bin", "xyz");
    edit("b.bin", "00");
    EXPECT_EQ(WithoutTimes(command({"--changes", "a.bin"}).out).size(), 2u);
    EXPECT_EQ(WithoutTimes(command({"--changes"}).out).size(), 3u);
}

// The program ends after the record of the second byte reached the disk and
// before the byte did: the journal knows both, the file holds the first.
TEST_F(Journal, KnowsTheOldValueAfterACrashBeforeTheStore) {
    KobRun crash = run(":w<Enter>i41<Right>42<Right>ZZ", {"a.bin"});
    crash.deviceOptions.push_back("--fail");
    crash.deviceOptions.push_back("write:2:end");
    const Result ended = kob(crash);
    EXPECT_EQ(ended.signal, SIGKILL);
    EXPECT_EQ(readFile("a.bin"), "A123456789");
    const std::vector<std::string> listed = WithoutTimes(command({"--changes", "a.bin"}).out);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_NE(listed[1].find("0x00000001  31 -> 42"), std::string::npos) << listed[1];
    const Result r = command({"--revert", "a.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "0x00000001  31 already\n0x00000000  41 -> 30\n2 of 2 bytes put back\n");
    EXPECT_EQ(readFile("a.bin"), kOriginal);
}

TEST_F(Journal, RevertLeavesAByteAnotherProgramChangedAndSaysSo) {
    edit("a.bin", "414243");
    std::string changed = readFile("a.bin");
    changed[1] = 'x';
    writeFile("a.bin", changed);
    const Result r = command({"--revert", "a.bin"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              "0x00000002  43 -> 32\n"
              "0x00000001  left alone: holds 78, the journal wrote 42\n"
              "0x00000000  41 -> 30\n"
              "2 of 3 bytes put back, 1 left alone\n");
    EXPECT_EQ(readFile("a.bin"), "0x23456789");
    // The revert is in the journal too, as a session of its own.
    const std::vector<std::string> listed = WithoutTimes(command({"--changes", "a.bin"}).out);
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[3], "session 2  " + path("a.bin") + "  0x00000002  43 -> 32  (revert)");
}

// Newest session by default, a session by number, or the newest records.
TEST_F(Journal, RevertTakesTheRecordsAsked) {
    edit("a.bin", "4142");             // session 1: bytes 0 and 1
    edit("a.bin", "6162", "<Right>");  // session 2: bytes 1 and 2
    EXPECT_EQ(readFile("a.bin"), "Aab3456789");
    Result r = command({"--revert", "a.bin", "--last", "1"});
    EXPECT_EQ(r.out, "0x00000002  62 -> 32\n1 of 1 bytes put back\n");
    r = command({"--revert", "a.bin", "--session", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(readFile("a.bin"), "AB23456789");
    r = command({"--revert", "--session", "1", "a.bin"});
    EXPECT_EQ(readFile("a.bin"), kOriginal);
    // The newest session to write it was that revert: reverting it again
    // writes the session's bytes once more.
    r = command({"--revert", "a.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(readFile("a.bin"), "AB23456789");
    r = command({"--revert", "a.bin", "--session", "99"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no such writes"), std::string::npos) << r.err;
}

// A file the user may not write is refused whole, before any byte; as
// root, whom permissions do not stop, the revert runs as the user nobody.
TEST_F(Journal, RevertRefusesAFileThatCannotBeWritten) {
    edit("a.bin", "41");
    ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
    ASSERT_EQ(chmod(path("a.bin").c_str(), 0444), 0);
    KobRun r = run("", {"--revert", "a.bin"});
    if (geteuid() == 0) {
        r.uid = static_cast<int>(kNobody);
        r.program = path("kob-headless");
        std::error_code ec;
        std::filesystem::copy_file(KOB_HEADLESS_PATH, r.program, ec);
        ASSERT_FALSE(ec) << ec.message();
        ASSERT_EQ(chmod(r.program.c_str(), 0755), 0);
    }
    const Result refused = kob(r);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("a.bin is write-protected, nothing put back"), std::string::npos) << refused.err;
    EXPECT_EQ(readFile("a.bin"), "A123456789");
}

// Bytes of a name that a terminal would obey are shown escaped; the
// journal keeps the name as it is, so the file is still found by it.
TEST_F(Journal, NamesKeepEveryByteAndArePrintedEscaped) {
    const std::string name = "line\nbreak\x1b[31mred\\\xc2\x9b\xff\xc3\xa9.bin";
    writeFile(name, kOriginal);
    edit(name, "41");
    std::ifstream in(journalPath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(path(name)), std::string::npos);
    const Result listed = command({"--changes"});
    const std::string shown = path("line\\nbreak\\x1b[31mred\\\\\\xc2\\x9b\\xff\xc3\xa9.bin");
    EXPECT_EQ(WithoutTimes(listed.out), (std::vector<std::string>{"session 1  " + shown + "  0x00000000  30 -> 41"}));
    const Result r = command({"--revert", name});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(name), kOriginal);
}

// A journal that cannot take a record stops no write; the bottom row says
// so once per session, until the next key.
struct UnavailableCase : NamedCase {
    const char* plan;
    const char* message;
};

class JournalUnavailable : public Journal, public ::testing::WithParamInterface<UnavailableCase> {};

TEST_P(JournalUnavailable, IsToldOnceAndStopsNothing) {
    const UnavailableCase& c = GetParam();
    const std::string plan = c.plan;
    KobRun r = run(":w<Enter>i41<Right><dump><Right><dump>42<Right><dump>ZZ", {"a.bin"});
    r.deviceOptions.insert(r.deviceOptions.end(), {"--fail", plan + ":1:" + "EIO", "--fail", plan + ":2:" + "EIO"});
    const Result result = kob(r);
    EXPECT_EQ(readFile("a.bin"), "A1B3456789");
    EXPECT_EQ(result.requested(1).rowTrimmed(24), c.message) << result.requested(1);
    EXPECT_EQ(result.requested(2).rowTrimmed(24).find("journal"), std::string::npos) << result.requested(2);
    EXPECT_EQ(result.requested(3).rowTrimmed(24).find("journal"), std::string::npos) << result.requested(3);
}

const UnavailableCase kUnavailableCases[] = {
    {"Open", "journal-open", "^ journal unavailable: 5"},   {"Lock", "journal-lock", "^ journal unavailable: 5"},
    {"Write", "journal-write", "^ journal unavailable: 5"}, {"Flush", "journal-flush", "^ journal unavailable: 5"},
    {"OldValue", "old-value", "^ journal unavailable: 5"},
};
INSTANTIATE_TEST_SUITE_P(Journal, JournalUnavailable, ::testing::ValuesIn(kUnavailableCases),
                         CaseName<UnavailableCase>);

// A record as the manual page describes it.
std::string OldRecord(const std::string& file, uint64_t address, int64_t timeNs, uint64_t session) {
    std::string r = "kobr";
    auto put = [&r](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; i++) r.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(67 + file.size(), 4);
    r.push_back('w');
    put(static_cast<uint64_t>(timeNs), 8);
    put(session, 8);
    put(0, 8);  // device
    put(0, 8);  // inode
    put(0, 8);  // birth
    put(address, 8);
    r += "\x01\x02";
    put(file.size(), 4);
    r += file;
    uint32_t sum = 2166136261u;
    for (char byte : r) sum = (sum ^ static_cast<unsigned char>(byte)) * 16777619u;
    put(sum, 4);
    return r;
}

// Two editors write while prunes run: no record of theirs is lost, and the
// old records (and a torn one) are dropped.
TEST_F(Journal, TwoEditorsAppendWhilePrunesRun) {
    std::string journal = std::string("kobjrnl1") + std::string("\x05\0\0\0\0\0\0\0", 8);
    for (int i = 0; i < 50; i++) journal += OldRecord("/old", static_cast<uint64_t>(i), 946684800000000000, 1);
    journal += OldRecord("/torn", 0, 946684800000000000, 2).substr(0, 30);
    journal += OldRecord("/old", 99, 946684800000000000, 3);
    writeFile("state/journal", journal);
    ASSERT_EQ(chmod(journalPath().c_str(), 0600), 0);
    // A byte of each of 300 rows.
    const int bytes = 300;
    const size_t size = 300 * 80;
    makeFile("one.bin", size, [](size_t) { return static_cast<unsigned char>(0); });
    makeFile("two.bin", size, [](size_t) { return static_cast<unsigned char>(0); });
    std::string keys = ":w<Enter>i";
    for (int i = 0; i < bytes; i++) keys += "41<Down>";
    keys += "ZZ";
    std::atomic<int> editing(2);
    auto editor = [&](const char* file) {
        kob(run(keys, {file}));
        editing--;
    };
    std::thread one(editor, "one.bin");
    std::thread two(editor, "two.bin");
    int prunes = 0;
    for (; editing > 0 || prunes < 2; prunes++) EXPECT_EQ(command({"--changes", "--prune", "1"}).exitCode, 0);
    one.join();
    two.join();
    for (const char* file : {"one.bin", "two.bin"}) {
        const std::string now = readFile(file);
        EXPECT_EQ(std::count(now.begin(), now.end(), 'A'), bytes) << file;
    }
    EXPECT_EQ(WithoutTimes(command({"--changes", "one.bin"}).out).size(), static_cast<size_t>(bytes));
    EXPECT_EQ(WithoutTimes(command({"--changes", "two.bin"}).out).size(), static_cast<size_t>(bytes));
    EXPECT_EQ(WithoutTimes(command({"--changes"}).out).size(), 2u * bytes);
    // The sessions go on from the header's count, one each.
    const std::vector<std::string> listed = WithoutTimes(command({"--changes"}).out);
    EXPECT_TRUE(listed.front().rfind("session 5", 0) == 0 || listed.front().rfind("session 6", 0) == 0)
        << listed.front();
    EXPECT_FALSE(std::filesystem::exists(path("state/journal.new")));
}

struct BadCommandCase : NamedCase {
    std::vector<std::string> args;
    const char* complaint;
};

class JournalCommandLine : public Journal, public ::testing::WithParamInterface<BadCommandCase> {};

TEST_P(JournalCommandLine, IsRefusedWithStatus2) {
    const BadCommandCase& c = GetParam();
    const Result r = command(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("kob: ") + c.complaint + "\nTry 'kob --help' for the options.\n");
    EXPECT_EQ(readFile("a.bin"), kOriginal);
}

const BadCommandCase kBadCommandCases[] = {
    {"RevertWithoutAFile", {"--revert"}, "--revert needs a file"},
    {"Both", {"--changes", "--revert", "a.bin"}, "--changes or --revert, not both"},
    {"PruneWithoutDays", {"--changes", "--prune"}, "want a number after '--prune'"},
    {"PruneOfAFile", {"--changes", "a.bin", "--prune", "3"}, "--prune goes with --changes alone"},
    {"SessionNoNumber", {"--revert", "a.bin", "--session", "-1"}, "want a number after '--session'"},
    {"SessionAndLast", {"--revert", "a.bin", "--session", "1", "--last", "2"}, "--session or --last, not both"},
    {"LastWithChanges", {"--changes", "--last", "2"}, "--session and --last go with --revert"},
    {"TwoFiles", {"--changes", "a.bin", "b.bin"}, "one file at a time"},
    {"OtherOption", {"-r", "--revert", "a.bin"}, "unknown option '-r'"},
};
INSTANTIATE_TEST_SUITE_P(Journal, JournalCommandLine, ::testing::ValuesIn(kBadCommandCases), CaseName<BadCommandCase>);

}  // namespace
}  // namespace kobtest
