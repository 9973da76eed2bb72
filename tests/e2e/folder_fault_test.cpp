// Failing calls around the file, end to end: the folder calls of the file
// list, the working folder, clearing the open's O_NONBLOCK and the look at
// whether the file may be written, each made to fail by kob-headless
// (--fail CALL:N:WHAT). The failure is shown where the user looks, or passed
// over where it changes nothing, and the editor goes on: the next list, the
// next write, succeeds.
#include <filesystem>
#include <ostream>
#include <string>

#include "harness.h"

namespace kobtest {
namespace {

struct FolderFaultCase {
    const char* name;
    const char* plan;    // --fail's CALL:N:WHAT
    const char* keys;    // then <dump>
    const char* bottom;  // the bottom row then; {dir} stands for the test's folder
    const char* top;     // row 0 then
    const char* later;   // keys after it, then the end's dump
    const char* found;   // a name or bytes that row 0 shows at the end
    char written;        // the first byte of the file at the end
};

std::ostream& operator<<(std::ostream& out, const FolderFaultCase& c) {
    return out << c.name;
}

const FolderFaultCase kCases[] = {
    {"ListsNoFolderItCannotOpen", "opendir:1:EACCES", ":ls<Enter>", "^ERROR 13: cannot open folder {dir}", " ..",
     ":cd sub<Enter>", "inner", 0},
    {"ListsNoFolderItCannotRead", "readdir:1:EIO", ":ls<Enter>", "^ERROR 5: cannot open folder {dir}", " ..",
     ":cd sub<Enter>", "inner", 0},
    // The name is made absolute against the working folder before it is
    // opened: without one, the file is not opened, and the list still is.
    {"OpensNoFileWithoutTheWorkingFolder", "getcwd:1:ENOENT", "", "^ERROR 2: Failed to read file data.bin", "~",
     ":ls<Enter>", "data.bin", 0},
    // The flag cleared after each open changes nothing a file does.
    {"OpensForReadingWithTheFlagLeft", "fcntl:1:EIO", "", "  [0.00%] [0/16] [000,0x00,NUL] [data.bin]",
     " 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F            ................", ":w<Enter>i41<Right>", " 41 01",
     0x41},
    {"OpensForWritingWithTheFlagLeft", "fcntl:2:EIO", ":w<Enter>i41<Right>",
     " --OVERWRITE-- [12.50%] [1/16] [001,0x01,SOH] [data.bin]",
     " 41 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F            A...............", "i42<Right>", " 41 42", 0x41},
    // A look that finds the file read-only says so on the status line.
    {"SaysReadOnlyWhenTheLookSaysSo", "access:1:EACCES", "", " --RO-- [0.00%] [0/16] [000,0x00,NUL] [data.bin]",
     " 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F            ................", "", " 00 01", 0},
};

class FolderFault : public KobTest, public ::testing::WithParamInterface<FolderFaultCase> {};

std::string WithFolder(std::string text, const std::string& folder) {
    const size_t at = text.find("{dir}");
    if (at != std::string::npos) text.replace(at, 5, folder);
    return text;
}

TEST_P(FolderFault, IsShownOrPassedOverAndTheEditorGoesOn) {
    const FolderFaultCase& c = GetParam();
    makeFolder("sub");
    writeFile("sub/inner", "x");
    makeFile("data.bin", 16, [](size_t at) { return static_cast<unsigned char>(at); });
    KobRun run;
    run.args = {"data.bin"};
    run.keys = std::string(c.keys) + "<dump>" + c.later;
    run.deviceOptions = {"--fail", c.plan};
    const Result r = kob(run);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string folder = std::filesystem::canonical(dir()).string();
    const Screen& told = r.requested(1);
    EXPECT_EQ(told.rowTrimmed(told.height - 1), WithFolder(c.bottom, folder)) << told;
    EXPECT_EQ(told.rowTrimmed(0), c.top) << told;
    const Screen& last = r.screen();
    EXPECT_NE(last.row(0).find(c.found), std::string::npos) << last;
    EXPECT_EQ(readFile("data.bin")[0], c.written);
}

INSTANTIATE_TEST_SUITE_P(Calls, FolderFault, ::testing::ValuesIn(kCases), CaseName<FolderFaultCase>);

}  // namespace
}  // namespace kobtest
