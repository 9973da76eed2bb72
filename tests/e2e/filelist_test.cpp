// The file list (":ls") end to end: columns and display modes, the movement
// keys, the type-ahead, ":cd", Enter on folders and files, and names that
// hold format characters or escape sequences. Every test lists folders it
// made itself, with kob-headless running in them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace kobtest {
namespace {

struct Cell {
    int x = -1;
    int y = -1;
    std::string text;  // the run of cells in the same mode from (x, y)
};

// Rows of the list on a grid of the given height: 0 to H - 3.
int ListRows(const Screen& s) {
    return s.height - 2;
}

// The selected entry: the one inverse run on the list rows.
Cell Selected(const Screen& s) {
    Cell found;
    for (int y = 0; y < ListRows(s); y++) {
        const std::string modes = s.modes(y);
        const size_t x = modes.find('1');
        if (x == std::string::npos) continue;
        const size_t end = modes.find_first_not_of('1', x);
        const size_t count = (end == std::string::npos ? modes.size() : end) - x;
        EXPECT_EQ(found.x, -1) << "two selections\n" << s;
        found.x = static_cast<int>(x);
        found.y = y;
        found.text = s.cells(static_cast<int>(x), y, static_cast<int>(count));
    }
    return found;
}

// Where a name stands on the list rows: a run of cells equal to it, with a
// blank (or the row's edge) on both sides.
Cell Find(const Screen& s, const std::string& name) {
    for (int y = 0; y < ListRows(s); y++) {
        const std::string row = s.row(y);
        for (size_t x = row.find(name); x != std::string::npos; x = row.find(name, x + 1)) {
            const bool before = x == 0 || row[x - 1] == ' ';
            const bool after = x + name.size() == row.size() || row[x + name.size()] == ' ';
            if (before && after) return Cell{static_cast<int>(x), y, name};
        }
    }
    return Cell{};
}

std::string Bottom(const Screen& s) {
    return s.rowTrimmed(s.height - 1);
}

// The folder as the system names it (getcwd resolves symbolic links, as a
// TMPDIR below one would be).
std::string Real(const std::string& path) {
    return fs::canonical(path).string();
}

// The comments below size the list on a grid of W columns and H rows as C,
// the column width (the longest name + 4, at most W - 2), K, the entries per
// row, and R = H - 2, the list rows.
class FileList : public KobTest {
protected:
    void touch(const std::string& name) { writeFile(name, "x"); }
    // Files whose first characters differ, so that the columns hold them in
    // alphabet order.
    void makeAlphabet(const std::string& folder = "") {
        const char* words[] = {"alpha",  "bravo",   "charlie", "delta",  "echo",   "foxtrot", "golf",
                               "hotel",  "india",   "juliet",  "kilo",   "lima",   "mike",    "november",
                               "oscar",  "papa",    "quebec",  "report", "sierra", "tango",   "uniform",
                               "victor", "whiskey", "xray",    "yankee", "zulu"};
        for (const char* word : words) touch(folder.empty() ? word : folder + "/" + word);
    }
    void makeNumbered(int count) {
        for (int i = 0; i < count; i++) {
            char name[16];
            std::snprintf(name, sizeof name, "f%03d", i);
            touch(name);
        }
    }
};

// ------------------------------------------------------------ first visit

TEST_F(FileList, FirstVisitSelectsDotDotAndHidesDot) {
    makeFolder("sub");
    touch("b.txt");
    touch("Alpha");
    touch("cfg");
    Result r = kob(":ls<Enter>");
    const Screen& s = r.screen();
    EXPECT_EQ(r.exitCode, 0);
    // Sorted by name with capitals folded; "." is never shown.
    // Longest name 5: columns of 9 from column 1.
    EXPECT_EQ(s.rowTrimmed(0), " ..       Alpha    b.txt    cfg      sub") << s;
    const Cell sel = Selected(s);
    EXPECT_EQ(sel.x, 1) << s;
    EXPECT_EQ(sel.y, 0);
    EXPECT_EQ(sel.text, "..");
    // Folders bright, files normal, the gaps normal.
    EXPECT_EQ(s.modes(0), "011" + std::string(34, '0') + "222" + std::string(40, '0')) << s;
    for (int y = 1; y < 23; y++) EXPECT_EQ(s.rowTrimmed(y), "~") << y << "\n" << s;
    EXPECT_EQ(s.row(23), std::string(80, '-'));
    EXPECT_EQ(Bottom(s), Real(dir()) + "/..");
    EXPECT_EQ(s.modes(24), std::string(80, '0'));
    EXPECT_EQ(s.caretX, static_cast<int>(Bottom(s).size()));
    EXPECT_EQ(s.caretY, 24);
}

TEST_F(FileList, LinkToAFolderIsAFolder) {
    makeFolder("real");
    touch("file");
    fs::create_directory_symlink(path("real"), path("linked"));
    fs::create_symlink(path("nowhere"), path("broken"));
    Result r = kob(":ls<Enter>");
    const Screen& s = r.screen();
    for (const char* name : {"real", "linked"})
        EXPECT_EQ(s.modeAt(Find(s, name).x, Find(s, name).y), 2) << name << "\n" << s;
    for (const char* name : {"file", "broken"})
        EXPECT_EQ(s.modeAt(Find(s, name).x, Find(s, name).y), 0) << name << "\n" << s;
}

// ------------------------------------------------------------ columns

struct ColumnCase : NamedCase {
    int width;
    size_t nameLength;
    std::vector<int> columns;  // x of each entry on row 0
};

class FileListColumns : public FileList, public ::testing::WithParamInterface<ColumnCase> {};

// Four names of the given length (first characters a to d) after "..": the
// entries of row 0 start where the column width (longest name + 4, at most
// W - 2) puts them, the last column's blanks reach the right edge, and the
// next entry starts a new row at column 1.
TEST_P(FileListColumns, EntriesStartAtMultiplesOfTheColumnWidth) {
    const ColumnCase& c = GetParam();
    std::vector<std::string> names;
    for (char first = 'a'; first <= 'd'; first++) names.push_back(first + std::string(c.nameLength - 1, 'n'));
    for (const std::string& name : names) touch(name);
    Result r = kob(":ls<Enter>", {}, c.width, 25);
    const Screen& s = r.screen();
    const std::vector<std::string> entries = {"..", names[0], names[1], names[2], names[3]};
    const size_t perRow = c.columns.size();
    for (size_t i = 0; i < entries.size(); i++) {
        const int x = c.columns[i % perRow];
        const int y = static_cast<int>(i / perRow);
        const int shown = std::min(static_cast<int>(entries[i].size()), c.width - x);
        EXPECT_EQ(s.cells(x, y, shown), entries[i].substr(0, static_cast<size_t>(shown))) << "entry " << i << "\n" << s;
        EXPECT_EQ(s.cells(0, y, 1), " ");
        if (i % perRow == 0 && x > 1) ADD_FAILURE() << "a row must start at column 1";
    }
    // Nothing after the last entry of a full row.
    const int lastX = c.columns.back() + static_cast<int>(std::min<size_t>(c.nameLength, 1000));
    if (lastX < c.width) {
        EXPECT_EQ(s.cells(lastX, 0, c.width - lastX), std::string(static_cast<size_t>(c.width - lastX), ' ')) << s;
    }
}

const ColumnCase kColumnCases[] = {
    {"SixteenCharactersMakeThreeColumns", 80, 16, {1, 21, 41}},
    {"ThirtyFiveCharactersMakeTwoColumnsOf39", 80, 35, {1, 40}},
    {"ThirtySixCharactersMakeOneColumn", 80, 36, {1}},
    {"WidthLessSixCharactersMakeOneColumn", 80, 74, {1}},
    {"NameLongerThanTheGridIsCutAtTheEdge", 80, 120, {1}},
    {"ShortNamesOnANarrowGrid", 14, 2, {1, 7}},
    {"ThreeColumnsAreTheSmallestGridThatDraws", 3, 5, {1}},
};

INSTANTIATE_TEST_SUITE_P(Widths, FileListColumns, ::testing::ValuesIn(kColumnCases), CaseName<ColumnCase>);

struct TinyGridCase : NamedCase {
    int width;
    int height;
};

class FileListTinyGrid : public FileList, public ::testing::WithParamInterface<TinyGridCase> {};

// Grids too small to hold a list draw nothing, and no key or size change
// makes the program fail.
TEST_P(FileListTinyGrid, SurvivesEveryKeyAndDrawsOnceLarger) {
    const TinyGridCase& c = GetParam();
    makeAlphabet();
    Result r =
        kob(":ls<Enter><Down><Right><PgDn><PgUp><Left><Up><Home>re<Down><BS>:x<BS><BS>"
            "<resize 80x25>",
            {}, c.width, c.height);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.signal, 0);
    // Back on a full grid the list is drawn again.
    EXPECT_NE(Selected(r.screen()).x, -1) << r.screen();
    EXPECT_EQ(r.screen().row(23), std::string(80, '-'));
}

