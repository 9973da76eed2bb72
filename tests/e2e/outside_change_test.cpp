// Another program writes into the bytes the editor shows. The editor sees
// them when it reads its window again, after a write of its own or after a
// failed one, and then every cell shows what the file holds.
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "hexdump_checks.h"

namespace kobtest {
namespace {

struct OutsideCase {
    const char* name;
    std::vector<std::string> plans;  // --fail plans
    const char* keys;
};

std::ostream& operator<<(std::ostream& out, const OutsideCase& c) {
    return out << c.name;
}

// Between the typed value and the key that writes it, the other program
// writes bytes on the first row, the cursor's row, the last row and the
// window's last byte.
const char* const kOtherProgram =
    "<outside-write 5 1122 data.bin><outside-write 40 51 data.bin>"
    "<outside-write 400 665758 data.bin><outside-write 455 7A data.bin>";

const OutsideCase kCases[] = {
    {"ReadAfterAWrite", {}, ":w<Enter><Down*2>i41"},
    {"ReadAgainAfterAFailedWrite", {"write:1:EIO"}, ":w<Enter><Down*2>i41"},
    {"ReadAfterAWriteInTheTextPart", {}, ":w<Enter><Down*2><Left>iQ"},
};

class OutsideChange : public KobTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideChange, EveryChangedCellIsDrawnAgain) {
    const OutsideCase& c = GetParam();
    makeFile("data.bin", 1000, PatternByte);
    KobRun run;
    run.args = {"data.bin"};
    run.keys = std::string(c.keys) + kOtherProgram + "<Right><dump>";
    for (const std::string& plan : c.plans) {
        run.deviceOptions.push_back("--fail");
        run.deviceOptions.push_back(plan);
    }
    const Result r = kob(run);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string file = readFile("data.bin");
    ASSERT_EQ(file[400], 0x66) << "the other program's bytes are not in the file";
    const Screen& s = r.requested(1);
    const int perRow = 19;
    const int textStart = 60;
    for (int i = 0; i < perRow * (s.height - 1); i++) {
        const unsigned char byte = static_cast<unsigned char>(file[static_cast<size_t>(i)]);
        const int x = i % perRow;
        const int y = i / perRow;
        EXPECT_EQ(s.cells(3 * x + 1, y, 2), Hex(byte)) << "byte " << i << "\n" << s;
        if (std::isalnum(byte)) {
            EXPECT_EQ(s.cells(textStart + x, y, 1), std::string(1, static_cast<char>(byte))) << "byte " << i << "\n"
                                                                                             << s;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OtherProgram, OutsideChange, ::testing::ValuesIn(kCases), CaseName<OutsideCase>);

}  // namespace
}  // namespace kobtest
