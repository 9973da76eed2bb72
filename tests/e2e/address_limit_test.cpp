// Moves, jumps and a write at the 4 GiB address limit, on a sparse file of
// 4 GiB + 10 bytes, which the editor shows as 4294967295 bytes. Sums of an
// address and a screen or row size must not wrap to the start of the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "hexdump_checks.h"

namespace kobtest {
namespace {

const uint64_t kRealSize = (uint64_t{1} << 32) + 10;
const long kShownSize = 4294967295L;

class AddressLimit : public KobTest {
protected:
    void SetUp() override {
        KobTest::SetUp();
        writeFile("big.bin", "");
        std::error_code error;
        std::filesystem::resize_file(path("big.bin"), kRealSize, error);
        struct stat info {};
        if (error || ::stat(path("big.bin").c_str(), &info) != 0 ||
            static_cast<uint64_t>(info.st_blocks) * 512 > (uint64_t{1} << 20))
            GTEST_SKIP() << "no sparse files here";
    }

    // The file's bytes other than zero, found through its data extents so
    // that the holes need not be read: every byte is checked, cheaply.
    std::vector<std::pair<uint64_t, unsigned char>> NonZeroBytes() {
        std::vector<std::pair<uint64_t, unsigned char>> found;
        int fd = ::open(path("big.bin").c_str(), O_RDONLY);
        if (fd < 0) return found;
        off_t at = 0;
        std::vector<unsigned char> block(1 << 16);
        for (;;) {
            off_t start = ::lseek(fd, at, SEEK_DATA);
            if (start < 0) break;  // no data after at
            off_t end = ::lseek(fd, start, SEEK_HOLE);
            for (off_t pos = start; pos < end;) {
                ssize_t got = ::pread(fd, block.data(), static_cast<size_t>(std::min<off_t>(end - pos, 1 << 16)), pos);
                if (got <= 0) break;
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

    uint64_t FileSize() { return std::filesystem::file_size(path("big.bin")); }
};

struct LimitCase : NamedCase {
    const char* keys;
    int x;
    int y;
    long address;
    const char* row16;  // trimmed row 16: "~" when the window is short
};

class AddressLimitMove : public AddressLimit, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(AddressLimitMove, StaysAtTheEnd) {
    const LimitCase& c = GetParam();
    Result r = kob(c.keys, {"big.bin"});
    const Screen& s = r.screen();
    EXPECT_EQ(s.caretX, c.x) << s;
    EXPECT_EQ(s.caretY, c.y) << s;
    EXPECT_EQ(StatusAddress(s), c.address) << s;
    EXPECT_NE(s.row(24).find("/4294967295]"), std::string::npos) << s;
    if (c.row16) {
        EXPECT_EQ(s.rowTrimmed(16), c.row16) << s;
    }
    EXPECT_TRUE(NonZeroBytes().empty());
    EXPECT_EQ(FileSize(), kRealSize);
}

const LimitCase kLimitMoves[] = {
    {"JumpToTheShownSize", ":4294967295<Enter>", 1, 0, 4294967294L, "~"},
    {"JumpToHundredPercent", ":100%<Enter>", 1, 0, 4294967200L, "~"},
    {"PageDownOnTheLastWindow", ":4294967000<Enter><PgDn>", 1, 0, 4294967000L, "~"},
    {"DownToTheLastRow", ":4294967000<Enter><Down*20>", 1, 15, 4294967285L, "~"},
    {"RightToTheLastByte", ":4294967000<Enter><Down*15><Right*38>", 69, 15, 4294967294L, "~"},
    {"RightFromTheLastByte", ":4294967294<Enter><Right><Right>", 60, 0, 4294967294L, "~"},
    {"DownScrollsToTheLastByte", ":4294966800<Enter><Down*30>", 1, 23, 4294967294L, nullptr},
};
INSTANTIATE_TEST_SUITE_P(AddressLimit, AddressLimitMove, ::testing::ValuesIn(kLimitMoves), CaseName<LimitCase>);

TEST_F(AddressLimit, WriteOnTheLastShownByte) {
    Result r = kob(":4294967295<Enter>:w<Enter>iAB<Left>", {"big.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::pair<uint64_t, unsigned char>> expected = {{4294967294ULL, 0xAB}};
    EXPECT_EQ(NonZeroBytes(), expected);
    EXPECT_EQ(FileSize(), kRealSize);
    // Left from the one-byte window scrolls back a row: the last text cell.
    EXPECT_EQ(StatusAddress(r.screen()), kShownSize - 2) << r.screen();
}

}  // namespace
}  // namespace kobtest