const TinyGridCase kTinyGrids[] = {
    {"TwoColumns", 2, 25},         {"OneCell", 1, 1},      {"NoCells", 0, 0}, {"OneRow", 80, 1}, {"TwoRows", 80, 2},
    {"ThreeColumnsTwoRows", 3, 2}, {"ThreeByThree", 3, 3},
};

INSTANTIATE_TEST_SUITE_P(Sizes, FileListTinyGrid, ::testing::ValuesIn(kTinyGrids), CaseName<TinyGridCase>);

// Nothing drawn: the list rows keep what was there before.
TEST_F(FileList, NarrowGridDrawsNothing) {
    makeAlphabet();
    Result narrow = kob("<dump>:ls<Enter>", {}, 2, 25);
    for (int y = 0; y < 24; y++) EXPECT_EQ(narrow.screen().row(y), narrow.requested(1).row(y)) << narrow.screen();
}

// ------------------------------------------------------------ movement

struct MoveCase : NamedCase {
    const char* keys;
    int x;  // the selected entry's cell afterwards
    int y;
    const char* selected;
    const char* topName;  // the entry at column 1 of row 0
    const char* typed;    // shown on the bottom row instead of the selected name
    int height = 8;       // of the grid, 80 columns wide
};

class FileListMoves : public FileList, public ::testing::WithParamInterface<MoveCase> {};

