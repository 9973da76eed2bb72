// The headless device itself: its options, its script, its dumps. The
// editor's screens are the subject of the other e2e tests.
#include <string>
#include <vector>

#include "harness.h"

namespace {

using kobtest::KobRun;
using kobtest::Result;
using kobtest::Screen;

// Starts kob-headless through the fixture's kob() and checks the exit code, the error text and the
// dumps parsed from its output. Device options travel in KobRun::deviceOptions, apart from the
// editor's own arguments. Runs that must stop before the editor starts are told by an empty dump
// list; the others are judged by dump labels, draw counts and screen rows.
class HeadlessDevice : public kobtest::KobTest {};

TEST_F(HeadlessDevice, DeviceHelpDocumentsTheScriptAndExitsWithoutRunningTheEditor) {
    KobRun run;
    run.deviceOptions = {"--device-help"};
    Result r = kob(run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("script syntax"), std::string::npos);
    EXPECT_NE(r.out.find("<resize WxH>"), std::string::npos);
    EXPECT_TRUE(r.dumps.empty());
}

// The first string of each row in kBadInputs fills the NamedCase base; the rest follow in the
// order of these fields.
struct BadInputCase : NamedCase {
    const char* keys;
    const char* size;
    const char* message;
};

class BadInput : public HeadlessDevice, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInput, FailsBeforeTheEditorStarts) {
    const BadInputCase& c = GetParam();
    KobRun run;
    run.keys = c.keys;
    run.deviceOptions = {std::string("--size=") + c.size};
    Result r = kob(run);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.dumps.empty());
}

// Each row holds one fault: the script rows keep the valid size 80x25, and the two size rows keep
// the script empty, so the message can only come from the part under test.
const BadInputCase kBadInputs[] = {
    {"UnknownToken", "<Foo>", "80x25", "unknown token"},
    {"ByteZero", "<x00>", "80x25", "unknown token"},
    {"ByteOfThreeDigits", "<x100>", "80x25", "unknown token"},
    {"RepeatCountZero", "<Up*0>", "80x25", "bad repeat count"},
    {"UnclosedToken", "ab<Enter", "80x25", "without '>'"},
    {"ResizeWithoutHeight", "<resize 3>", "80x25", "unknown token"},
    {"OutsideWriteOfHalfAByte", "<outside-write 5 112 data.bin>", "80x25", "unknown token"},
    {"OutsideWriteWithoutAFile", "<outside-write 5 11>", "80x25", "unknown token"},
    {"SizeWithoutHeight", "", "80", "bad size"},
    {"NegativeSize", "", "-1x5", "bad size"},
};
INSTANTIATE_TEST_SUITE_P(HeadlessDevice, BadInput, ::testing::ValuesIn(kBadInputs), CaseName<BadInputCase>);

TEST_F(HeadlessDevice, DumpEachLabelsEveryEventAndTheEndOfTheScript) {
    KobRun run;
    run.keys = "a<Up><dump><paint><focus-out>";
    run.dumpEach = true;
    Result r = kob(run);
    std::vector<std::string> labels;
    for (const Screen& dump : r.dumps) labels.push_back(dump.label);
    // A <dump> token is no event of its own: its label repeats the count reached so far, here 2
    // after "a" and <Up>, and <paint> goes on with 3.
    const std::vector<std::string> expected = {"event 0 start",   "event 1 a",           "event 2 <Up>",  "dump 2",
                                               "event 3 <paint>", "event 4 <focus-out>", "event 5 <end>", "final"};
    EXPECT_EQ(labels, expected);
    EXPECT_TRUE(r.reachedEnd());
    // A paint redraws; the focus change only hides the caret.
    EXPECT_GT(r.labelled("event 3").draws, r.labelled("dump 2").draws);
    EXPECT_TRUE(r.labelled("event 3").caretVisible);
    EXPECT_FALSE(r.labelled("event 4").caretVisible);
}

TEST_F(HeadlessDevice, CellsOutsidePrintableAsciiSurviveTheDumpAsRawBytes) {
    // The status line shows the path verbatim: a backslash and a Latin-1
    // byte must come back as themselves.
    const std::string name = "a\\b\xE9|c";
    // The '|' in the name also ends the \xE9 escape; a hex digit such as 'c' right after it would
    // be read as part of the escape.
    writeFile(name, "Hi");
    Result r = kob("", {name});
    std::string bottom = r.screen().rowTrimmed(24);
    // Must stop the test on failure: with a shorter row the unsigned subtraction below would wrap
    // and substr would throw. The name has 6 bytes, so the last 7 of the row are compared.
    ASSERT_GE(bottom.size(), name.size() + 1) << r.screen();
    EXPECT_EQ(bottom.substr(bottom.size() - name.size() - 1), name + "]") << r.screen();
    EXPECT_EQ(r.screen().row(24).size(), 80u);
}

TEST_F(HeadlessDevice, LongScriptsGoThroughAFileWithLineBreaksStillTyped) {
    // Far beyond one command-line argument; the '\n' at the end is Enter.
    std::string keys(150000, 'x');
    keys += ":h\n";
    Result r = kob(keys);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.screen().rowTrimmed(0), " kob help...") << r.screen();
}

TEST_F(HeadlessDevice, DumpFileTakesTheDumpsInsteadOfStandardOutput) {
    KobRun run;
    run.keys = "ZZ";
    run.deviceOptions = {"--dump-file", path("dumps.txt")};
    Result r = kob(run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.dumps.empty());
    std::vector<Screen> dumps = kobtest::parseDumps(readFile("dumps.txt"));
    // Without dumpEach or a <dump> token only the final dump is written. The assertion also guards
    // the dumps[0] accesses below.
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].label, "final");
    EXPECT_EQ(dumps[0].rowTrimmed(8).find("Build: Linux") != std::string::npos, true);
}

}  // namespace
