// Failing file calls, end to end: kob-headless makes the n-th call of one
// kind fail (--fail CALL:N:WHAT) while the editor opens, reads, searches and
// writes. Whatever fails, the error line with the call's own code is shown
// and stays through a repaint, Escape clears it, the editor goes on taking
// keys, a later operation of the same kind succeeds, and the file holds
// exactly the bytes whose writes succeeded. An interrupted call is made again
// and a short read is read on, so neither is seen at all.
#include <cerrno>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "hexdump_checks.h"

namespace kobtest {
namespace {

typedef std::vector<std::pair<size_t, unsigned char>> Changes;

// A later attempt, once Escape has cleared the error: its keys, where the
// window starts afterwards (row 0 shows the file's bytes from there) and
// which address the cursor is on.
struct Attempt {
    const char* keys;
    size_t windowStart;
    long address;
};

// What reaches the file: the bytes the trigger writes if its call succeeds
// (landsAnyway: even when it fails), and the bytes the later attempt writes.
struct Writes {
    Changes attempted;
    bool landsAnyway;
    Changes retried;
};

// What a user does that makes one call of a kind.
struct Scenario {
    const char* name;
    const char* call;
    int number;           // which call of that kind the trigger makes
    const char* file;     // data.bin (1,000 bytes) or big.bin (2 MiB + "XYZ")
    const char* trigger;  // the keys whose work makes that call
    const char* message;  // the error line after "^ERROR N: "
    Attempt retry;
    Writes writes;
};

struct Outcome {
    const char* name;
    const char* what;  // --fail's WHAT
    int shownCode;     // the code on the error line; 0: nothing is seen
};

struct FaultCase {
    std::string name;
    Scenario scenario;
    Outcome outcome;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) {
    return out << c.name;
}

const size_t kBigZeros = 2 * 1024 * 1024;

const char* const kReadData = "Failed to read file data.bin";
const char* const kWriteData = "Failed to write file data.bin";
const Writes kNoWrites = {{}, false, {}};

const Attempt kReopen = {":ls<Enter>da<Enter>", 0, 0};
const Attempt kFirstPage = {"<Home>", 0, 0};
const Attempt kSecondPage = {"<Home><PgDn>", 456, 456};
// A match is shown on the second row of 19 bytes.
const Attempt kSearchAgain = {"<Home>n", kBigZeros - 19, static_cast<long>(kBigZeros)};

// Byte 0 is typed over with 41, and once the error is cleared byte 1 with 42.
const char* const kTypeOverByte0 = ":w<Enter>i41<Right>";
const Attempt kTypeOverByte1 = {"<Home><Right>i42<Left>", 0, 0};
const Writes kByte0ThenByte1 = {{{0, 0x41}}, false, {{1, 0x42}}};
const Writes kByte0Flushed = {{{0, 0x41}}, true, {{1, 0x42}}};

// Writing is switched on, which fails; once the error is cleared, again,
// and byte 1 is typed over with 42.
const char* const kSwitchWritingOn = ":w<Enter>";
const char* const kCannotWriteData = "cannot write file data.bin";
const Attempt kSwitchOnAndTypeOverByte1 = {":w<Enter><Home><Right>i42<Left>", 0, 0};
const Writes kByte1Only = {{}, false, {{1, 0x42}}};

const Scenario kScenarios[] = {
    {"OpenAtStart", "open", 1, "data.bin", "", kReadData, kReopen, kNoWrites},
    // Stat 1 looks at the path, 2 at what was opened, 3 asks for the size,
    // 4 looks whether writing could work.
    {"SizeQueryAtStart", "stat", 3, "data.bin", "", kReadData, kReopen, kNoWrites},
    {"SeekOfTheFirstWindow", "seek", 1, "data.bin", "", kReadData, kFirstPage, kNoWrites},
    {"ReadOfTheFirstWindow", "read", 1, "data.bin", "", kReadData, kFirstPage, kNoWrites},
    // Reads 1 and 2 are the first window and its end-of-file probe.
    {"SeekOfAPageDown", "seek", 2, "data.bin", "<PgDn>", kReadData, kSecondPage, kNoWrites},
    {"ReadOfAPageDown", "read", 3, "data.bin", "<PgDn>", kReadData, kSecondPage, kNoWrites},
    // Read 3 is the scan's first block of 256 KiB, read 5 its second.
    {"ReadInTheMiddleOfASearch", "read", 5, "big.bin", "/XYZ<Enter>", "Failed to read file big.bin", kSearchAgain,
     kNoWrites},
    // ":w" looks at the file shown (stat 5) and at its name (stat 6), opens
    // it for writing (open 2) and looks at what it opened (stat 7); when
    // one of them fails, writing stays off and a later ":w" switches it on.
    {"LookAtTheFileWhenWritingIsSwitchedOn", "stat", 5, "data.bin", kSwitchWritingOn, kCannotWriteData,
     kSwitchOnAndTypeOverByte1, kByte1Only},
    {"LookAtTheNameWhenWritingIsSwitchedOn", "stat", 6, "data.bin", kSwitchWritingOn, kCannotWriteData,
     kSwitchOnAndTypeOverByte1, kByte1Only},
    {"OpenForWriting", "open", 2, "data.bin", kSwitchWritingOn, kCannotWriteData, kSwitchOnAndTypeOverByte1,
     kByte1Only},
    {"LookAtTheFileOpenedForWriting", "stat", 7, "data.bin", kSwitchWritingOn, kCannotWriteData,
     kSwitchOnAndTypeOverByte1, kByte1Only},
    // A write seeks, asks for the position, looks at the file (stat 8) and
    // at its name (stat 9) before the store, and at the size again after it
    // (stat 10): a byte whose place cannot be confirmed is not reported as
    // written, though it may have landed. A flush follows. A failed flush
    // leaves the byte in the file, but not known to be on the disk.
    {"SeekOfAWrite", "seek", 2, "data.bin", kTypeOverByte0, kWriteData, kTypeOverByte1, kByte0ThenByte1},
    {"PositionBeforeAWrite", "tell", 1, "data.bin", kTypeOverByte0, kWriteData, kTypeOverByte1, kByte0ThenByte1},
    {"LookBeforeAWrite", "stat", 8, "data.bin", kTypeOverByte0, kWriteData, kTypeOverByte1, kByte0ThenByte1},
    {"LookAtTheNameBeforeAWrite", "stat", 9, "data.bin", kTypeOverByte0, kWriteData, kTypeOverByte1, kByte0ThenByte1},
    {"LookAfterAWrite", "stat", 10, "data.bin", kTypeOverByte0, kWriteData, kTypeOverByte1, kByte0Flushed},
    {"WriteOfATypedByte", "write", 1, "data.bin", kTypeOverByte0, kWriteData, kTypeOverByte1, kByte0ThenByte1},
    {"FlushOfATypedByte", "flush", 1, "data.bin", kTypeOverByte0, kWriteData, kTypeOverByte1, kByte0Flushed},
};

const Outcome kErrors[] = {
    {"EIO", "EIO", EIO},       {"ENOSPC", "ENOSPC", ENOSPC}, {"EFBIG", "EFBIG", EFBIG},
    {"EROFS", "EROFS", EROFS}, {"EINTR", "EINTR", 0},
};

// A read that delivers half is read on; a write of one byte that takes
// nothing has failed, though the system gave no reason.
const Outcome kShortRead = {"Short", "short", 0};
const Outcome kShortWrite = {"Short", "short", EIO};

std::vector<FaultCase> AllCases() {
    std::vector<FaultCase> cases;
    for (const Scenario& scenario : kScenarios) {
        std::vector<Outcome> outcomes(std::begin(kErrors), std::end(kErrors));
        const std::string call = scenario.call;
        if (call == "read") outcomes.push_back(kShortRead);
        if (call == "write") outcomes.push_back(kShortWrite);
        for (const Outcome& outcome : outcomes) {
            cases.push_back(FaultCase{std::string(scenario.name) + "_" + outcome.name, scenario, outcome});
        }
    }
    return cases;
}

class Fault : public KobTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    std::string MakeScenarioFile(const Scenario& s) {
        if (std::string(s.file) == "big.bin") {
            writeFile("big.bin", std::string(kBigZeros, '\0') + "XYZ");
            return readFile("big.bin");
        }
        makeFile("data.bin", 1000, PatternByte);
        return PatternBytes(1000);
    }

