// The file window: reads with the end-of-file refusal and the backward read,
// writes with their reload, the copy that borrows the handle, and the end of
// files of 4 GiB or more.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "folder_fixture.h"
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "kob.h"
#include "private_field.h"

namespace fs = std::filesystem;

// bEof is private and has no accessor. (An explicit instantiation belongs
// to the template's namespace, outside the unnamed one.)
struct EofTag {
    using type = int CBuffer::*;
    // A friend declared only here is found by argument-dependent lookup, so the call in EofOf has
    // to pass an EofTag for the name FieldOf to resolve.
    friend type FieldOf(EofTag);
};
// The access rules are not applied to the names in an explicit instantiation, which is why the
// private member may be named here and nowhere else in the test.
template struct PrivateField<EofTag, &CBuffer::bEof>;

namespace {

// Reads the flag through the pointer to member that FieldOf returns, so CBuffer needs no accessor
// for the tests.
int EofOf(const CBuffer& buffer) {
    return buffer.*FieldOf(EofTag{});
}

// 64 bits wide, so that 5 * kGiB keeps its value of 5368709120, which does not fit in 32 bits.
const uint64_t kGiB = 1024ull * 1024ull * 1024ull;

// The byte at each address of the small fixture files.
char PatternAt(uint64_t address) {
    // 251 is prime and 7 is no multiple of it, so the pattern repeats only after 251 addresses:
    // address 0 gives 3, address 1 gives 10, address 36 gives 4. A window read from the wrong
    // place therefore shows other bytes, unless it is off by a multiple of 251. A screenful of 608
    // is not such a multiple.
    return static_cast<char>((address * 7 + 3) % 251);
}

std::string Pattern(uint64_t from, uint64_t count) {
    std::string bytes;
    for (uint64_t a = from; a < from + count; a++) bytes.push_back(PatternAt(a));
    return bytes;
}

// Takes the bytes between the two pointers, so zero bytes are kept and a buffer without a window
// gives an empty string.
std::string Window(const CBuffer& buffer) {
    return std::string(buffer.GetBuffer(), buffer.GetBufferTail());
}

class CBufferTest : public FolderTest {
protected:
    CBufferTest() : FolderTest("kob-buffer") {}

    std::string MakeFile(uint64_t size) {
        const std::string path = folder + "/file";
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before a CBuffer opens it. A second call in the same test overwrites the first
        // file.
        std::ofstream(path, std::ios::binary) << Pattern(0, size);
        return path;
    }
    // A sparse file of the given size with the pattern written from `from`.
    std::string MakeSparse(uint64_t size, uint64_t from, uint64_t count) {
        const std::string path = folder + "/huge";
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns a string.
        EXPECT_GE(fd, 0);
        // Sets the size without writing data, so 5 GiB take up next to no disk space. Outside the
        // pattern the file reads as zeros.
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        const std::string bytes = Pattern(from, count);
        EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(from)), static_cast<ssize_t>(bytes.size()));
        close(fd);
        return path;
    }
    // Counts newlines, so a last line without one would not count. The tests expect two lines for
    // an attempted write of one byte, whether it succeeds or is refused, and none where nothing
    // was to be written.
    size_t LogLineCount() const {
        const std::string text = Contents(logPath);
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
};

// The window as the accessors show it.
struct WindowState {
    // The amount loaded, which a read also returns. A refused read returns the amount of the
    // window it left in place.
    ksize_t result;
    // The address just after the window, start + result: 608 + 392 = 1000 for the last part of a
    // file of 1000 bytes.
    kaddr_t fileAddress;
    int eof;
    kaddr_t start;
    // The size of the block, not of its contents: it stays 608 when a read of 608 finds just 392
    // bytes before the end.
    ksize_t bufferSize;
};

// Callers often pass the ReadFrom call itself as `result`. The buffer comes by reference, so its
// accessors are read here, after that call has finished, whatever order the arguments are
// evaluated in.
void ExpectWindow(const CBuffer& buffer, ksize_t result, const WindowState& want) {
    EXPECT_EQ(result, want.result);
    EXPECT_EQ(buffer.GetFileAddress(), want.fileAddress);
    EXPECT_EQ(EofOf(buffer), want.eof);
    EXPECT_EQ(buffer.GetWindowStart(), want.start);
    EXPECT_EQ(buffer.GetBufferSize(), want.bufferSize);
    EXPECT_EQ(buffer.GetAmountLastLoaded(), want.result);
    EXPECT_EQ(buffer.GetBufferTail() - buffer.GetBuffer(), buffer.GetAmountLastLoaded());
}