// 26 names of at most 8 characters: C = 12, K = 6 on 80 columns.
TEST_P(FileListMoves, SelectionAndTopEntryFollowTheKeys) {
    const MoveCase& c = GetParam();
    makeAlphabet();
    Result r = kob(std::string(":ls<Enter>") + c.keys, {}, 80, c.height);
    const Screen& s = r.screen();
    const Cell sel = Selected(s);
    EXPECT_EQ(sel.text, c.selected) << s;
    EXPECT_EQ(sel.x, c.x) << s;
    EXPECT_EQ(sel.y, c.y) << s;
    EXPECT_EQ(s.cells(1, 0, static_cast<int>(std::string(c.topName).size())), c.topName) << s;
    EXPECT_EQ(Bottom(s), Real(dir()) + "/" + (c.typed != nullptr ? c.typed : c.selected));
}

// On a grid of 8 rows the list has R = 6 rows, a page of 36 entries: ".."
// and alpha to zulu (indexes 1 to 27) fill rows 0 to 4.
const MoveCase kMoveCases[] = {
    {"Right", "<Right*2>", 25, 0, "bravo", "..", nullptr},
    {"RightAlongARowAndOn", "<Right*7>", 13, 1, "golf", "..", nullptr},
    {"RightStopsAtTheLast", "<Right*40>", 25, 4, "zulu", "..", nullptr},
    {"LeftStopsAtDotDot", "<Right><Left*3>", 1, 0, "..", "..", nullptr},
    {"DownARow", "<Down>", 1, 1, "foxtrot", "..", nullptr},
    {"DownStopsAtTheLast", "<Down*9>", 25, 4, "zulu", "..", nullptr},
    {"UpARow", "<Down*2><Right><Up>", 13, 1, "golf", "..", nullptr},
    {"UpFromTheTopRow", "<Right*3><Up>", 1, 0, "..", "..", nullptr},
    {"PageDownStopsAtTheLast", "<PgDn>", 25, 4, "zulu", "..", nullptr},
    {"PageUpToTheFirst", "<Down*3><PgUp>", 1, 0, "..", "..", nullptr},
    {"Home", "<Down*3><Right><Home>", 1, 0, "..", "..", nullptr},
    {"HomeAfterTypeAhead", "ju<Home>", 1, 0, "..", "..", nullptr},
    // h, j, k and l are typed, not moves: "l" selects lima.
    {"LettersAreTypeAhead", "l", 1, 2, "lima", "..", "l"},
    {"AMoveDropsTheTypedText", "j<Right>", 61, 1, "kilo", "..", nullptr},
    {"EndChangesNothing", "ju<End>", 49, 1, "juliet", "..", "ju"},
};

INSTANTIATE_TEST_SUITE_P(Keys, FileListMoves, ::testing::ValuesIn(kMoveCases), CaseName<MoveCase>);

// The page scrolls by whole rows: on a grid of 5 rows (R = 3, K = 6) the
// last list row is row 2.
const MoveCase kScrollCases[] = {
    {"DownToTheLastRow", "<Down*2>", 1, 2, "lima", "..", nullptr, 5},
    {"DownPastTheLastRow", "<Down*3>", 1, 2, "report", "foxtrot", nullptr, 5},
    {"RightAlongTheLastRow", "<Down*2><Right*5>", 61, 2, "quebec", "..", nullptr, 5},
    {"RightPastTheLastRow", "<Down*2><Right*6>", 1, 2, "report", "foxtrot", nullptr, 5},
    {"UpAfterScrolling", "<Down*2><Right*6><Up*3>", 1, 0, "..", "..", nullptr, 5},
    {"LeftAfterScrollingBack", "<Down*3><Up*2><Left>", 61, 0, "echo", "..", nullptr, 5},
    {"PageDown", "<PgDn>", 1, 0, "report", "report", nullptr, 5},
    {"PageDownTwice", "<PgDn><PgDn>", 25, 1, "zulu", "report", nullptr, 5},
    {"PageDownAndUp", "<PgDn><PgUp>", 1, 0, "..", "..", nullptr, 5},
};

INSTANTIATE_TEST_SUITE_P(Scrolling, FileListMoves, ::testing::ValuesIn(kScrollCases), CaseName<MoveCase>);

struct PageCase : NamedCase {
    const char* keys;
    int x;
    int y;
    bool topIsDotDot;
};

class FileListPages : public FileList, public ::testing::WithParamInterface<PageCase> {};

// 500 names of 4 characters: C = 8, K = 9, R = 23, a page of 207 entries,
// 501 entries after ".": the selection pages 1, 208, 415, then stops at 501.
TEST_P(FileListPages, ThroughFiveHundredFiles) {
    const PageCase& c = GetParam();
    makeNumbered(500);
    Result r = kob(std::string(":ls<Enter>") + c.keys);
    const Screen& s = r.screen();
    const Cell sel = Selected(s);
    EXPECT_EQ(sel.x, c.x) << s;
    EXPECT_EQ(sel.y, c.y) << s;
    EXPECT_EQ(s.cells(1, 0, 2) == "..", c.topIsDotDot) << s;
    EXPECT_EQ(Bottom(s), Real(dir()) + "/" + sel.text);
}

