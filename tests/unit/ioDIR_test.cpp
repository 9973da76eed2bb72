// The directory list: its clamps, its sort by first character, and the
// listing of real folders made for each test.
#include <gtest/gtest.h>

#include "folder_fixture.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "child_process.h"
#include "kob.h"

namespace fs = std::filesystem;

namespace {

// The entry handed to AddElement points at the caller's text, which need not
// outlive the call.
DIRFILE Entry(const std::string& name, int folder) {
    // The result borrows the text of name, so it must be used before that string dies. A temporary
    // passed in a call such as AddElement(Entry(std::string("plain"), 0)) lives until the end of
    // the full expression, which is just long enough.
    return DIRFILE{name.c_str(), folder};
}

// Reset leaves the selection and the top entry at 1, so tests that use this start from there. A
// failing ASSERT_EQ returns from this helper only; the calling test goes on with a shorter list.
void Fill(ioDIR& list, const std::vector<std::string>& names) {
    list.Reset();
    for (const std::string& name : names) ASSERT_EQ(list.AddElement(Entry(name, 0)), 1);
}

// Copies each text into a string of its own, so the result stays valid after the list is reset or
// destroyed.
std::vector<std::string> Names(ioDIR& list) {
    std::vector<std::string> names;
    for (size_t i = 0; i < list.CountElements(); i++) names.push_back(list.ElementAt(i)->szName);
    return names;
}

// A folder of its own for each test, removed with everything in it.
class TempFolder {
public:
    // ASSERT_* macros return from the function and cannot be used in a constructor, so a failure
    // here is recorded but does not stop the test.
    TempFolder() : path(MakeTempFolder("kob-iodir")) { EXPECT_FALSE(path.empty()); }
    ~TempFolder() { RemoveTempFolder(path); }
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the
    // one-byte file is complete before a listing looks at it.
    void File(const std::string& name) const { std::ofstream(path + "/" + name) << "x"; }
    void Folder(const std::string& name) const { fs::create_directory(path + "/" + name); }
    std::string path;
};

}  // namespace

TEST(ioDIR, StartsEmptyAndResetSelectsEntryOne) {
    ioDIR list;
    EXPECT_EQ(list.CountElements(), 0u);
    // A new list has its selection and top entry at 0; they become 1 only through Reset, as the
    // second half of the test shows.
    EXPECT_EQ(list.GetSelectedItem(), 0u);
    EXPECT_EQ(list.GetTopItem(), 0u);
    EXPECT_EQ(list.ElementAt(0), nullptr);
    EXPECT_STREQ(list.szPath, "");
    EXPECT_EQ(list.nLastKey, 0);

    // These fields are made dirty first, because checking them on a fresh list could not tell a
    // working Reset from one that does nothing.
    list.strCommand.append("abc");
    list.nLastKey = KEY_DOWN;
    std::strcpy(list.szPath, "/somewhere");
    list.Reset();
    EXPECT_EQ(list.GetSelectedItem(), 1u);
    EXPECT_EQ(list.GetTopItem(), 1u);
    EXPECT_EQ(list.nLastKey, 0);
    EXPECT_EQ(list.strCommand.getsize(), 0u);
    EXPECT_STREQ(list.szPath, "");
}

TEST(ioDIR, AddElementCopiesNameAndFlagUnchanged) {
    ioDIR list;
    // The percent sign would be altered if the name were used as a format, and the control and
    // high bytes if it were filtered for display. The list has to store the raw bytes.
    const std::string odd = "100%d \x1b[2J\x01\xff name";
    ASSERT_EQ(list.AddElement(Entry(odd, 1)), 1);
    ASSERT_EQ(list.AddElement(Entry(std::string("plain"), 0)), 1);
    ASSERT_EQ(list.CountElements(), 2u);
    EXPECT_EQ(std::string(list.ElementAt(0)->szName), odd);
    EXPECT_EQ(list.ElementAt(0)->bDirectory, 1);
    EXPECT_EQ(list.ElementAt(1)->bDirectory, 0);
    EXPECT_EQ(list.ElementAt(2), nullptr);
    // The largest index catches a bounds check that adds to it: SIZE_MAX + 1 wraps to 0 and would
    // pass as a valid position.
    EXPECT_EQ(list.ElementAt(SIZE_MAX), nullptr);

    // A name longer than the list keeps is cut so that the stored copy is
    // still a proper text.
    const std::string longer(2 * DIRFILE_NAME_SIZE, 'n');
    // The stored copy keeps DIRFILE_NAME_SIZE - 1 characters, which leaves one byte for the
    // terminator.
    ASSERT_EQ(list.AddElement(Entry(longer, 0)), 1);
    EXPECT_EQ(std::string(list.ElementAt(2)->szName), longer.substr(0, DIRFILE_NAME_SIZE - 1));
    // A null name is an empty one.
    ASSERT_EQ(list.AddElement(DIRFILE{nullptr, 0}), 1);
    EXPECT_STREQ(list.ElementAt(3)->szName, "");
}