// ------------------------------------------------------- construction

TEST_F(CBufferTest, FreshBufferHasNoWindowAndStartsReadOnly) {
    CBuffer buffer(MakeFile(1000).c_str(), 0);
    EXPECT_EQ(buffer.err(), 0);
    EXPECT_EQ(buffer.GetFileSize(), 1000u);
    EXPECT_EQ(buffer.IsReadOnly(), 1);  // whatever the access mode
    EXPECT_EQ(buffer.GetAmountLastLoaded(), 0);
    EXPECT_EQ(buffer.GetBufferSize(), 0);
    EXPECT_EQ(buffer.GetFileAddress(), 0u);
    EXPECT_EQ(EofOf(buffer), 0);
    // With nothing loaded the tail must equal the start, since Window and similar code take the
    // bytes between them.
    EXPECT_EQ(buffer.GetBuffer(), buffer.GetBufferTail());
    EXPECT_EQ(buffer.SetReadOnly(0), 0);
    EXPECT_EQ(buffer.IsReadOnly(), 0);
}

TEST_F(CBufferTest, FailedOpenKeepsThePathAndDoesNothing) {
    const std::string path = folder + "/missing";
    CBuffer buffer(path.c_str(), 0);
    EXPECT_NE(buffer.err(), 0);
    EXPECT_STREQ(buffer.GetPath(), path.c_str());
    EXPECT_EQ(buffer.GetFileSize(), 0u);
    EXPECT_EQ(buffer.ReadFrom(0, 608), 0);
    EXPECT_EQ(buffer.ReadFrom(0, -608), 0);
    EXPECT_EQ(buffer.WriteFile(0, "x", 1), 0);
    EXPECT_EQ(buffer.GetBufferSize(), 0);
    EXPECT_EQ(buffer.GetBuffer(), buffer.GetBufferTail());
    EXPECT_EQ(LogLineCount(), 0u);
    // A failed open followed by a write must not leave a new file behind.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(CBufferTest, EmptyPathIsShownAsEmptyBuffer) {
    CBuffer buffer("", 0);
    EXPECT_NE(buffer.err(), 0);
    EXPECT_STREQ(buffer.GetPath(), "Empty Buffer");
}

// ------------------------------------------------------------- reads

TEST_F(CBufferTest, SizeZeroChangesNothing) {
    CBuffer buffer(MakeFile(1000).c_str(), 0);
    ASSERT_EQ(buffer.ReadFrom(0, 608), 608);
    // Returns 0 although 608 bytes stay loaded, so the next line passes the 608 itself instead of
    // this result.
    EXPECT_EQ(buffer.ReadFrom(100, 0), 0);
    ExpectWindow(buffer, 608, {608, 608, 0, 0, 608});
    EXPECT_EQ(Window(buffer), Pattern(0, 608));
}

TEST_F(CBufferTest, EmptyFileReadsNothingThenRefuses) {
    CBuffer buffer(MakeFile(0).c_str(), 0);
    ASSERT_EQ(buffer.err(), 0);
    // The end of an empty file is reached by reading nothing: 0 bytes loaded already set bEof, and
    // the block still gets the size asked for.
    ExpectWindow(buffer, buffer.ReadFrom(0, 608), {0, 0, 1, 0, 608});
    // Refused: 0 + 100 > 0 while bEof is set, so the block keeps its size.
    ExpectWindow(buffer, buffer.ReadFrom(0, 100), {0, 0, 1, 0, 608});
}

// One read and the window it must leave. The address is where the window starts in both
// directions; a negative size marks a backward read, which is not refused at the end and takes a
// start beyond the file size as 0.
struct ReadStep {
    kaddr_t address;
    ksize_t size;
    WindowState after;
};