const PageCase kPageCases[] = {
    {"PageDown", "<PgDn>", 1, 0, false},
    {"PageDownTwice", "<PgDn*2>", 1, 0, false},
    {"PageDownToTheLast", "<PgDn*3>", 41, 9, false},  // 501 - 415 = 86 = 9 rows and 5
    {"PageDownStopsAtTheLast", "<PgDn*9>", 41, 9, false},
    {"PageUpFromTheLast", "<PgDn*3><PgUp>", 41, 9, false},
    {"PageUpTwiceFromTheLast", "<PgDn*3><PgUp*2>", 41, 9, true},
    {"PageUpToTheFirst", "<PgDn*3><PgUp*3>", 1, 0, true},
    {"HomeFromTheLastPage", "<PgDn*3><Home>", 1, 0, true},
    {"DownToTheLastRow", "<Down*22>", 1, 22, true},
    {"DownPastTheLastRow", "<Down*23>", 1, 22, false},  // scrolled by one row
    {"DownAndUpAgain", "<Down*23><Up*23>", 1, 0, true},
    {"RightToTheLastOfThePage", "<Right*206>", 65, 22, true},
    {"RightPastThePage", "<Right*207>", 1, 22, false},
};

INSTANTIATE_TEST_SUITE_P(Keys, FileListPages, ::testing::ValuesIn(kPageCases), CaseName<PageCase>);

// The last page: 87 entries on rows 0 to 9, "~" below.
TEST_F(FileList, LastPageOfFiveHundredFilesEndsWithTildes) {
    makeNumbered(500);
    Result last = kob(":ls<Enter><PgDn*3>");
    EXPECT_EQ(last.screen().cells(41, 9, 4), Selected(last.screen()).text);
    EXPECT_EQ(last.screen().rowTrimmed(9).size(), 45u) << last.screen();
    EXPECT_EQ(last.screen().rowTrimmed(10), "~");
    EXPECT_EQ(last.screen().rowTrimmed(22), "~");
}

// A smaller grid can leave the selection below the page; the list then shows
// it at the top, and the movement keys go on from there.
TEST_F(FileList, SelectionStaysInViewWhenTheGridShrinks) {
    makeNumbered(500);
    Result r = kob(":ls<Enter><Down*22><dump><resize 80x10><dump><Down>");
    const Screen& before = r.requested(1);
    const std::string name = Selected(before).text;
    const Screen& shrunk = r.requested(2);
    EXPECT_EQ(Selected(shrunk).text, name) << shrunk;
    EXPECT_EQ(Selected(shrunk).y, 0) << shrunk;
    EXPECT_EQ(Selected(r.screen()).y, 1) << r.screen();
}

// ------------------------------------------------------------ type-ahead

TEST_F(FileList, TypeAheadSelectsTheFirstMatchAndDownMovesOn) {
    makeAlphabet();
    Result r = kob(":ls<Enter>re<dump><Down>");
    const Screen& typed = r.requested(1);
    EXPECT_EQ(Selected(typed).text, "report") << typed;
    EXPECT_EQ(Bottom(typed), Real(dir()) + "/re");
    // Down moves K = 6 entries on from the match and drops the typed text.
    const Screen& s = r.screen();
    EXPECT_EQ(Selected(s).text, "xray") << s;
    EXPECT_EQ(Bottom(s), Real(dir()) + "/xray");
}

TEST_F(FileList, TypeAheadWithoutMatchAndBackspace) {
    makeAlphabet();
    Result r = kob(":ls<Enter>de<dump>q9<dump><BS><BS><BS><dump><BS><dump>");
    EXPECT_EQ(Selected(r.requested(1)).text, "delta");
    // No name begins with "deq9": the selection stays.
    EXPECT_EQ(Selected(r.requested(2)).text, "delta");
    EXPECT_EQ(Bottom(r.requested(2)), Real(dir()) + "/deq9");
    EXPECT_EQ(Bottom(r.requested(3)), Real(dir()) + "/d");
    // All typed text gone: the selected name is shown again.
    EXPECT_EQ(Bottom(r.requested(4)), Real(dir()) + "/delta");
}

struct CaseSensitiveCase : NamedCase {
    const char* typed;
    const char* selected;
};

class FileListTypeAheadCase : public FileList, public ::testing::WithParamInterface<CaseSensitiveCase> {};

TEST_P(FileListTypeAheadCase, IsCaseSensitive) {
    const CaseSensitiveCase& c = GetParam();
    touch("Mango");
    touch("mint");
    Result r = kob(std::string(":ls<Enter>") + c.typed);
    EXPECT_EQ(Selected(r.screen()).text, c.selected) << r.screen();
}

const CaseSensitiveCase kCaseSensitiveCases[] = {
    {"Lower", "m", "mint"},
    {"LowerTwo", "mi", "mint"},
    {"Capital", "M", "Mango"},
    {"CapitalTwo", "Ma", "Mango"},
};

INSTANTIATE_TEST_SUITE_P(TypeAhead, FileListTypeAheadCase, ::testing::ValuesIn(kCaseSensitiveCases),
                         CaseName<CaseSensitiveCase>);