// The names lie in blocks of the list's own: every name stays where it was
// put while thousands more are added, whatever the callers' texts do, and a
// list emptied and filled again holds only the new names.
TEST(ioDIR, NamesOutliveTheCallersTextsAndManyAdditions) {
    ioDIR list;
    const size_t count = 20000;
    // The round number begins each name, so a "0-" name surviving the second Reset would show up
    // against the expected "1-" name.
    for (int round = 0; round < 2; round++) {
        list.Reset();
        for (size_t i = 0; i < count; i++) {
            std::string name = std::to_string(round) + "-" + std::string(i % 300, 'x') + std::to_string(i);
            ASSERT_EQ(list.AddElement(Entry(name, static_cast<int>(i % 2))), 1);
            // Assigning the same length overwrites the string's existing buffer, so a list that
            // had kept the caller's pointer would now read question marks.
            name.assign(name.size(), '?');
        }
        ASSERT_EQ(list.CountElements(), count);
        // The step 997 shares no factor with 300 or with 2, so the 21 sampled entries vary in both
        // name length and folder flag without checking all 20000.
        for (size_t i = 0; i < count; i += 997) {
            EXPECT_EQ(std::string(list.ElementAt(i)->szName),
                      std::to_string(round) + "-" + std::string(i % 300, 'x') + std::to_string(i));
            EXPECT_EQ(list.ElementAt(i)->bDirectory, static_cast<int>(i % 2));
        }
    }
}

// Clamps of the selection and of the top entry, on a list of 10 entries.
struct ClampCase : NamedCase {
    // Has to be from 1 to 9 itself, because the test first sets it and asserts that it was taken
    // unchanged.
    size_t start;
    char op;  // '+' add, '-' sub, '=' set
    size_t n;
    size_t expected;
};

// Runs one operation on the top entry or on the selection and reads the position back through the
// matching getter, so the tests compare the list's resulting state. Any op other than '+' and '-'
// sets the position.
static size_t Apply(ioDIR& list, bool top, char op, size_t n) {
    switch (op) {
    case '+':
        top ? list.AddTopItem(n) : list.AddSelectedItem(n);
        break;
    case '-':
        top ? list.SubTopItem(n) : list.SubSelectedItem(n);
        break;
    default:
        top ? list.SetTopItem(n) : list.SetSelectedItem(n);
        break;
    }
    return top ? list.GetTopItem() : list.GetSelectedItem();
}

// Each case for the selection and for the top entry.
class ioDIRClamp : public ::testing::TestWithParam<std::tuple<ClampCase, bool>> {};

TEST_P(ioDIRClamp, StaysBetweenOneAndTheLast) {
    const ClampCase& c = std::get<0>(GetParam());
    const bool top = std::get<1>(GetParam());
    ioDIR list;
    Fill(list, {".", "..", "a", "b", "c", "d", "e", "f", "g", "h"});
    // Asserted before the operation under test, so that a start position which was not accepted is
    // not mistaken for a wrong clamp.
    ASSERT_EQ(Apply(list, top, '=', c.start), c.start);
    EXPECT_EQ(Apply(list, top, c.op, c.n), c.expected);
}