// The steps run in order on one buffer, as a refusal depends on the bEof left by the step before.
struct ReadSequence : NamedCase {
    std::vector<ReadStep> steps;
};

class CBufferReadTest : public CBufferTest, public ::testing::WithParamInterface<ReadSequence> {};

// Every sequence runs on a file of 1000 bytes with screenfuls of 608.
TEST_P(CBufferReadTest, WindowFollowsTheReads) {
    CBuffer buffer(MakeFile(1000).c_str(), 0);
    ASSERT_EQ(buffer.err(), 0);
    size_t n = 0;
    for (const ReadStep& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        ExpectWindow(buffer, buffer.ReadFrom(step.address, step.size), step.after);
        // Compares the bytes too, so a refused read must have kept the old contents and not just
        // the old numbers.
        EXPECT_EQ(Window(buffer), Pattern(step.after.start, static_cast<uint64_t>(step.after.result)));
    }
}

// A forward read is refused when bEof is set and address + size exceeds 1000. In the first
// sequence the read at 608 gets 1000 - 608 = 392 bytes and sets bEof, so the one at 1216 changes
// nothing. With bEof set, 600 + 400 = 1000 is still read but 601 + 400 = 1001 is not. Before bEof
// is set, 900 + 608 is read and cut to 100 bytes.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CBufferReadTest,
    ::testing::Values(ReadSequence{"ForwardToTheEndThenRefused",
                                   {{0, 608, {608, 608, 0, 0, 608}},
                                    {608, 608, {392, 1000, 1, 608, 608}},
                                    {1216, 608, {392, 1000, 1, 608, 608}}}},
                      ReadSequence{"WindowEndingAtTheEndSetsEof",
                                   {{392, 608, {608, 1000, 1, 392, 608}}, {1000, 608, {608, 1000, 1, 392, 608}}}},
                      ReadSequence{"WholeFileSetsEof", {{0, 1000, {1000, 1000, 1, 0, 1000}}}},
                      ReadSequence{"NoRefusalBeforeTheEndIsSeen",
                                   {{0, 608, {608, 608, 0, 0, 608}}, {900, 608, {100, 1000, 1, 900, 608}}}},
                      // The refusal is only for reads that run past the end.
                      ReadSequence{"ReadUpToTheEndIsNotRefused",
                                   {{608, 608, {392, 1000, 1, 608, 608}},
                                    {600, 400, {400, 1000, 1, 600, 400}},
                                    {601, 400, {400, 1000, 1, 600, 400}}}},
                      // 0xFFFFFFF0 + 32 wraps to 16 in 32 bits, which would pass the test.
                      ReadSequence{"RefusalSumDoesNotWrap",
                                   {{608, 608, {392, 1000, 1, 608, 608}},
                                    {0xFFFFFFF0u, 32, {392, 1000, 1, 608, 608}},
                                    {0xFFFFFFFFu, 1, {392, 1000, 1, 608, 608}}}},
                      ReadSequence{"BackwardFromPastTheEndReadsFromZero", {{5000, -608, {608, 608, 0, 0, 608}}}},
                      // A start computed as 392 - 608 wraps below zero: it means the start.
                      ReadSequence{"BackwardIsNeverRefused",
                                   {{608, 608, {392, 1000, 1, 608, 608}},
                                    {900, -608, {100, 1000, 1, 900, 608}},
                                    {392u - 608u, -608, {608, 608, 0, 0, 608}}}},
                      ReadSequence{"BackwardAtTheSizeItselfStaysThere", {{1000, -608, {0, 1000, 1, 1000, 608}}}},
                      ReadSequence{"NewSizeResizesTheBlock",
                                   {{0, 608, {608, 608, 0, 0, 608}}, {10, 20, {20, 30, 0, 10, 20}}}}),
    CaseName<ReadSequence>);

// --------------------------------------------------------------- copy