// The whole name decides the order, capitals folded: a name comes before the
// longer names it begins, and names equal but for their capitals come in byte
// order. Each name was created before the one that sorts ahead of it, so the
// order the system lists them in is no help.
TEST_F(FileList, EntriesAreSortedByTheirWholeNames) {
    for (const char* name : {"profile", "passwd-", "passwd", "ab", "Ab", "Beta", "alpha"}) touch(name);
    Result r = kob(":ls<Enter>");
    const Screen& s = r.screen();
    EXPECT_EQ(s.rowTrimmed(0), " ..         Ab         ab         alpha      Beta       passwd     passwd-") << s;
    EXPECT_EQ(s.rowTrimmed(1), " profile") << s;
}

// Type-ahead takes the first name of that order that begins with the typed
// text, so a name typed in full opens that file and not a longer one. The
// backup was made first, and other names share the first letter, as in /etc.
TEST_F(FileList, TypedNameOpensThatFileAndNotALongerOne) {
    makeFolder("etc");
    writeFile("etc/passwd-", "OLD");
    writeFile("etc/passwd", "NEW");
    for (const char* name : {"etc/pam.conf", "etc/profile", "etc/protocols"}) touch(name);
    const std::string etc = Real(path("etc"));
    Result r = kob(":ls<Enter>:cd " + etc + "<Enter>passwd<dump><Enter>");
    EXPECT_EQ(Selected(r.requested(1)).text, "passwd") << r.requested(1);
    const Screen& s = r.screen();
    EXPECT_EQ(s.cells(0, 0, 9), " 4E 45 57") << s;
    EXPECT_NE(Bottom(s).find("[" + etc + "/passwd]"), std::string::npos) << s;
}

// A match beyond the page becomes the top entry.
TEST_F(FileList, TypeAheadBringsAMatchBelowThePageIntoView) {
    makeAlphabet();
    Result r = kob(":ls<Enter>zu", {}, 80, 5);
    const Screen& s = r.screen();
    EXPECT_EQ(Selected(s).text, "zulu") << s;
    EXPECT_EQ(Selected(s).x, 1);
    EXPECT_EQ(Selected(s).y, 0);
}

// ------------------------------------------------------------ command mode

TEST_F(FileList, ColonShowsTheCommandScreen) {
    makeAlphabet();
    Result r = kob(":ls<Enter>:cd nowhere<dump><BS*11><dump>");
    const Screen& s = r.requested(1);
    EXPECT_EQ(s.rowTrimmed(0), " LS COMMANDS:") << s;
    EXPECT_EQ(s.modes(0), std::string(80, '1'));
    EXPECT_EQ(s.rowTrimmed(1), " :cd      change directory, e.g. :cd /mnt/share or :cd ..");
    EXPECT_EQ(s.modes(1), std::string(80, '0'));
    for (int y = 2; y < 23; y++) EXPECT_EQ(s.rowTrimmed(y), "~") << y;
    EXPECT_EQ(s.row(23), std::string(80, '-'));
    EXPECT_EQ(Bottom(s), ":cd nowhere");
    EXPECT_EQ(s.modeAt(0, 24), 2);
    EXPECT_EQ(s.caretX, 11);
    // Backspace down to nothing: the list again, with its selection.
    const Screen& back = r.requested(2);
    EXPECT_EQ(Selected(back).text, "..") << back;
    EXPECT_EQ(Bottom(back), Real(dir()) + "/..");
}

struct ChangeFolderCase : NamedCase {
    const char* keys;    // typed after ":ls<Enter>"; {sub} stands for the folder sub's path
    const char* folder;  // shown on the bottom row: {sub}, {dir} (the test's folder) or as it stands
    const char* entry;   // a name that must be listed; null: the list holds ".." alone
};

class FileListChangeFolder : public FileList, public ::testing::WithParamInterface<ChangeFolderCase> {
protected:
    // text with {sub} and {dir} replaced by the folders' real paths.
    std::string Expand(std::string text) const {
        std::string toRoot;
        for (char c : Real(dir())) toRoot += c == '/' ? "<Enter>" : "";
        const std::pair<const char*, std::string> names[] = {{"{sub}", Real(path("sub"))},
                                                             {"{dir}", Real(dir())},
                                                             {"{subRelativeToRoot}", Real(path("sub")).substr(1)},
                                                             {"{toRoot}", toRoot}};
        for (const auto& name : names)
            for (size_t at = text.find(name.first); at != std::string::npos; at = text.find(name.first))
                text.replace(at, std::strlen(name.first), name.second);
        return text;
    }
};

TEST_P(FileListChangeFolder, ListsTheFolderItLeadsTo) {
    const ChangeFolderCase& c = GetParam();
    makeFolder("sub/inner");
    touch("sub/inner/leaf");
    touch("sub/inner.bin");
    setenv("HOME", Real(path("sub")).c_str(), 1);
    touch("outer.bin");
    Result r = kob(":ls<Enter>" + Expand(c.keys));
    const Screen& s = r.screen();
    EXPECT_EQ(r.exitCode, 0);
    const std::string folder = Expand(c.folder);
    const std::string separator = folder == "/" ? "" : "/";
    EXPECT_EQ(Bottom(s), folder + separator + "..") << s;
    EXPECT_EQ(Selected(s).text, "..");
    if (c.entry != nullptr) {
        EXPECT_NE(Find(s, c.entry).x, -1) << s;
    } else {
        EXPECT_EQ(s.rowTrimmed(0), " ..") << s;
    }
}