// With ten entries the last index is 9. Adding 5 to 8 would give 13 and stops at 9. 5 + SIZE_MAX
// wraps to 4, which looks like a valid index, so the clamp cannot rely on the sum alone. 3 - 7
// would wrap to a huge value and must give 1. Setting differs from adding: an index out of range,
// 0 or 10, is ignored and leaves 4, rather than being moved to the nearest end.
const ClampCase kClampCases[] = {
    {"AddWithinTheList", 3, '+', 4, 7},
    {"AddPastTheEndStopsAtTheLast", 8, '+', 5, 9},
    {"AddOfAHugeCountDoesNotWrap", 5, '+', SIZE_MAX, 9},
    {"AddAtTheLast", 9, '+', 1, 9},
    {"SubWithinTheList", 7, '-', 2, 5},
    {"SubOfExactlyTheIndexGivesOne", 3, '-', 3, 1},
    {"SubOfMoreThanTheIndexGivesOne", 3, '-', 7, 1},
    {"SubOfZero", 4, '-', 0, 4},
    {"SetToZeroChangesNothing", 4, '=', 0, 4},
    {"SetToTheCountChangesNothing", 4, '=', 10, 4},
    {"SetToTheLast", 4, '=', 9, 9},
};

// Combine pairs the 11 cases with false and true, which makes 22 tests.
INSTANTIATE_TEST_SUITE_P(SelectionAndTopEntry, ioDIRClamp,
                         ::testing::Combine(::testing::ValuesIn(kClampCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<ClampCase, bool>>& c) {
                             // Both halves share the case's name, and test names within a suite
                             // must be unique, so the suffix tells them apart, as in
                             // "AddAtTheLast_TopEntry".
                             return std::string(std::get<0>(c.param).name) +
                                    (std::get<1>(c.param) ? "_TopEntry" : "_Selection");
                         });

// A list without entries past "." (an empty list, or one whose listing ran
// out of memory) still never yields index 0.
TEST(ioDIR, ShortListsNeverSelectTheFolderItself) {
    for (size_t count : {0u, 1u}) {
        for (bool top : {false, true}) {
            SCOPED_TRACE("count " + std::to_string(count) + (top ? " top" : " selection"));
            ioDIR list;
            Fill(list, std::vector<std::string>(count, "."));
            // 1 + 3 passes the end of both lists, yet the answer is 1, an index at which neither
            // list has an entry. Code that reads the selected entry must therefore expect
            // ElementAt to return null. For the empty list, count - 1 would wrap to SIZE_MAX and
            // be no limit at all.
            EXPECT_EQ(Apply(list, top, '+', 3), 1u);
            EXPECT_EQ(Apply(list, top, '-', 0), 1u);
            EXPECT_EQ(Apply(list, top, '-', 5), 1u);
            EXPECT_EQ(Apply(list, top, '=', 0), 1u);
        }
    }
}

struct FirstFileCase : NamedCase {
    std::vector<std::string> names;
    // The number of leading dot entries, which is also the index just after them; when nothing
    // follows, it equals the count and names no entry.
    size_t expected;
};

class ioDIRFirstFile : public ::testing::TestWithParam<FirstFileCase> {};

TEST_P(ioDIRFirstFile, FollowsTheLeadingDotEntries) {
    const FirstFileCase& c = GetParam();
    ioDIR list;
    Fill(list, c.names);
    EXPECT_EQ(list.GetFirstFile(), c.expected) << ::testing::PrintToString(c.names);
}

// Counting starts at index 0 and ends at the first name that does not qualify, so a list beginning
// with "a" gives 0 even though dot entries follow. A name that merely begins with two dots still
// counts, which is why "..hidden" moves the answer to 3, while ".cfg" ends the run at 2.
INSTANTIATE_TEST_SUITE_P(Lists, ioDIRFirstFile,
                         ::testing::Values(FirstFileCase{"Empty", {}, 0}, FirstFileCase{"DotsAlone", {".", ".."}, 2},
                                           FirstFileCase{"DotsThenAFile", {".", "..", "a"}, 2},
                                           FirstFileCase{"DotsSwapped", {"..", ".", "a"}, 2},
                                           FirstFileCase{"HiddenNameLikeDotDot", {".", "..", "..hidden", "a"}, 3},
                                           FirstFileCase{"HiddenName", {".", "..", ".cfg"}, 2},
                                           FirstFileCase{"DotsNotLeading", {"a", ".", ".."}, 0}),
                         CaseName<FirstFileCase>);

struct SortCase : NamedCase {
    std::vector<std::string> names;
    std::vector<std::string> expected;
};

class ioDIRSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(ioDIRSort, OrdersByWholeNamesWithCapitalsFolded) {
    const SortCase& c = GetParam();
    ioDIR list;
    Fill(list, c.names);
    // The third argument decides: 0 sorts, and 1 leaves the order alone, as
    // SortWithFlagLeavesTheOrder checks.
    list.Sort(0, 0, 0);
    EXPECT_EQ(Names(list), c.expected);
}

// Bytes compare as unsigned values: '~' is 126, \x80 is 128 and \xe9 is 233, whereas signed
// characters would put the last two before everything else. Digits compare as characters, not as
// numbers, so "f02" precedes "f1" because '0' (48) is below '1' (49). "passwd-" precedes
// "passwd.old" because '-' is 45 and '.' is 46. Names equal after folding fall back to their raw
// bytes, where 'A' (65) precedes 'a' (97).
const SortCase kSortCases[] = {
    {"MixedListing", {".", "..", "b.txt", "Alpha", "cfg"}, {".", "..", "Alpha", "b.txt", "cfg"}},
    {"CapitalsFold", {".", "..", "Beta", "alpha"}, {".", "..", "alpha", "Beta"}},
    {"UnderscoreBeforeLetters", {".", "..", "Zed", "_x"}, {".", "..", "_x", "Zed"}},
    {"DotNameSortsByItsDot", {".", "..", "b", "1", ".cfg"}, {".", "..", ".cfg", "1", "b"}},
    {"LeadingEntriesKeepTheSystemsOrder", {"..", ".", "b", "a"}, {"..", ".", "a", "b"}},
    {"BytesFrom128UpAfterSevenBitNames",
     {".", "..", "\xe9t\xe9", "~", "z", "\x80x", "A"},
     {".", "..", "A", "z", "~", "\x80x", "\xe9t\xe9"}},
    {"EmptyNameFirst", {".", "..", "b", ""}, {".", "..", "", "b"}},
    {"NothingAfterTheLeadingEntries", {".", ".."}, {".", ".."}},
    {"ANameBeforeTheLongerNamesItBegins",
     {".", "..", "passwd-", "passwd", "passwd.old", "pass"},
     {".", "..", "pass", "passwd", "passwd-", "passwd.old"}},
    {"LaterCharactersDecide", {".", "..", "f10", "f02", "f1", "f01"}, {".", "..", "f01", "f02", "f1", "f10"}},
    {"CapitalsFoldPastTheFirstCharacter", {".", "..", "mAx", "maY", "maw"}, {".", "..", "maw", "mAx", "maY"}},
    // '_' (95) lies between the capitals (65 to 90) and the small letters:
    // folded, every letter comes after it.
    {"CapitalFoldedPastAnUnderscore", {".", "..", "a_", "aB"}, {".", "..", "a_", "aB"}},
    {"EqualWhenFoldedInByteOrder", {".", "..", "ab", "aB", "Ab", "AB"}, {".", "..", "AB", "Ab", "aB", "ab"}},
};

INSTANTIATE_TEST_SUITE_P(Lists, ioDIRSort, ::testing::ValuesIn(kSortCases), CaseName<SortCase>);

TEST(ioDIR, SortWithFlagLeavesTheOrder) {
    ioDIR list;
    Fill(list, {".", "..", "z", "b", "a"});
    list.Sort(0, 0, 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{".", "..", "z", "b", "a"}));
}