    static std::vector<const Screen*> Dumps(const Result& r) {
        std::vector<const Screen*> dumps;
        for (const Screen& s : r.dumps)
            if (s.label.rfind("dump ", 0) == 0) dumps.push_back(&s);
        return dumps;
    }
};

TEST_P(Fault, IsShownUntilEscapeAndALaterAttemptSucceeds) {
    const Scenario& s = GetParam().scenario;
    const Outcome& o = GetParam().outcome;
    const std::string original = MakeScenarioFile(s);
    KobRun run;
    run.args = {s.file};
    run.deviceOptions = {"--fail", std::string(s.call) + ":" + std::to_string(s.number) + ":" + o.what};
    run.keys = std::string(s.trigger) + "<dump><paint><dump><Esc><dump>" + s.retry.keys + "<dump>ZZ";
    run.timeoutSeconds = 30;
    const Result r = kob(run);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<const Screen*> dumps = Dumps(r);
    ASSERT_EQ(dumps.size(), 4u) << "the editor stopped taking keys\n" << r.out;
    const Screen& failed = *dumps[0];
    const Screen& repainted = *dumps[1];
    const Screen& escaped = *dumps[2];
    const Screen& retried = *dumps[3];
    const int bottom = failed.height - 1;

    if (o.shownCode != 0) {
        const std::string line = PaddedRow("^ERROR " + std::to_string(o.shownCode) + ": " + s.message, failed.width);
        EXPECT_EQ(failed.row(bottom), line) << failed;
        EXPECT_EQ(failed.modes(bottom), std::string(static_cast<size_t>(failed.width), '1')) << failed;
        EXPECT_EQ(repainted.row(bottom), line) << "a repaint took the error line away\n" << repainted;
    } else {
        EXPECT_NE(failed.row(bottom).rfind("^ERROR", 0), 0u) << failed;
    }
    EXPECT_NE(escaped.row(bottom).rfind("^ERROR", 0), 0u) << "Escape leaves the error line\n" << escaped;
    EXPECT_EQ(escaped.modes(bottom), std::string(static_cast<size_t>(failed.width), '2')) << escaped;

    const Writes& w = s.writes;
    Changes expected = w.retried;
    if (o.shownCode == 0 || w.landsAnyway) expected.insert(expected.end(), w.attempted.begin(), w.attempted.end());
    const std::string file = WithChanges(original, expected);
    EXPECT_EQ(DescribeDifference(readFile(s.file), file), "");
    std::string shown;
    for (size_t i = s.retry.windowStart; i < s.retry.windowStart + 4; i++)
        shown += " " + Hex(static_cast<unsigned char>(file[i]));
    EXPECT_EQ(retried.cells(0, 0, 12), shown) << "row 0 must show what the file holds\n" << retried;
    EXPECT_EQ(StatusAddress(retried), s.retry.address) << retried;
}

INSTANTIATE_TEST_SUITE_P(EveryCall, Fault, ::testing::ValuesIn(AllCases()), CaseName<FaultCase>);

class FaultPlan : public KobTest {};

TEST_F(FaultPlan, AMistypedPlanEndsTheProgramBeforeTheEditorStarts) {
    const char* const plans[] = {"read:1", "read:0:EIO", "read:x:EIO", "lseek:1:EIO", "open:1:short", "read:1:EWHAT"};
    for (const char* plan : plans) {
        KobRun run;
        run.deviceOptions = {"--fail", plan};
        const Result r = kob(run);
        EXPECT_EQ(r.exitCode, 2) << plan;
        EXPECT_NE(r.err.find("bad fault"), std::string::npos) << plan << ": " << r.err;
        EXPECT_TRUE(r.dumps.empty()) << plan;
    }
}

}  // namespace
}  // namespace kobtest
