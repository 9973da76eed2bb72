// After every window it loads the editor reads the one byte after it, to
// learn whether the window reaches the end of the file. When that look fails
// (a bad sector just past the window), the window itself is whole: nothing is
// shown, and the operations after it start from their own results (a write is
// flushed and shown as written, the next page reads the window it asks for).
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "hexdump_checks.h"

namespace kobtest {
namespace {

typedef std::vector<std::pair<size_t, unsigned char>> Changes;

struct LookCase {
    const char* name;
    size_t fileSize;
    int width;
    int height;
    std::vector<std::string> plans;  // --fail plans
    const char* keys;
    const char* errorLine;  // the only error line the run may show, or ""
    size_t windowStart;     // row 0 shows the file from here at the end
    long address;           // the cursor's address at the end
    Changes written;        // what reaches the file
};

std::ostream& operator<<(std::ostream& out, const LookCase& c) {
    return out << c.name;
}

// The look and its second try are reads 2 and 3 after the first window,
// reads 4 and 5 after the page down's.
const LookCase kCases[] = {
    {"WriteAfterItIsFlushedAndShownAsWritten",
     100,
     80,
     6,
     {"read:2:EIO", "read:3:EIO"},
     ":w<Enter>i41<Right>",
     "",
     0,
     1,
     {{0, 0x41}}},
    // The flush is made: when it fails, that is the error shown.
    {"FailedFlushOfTheWriteAfterItIsItsOwn",
     100,
     80,
     6,
     {"read:2:EIO", "read:3:EIO", "flush:1:EIO"},
     ":w<Enter>i41<Right>",
     "^ERROR 5: Failed to write file data.bin",
     0,
     1,
     {{0, 0x41}}},
    {"PageUpAfterItReadsTheStart", 1000, 80, 25, {"read:4:EIO", "read:5:EIO"}, "<PgDn><Esc><PgUp><Esc>", "", 0, 0, {}},
    {"PageDownAfterItReadsTheNextPage", 2000, 80, 25, {"read:2:EIO", "read:3:EIO"}, "<PgDn>", "", 456, 456, {}},
};

class FailedLook : public KobTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(FailedLook, LeavesNoErrorBehind) {
    const LookCase& c = GetParam();
    makeFile("data.bin", c.fileSize, PatternByte);
    KobRun run;
    run.args = {"data.bin"};
    run.width = c.width;
    run.height = c.height;
    run.keys = c.keys;
    run.dumpEach = true;
    for (const std::string& plan : c.plans) {
        run.deviceOptions.push_back("--fail");
        run.deviceOptions.push_back(plan);
    }
    const Result r = kob(run);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const Screen* s : r.events()) {
        const std::string bottom = s->rowTrimmed(s->height - 1);
        if (bottom.rfind("^ERROR", 0) == 0) {
            EXPECT_EQ(bottom, c.errorLine) << *s;
        }
    }
    const std::string file = WithChanges(PatternBytes(c.fileSize), c.written);
    EXPECT_EQ(DescribeDifference(readFile("data.bin"), file), "");
    const Screen& last = r.screen();
    std::string shown;
    for (size_t i = c.windowStart; i < c.windowStart + 4; i++) shown += " " + Hex(static_cast<unsigned char>(file[i]));
    EXPECT_EQ(last.cells(0, 0, 12), shown) << "row 0 must show what the file holds\n" << last;
    if (*c.errorLine == 0) {
        EXPECT_EQ(StatusAddress(last), c.address) << last;
        const unsigned char byte = static_cast<unsigned char>(file[static_cast<size_t>(c.address)]);
        EXPECT_NE(last.row(last.height - 1).find(",0x" + Hex(byte) + ","), std::string::npos) << last;
    }
}

INSTANTIATE_TEST_SUITE_P(PastTheWindow, FailedLook, ::testing::ValuesIn(kCases), CaseName<LookCase>);

}  // namespace
}  // namespace kobtest