// The order a plain model gives: the names compared with capitals folded,
// byte order between names that are equal then.
static bool ModelBefore(const std::string& a, const std::string& b) {
    // Takes its argument by value, so the caller's name keeps its capitals for the tie-break. Only
    // A to Z are folded, whatever the locale.
    auto folded = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    const std::string fa = folded(a);
    const std::string fb = folded(b);
    // Converting to unsigned char makes \xe9 count as 233 on platforms where char is signed as
    // well.
    auto bytes = [](const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
    if (fa != fb) return bytes(fa) < bytes(fb);
    return bytes(a) < bytes(b);
}

// Big listings in the orders that trouble a sort (random, already sorted,
// reversed, one name repeated, long shared beginnings, and a staircase of
// every first byte, which splits so badly that the sort goes on by whole
// names) come out as the model orders them, every entry still there once and
// beside its own folder flag.
TEST(ioDIR, SortOrdersLargeListingsAsTheModel) {
    // The seed is fixed, and the standard prescribes this generator's output, so each run sorts
    // the same names and a failure can be repeated.
    std::mt19937 random(7);
    const char alphabet[] = "aAbB_-.~\xe9";
    auto randomName = [&](size_t stem) {
        std::string name(stem, 'm');
        const size_t length = 1 + random() % 6;
        // sizeof counts the terminator too, so one is taken off: 10 - 1 leaves the nine
        // characters, and no zero byte can cut a name short.
        for (size_t k = 0; k < length; k++) name += alphabet[random() % (sizeof alphabet - 1)];
        return name;
    };
    const char* const arrangements[] = {"random", "sorted", "reversed", "one name", "shared beginning", "staircase"};
    for (const char* arrangement : arrangements) {
        SCOPED_TRACE(arrangement);
        const std::string kind = arrangement;
        std::vector<std::string> names;
        for (int i = 0; i < 20000; i++)
            names.push_back(kind == "one name" ? "same" : randomName(kind == "shared beginning" ? 200 : 0));
        if (kind == "staircase") {
            names.clear();
            // Walks the first byte downwards and gives higher bytes more names: byte 255 gets
            // sixteen, numbered 15 down to 0, and byte 1 gets one. That makes 2160 names, already
            // far from sorted order. Byte 0 is left out because it would end the name at once.
            for (int byte = 255; byte >= 1; byte--)
                for (int step = (byte - 1) / 16; step >= 0; step--)
                    names.push_back(std::string(1, static_cast<char>(byte)) + std::to_string(step));
        }
        // Sorted by the model itself, so this input is already in the final order; reversing it
        // afterwards gives the exact opposite.
        if (kind == "sorted" || kind == "reversed") std::sort(names.begin(), names.end(), ModelBefore);
        if (kind == "reversed") std::reverse(names.begin(), names.end());
        ioDIR list;
        list.Reset();
        // The dot entries must go in first: Sort leaves the leading ones in place, and the
        // comparison below skips exactly two.
        for (const char* dot : {".", ".."}) ASSERT_EQ(list.AddElement(Entry(std::string(dot), 1)), 1);
        // The flag tells a name's own entry: its length's parity.
        for (const std::string& name : names)
            ASSERT_EQ(list.AddElement(Entry(name, static_cast<int>(name.size() % 2))), 1);
        list.Sort(0, 0, 0);
        std::vector<std::string> expected = names;
        // Entries that compare equal are identical names with the same length parity, so the
        // list's own sort need not be stable to match this.
        std::stable_sort(expected.begin(), expected.end(), ModelBefore);
        std::vector<std::string> sorted = Names(list);
        // Must hold before the loop, which reads sorted[i + 2] for every expected name.
        ASSERT_EQ(sorted.size(), expected.size() + 2);
        for (size_t i = 0; i < expected.size(); i++) {
            ASSERT_EQ(sorted[i + 2], expected[i]) << i;
            ASSERT_EQ(list.ElementAt(i + 2)->bDirectory, static_cast<int>(expected[i].size() % 2)) << i;
        }
    }
}

// ---------------------------------------------------------------- listing

static std::vector<std::string> Listed(const std::string& path, int* code = nullptr, ioDIR* into = nullptr,
                                       const char* mask = "*.*") {
    // Used when the caller wants only the names; a test that also checks flags, the path or the
    // selection passes its own list, since this one dies on return.
    ioDIR local;
    ioDIR& list = into != nullptr ? *into : local;
    const int result = ioLowLevel::ioListDirectory(&list, path.c_str(), mask);
    if (code != nullptr) *code = result;
    return Names(list);
}

static const std::vector<std::string> kOnlyDots = {".", ".."};

TEST(ioListDirectory, NullListOrPathChangesNothing) {
    ioDIR list;
    // Filled beforehand to show that a refused call returns before it resets the list.
    Fill(list, {".", "..", "keep"});
    EXPECT_EQ(ioLowLevel::ioListDirectory(nullptr, "/tmp", "*.*"), -1);
    EXPECT_EQ(ioLowLevel::ioListDirectory(&list, nullptr, "*.*"), -1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{".", "..", "keep"}));
}