const ChangeFolderCase kChangeFolderCases[] = {
    {"WithABlank", ":cd {sub}<Enter>", "{sub}", "inner.bin"},
    {"WithSeveralBlanks", ":cd   {sub}<Enter>", "{sub}", "inner.bin"},
    {"WithoutABlank", ":cd{sub}<Enter>", "{sub}", "inner.bin"},
    {"TrailingSeparator", ":cd {sub}/<Enter>", "{sub}", "inner.bin"},
    {"RelativeIsShownAsItsFullPath", ":cd sub<Enter>", "{sub}", "inner.bin"},
    {"RelativeDotIsTheSameFolder", ":cd .<Enter>", "{dir}", "outer.bin"},
    {"AloneListsTheCurrentDirectory", ":cd sub<Enter>:cd<Enter>", "{sub}", "inner.bin"},
    {"AloneBeforeAnyChange", ":cd<Enter>", "{dir}", "outer.bin"},
    {"TheRoot", ":cd /<Enter>", "/", "tmp"},
    // A key clears the error line (see FolderThatCannotBeReadSaysWhy).
    {"AMissingFolderKeepsItsFullPath", ":cd nowhere<Enter><Right>", "{dir}/nowhere", nullptr},
    {"UpFromAMissingFolderIsTheCurrentDirectory", ":cd nowhere<Enter><Enter>", "{dir}", "outer.bin"},
    // A relative target starts from the folder shown, wherever Enter has
    // led, and "~" starts from the home folder.
    {"RelativeAfterEnterOnAFolder", "su<Enter>:cd inner<Enter>", "{sub}/inner", "leaf"},
    {"UpFromTheFolderShown", "su<Enter>:cd inner<Enter>:cd ..<Enter>", "{sub}", "inner.bin"},
    {"RelativeAfterClimbingToTheRoot", "{toRoot}:cd {subRelativeToRoot}<Enter>", "{sub}", "inner.bin"},
    {"DotsWorkedOutByName", ":cd sub/./inner/../../sub//inner<Enter>", "{sub}/inner", "leaf"},
    {"TheHomeFolder", ":cd ~<Enter>", "{sub}", "inner.bin"},
    {"BelowTheHomeFolder", ":cd ~/inner<Enter>", "{sub}/inner", "leaf"},
};

INSTANTIATE_TEST_SUITE_P(Command, FileListChangeFolder, ::testing::ValuesIn(kChangeFolderCases),
                         CaseName<ChangeFolderCase>);

TEST_F(FileList, UnknownCommandDoesNothing) {
    touch("outer.bin");
    Result r = kob(":ls<Enter>:ls<Enter>");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Bottom(r.screen()), ":ls") << r.screen();
}

// A folder that does not exist lists ".." alone with the reason on the
// bottom row until the next key; ".." leads up, to another such folder here.
TEST_F(FileList, FolderThatCannotBeReadSaysWhy) {
    touch("outer.bin");
    Result r = kob(":ls<Enter>:cd nowhere/deeper<Enter><dump><Right><dump><Enter>");
    const std::string missing = Real(dir()) + "/nowhere/deeper";
    const Screen& told = r.requested(1);
    EXPECT_EQ(Bottom(told), "^ERROR 2: cannot open folder " + missing) << told;
    EXPECT_EQ(told.modeAt(0, told.height - 1), 1) << told;
    EXPECT_EQ(told.rowTrimmed(0), " ..") << told;
    EXPECT_EQ(Bottom(r.requested(2)), missing + "/..") << r.requested(2);
    EXPECT_EQ(Bottom(r.screen()), "^ERROR 2: cannot open folder " + Real(dir()) + "/nowhere") << r.screen();
}

struct NotAFolderCase : NamedCase {
    std::string target;  // typed after ":cd "; {dir} stands for the test's folder
    std::string shown;   // the path the error names, below the test's folder
};

class FileListNotAFolder : public FileList, public ::testing::WithParamInterface<NotAFolderCase> {};

// A ":cd" to a file is refused before anything moves, as a folder path too
// long is: the list, its folder and the typed command stay, so that the
// command can be mended.
TEST_P(FileListNotAFolder, ChangeFolderToAFileKeepsTheFolder) {
    const NotAFolderCase& c = GetParam();
    touch("img");
    touch("outer.bin");
    std::string target = c.target;
    if (target.rfind("{dir}", 0) == 0) target.replace(0, 5, Real(dir()));
    const std::string command = ":cd " + target;
    Result r = kob(":ls<Enter>" + command + "<Enter><dump><BS*" + std::to_string(command.size()) + "><dump>");
    const Screen& refused = r.requested(1);
    EXPECT_EQ(Bottom(refused), "^ERROR 20: cannot open folder " + Real(dir()) + "/" + c.shown) << refused;
    EXPECT_EQ(refused.modeAt(0, refused.height - 1), 1) << refused;
    EXPECT_EQ(refused.rowTrimmed(0), " LS COMMANDS:") << refused;
    const Screen& s = r.requested(2);
    EXPECT_EQ(Bottom(s), Real(dir()) + "/..") << s;
    EXPECT_NE(Find(s, "outer.bin").x, -1) << s;
}