TEST_F(CBufferTest, CopyReadsLeaveTheSourceUntouched) {
    const std::string path = MakeFile(1000);
    CBuffer source(path.c_str(), 0);
    ASSERT_EQ(source.SetReadOnly(0), 0);
    ASSERT_EQ(source.ReadFrom(0, 608), 608);
    // Made with new so that it can be destroyed while the source is still in use.
    CBuffer* copy = new CBuffer(&source);
    EXPECT_EQ(copy->err(), 0);
    EXPECT_STREQ(copy->GetPath(), path.c_str());
    EXPECT_EQ(copy->GetFileSize(), 1000u);
    // The copy takes over the source's cleared flag, where a buffer opened from a path starts
    // read-only. The window is not taken over: the copy starts with nothing loaded.
    EXPECT_EQ(copy->IsReadOnly(), 0);
    EXPECT_EQ(copy->GetAmountLastLoaded(), 0);
    EXPECT_EQ(EofOf(*copy), 0);

    ExpectWindow(*copy, copy->ReadFrom(608, 608), {392, 1000, 1, 608, 608});
    EXPECT_EQ(Window(*copy), Pattern(608, 392));
    ExpectWindow(source, source.GetAmountLastLoaded(), {608, 608, 0, 0, 608});
    EXPECT_EQ(Window(source), Pattern(0, 608));

    // The two share one file position: each read seeks for itself.
    ASSERT_EQ(source.ReadFrom(100, 50), 50);
    EXPECT_EQ(Window(source), Pattern(100, 50));

    // The copy only borrows the handle. If its destructor closed it, the source's next read would
    // fail.
    delete copy;
    EXPECT_EQ(source.ReadFrom(200, 50), 50);
    EXPECT_EQ(source.err(), 0);
    EXPECT_EQ(Window(source), Pattern(200, 50));
}

// ------------------------------------------------------------- writes

struct ReloadCase : NamedCase {
    kaddr_t windowAddress;
    ksize_t windowSize;  // 0: no window loaded before the write
    // Addresses in the file, not in the window, so a write may fall outside what is loaded.
    kaddr_t writeAt;
    WindowState after;
};

class CBufferReloadTest : public CBufferTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(CBufferReloadTest, WriteReloadsTheWindowWithItsOldStartAndAmount) {
    const ReloadCase& c = GetParam();
    const std::string path = MakeFile(1000);
    CBuffer buffer(path.c_str(), 0);
    ASSERT_EQ(buffer.SetReadOnly(0), 0);
    if (c.windowSize != 0) {
        ASSERT_GT(buffer.ReadFrom(c.windowAddress, c.windowSize), 0);
    }
    // The complement differs from the old byte whatever that was, so a write that never reached
    // the file cannot pass unnoticed.
    const char written = static_cast<char>(~PatternAt(c.writeAt));
    EXPECT_EQ(buffer.WriteFile(c.writeAt, &written, 1), 1);
    EXPECT_EQ(buffer.err(), 0);
    ExpectWindow(buffer, buffer.GetAmountLastLoaded(), c.after);

    std::string disk = Pattern(0, 1000);
    disk[c.writeAt] = written;
    EXPECT_EQ(Contents(path), disk);
    // The window is compared with the changed file: a write inside it must show the new byte, and
    // one outside it must leave the same bytes as before.
    EXPECT_EQ(Window(buffer), disk.substr(c.after.start, static_cast<size_t>(c.after.result)));
    EXPECT_EQ(LogLineCount(), 2u);
    EXPECT_EQ(buffer.GetFileSize(), 1000u);
}

// The reload asks for the amount loaded, not the block's size. A window of 200 bytes at 100 comes
// back as 100 to 300 with bEof clear. One of 392 at 608 ends at 1000 and sets bEof. With no window
// the amount is 0, and the write must not load one.
INSTANTIATE_TEST_SUITE_P(Windows, CBufferReloadTest,
                         ::testing::Values(ReloadCase{"InsideTheWindow", 100, 200, 150, {200, 300, 0, 100, 200}},
                                           ReloadCase{"OutsideTheWindow", 100, 200, 10, {200, 300, 0, 100, 200}},
                                           // The short window at the end shrinks the block to its amount.
                                           ReloadCase{"ShortWindowAtTheEnd", 608, 608, 700, {392, 1000, 1, 608, 392}},
                                           ReloadCase{"LastByteOfTheFile", 608, 608, 999, {392, 1000, 1, 608, 392}},
                                           ReloadCase{"NoWindowYet", 0, 0, 5, {0, 0, 0, 0, 0}}),
                         CaseName<ReloadCase>);

