// What the bottom row shows while the editor works: each flush is dumped, so
// the lines that are replaced before the next key can be checked too.
#include <string>
#include <vector>

#include "harness.h"

namespace {

class Progress : public kobtest::KobTest {
protected:
    // The bottom rows of every flush, in order.
    std::vector<std::string> bottomRows(const kobtest::Result& result) const {
        std::vector<std::string> rows;
        for (const kobtest::Screen* screen : result.allLabelled("flush "))
            rows.push_back(screen->rowTrimmed(screen->height - 1));
        return rows;
    }

    kobtest::Result run(const std::string& keys, const std::vector<std::string>& args) const {
        kobtest::KobRun options;
        options.keys = keys;
        options.args = args;
        options.deviceOptions = {"--dump-flushes"};
        return kob(options);
    }
};

struct ReadCase : NamedCase {
    const char* keys;
    const char* addressAfter;
};

class ReadingMark : public Progress, public ::testing::WithParamInterface<ReadCase> {};

// Every window read for navigation shows the reading mark first, and the
// status line without it once the read is done.
TEST_P(ReadingMark, ShowsBeforeTheWindowRead) {
    const ReadCase& c = GetParam();
    makeFile("data.bin", 2000, [](size_t i) { return static_cast<unsigned char>(i); });
    const std::vector<std::string> rows = bottomRows(run(c.keys, {"data.bin"}));
    ASSERT_FALSE(rows.empty());
    size_t marked = 0;
    for (size_t i = 0; i < rows.size(); i++)
        if (rows[i].rfind("R [", 0) == 0) marked = i;
    ASSERT_NE(marked, 0u) << "no status line with the reading mark";
    EXPECT_EQ(rows.back().rfind("  [", 0), 0u) << rows.back();
    EXPECT_NE(rows.back().find(c.addressAfter), std::string::npos) << rows.back();
}

const ReadCase kReads[] = {
    {"PageDown", "<PgDn>", "[456/2000]"},
    {"Home", "<PgDn><Home>", "[0/2000]"},
    {"PageUpAfterJump", ":500<Enter><PgUp>", "[44/2000]"},
    {"ScrollDown", "<Down*24>", "[456/2000]"},
};
INSTANTIATE_TEST_SUITE_P(Progress, ReadingMark, ::testing::ValuesIn(kReads), CaseName<ReadCase>);

// Moves within the screen never read the file, so they never show the mark.
TEST_F(Progress, NoReadingMarkForMovesWithinTheScreen) {
    makeFile("data.bin", 2000, [](size_t i) { return static_cast<unsigned char>(i); });
    for (const std::string& row : bottomRows(run("<Right><Down><Left><Up>llhhjk", {"data.bin"})))
        EXPECT_NE(row.rfind("R [", 0), 0u) << row;
}

TEST_F(Progress, FileListShowsOpeningAndSorting) {
    makeFolder("sub");
    const std::vector<std::string> rows = bottomRows(run(":ls<Enter>", {}));
    size_t opening = rows.size();
    size_t sorting = rows.size();
    for (size_t i = 0; i < rows.size(); i++) {
        if (rows[i] == "LS: Opening folder..." && opening == rows.size()) opening = i;
        if (rows[i] == "LS: Sorting..." && sorting == rows.size()) sorting = i;
    }
    ASSERT_LT(opening, rows.size());
    ASSERT_LT(sorting, rows.size());
    EXPECT_LT(opening, sorting);
}

}  // namespace