const NotAFolderCase kNotAFolderCases[] = {
    {"RelativeName", "img", "img"},
    {"FullPath", "{dir}/img", "img"},
    {"TrailingSeparator", "img/", "img"},
    {"BelowAFile", "img/deeper", "img/deeper"},
};

INSTANTIATE_TEST_SUITE_P(Command, FileListNotAFolder, ::testing::ValuesIn(kNotAFolderCases), CaseName<NotAFolderCase>);

// ------------------------------------------------------------ Enter

TEST_F(FileList, EnterWalksIntoFoldersAndUpToTheRoot) {
    makeFolder("sub/deeper");
    touch("sub/deeper/leaf");
    const std::string real = Real(dir());
    Result in = kob(":ls<Enter>su<Enter>de<Enter>");
    EXPECT_EQ(Bottom(in.screen()), real + "/sub/deeper/..") << in.screen();
    EXPECT_NE(Find(in.screen(), "leaf").x, -1);

    Result back = kob(":ls<Enter>su<Enter>de<Enter><Enter>");
    EXPECT_EQ(Bottom(back.screen()), real + "/sub/..") << back.screen();
    EXPECT_NE(Find(back.screen(), "deeper").x, -1);

    // One ".." per level reaches "/", and ".." there stays at "/".
    int levels = 0;
    for (char c : real) levels += c == '/';
    std::string keys = ":ls<Enter>";
    for (int i = 0; i < levels; i++) keys += "<Enter>";
    Result root = kob(keys + "<dump><Enter>");
    EXPECT_EQ(Bottom(root.requested(1)), "/..") << root.requested(1);
    EXPECT_EQ(Bottom(root.screen()), "/..") << root.screen();
    EXPECT_NE(Find(root.screen(), "tmp").x, -1) << root.screen();
}

// "." is never shown nor selected, so Enter cannot reach it; ":cd ." is the
// way to list the same folder again.
TEST_F(FileList, DotCannotBeSelected) {
    makeAlphabet();
    Result r = kob(":ls<Enter><Left><Up><PgUp><Home>.<dump><Enter>");
    const Screen& typed = r.requested(1);
    EXPECT_EQ(Selected(typed).text, "..") << typed;
    EXPECT_EQ(typed.cells(0, 0, 3), " ..") << typed;
    // Enter went up, as it does on "..".
    EXPECT_EQ(Bottom(r.screen()), fs::path(Real(dir())).parent_path().string() + "/..") << r.screen();
}

TEST_F(FileList, EnterOnAFileOpensItInTheHexDump) {
    writeFile("first.bin", "\x01\x02\x03");
    makeFolder("sub");
    writeFile("sub/data.bin", "ABC");
    Result r = kob(":ls<Enter>su<Enter>da<Enter>", {"first.bin"});
    const Screen& s = r.screen();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(s.cells(0, 0, 10), " 41 42 43 ") << s;
    EXPECT_EQ(s.caretX, 1) << "the cursor on the first byte\n" << s;
    EXPECT_EQ(s.caretY, 0);
    // The path joined from the folder text and the name.
    EXPECT_NE(Bottom(s).find("[" + Real(dir()) + "/sub/data.bin]"), std::string::npos) << s;
    EXPECT_EQ(readFile("sub/data.bin"), "ABC");
}

// A FIFO is no file to edit: the list is left all the same and the hex dump
// reports the failure instead of waiting for a writer.
TEST_F(FileList, EnterOnSomethingThatCannotBeOpenedLeavesWithAnError) {
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    Result r = kob(":ls<Enter>pi<Enter>");
    const Screen& s = r.screen();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(Bottom(s).rfind("^ERROR ", 0), 0u) << s;
    EXPECT_NE(Bottom(s).find("pipe"), std::string::npos) << s;
}

TEST_F(FileList, SecondVisitKeepsFolderSelectionAndTopEntry) {
    makeFolder("sub");
    for (int i = 0; i < 300; i++) touch("sub/n" + std::to_string(1000 + i));
    writeFile("data.bin", "0123456789");
    Result r = kob(":ls<Enter>su<Enter><PgDn><Right*3><dump><Esc><dump>:ls<Enter>", {"data.bin"});
    const Screen& before = r.requested(1);
    const Screen& hexdump = r.requested(2);
    EXPECT_EQ(hexdump.cells(0, 0, 4), " 30 ") << hexdump;
    const Screen& again = r.screen();
    EXPECT_EQ(Bottom(again), Bottom(before)) << again;
    EXPECT_EQ(again.row(0), before.row(0)) << again;
    EXPECT_EQ(Selected(again).text, Selected(before).text);
    EXPECT_EQ(Selected(again).x, Selected(before).x);
    EXPECT_EQ(Selected(again).y, Selected(before).y);
}

// ------------------------------------------------------------ odd names