TEST_F(CBufferTest, ShrunkBlockAtTheEndRefusesTheFullScreenAgain) {
    CBuffer buffer(MakeFile(1000).c_str(), 0);
    ASSERT_EQ(buffer.SetReadOnly(0), 0);
    ASSERT_EQ(buffer.ReadFrom(608, 608), 392);
    const char byte = 'w';
    ASSERT_EQ(buffer.WriteFile(700, &byte, 1), 1);
    // The block now has the 392 bytes that were loaded, and the refusal below (608 + 608 = 1216 >
    // 1000 with bEof set) keeps it from growing back to 608.
    ASSERT_EQ(buffer.GetBufferSize(), 392);
    // The screen asks for a full screenful at the same place: refused.
    ExpectWindow(buffer, buffer.ReadFrom(608, 608), {392, 1000, 1, 608, 392});
}

TEST_F(CBufferTest, WriteOfNothingWritesNothing) {
    const std::string path = MakeFile(1000);
    CBuffer buffer(path.c_str(), 0);
    ASSERT_EQ(buffer.ReadFrom(0, 100), 100);
    EXPECT_EQ(buffer.WriteFile(10, "x", 0), 0);
    EXPECT_EQ(Contents(path), Pattern(0, 1000));
    EXPECT_EQ(LogLineCount(), 0u);
    // Neither the window nor the log may change, as there was no write to follow with a reload.
    ExpectWindow(buffer, 100, {100, 100, 0, 0, 100});
}

// The log cannot be opened, which leaves errno set during the write: the
// flush and the reload must still follow the write's own success.
TEST_F(CBufferTest, WriteReloadsEvenWhenTheLogCannotBeWritten) {
    UseLog(folder + "/absent/kob.log");
    const std::string path = MakeFile(1000);
    CBuffer buffer(path.c_str(), 0);
    ASSERT_EQ(buffer.SetReadOnly(0), 0);
    ASSERT_EQ(buffer.ReadFrom(0, 100), 100);
    const char byte = static_cast<char>(~PatternAt(10));
    EXPECT_EQ(buffer.WriteFile(10, &byte, 1), 1);
    EXPECT_EQ(buffer.err(), 0);
    EXPECT_EQ(buffer.GetBuffer()[10], byte) << "the window was not reloaded";
    EXPECT_EQ(Contents(path)[10], byte);
}

TEST_F(CBufferTest, WritePastAShrunkFileIsRefusedWithoutReload) {
    const std::string path = MakeFile(1000);
    CBuffer buffer(path.c_str(), 0);
    ASSERT_EQ(buffer.SetReadOnly(0), 0);
    ASSERT_EQ(buffer.ReadFrom(0, 608), 608);
    ASSERT_EQ(truncate(path.c_str(), 500), 0);  // another program cut the file
    EXPECT_EQ(buffer.WriteFile(700, "x", 1), 0);
    EXPECT_NE(buffer.err(), 0);
    // The file must not be grown again to reach address 700.
    EXPECT_EQ(fs::file_size(path), 500u);
    ExpectWindow(buffer, 608, {608, 608, 0, 0, 608});
    // The window still shows bytes 500 to 607, which are gone from the file: a failed write leaves
    // the old contents on view.
    EXPECT_EQ(Window(buffer), Pattern(0, 608));
    EXPECT_EQ(LogLineCount(), 2u);
}

TEST_F(CBufferTest, ReadOnlyFileGetsNoByteWritten) {
    // Set before the buffer is constructed. Opening and reading still work; the write returns 0
    // and sets err().
    SW_READ_ONLY = 1;
    const std::string path = MakeFile(1000);
    CBuffer buffer(path.c_str(), 0);
    ASSERT_EQ(buffer.err(), 0);
    ASSERT_EQ(buffer.ReadFrom(0, 100), 100);
    EXPECT_EQ(buffer.WriteFile(10, "x", 1), 0);
    EXPECT_NE(buffer.err(), 0);
    EXPECT_EQ(Contents(path), Pattern(0, 1000));
    ExpectWindow(buffer, 100, {100, 100, 0, 0, 100});
}

// ------------------------------------------------- files of 4 GiB or more

