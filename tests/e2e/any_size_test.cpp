// Files of any size: sparse files just below, at and past 4 GiB and of
// 1 TiB are shown, jumped in, paged, searched and edited whole, each byte at
// its own address.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "hexdump_checks.h"

namespace kobtest {
namespace {

// The first address that no longer fits in 32 bits. An address cut to 32 bits lands near the start
// of the file instead, 2^32 + 4 at byte 4 for example, which is how the tests tell a wrap from a
// right answer.
const uint64_t k4GiB = uint64_t{1} << 32;

// The name becomes part of the test's name through the function at the end of the instantiation,
// so it must be made of letters, digits and '_' and be unique among the cases.
struct SizeCase {
    const char* name;
    uint64_t size;
};

class AnySize : public KobTest, public ::testing::WithParamInterface<SizeCase> {
protected:
    uint64_t size = 0;

    void SetUp() override {
        KobTest::SetUp();
        size = GetParam().size;
        writeFile("big.bin", "");
        std::error_code error;
        // Growing the empty file writes no data: the new range is a hole that reads as zeros. Any
        // other byte found later was put there by plant or by the editor.
        std::filesystem::resize_file(path("big.bin"), size, error);
        struct stat info {};
        // st_blocks counts units of 512 bytes. More than 1 MiB in use means the file system filled
        // the range with real blocks, and the test is skipped before its body runs.
        if (error || ::stat(path("big.bin").c_str(), &info) != 0 ||
            static_cast<uint64_t>(info.st_blocks) * 512 > (uint64_t{1} << 20))
            GTEST_SKIP() << "this file system cannot hold a sparse file of " << size << " bytes";
    }

    // Overwrites bytes in place. The file keeps its size as long as address plus the text's length
    // stays within it, as the markers at size - 3 just do. The ASSERT macros return from the
    // function they stand in, so this one has to return void.
    void plant(uint64_t address, const std::string& text) {
        const int fd = ::open(path("big.bin").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, text.data(), text.size(), static_cast<off_t>(address)),
                  static_cast<ssize_t>(text.size()));
        ::close(fd);
    }

    // The file's bytes other than zero, found through its data extents so
    // that the holes need not be read.
    std::vector<std::pair<uint64_t, unsigned char>> nonZeroBytes() {
        std::vector<std::pair<uint64_t, unsigned char>> found;
        const int fd = ::open(path("big.bin").c_str(), O_RDONLY);
        if (fd < 0) return found;
        off_t at = 0;
        std::vector<unsigned char> block(1 << 16);
        for (;;) {
            const off_t start = ::lseek(fd, at, SEEK_DATA);
            // SEEK_DATA fails once no data lies at or after the offset, so a file that is one
            // single hole ends the loop on its first pass with an empty result.
            if (start < 0) break;
            // The end of the file counts as a hole, so data reaching up to the last byte still
            // gets an end, and the next search starts there.
            const off_t end = ::lseek(fd, start, SEEK_HOLE);
            for (off_t pos = start; pos < end;) {
                const ssize_t got =
                    ::pread(fd, block.data(), static_cast<size_t>(std::min<off_t>(end - pos, 1 << 16)), pos);
                if (got <= 0) break;
                // Extents cover whole blocks, so a single written byte brings zeros along with it.
                // These are dropped, and the rest is recorded in ascending address order, which
                // the expected lists must follow.
                for (ssize_t i = 0; i < got; ++i)
                    if (block[static_cast<size_t>(i)] != 0)
                        found.push_back({static_cast<uint64_t>(pos + i), block[static_cast<size_t>(i)]});
                pos += got;
            }
            at = end;
        }
        ::close(fd);
        return found;
    }