struct NothingToShowCase : NamedCase {
    const char* below;  // the path below the test's folder
    // Only says whether the code is nonzero; which error it is stays unchecked.
    bool fails;
};

class ioListDirectoryNothingToShow : public ::testing::TestWithParam<NothingToShowCase> {};

TEST_P(ioListDirectoryNothingToShow, GivesTheTwoDotEntries) {
    const NothingToShowCase& c = GetParam();
    TempFolder temp;
    temp.Folder("empty");
    temp.File("plain");
    const std::string path = temp.path + "/" + c.below;
    ioDIR list;
    int code = 0;
    EXPECT_EQ(Listed(path, &code, &list), kOnlyDots);
    EXPECT_EQ(list.ElementAt(0)->bDirectory, 1);
    EXPECT_EQ(list.ElementAt(1)->bDirectory, 1);
    // Index 2 is one past the end here, as the list holds just the two dot entries.
    EXPECT_EQ(list.GetFirstFile(), 2u);
    EXPECT_EQ(list.GetSelectedItem(), 1u);
    EXPECT_EQ(c.fails, code != 0);
    // The path is kept even when the folder could not be opened, so a failed listing still tells
    // where it was tried.
    EXPECT_STREQ(list.szPath, path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Folders, ioListDirectoryNothingToShow,
                         ::testing::Values(NothingToShowCase{"EmptyFolder", "empty", false},
                                           NothingToShowCase{"MissingFolder", "missing", true},
                                           NothingToShowCase{"AFileNamedAsAFolder", "plain", true},
                                           NothingToShowCase{"BelowAFile", "plain/sub", true}),
                         CaseName<NothingToShowCase>);

// Root reads every folder, so as root the listing runs in a child that has
// given up its rights first.
TEST(ioListDirectory, UnreadableFolderGivesTheTwoDotEntries) {
    TempFolder temp;
    temp.Folder("locked");
    temp.File("locked/inside");
    const std::string locked = temp.path + "/locked";
    // The child's other user must be able to pass through the parent folder; otherwise EACCES
    // could come from there and prove nothing about the locked one.
    chmod(temp.path.c_str(), 0755);
    // Done after the file was put inside, because an ordinary user could no longer create it once
    // the mode is 0.
    chmod(locked.c_str(), 0);
    const int status = RunInChild(
        [&locked] {
            ioDIR list;
            const int code = ioLowLevel::ioListDirectory(&list, locked.c_str(), "*.*");
            // The count is tested first because ElementAt returns null past the end, and && then
            // skips the strcmp calls. The child answers through its return value, since a gtest
            // failure recorded in another process would not reach this one.
            const bool dots = list.CountElements() == 2 && std::strcmp(list.ElementAt(0)->szName, ".") == 0 &&
                              std::strcmp(list.ElementAt(1)->szName, "..") == 0;
            return dots && code == EACCES ? 0 : 1;
        },
        true);
    // Checked from the outside in: first that the child ran, then that it gave up its rights, and
    // only then what it found, so a setup problem is not reported as a wrong listing.
    ASSERT_GE(status, 0) << "the child did not start or end (-1: it hung, -3: it crashed)";
    ASSERT_NE(status, kCouldNotDrop) << "could not switch to uid 65534";
    EXPECT_EQ(status, 0) << "wrong listing or code";
}

TEST(ioListDirectory, ListsDotEntriesFirstAndMarksFolders) {
    TempFolder temp;
    temp.Folder("sub");
    temp.File("file.txt");
    temp.File("100% done");
    // The flag follows links: the link to a folder is marked 1 and the link to a file 0. A link to
    // nothing is still listed, with flag 0.
    fs::create_directory_symlink(temp.path + "/sub", temp.path + "/linked");
    fs::create_symlink(temp.path + "/nowhere", temp.path + "/dangling");
    fs::create_symlink(temp.path + "/file.txt", temp.path + "/filelink");

    ioDIR list;
    // Starts at a value other than the expected 0, so the check also proves that the code was
    // written.
    int code = -1;
    std::vector<std::string> names = Listed(temp.path, &code, &list);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[0], ".");
    EXPECT_EQ(names[1], "..");
    // A file system returns names in no fixed order, so they are sorted before comparing; only the
    // places of the two dot entries are fixed.
    std::vector<std::string> rest(names.begin() + 2, names.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"100% done", "dangling", "file.txt", "filelink", "linked", "sub"}));
    for (size_t i = 0; i < list.CountElements(); i++) {
        const std::string name = list.ElementAt(i)->szName;
        const bool folder = name == "." || name == ".." || name == "sub" || name == "linked";
        EXPECT_EQ(list.ElementAt(i)->bDirectory, folder ? 1 : 0) << name;
    }
    EXPECT_STREQ(list.szPath, temp.path.c_str());
    EXPECT_EQ(std::string(ioLowLevel::ioListedPattern()), temp.path + "/*.*");
}