TEST_F(CBufferTest, EndOfAHugeFileIsShownWhole) {
    const kaddr_t size = 5 * kGiB;
    const kaddr_t tailStart = size - 255;
    // The pattern starts 1024 bytes before the tail, so that the backward read of 456 below lands
    // on written bytes and not in the hole, where zeros would be found.
    CBuffer buffer(MakeSparse(size, tailStart - 1024, 1024 + 255).c_str(), 0);
    ASSERT_EQ(buffer.err(), 0);
    EXPECT_EQ(buffer.GetFileSize(), size);

    ExpectWindow(buffer, buffer.ReadFrom(tailStart, 456), {255, size, 1, tailStart, 456});
    EXPECT_EQ(Window(buffer), Pattern(tailStart, 255));

    // Forward reads at the end are refused.
    ExpectWindow(buffer, buffer.ReadFrom(size - 1, 456), {255, size, 1, tailStart, 456});
    // Ends at size + 16, past the end, so it is refused although 16 of its bytes exist.
    ExpectWindow(buffer, buffer.ReadFrom(size - 16, 32), {255, size, 1, tailStart, 456});
    ExpectWindow(buffer, buffer.ReadFrom(tailStart, 456), {255, size, 1, tailStart, 456});

    // Back one screenful.
    ExpectWindow(buffer, buffer.ReadFrom(tailStart - 456, -456), {456, tailStart, 0, tailStart - 456, 456});
    EXPECT_EQ(Window(buffer), Pattern(tailStart - 456, 456));
}

TEST_F(CBufferTest, WindowAcrossFourGibibytesHoldsBothSidesInOrder) {
    // The window holds the last 200 bytes below 4 GiB and the first 256 from there on. The address
    // after it is 2^32 + 256, which would come out as 256 if it were cut to 32 bits. The shift
    // needs the 64-bit kaddr_t, as an int cannot hold its result.
    const kaddr_t from = (kaddr_t{1} << 32) - 200;
    CBuffer buffer(MakeSparse(5 * kGiB, from, 456).c_str(), 0);
    ExpectWindow(buffer, buffer.ReadFrom(from, 456), {456, from + 456, 0, from, 456});
    EXPECT_EQ(Window(buffer), Pattern(from, 456));
}

TEST_F(CBufferTest, WriteAtTheEndOfAHugeFileReloadsItsWindow) {
    const kaddr_t size = 5 * kGiB;
    const kaddr_t tailStart = size - 255;
    const std::string path = MakeSparse(size, tailStart, 255);
    CBuffer buffer(path.c_str(), 0);
    ASSERT_EQ(buffer.SetReadOnly(0), 0);
    ASSERT_EQ(buffer.ReadFrom(tailStart, 456), 255);
    const char byte = static_cast<char>(~PatternAt(size - 1));
    EXPECT_EQ(buffer.WriteFile(size - 1, &byte, 1), 1);
    EXPECT_EQ(buffer.err(), 0);
    // The reload asks for the 255 bytes that were loaded, so the block shrinks from 456 to 255.
    ExpectWindow(buffer, 255, {255, size, 1, tailStart, 255});
    // The last byte of the file: (size - 1) - tailStart = 254.
    EXPECT_EQ(buffer.GetBuffer()[254], byte);
    EXPECT_EQ(fs::file_size(path), size);
}

}  // namespace

// A file that grew after it was opened: the window stops at the size taken
// at open, since the cursor and the status line know only that size.
TEST_F(CBufferTest, GrownFileIsShownUpToItsSizeAtOpen) {
    const std::string path = MakeFile(100);
    CBuffer buffer(path.c_str(), 0);
    // The file now has 500 bytes on disk, while the buffer goes on with the 100 it saw at open.
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(400, 'g');
    ExpectWindow(buffer, buffer.ReadFrom(0, 456), {100, 100, 1, 0, 456});
    EXPECT_EQ(Window(buffer), Pattern(0, 100));
    // A backward read stops at the same limit: from 60 it gets 40 bytes, not the 440 the file now
    // has there.
    ExpectWindow(buffer, buffer.ReadFrom(60, -456), {40, 100, 1, 60, 456});
}