// Names are drawn byte for byte: a '%' is no format and "%%" stays two
// characters; control bytes reach the grid as bytes, which the terminal
// device shows as placeholders.
TEST_F(FileList, NamesWithPercentAndEscapeSequencesShowAsTheyAre) {
    const std::string escape = "\x1b[2J\x1b]0;x\x07";
    touch(escape);
    touch("%s%n%d");
    touch("5%%x");
    Result r = kob(":ls<Enter><Right><dump><Right><dump><Right>");
    EXPECT_EQ(r.exitCode, 0);
    const Screen& s = r.screen();
    // Sorted by first byte: ESC (27), '%' (37), '5' (53).
    EXPECT_EQ(s.cells(1, 0, 2), "..") << s;
    EXPECT_NE(Find(s, "%s%n%d").x, -1) << s;
    EXPECT_NE(Find(s, "5%%x").x, -1) << s;
    EXPECT_EQ(Selected(r.requested(1)).text, escape) << r.requested(1);
    EXPECT_EQ(Bottom(r.requested(1)), Real(dir()) + "/" + escape);
    EXPECT_EQ(Bottom(r.requested(2)), Real(dir()) + "/%s%n%d");
    EXPECT_EQ(Bottom(s), Real(dir()) + "/5%%x");
}

// ------------------------------------------------------------ long paths

// A folder name that takes five levels to pass the path fields' limit.
const std::string kLevel(200, 'L');

struct TooDeepCase : NamedCase {
    std::string keys;
    std::string clear;  // removes the typed text again
    bool commandScreen;
};

class FileListTooDeep : public FileList, public ::testing::WithParamInterface<TooDeepCase> {};

// Folder texts must fit the list's 1024-byte fields with "/*.*": a change
// that would make one longer is refused with a message on the bottom row,
// and the list and the current directory stay as they were.
TEST_P(FileListTooDeep, FolderTooDeepForThePathFieldsIsRefused) {
    const TooDeepCase& c = GetParam();
    std::string deep = Real(dir());
    while (deep.size() + 1 + kLevel.size() <= 1019) deep += "/" + kLevel;
    fs::create_directories(deep + "/" + kLevel);
    touch(deep + "/" + kLevel + "/unseen");
    touch(deep + "/here");
    const std::string message = "^ERROR 36: folder path longer than 1019 characters, folder not changed";
    KobRun run;
    run.cwd = deep;
    run.keys = ":ls<Enter>" + c.keys + "<dump>" + c.clear + ":cd<Enter>";
    Result r = kob(run);
    const Screen& refused = r.requested(1);
    EXPECT_EQ(Bottom(refused), message) << refused;
    EXPECT_EQ(refused.modeAt(0, 24), 1);
    if (c.commandScreen) {
        EXPECT_EQ(refused.rowTrimmed(0), " LS COMMANDS:") << refused;
    } else {
        EXPECT_NE(Find(refused, "here").x, -1) << refused;
    }
    // The current directory did not move: ":cd" alone lists it.
    const Screen& s = r.screen();
    EXPECT_NE(Find(s, "here").x, -1) << s;
    // The folder's tail on the bottom row.
    const std::string bottom = deep + "/..";
    EXPECT_EQ(Bottom(s), bottom.substr(bottom.size() - 79)) << s;
}

const TooDeepCase kTooDeepCases[] = {
    {"EnterOnTheFolder", "LL<Enter>", "<BS*2>", false},
    {"RelativeChangeFolder", ":cd " + kLevel + "<Enter>", "<BS*204>", true},
};

INSTANTIATE_TEST_SUITE_P(LongPaths, FileListTooDeep, ::testing::ValuesIn(kTooDeepCases), CaseName<TooDeepCase>);

// A current folder too deep for the list's fields: ":ls" says so and lists
// ".." alone, and ".." climbs out of it.
TEST_F(FileList, CurrentFolderTooDeepListsTheDotsToClimbOut) {
    const std::string level(200, 'L');
    std::string parent = Real(dir());
    while (parent.size() + 1 + level.size() <= 1019) parent += "/" + level;
    const std::string deep = parent + "/" + std::string(210, 'M');
    fs::create_directories(deep);
    touch(parent + "/here");
    KobRun run;
    run.cwd = deep;
    run.keys = ":ls<Enter><dump><Enter>";
    Result r = kob(run);
    const Screen& told = r.requested(1);
    EXPECT_EQ(Bottom(told), ("^ERROR 36: cannot open folder " + deep).substr(0, 80)) << told;
    EXPECT_EQ(told.rowTrimmed(0), " ..") << told;
    const Screen& s = r.screen();
    EXPECT_NE(Find(s, "here").x, -1) << s;
    const std::string bottom = parent + "/..";
    EXPECT_EQ(Bottom(s), bottom.substr(bottom.size() - 79)) << s;
}

// On a grid too small to show the list, typed names still choose the entry
// that Enter opens.
TEST_F(FileList, TypeAheadChoosesOnAGridTooSmallToShowIt) {
    touch("a1");
    writeFile("a5", "Hello");
    Result r = kob(":ls<Enter>a5<Enter><resize 80x25>", {}, 2, 2);
    EXPECT_EQ(r.screen().cells(0, 0, 6), " 48 65") << r.screen();
    EXPECT_NE(r.screen().rowTrimmed(24).find("/a5]"), std::string::npos) << r.screen();
}

}  // namespace
}  // namespace kobtest
