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
        for (const kobtest::Screen& screen : result.dumps)
            if (screen.label.rfind("flush ", 0) == 0) rows.push_back(screen.rowTrimmed(screen.height - 1));
        return rows;
    }

    kobtest::Result run(const std::string& keys, const std::vector<std::string>& args) const {
        kobtest::RunSpec options;
        options.keys = keys;
        options.args = args;
        options.deviceOptions = {"--dump-flushes"};
        return kob(options);
    }
};

// Every window read for navigation shows the reading mark first, and the
// status line without it once the read is done.
TEST_F(Progress, ReadingMarkBeforeEveryWindowRead) {
    makeFile("data.bin", 2000, [](size_t i) { return static_cast<unsigned char>(i); });
    struct Case {
        const char* keys;
        const char* addressAfter;
    } cases[] = {
        {"<PgDn>", "[456/2000]"},
        {"<PgDn><Home>", "[0/2000]"},
        {":500<Enter><PgUp>", "[44/2000]"},
        {"<Down*24>", "[456/2000]"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> rows = bottomRows(run(c.keys, {"data.bin"}));
        ASSERT_FALSE(rows.empty()) << c.keys;
        size_t marked = 0;
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].rfind("R [", 0) == 0) marked = i;
        ASSERT_NE(marked, 0u) << c.keys << ": no status line with the reading mark";
        EXPECT_EQ(rows.back().rfind("  [", 0), 0u) << c.keys << ": " << rows.back();
        EXPECT_NE(rows.back().find(c.addressAfter), std::string::npos) << c.keys << ": " << rows.back();
    }
}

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