    // Starts the editor afresh on big.bin for every call, so the keys must lead from the file's
    // start to the place in question. Each run also checks that the status line shows the full
    // size.
    uint64_t statusAddress(const std::string& keys) {
        const Result r = kob(keys, {"big.bin"});
        const Screen& s = r.screen();
        EXPECT_NE(s.row(24).find("/" + std::to_string(size) + "]"), std::string::npos) << keys << s;
        return static_cast<uint64_t>(StatusAddress(s));
    }
};

TEST_P(AnySize, ShowsTheRealSizeAndJumpsToEveryPart) {
    EXPECT_EQ(statusAddress(""), 0u);
    // The percentage is taken from a whole hundredth, rounded down: 4294967295 / 100 gives
    // 42949672, and times 100 gives 4294967200. The minimum matters for a size divisible by 100,
    // where the product would be the size itself and so address no byte.
    const uint64_t percentTarget = std::min(size / 100 * 100, size - 1);
    EXPECT_EQ(statusAddress(":100%<Enter>"), percentTarget);
    EXPECT_EQ(statusAddress(":" + std::to_string(size - 1) + "<Enter>"), size - 1);
    // The size itself is accepted as a jump target and means the last byte, so size + 1 below is
    // the smallest address refused.
    EXPECT_EQ(statusAddress(":" + std::to_string(size) + "<Enter>"), size - 1);
    if (size > k4GiB + 5) {
        EXPECT_EQ(statusAddress(":" + std::to_string(k4GiB + 5) + "<Enter>"), k4GiB + 5);
    }
    // Past the end, and past what 64 bits hold.
    for (const std::string& jump : {std::to_string(size + 1), std::string("18446744073709551616")}) {
        const Result r = kob(":" + jump + "<Enter>", {"big.bin"});
        EXPECT_EQ(r.screen().rowTrimmed(24), "^specified address past length of file...") << jump;
    }
    EXPECT_TRUE(nonZeroBytes().empty());
}

TEST_P(AnySize, PagesAcrossFourGibibytesInOrder) {
    // The window from 2^32 - 200 holds 456 bytes and so ends at 2^32 + 256. A smaller file could
    // not fill it.
    if (size < k4GiB + 256) GTEST_SKIP() << "no room past 2^32 for a window";
    // 456 bytes a screen: the window from 2^32 - 200 holds both sides.
    plant(k4GiB - 2, "\x11\x22\x33\x44");
    // 656 is 200 plus one screen of 456 bytes, so a single page down must land exactly on 2^32 -
    // 200.
    const Result r = kob(":" + std::to_string(k4GiB - 656) + "<Enter><PgDn>", {"big.bin"});
    const Screen& s = r.screen();
    EXPECT_EQ(static_cast<uint64_t>(StatusAddress(s)), k4GiB - 200) << s;
    // Bytes 198..201 of the window: row 10, bytes 8 to 11.
    EXPECT_EQ(s.cells(25, 10, 11), "11 22 33 44") << s;
    // The second page down starts the window at 2^32 + 256, so the page up has to cross the limit
    // downwards.
    const Result back = kob(":" + std::to_string(k4GiB - 656) + "<Enter><PgDn><PgDn><PgUp>", {"big.bin"});
    EXPECT_EQ(static_cast<uint64_t>(StatusAddress(back.screen())), k4GiB - 200) << back.screen();
}

// The scans between the markers read every byte between them, so on a file
// far larger the markers stand near its end instead of near 2^32.
TEST_P(AnySize, SearchFindsMarkersAcrossAndPastFourGibibytesBothWays) {
    if (size < k4GiB + 64) GTEST_SKIP() << "no room past 2^32 for the markers";
    // The 5 GiB file gets its markers around 2^32 itself, while the 1 TiB file gets them 1 MiB
    // before its end.
    const uint64_t base = size < 8 * k4GiB ? k4GiB : size - (uint64_t{1} << 20);
    const uint64_t straddling = base - 2;
    const uint64_t pastIt = base + 10;
    const uint64_t atTheEnd = size - 3;
    for (uint64_t address : {straddling, pastIt, atTheEnd}) plant(address, "MRK");
    // One byte before the first marker, so that the search meets the markers in ascending order.
    const std::string from = ":" + std::to_string(base - 3) + "<Enter>";
    EXPECT_EQ(statusAddress(from + "/MRK<Enter>"), straddling);
    EXPECT_EQ(statusAddress(from + "/MRK<Enter>n"), pastIt);
    EXPECT_EQ(statusAddress(from + "/MRK<Enter>nn"), atTheEnd);
    EXPECT_EQ(statusAddress(from + "/MRK<Enter>nnp"), pastIt);
    // No marker starts after the last byte, so this search serves to set the pattern, and the p
    // keys then visit the markers in descending order.
    const std::string last = ":" + std::to_string(size - 1) + "<Enter>/MRK<Enter>";
    EXPECT_EQ(statusAddress(last + "p"), atTheEnd);
    EXPECT_EQ(statusAddress(last + "pp"), pastIt);
    EXPECT_EQ(statusAddress(last + "ppp"), straddling);
}

TEST_P(AnySize, OverwritesLandAtTheirOwnOffset) {
    if (size < k4GiB + 64) GTEST_SKIP() << "no room past 2^32";
    const uint64_t pastIt = k4GiB + 4;
    // The second edit is followed by Left because the last byte has no neighbour to its right.
    const Result r = kob(":" + std::to_string(pastIt) + "<Enter>:w<Enter>iAB<Right><Esc>:" + std::to_string(size - 1) +
                             "<Enter>iCD<Left>",
                         {"big.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::pair<uint64_t, unsigned char>> expected = {{pastIt, 0xAB}, {size - 1, 0xCD}};
    // Comparing every nonzero byte of the file catches a stray write elsewhere as well as a
    // missing one.
    EXPECT_EQ(nonZeroBytes(), expected);
    EXPECT_EQ(std::filesystem::file_size(path("big.bin")), size);
}

// The first three sizes put the last byte at 2^32 - 2, 2^32 - 1 and 2^32, on both sides of what 32
// bits hold. They are too small for the paging, search and overwrite tests, which run on the two
// larger files.
INSTANTIATE_TEST_SUITE_P(Sizes, AnySize,
                         ::testing::Values(SizeCase{"JustBelow4GiB", k4GiB - 1}, SizeCase{"Exactly4GiB", k4GiB},
                                           SizeCase{"JustPast4GiB", k4GiB + 1},
                                           SizeCase{"FiveGiBAndTwenty", 5 * (uint64_t{1} << 30) + 20},
                                           SizeCase{"OneTiB", uint64_t{1} << 40}),
                         [](const ::testing::TestParamInfo<SizeCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace kobtest

namespace kobtest {
namespace {

// Escape stops a search through a file far too large to scan while the user
// waits: cursor, window and pattern stay, the message says so, and the next
// search runs normally.
class SearchCancel : public KobTest {};

TEST_F(SearchCancel, EscapeStopsALongScan) {
    const uint64_t size = uint64_t{1} << 40;
    writeFile("big.bin", "");
    std::error_code error;
    std::filesystem::resize_file(path("big.bin"), size, error);
    if (error) GTEST_SKIP() << "this file system cannot hold a sparse file of 1 TiB";
    const int fd = ::open(path("big.bin").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The marker lies before the cursor's address of 1000, so the forward search has nothing but
    // zeros ahead of it, while p can still find it.
    ASSERT_EQ(::pwrite(fd, "MRK", 3, 500), 3);
    ::close(fd);
    // The search would pass over the holes at once: they are read whole,
    // as on a file system that knows none.
    const auto run = [](const std::string& keys) {
        KobRun withoutHoles;
        withoutHoles.keys = keys;
        withoutHoles.args = {"big.bin"};
        withoutHoles.deviceOptions = {"--fail", "hole:1:EIO"};
        return withoutHoles;
    };
    const auto started = std::chrono::steady_clock::now();
    const Result cancelled = kob(run(":1000<Enter>/MRK<Enter><scan-Esc>"));
    // The time is printed for the reader and not checked, so a slow machine does not fail the
    // test.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("search stopped by Escape; the whole run took %.3f s\n", seconds);
    const Screen& s = cancelled.screen();
    EXPECT_EQ(s.rowTrimmed(24), "^  SEARCH CANCELLED...") << s;
    EXPECT_EQ(s.modeAt(0, 24), 1) << s;
    EXPECT_EQ(s.cells(0, 0, 4), " 00 ") << s;
    // The extra Escape clears the message, so that the status line with the address can be read.
    const Result after = kob(run(":1000<Enter>/MRK<Enter><scan-Esc><Esc>"));
    EXPECT_EQ(StatusAddress(after.screen()), 1000) << after.screen();
    EXPECT_EQ(after.screen().caretX, 1) << after.screen();
    EXPECT_EQ(after.screen().caretY, 0) << after.screen();
    // The message goes with the next key, one that does nothing included;
    // the pattern is still there for p.
    const Result idle = kob(run(":1000<Enter>/MRK<Enter><scan-Esc>x"));
    EXPECT_EQ(StatusAddress(idle.screen()), 1000) << idle.screen();
    const Result later = kob(run(":1000<Enter>/MRK<Enter><scan-Esc>p"));
    EXPECT_EQ(StatusAddress(later.screen()), 500) << later.screen();
}

}  // namespace
}  // namespace kobtest

namespace kobtest {
namespace {

// A block device of more than 4 GiB: a loop device on a sparse file, where
// the machine lets a test attach one.
class BlockDevice : public KobTest {
protected:
    // Empty while nothing is attached. TearDown detaches whatever is named here, also when a
    // failed ASSERT has ended the test early.
    std::string device;

    void TearDown() override {
        if (!device.empty()) std::system(("losetup -d " + device + " 2> /dev/null").c_str());
        KobTest::TearDown();
    }

    // The device's name, or "" with the reason when none can be attached.
    std::string attach(const std::string& file, std::string* why) {
        // Error output is joined to the normal output, so the line read is either the device's
        // name or the reason for the failure.
        FILE* out = ::popen(("losetup -f --show " + file + " 2>&1").c_str(), "r");
        if (out == nullptr) {
            *why = "losetup cannot be run";
            return "";
        }
        char line[256] = {0};
        const bool read = std::fgets(line, sizeof line, out) != nullptr;
        const int status = ::pclose(out);
        std::string name = read ? std::string(line) : std::string();
        if (!name.empty() && name.back() == '\n') name.pop_back();
        // Both checks are needed, since the first line may be a message rather than a name. The
        // name goes into later command lines.
        if (status != 0 || name.rfind("/dev/", 0) != 0) {
            *why = "no loop device can be attached here: " + name;
            return "";
        }
        return name;
    }
};

TEST_F(BlockDevice, IsShownWholeAndWrittenInPlace) {
    // A whole number of 512-byte sectors, so the device is exactly as large as its image and the
    // status line can be compared with this size.
    const uint64_t size = 5 * (uint64_t{1} << 30) + 512;
    writeFile("disk.img", "");
    std::error_code error;
    std::filesystem::resize_file(path("disk.img"), size, error);
    if (error) GTEST_SKIP() << "no sparse file of 5 GiB here";
    const int fd = ::open(path("disk.img").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "MRK", 3, static_cast<off_t>(k4GiB + 10)), 3);
    ::close(fd);
    std::string why;
    device = attach(path("disk.img"), &why);
    if (device.empty()) GTEST_SKIP() << why;

    const std::string jump = ":" + std::to_string(k4GiB + 10) + "<Enter>";
    const Result shown = kob(jump, {"-r", device});
    EXPECT_NE(shown.screen().row(24).find("[4294967306/" + std::to_string(size) + "]"), std::string::npos)
        << shown.screen();
    EXPECT_EQ(shown.screen().cells(0, 0, 9), " 4D 52 4B") << shown.screen();

    const Result written = kob(":" + std::to_string(k4GiB + 4) + "<Enter>:w<Enter>iAB<Right>ZZ", {device});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    std::system(("losetup -d " + device).c_str());
    // Keeps TearDown from detaching the same name a second time.
    device.clear();
    unsigned char byte = 0;
    const int back = ::open(path("disk.img").c_str(), O_RDONLY);
    ASSERT_GE(back, 0);
    EXPECT_EQ(::pread(back, &byte, 1, static_cast<off_t>(k4GiB + 4)), 1);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(::pread(back, &byte, 1, 4), 1);
    EXPECT_EQ(byte, 0) << "the byte landed 2^32 too low";
    ::close(back);
    EXPECT_EQ(std::filesystem::file_size(path("disk.img")), size);
}

}  // namespace
}  // namespace kobtest