TEST(ioListDirectory, MaskOtherThanEverythingFilters) {
    TempFolder temp;
    temp.File("a.txt");
    temp.File("b.bin");
    temp.File("noext");
    // The dot entries stay although neither matches "*.txt", so the way up remains in every
    // filtered list.
    EXPECT_EQ(Listed(temp.path, nullptr, nullptr, "*.txt"), (std::vector<std::string>{".", "..", "a.txt"}));
    EXPECT_EQ(Listed(temp.path, nullptr, nullptr, "*.none"), kOnlyDots);
    // "*.*" stands for everything, even "noext", which has no dot: two dot entries and three files
    // make 5.
    EXPECT_EQ(Listed(temp.path, nullptr, nullptr, "*.*").size(), 5u);
}

TEST(ioListDirectory, EmptyPathListsTheCurrentDirectory) {
    TempFolder temp;
    temp.File("here");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(temp.path.c_str()), 0);
    ioDIR list;
    std::vector<std::string> names = Listed("", nullptr, &list);
    // The current directory belongs to the whole process, so it is put back before the results are
    // checked and before the folder is removed.
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "here"}));
    // getcwd returns a name with links resolved, so this equality needs a temp.path that contains
    // no symbolic link.
    EXPECT_STREQ(list.szPath, temp.path.c_str());
}

