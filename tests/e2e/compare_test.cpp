// Compare mode end to end: two files on one grid, each dump with its status
// line, differences bright, ']' and '[', the shift, 'w', writes into either
// file, and files of different sizes up to past 4 GiB.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "harness.h"
#include "hexdump_checks.h"

namespace kobtest {
namespace {

// The address in the first "[address/size]" of a row, -1 when it has none.
long long RowAddress(const Screen& screen, int row) {
    const std::string text = screen.row(row);
    for (size_t open = text.find('['); open != std::string::npos; open = text.find('[', open + 1)) {
        const size_t slash = text.find('/', open);
        const size_t close = text.find(']', open);
        if (slash == std::string::npos || close == std::string::npos || slash > close) continue;
        const std::string first = text.substr(open + 1, slash - open - 1);
        if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos) continue;
        return std::stoll(first);
    }
    return -1;
}

int DumpRows(int height) {
    return (height - 2) / 2;
}

class Compare : public KobTest {
protected:
    // Two files of 2,000 bytes that differ where the tests say.
    void TwoFiles(const std::string& a, const std::string& b) {
        writeFile("a.bin", a);
        writeFile("b.bin", b);
    }
    // The statuses of both files: the first's on row D, the second's on the
    // bottom row.
    long long AddressOfA(const Screen& s) const { return RowAddress(s, DumpRows(s.height)); }
    long long AddressOfB(const Screen& s) const { return RowAddress(s, s.height - 1); }