// A current directory that was removed has no name: the two dot entries,
// and the reason.
TEST(ioListDirectory, EmptyPathInARemovedCurrentDirectoryGivesTheTwoDotEntries) {
    TempFolder temp;
    temp.Folder("gone");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir((temp.path + "/gone").c_str()), 0);
    // Linux allows removing the directory a process stands in; getcwd then fails with ENOENT, the
    // code expected below.
    ASSERT_EQ(rmdir((temp.path + "/gone").c_str()), 0);
    int code = 0;
    const std::vector<std::string> names = Listed("", &code);
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(names, kOnlyDots);
    EXPECT_EQ(code, ENOENT);
}

// "/" lists the root itself, with its ".." still in second place.
TEST(ioListDirectory, RootKeepsItsDotEntries) {
    ioDIR list;
    int code = -1;
    std::vector<std::string> names = Listed("/", &code, &list);
    EXPECT_EQ(code, 0);
    ASSERT_GT(names.size(), 2u);
    EXPECT_EQ(names[0], ".");
    EXPECT_EQ(names[1], "..");
    EXPECT_STREQ(list.szPath, "/");
    // The pattern is the path, a slash and the mask, joined without looking for a slash already at
    // the end.
    EXPECT_STREQ(ioLowLevel::ioListedPattern(), "//*.*");
}

// Paths that do not fit the 1024-byte fields are refused, never cut to some
// other folder and never written past the fields.
TEST(ioListDirectory, PathsTooLongForTheFieldsAreRefused) {
    for (size_t length : {1019u, 1020u, 1023u, 1024u, 5000u}) {
        SCOPED_TRACE(length);
        const std::string path = "/" + std::string(length - 1, 'd');
        ioDIR list;
        int code = 0;
        EXPECT_EQ(Listed(path, &code, &list), kOnlyDots);
        // The code is not checked for the length that fits, because common file systems limit one
        // name to 255 bytes and may report ENAMETOOLONG themselves. The stored path is what tells
        // the two outcomes apart.
        if (length <= 1019) {
            EXPECT_STREQ(list.szPath, path.c_str());  // fits: simply a missing folder
        } else {
            EXPECT_EQ(code, ENAMETOOLONG);
            EXPECT_STREQ(list.szPath, "");
        }
    }
}

TEST(ioLowLevel, SeparatorIsSlash) {
    EXPECT_EQ(ioLowLevel::ioGetFileSeparatorChar(), '/');
}