    // A sparse file of size bytes, or false when the file system cannot hold one.
    bool Sparse(const std::string& name, uint64_t size) {
        writeFile(name, "");
        std::error_code error;
        std::filesystem::resize_file(path(name), size, error);
        struct stat info {};
        return !error && ::stat(path(name).c_str(), &info) == 0 &&
               static_cast<uint64_t>(info.st_blocks) * 512 <= (uint64_t{1} << 20);
    }
};

struct GridCase : NamedCase {
    int width;
    int height;
};

class CompareLayout : public Compare, public ::testing::WithParamInterface<GridCase> {};

// Each dump gets (H - 2) / 2 rows and its status line below them; an odd
// height leaves a "~" row above the bottom one; below 5 rows the cursor's
// file shows alone, its status line saying which it is.
TEST_P(CompareLayout, TwoDumpsAndTwoStatusLines) {
    const GridCase c = GetParam();
    TwoFiles(PatternBytes(2000), PatternBytes(1999));
    const Result r = kob("", {"a.bin", "b.bin"}, c.width, c.height);
    const Screen& s = r.screen();
    if (c.height < 5) {
        const std::string bottom = s.row(c.height - 1);
        EXPECT_EQ(bottom.substr(0, 2), "A ") << s;
        EXPECT_NE(bottom.find("[a.bin]"), std::string::npos) << s;
        for (int y = 0; y < c.height; ++y) EXPECT_EQ(s.row(y).find("b.bin"), std::string::npos) << s;
        return;
    }
    const int d = DumpRows(c.height);
    const std::string first = " " + Hex(PatternByte(0));
    EXPECT_EQ(s.row(0).substr(0, 3), first) << s;
    EXPECT_EQ(s.row(d + 1).substr(0, 3), first) << s;
    // Each status line is the file's own: its size, and its path where the
    // row has room for it.
    EXPECT_NE(s.row(d).find("/2000]"), std::string::npos) << s;
    EXPECT_NE(s.row(c.height - 1).find("/1999]"), std::string::npos) << s;
    if (c.width >= 60) {
        EXPECT_NE(s.row(d).find("[a.bin]"), std::string::npos) << s;
        EXPECT_NE(s.row(c.height - 1).find("[b.bin]"), std::string::npos) << s;
    }
    EXPECT_EQ(s.modes(d), std::string(static_cast<size_t>(c.width), '2')) << s;
    // Both dumps show the same addresses: their rows are alike.
    for (int y = 0; y < d; ++y) {
        EXPECT_EQ(s.row(y), s.row(d + 1 + y)) << y << "\n" << s;
    }
    if (c.height % 2 == 1) {
        EXPECT_EQ(s.rowTrimmed(c.height - 2), "~") << s;
    }
    EXPECT_EQ(s.caretY, 0) << s;
}

const GridCase kGridCases[] = {
    {{"Standard80x25"}, 80, 25}, {{"Even80x24"}, 80, 24},   {{"Smallest60x5"}, 60, 5}, {{"Even60x6"}, 60, 6},
    {{"Odd40x9"}, 40, 9},        {{"Tall100x60"}, 100, 60}, {{"TooSmall60x4"}, 60, 4}, {{"TooSmall60x2"}, 60, 2},
};
INSTANTIATE_TEST_SUITE_P(Compare, CompareLayout, ::testing::ValuesIn(kGridCases), CaseName<GridCase>);

// A differing byte is bright in both dumps, in both parts; a byte the shorter
// file lacks is blank there and bright in the file that has it.
TEST_F(Compare, DifferencesAreBrightInBothDumps) {
    std::string a = PatternBytes(64);
    std::string b = a.substr(0, 60);
    b[3] = static_cast<char>(0xFF);
    TwoFiles(a, b);
    const Screen s = kob("", {"a.bin", "b.bin"}, 80, 13).screen();
    const int d = DumpRows(13);
    for (int top : {0, d + 1}) {
        EXPECT_EQ(s.modeAt(10, top), 2) << s;
        EXPECT_EQ(s.modeAt(11, top), 2) << s;
        EXPECT_EQ(s.modeAt(63, top), 2) << s;
        EXPECT_EQ(s.modeAt(13, top), 0) << s;
    }
    // Bytes 60 to 63: row 3, bytes 3 to 6 of it (19 bytes a row).
    EXPECT_EQ(s.cells(10, 3, 2), Hex(PatternByte(60))) << s;
    EXPECT_EQ(s.modeAt(10, 3), 2) << s;
    EXPECT_EQ(s.cells(10, d + 4, 12), std::string(12, ' ')) << s;
    EXPECT_EQ(s.cells(63, d + 4, 4), "    ") << s;
    // Past both files: the "~" rows.
    EXPECT_EQ(s.rowTrimmed(4), "~") << s;
    EXPECT_EQ(s.rowTrimmed(d + 5), "~") << s;
}

// ']' and '[' step through the differences, across the walk's stretches,
// to both ends, and say when there is none left.
TEST_F(Compare, NextAndPreviousDifference) {
    const size_t size = 3 * 1024 * 1024 + 17;
    std::string a = PatternBytes(size);
    std::string b = a;
    for (size_t at : {size_t{0}, size_t{1048575}, size_t{1048576}, size_t{2500000}, size - 1})
        b[at] = static_cast<char>(~b[at]);
    TwoFiles(a, b);
    const Result r =
        kob("]<dump>]<dump>]<dump>]<dump>]<dump>[<dump>[<dump>[<dump>[<dump>[<dump>", {"a.bin", "b.bin"}, 80, 25);
    const long long expected[] = {1048575, 1048576, 2500000, static_cast<long long>(size - 1), -2, 2500000, 1048576,
                                  1048575, 0,       -2};
    long long last = 0;
    for (int n = 1; n <= 10; ++n) {
        const Screen& s = r.requested(n);
        if (expected[n - 1] == -2) {
            EXPECT_EQ(s.rowTrimmed(24), "^  NO MORE DIFFERENCES...") << n << "\n" << s;
            EXPECT_EQ(AddressOfA(s), last) << n << "\n" << s;
            continue;
        }
        last = expected[n - 1];
        EXPECT_EQ(AddressOfA(s), last) << n << "\n" << s;
        EXPECT_EQ(AddressOfB(s), last) << n << "\n" << s;
    }
}

// Escape stops the walk where it is; the cursor stays.
TEST_F(Compare, EscapeStopsTheWalk) {
    const size_t size = 64 * 1024 * 1024;
    std::string a(size, 'x');
    std::string b = a;
    b[size - 1] = 'y';
    TwoFiles(a, b);
    KobRun run;
    run.keys = "]<scan-Esc>";
    run.args = {"a.bin", "b.bin"};
    run.deviceOptions = {"--dump-flushes"};
    const Result r = kob(run);
    const Screen& s = r.screen();
    EXPECT_EQ(s.rowTrimmed(24), "^  COMPARE CANCELLED...") << s;
    EXPECT_EQ(AddressOfA(s), 0) << s;
    bool progress = false;
    for (const Screen* flush : r.allLabelled("flush ")) progress |= flush->rowTrimmed(24).rfind(" Comparing ", 0) == 0;
    EXPECT_TRUE(progress) << r.out;
}

// With shift S the second file's byte at a + S stands beside the first's at
// a; the second's status line names it.
TEST_F(Compare, ShiftLinesUpAHeader) {
    const std::string data = PatternBytes(1000);
    TwoFiles(data, "HDR!" + data);
    const Result unshifted = kob("]", {"a.bin", "b.bin"}, 80, 25);
    EXPECT_EQ(AddressOfA(unshifted.screen()), 1) << unshifted.screen();
    for (const char* command : {":+4", ":+0x4", ":+0X04"}) {
        const Result r = kob(std::string(command) + "<Enter>]", {"a.bin", "b.bin"}, 80, 25);
        const Screen& s = r.screen();
        EXPECT_EQ(s.rowTrimmed(24), "^  NO MORE DIFFERENCES...") << command << "\n" << s;
        EXPECT_EQ(s.row(0), s.row(12)) << command << "\n" << s;
        const Screen after = kob(std::string(command) + "<Enter>", {"a.bin", "b.bin"}, 80, 25).screen();
        EXPECT_NE(after.row(24).find(" [shift +4] [b.bin]"), std::string::npos) << after;
        EXPECT_EQ(AddressOfB(after), 4) << after;
    }
    const Screen negative = kob(":-4<Enter>", {"a.bin", "b.bin"}, 80, 25).screen();
    EXPECT_NE(negative.row(24).find(" [shift -4] [b.bin]"), std::string::npos) << negative;
    const Screen cleared = kob(":+4<Enter>:+0<Enter>]", {"a.bin", "b.bin"}, 80, 25).screen();
    EXPECT_EQ(AddressOfA(cleared), 1) << cleared;
    EXPECT_EQ(cleared.row(24).find("shift"), std::string::npos) << cleared;
    for (const char* unknown : {":+", ":+4x", ":-0x", ":+99999999999999999999"}) {
        const Screen s = kob(std::string(unknown) + "<Enter>", {"a.bin", "b.bin"}, 80, 25).screen();
        EXPECT_EQ(s.rowTrimmed(24), "^ERROR: unknown editor command.") << unknown << "\n" << s;
    }
    // Outside compare mode the shift is no command.
    const Screen alone = kob(":+4<Enter>", {"a.bin"}, 80, 25).screen();
    EXPECT_EQ(alone.rowTrimmed(24), "^ERROR: unknown editor command.") << alone;
}

// 'w' moves the cursor to the same address in the other dump, or to the
// other file's last byte; keys then act in that dump and move both.
TEST_F(Compare, SwitchMovesTheCursorToTheOtherDump) {
    TwoFiles(PatternBytes(2000), PatternBytes(100));
    const Screen s = kob("jjw", {"a.bin", "b.bin"}, 80, 25).screen();
    EXPECT_EQ(s.caretY, 12 + 2) << s;
    EXPECT_EQ(AddressOfB(s), 38) << s;
    const Screen far = kob(":500<Enter>w", {"a.bin", "b.bin"}, 80, 25).screen();
    EXPECT_EQ(AddressOfB(far), 99) << far;
    const Screen back = kob("jjwjw", {"a.bin", "b.bin"}, 80, 25).screen();
    EXPECT_EQ(AddressOfA(back), 57) << back;
    EXPECT_EQ(back.caretY, 3) << back;
    // Overwrite mode keeps 'w' a typed value.
    EXPECT_EQ(kob(":w<Enter>iw", {"a.bin", "b.bin"}, 80, 25).screen().caretY, 0);
}

// A message on the bottom row gives way at the next key to the status line
// that row carries: the second file's, with the cursor in the first dump.
TEST_F(Compare, AMessageGivesWayToTheSecondStatusLine) {
    TwoFiles(PatternBytes(2000), PatternBytes(2000));
    for (const char* keys : {":w<Enter><Right>", ":w<Enter>i<Right>", ":x<Enter>l", ":w<Enter>w<Right>"}) {
        const Screen s = kob(keys, {"a.bin", "b.bin"}, 80, 25).screen();
        EXPECT_EQ(AddressOfB(s), 1) << keys << "\n" << s;
        EXPECT_EQ(s.row(24).find("b.bin]") != std::string::npos, true) << keys << "\n" << s;
    }
}

// A value typed in either dump reaches that file at exactly its own
// address, shifted or not, and the other file keeps every byte.
TEST_F(Compare, WritesLandInTheCursorsFile) {
    const std::string a = PatternBytes(3000);
    const std::string b = PatternBytes(2000);
    const size_t none = std::string::npos;
    struct WriteCase {
        const char* keys;
        size_t addressA;  // none: A keeps every byte
        char valueA;
        size_t addressB;
        char valueB;
    };
    const WriteCase cases[] = {
        {":w<Enter>jlio5A<Right>ZZ", 20, 0x5A, none, 0},
        {":w<Enter>jlwio5A<Right>ZZ", none, 0, 20, 0x5A},
        {":+7<Enter>:w<Enter>jlwio5A<Right>ZZ", none, 0, 27, 0x5A},
        {":-7<Enter>:w<Enter>:100<Enter>wio5A<Right><Esc>wio5B<Right>ZZ", 101, 0x5B, 93, 0x5A},
    };
    for (const WriteCase& c : cases) {
        TwoFiles(a, b);
        kob(c.keys, {"a.bin", "b.bin"}, 80, 25);
        std::string wantA = a;
        std::string wantB = b;
        if (c.addressA != none) wantA[c.addressA] = c.valueA;
        if (c.addressB != none) wantB[c.addressB] = c.valueB;
        EXPECT_EQ(DescribeDifference(readFile("a.bin"), wantA), "") << c.keys;
        EXPECT_EQ(DescribeDifference(readFile("b.bin"), wantB), "") << c.keys;
    }
    // ':r' switches writing off for both again.
    TwoFiles(a, b);
    const Screen s = kob(":w<Enter>:r<Enter>wi", {"a.bin", "b.bin"}, 80, 25).screen();
    EXPECT_EQ(s.rowTrimmed(24), "^ BUFFER IS READ ONLY. Type :w<enter> to enable writing...") << s;
}

// Empty and one-byte files: nothing to step to, nothing to switch into.
TEST_F(Compare, EmptyAndOneByteFiles) {
    TwoFiles("", "x");
    const Screen s = kob("]", {"a.bin", "b.bin"}, 80, 25).screen();
    EXPECT_EQ(s.rowTrimmed(24), "^  NO MORE DIFFERENCES...") << s;
    EXPECT_EQ(s.cells(0, 12, 3), " 78") << s;
    EXPECT_EQ(s.modeAt(1, 12), 2) << s;
    const Screen into = kob("w", {"a.bin", "b.bin"}, 80, 25).screen();
    EXPECT_EQ(AddressOfB(into), 0) << into;
    EXPECT_EQ(into.caretY, 12) << into;
    const Screen none = kob("w[", {"a.bin", "b.bin"}, 80, 25).screen();
    EXPECT_EQ(none.rowTrimmed(24), "^  NO MORE DIFFERENCES...") << none;
    TwoFiles("x", "");
    const Screen stays = kob("w", {"a.bin", "b.bin"}, 80, 25).screen();
    EXPECT_EQ(stays.caretY, 0) << stays;
    const Screen found = kob("]", {"a.bin", "b.bin"}, 80, 25).screen();
    EXPECT_EQ(found.rowTrimmed(24), "^  NO MORE DIFFERENCES...") << found;
}

// Past 4 GiB: the one byte the longer file has beyond the other's end is a
// difference, and the cursor reaches it in the file that holds it.
TEST_F(Compare, FourGiBAndOneAgainstFourGiB) {
    const uint64_t k4GiB = uint64_t{1} << 32;
    if (!Sparse("a.bin", k4GiB + 1) || !Sparse("b.bin", k4GiB))
        GTEST_SKIP() << "this file system cannot hold sparse files of 4 GiB";
    const std::string jump = ":" + std::to_string(k4GiB - 300) + "<Enter>";
    const Screen s = kob(jump + "]", {"a.bin", "b.bin"}, 80, 25).screen();
    EXPECT_EQ(AddressOfA(s), static_cast<long long>(k4GiB)) << s;
    EXPECT_NE(s.row(24).find("[---,0x--,---]"), std::string::npos) << s;
    const Screen last = kob(jump + "]w", {"a.bin", "b.bin"}, 80, 25).screen();
    EXPECT_EQ(AddressOfB(last), static_cast<long long>(k4GiB - 1)) << last;
    // From B's side the difference lies in A, which holds it.
    const Screen across = kob(":" + std::to_string(k4GiB - 300) + "<Enter>w]", {"b.bin", "a.bin"}, 80, 25).screen();
    EXPECT_EQ(AddressOfB(across), static_cast<long long>(k4GiB)) << across;
}

// A value written where the window holds the whole file (the block the
// write cuts short) is a difference at once, bright in both dumps.
TEST_F(Compare, AWrittenByteIsBrightAtOnce) {
    TwoFiles(PatternBytes(912), PatternBytes(912));
    for (int width : {100, 236}) {
        const Screen s = kob(":w<Enter>i41<Right>", {"a.bin", "b.bin"}, width, 40).screen();
        EXPECT_EQ(s.cells(1, 0, 2), "41") << s;
        EXPECT_EQ(s.modeAt(1, 0), 2) << width << "\n" << s;
        EXPECT_EQ(s.modeAt(1, DumpRows(40) + 1), 2) << width << "\n" << s;
        writeFile("a.bin", PatternBytes(912));
    }
}

}  // namespace
}  // namespace kobtest
