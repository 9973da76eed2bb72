// Runs kob-headless as a child process and parses its dumps.
#include "harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_files.h"

#ifndef KOB_HEADLESS_PATH
#error "KOB_HEADLESS_PATH must name the kob-headless program"
#endif

namespace kobtest {

namespace fs = std::filesystem;

// ------------------------------------------------------------ Screen

std::string Screen::row(int y) const {
    // A row off the screen reads as empty text, so rowTrimmed and cells, which both go through
    // here, need no check of their own on y.
    if (y < 0 || y >= static_cast<int>(rows.size())) return "";
    return rows[static_cast<size_t>(y)];
}

std::string Screen::rowTrimmed(int y) const {
    std::string text = row(y);
    // A row of nothing but spaces finds no last character and must become "", since npos + 1 would
    // wrap to 0. Leading spaces stay: "  ab  " gives "  ab".
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string Screen::cells(int x, int y, int count) const {
    std::string text = row(y);
    // x is checked here because substr throws when its start lies past the end. A count that runs
    // over the end is cut short: from column 14 of a 16-cell row, a count of 5 gives two cells.
    if (x < 0 || count <= 0 || static_cast<size_t>(x) >= text.size()) return "";
    return text.substr(static_cast<size_t>(x), static_cast<size_t>(count));
}

// Turns the mode digit of one cell into a number, '3' into 3. A cell outside the parsed mode rows
// gives -1, which no digit can produce.
int Screen::modeAt(int x, int y) const {
    std::string digits = modes(y);
    if (x < 0 || static_cast<size_t>(x) >= digits.size()) return -1;
    return digits[static_cast<size_t>(x)] - '0';
}

std::string Screen::modes(int y) const {
    if (y < 0 || y >= static_cast<int>(modeRows.size())) return "";
    return modeRows[static_cast<size_t>(y)];
}

std::string Screen::str() const {
    std::ostringstream out;
    out << label << ": " << width << "x" << height << " caret " << caretX << "," << caretY
        << (caretVisible ? " shown" : " hidden") << "\n";
    for (size_t y = 0; y < rows.size(); ++y) {
        out << "  |";
        for (char c : rows[y]) {
            unsigned char b = static_cast<unsigned char>(c);
            if (b >= 0x20 && b < 0x7F)
                out << c;
            else
                out << "\\x" << Hex(b);
        }
        // There may be fewer mode rows than text rows, as parseDumps gathers the two separately,
        // so the index is tested again here.
        out << "| " << (y < modeRows.size() ? modeRows[y] : "") << "\n";
    }
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const Screen& screen) {
    return out << "\n" << screen.str();
}

std::string Hex(unsigned char byte) {
    // Two hex digits and the closing null: an unsigned char prints as FF at most, so nothing is
    // cut off.
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// ------------------------------------------------------------ parsing

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The cells between the first and the last '|' of a dump line, with the
// \xHH escapes decoded.
std::string decodeCells(const std::string& line) {
    size_t open = line.find('|');
    size_t close = line.rfind('|');
    std::string decoded;
    // Covers a line without bars and a line with a single one, where find and rfind meet at the
    // same place.
    if (open == std::string::npos || close <= open) return decoded;
    for (size_t i = open + 1; i < close; ++i) {
        // The whole escape must lie before the closing bar. "\x41" decodes as 4 * 16 + 1 = 65, the
        // letter A, and i skips the three characters after the backslash. Anything that is not a
        // full escape falls through and is copied character by character.
        if (line[i] == '\\' && i + 3 < close && line[i + 1] == 'x') {
            int high = hexValue(line[i + 2]);
            int low = hexValue(line[i + 3]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        decoded += line[i];
    }
    return decoded;
}

bool startsWith(const std::string& text, const char* prefix) {
    // compare stops at the end of a text shorter than the prefix, which then counts as no match.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

// Walks the output line by line with current as its state: null between dumps, else the dump being
// filled. A line met between dumps is kept as the label of the next one, so "final" followed by a
// "screen " line gives a Screen labelled "final".
std::vector<Screen> parseDumps(const std::string& text) {
    std::vector<Screen> dumps;
    std::istringstream in(text);
    std::string line;
    std::string label;
    Screen* current = nullptr;
    while (std::getline(in, line)) {
        if (startsWith(line, "screen ")) {
            dumps.emplace_back();
            // The pointer goes stale when the vector grows, so it is taken anew right after the
            // emplace_back that may move the elements.
            current = &dumps.back();
            current->label = label;
            int visible = 0;
            // sscanf stops at the first part that does not match, and the fields after it keep the
            // values they had.
            std::sscanf(line.c_str(), "screen %dx%d caret %d,%d visible %d draws %ld", &current->width,
                        &current->height, &current->caretX, &current->caretY, &visible, &current->draws);
            current->caretVisible = visible != 0;
        } else if (current && startsWith(line, "text ")) {
            current->rows.push_back(decodeCells(line));
        } else if (current && startsWith(line, "mode ")) {
            current->modeRows.push_back(decodeCells(line));
        } else if (startsWith(line, "end")) {
            current = nullptr;
        } else if (!current) {
            label = line;
        }
    }
    return dumps;
}

// ------------------------------------------------------------ Result

const Screen& Result::screen() const {
    // Static, so that the reference handed back after a failure outlives the call. The test is
    // marked as failed but goes on with an empty screen.
    static const Screen none;
    if (dumps.empty() || dumps.back().label != "final") {
        ADD_FAILURE() << "kob-headless printed no final dump; exit " << exitCode << ", stderr:\n" << err;
        return none;
    }
    return dumps.back();
}

std::vector<const Screen*> Result::events() const {
    return allLabelled("event ");
}

namespace {

std::string LabelsSeen(const std::vector<Screen>& dumps) {
    std::string labels;
    for (const Screen& dump : dumps) labels += " [" + dump.label + "]";
    return labels;
}

}  // namespace

const Screen& Result::labelled(const std::string& prefix) const {
    static const Screen none;
    // The pointers lead into dumps, not into this local list, so the returned reference holds as
    // long as the Result lives and its dumps are left alone.
    const std::vector<const Screen*> found = allLabelled(prefix);
    if (!found.empty()) return *found.front();
    ADD_FAILURE() << "no dump labelled \"" << prefix << "...\"; labels seen:" << LabelsSeen(dumps);
    return none;
}

std::vector<const Screen*> Result::allLabelled(const std::string& prefix) const {
    std::vector<const Screen*> found;
    for (const Screen& dump : dumps)
        if (dump.label.compare(0, prefix.size(), prefix) == 0) found.push_back(&dump);
    return found;
}

const Screen& Result::requested(int n) const {
    static const Screen none;
    const std::vector<const Screen*> found = allLabelled("dump ");
    // n counts from 1. It is tested against 1 before the cast, since a negative n would turn into
    // a huge size_t.
    if (n >= 1 && static_cast<size_t>(n) <= found.size()) return *found[static_cast<size_t>(n - 1)];
    ADD_FAILURE() << "no dump " << n << " of the <dump> tokens; labels seen:" << LabelsSeen(dumps);
    return none;
}

// Tells whether some dump label starts with "event " and ends in "<end>". The five characters
// compared are the length of "<end>", and the size test keeps size() - 5 from wrapping.
bool Result::reachedEnd() const {
    for (const Screen& dump : dumps) {
        const std::string& label = dump.label;
        if (startsWith(label, "event ") && label.size() >= 5 && label.compare(label.size() - 5, 5, "<end>") == 0)
            return true;
    }
    return false;
}

// ------------------------------------------------------------ running

namespace {

// Keys too long for one argument go through a script file, where line
// breaks are not typed: those are spelled as tokens.
std::string writeScriptFile(const std::string& keys) {
    std::string script;
    for (char c : keys) {
        if (c == '\n')
            script += "<x0A>";
        else if (c == '\r')
            script += "<x0D>";
        else
            script += c;
    }
    return MakeTempFile("kob-keys", script.data(), script.size());
}

// An empty scriptFile means the keys travel as an argument of their own. The device options have
// to come before "--", and run.args after it.
std::vector<std::string> commandLine(const KobRun& run, const std::string& scriptFile) {
    std::vector<std::string> argv = {run.program.empty() ? KOB_HEADLESS_PATH : run.program, "--size",
                                     std::to_string(run.width) + "x" + std::to_string(run.height)};
    if (scriptFile.empty()) {
        argv.push_back("--keys");
        argv.push_back(run.keys);
    } else {
        argv.push_back("--script");
        argv.push_back(scriptFile);
    }
    if (run.dumpEach) argv.push_back("--dump-each");
    argv.insert(argv.end(), run.deviceOptions.begin(), run.deviceOptions.end());
    argv.push_back("--");
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    return argv;
}

// Runs in the forked child and ends in execv or _exit. _exit rather than exit, because exit would
// flush the stdio buffers copied from the test process and run its exit handlers a second time.
[[noreturn]] void execChild(const std::vector<std::string>& args, const std::string& cwd, int uid, long fileSizeLimit,
                            int outFd, int errFd) {
    if (fileSizeLimit >= 0) {
        // An ignored signal stays ignored across execv. A write past the limit then fails with
        // EFBIG instead of killing the program. A negative limit leaves file sizes alone.
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Standard input is at its end from the start, so the child cannot take input from the
    // terminal the tests run in.
    int nullFd = open("/dev/null", O_RDONLY);
    if (nullFd >= 0) dup2(nullFd, 0);
    // Done before the steps that can fail below, so that their messages arrive in the Result's
    // err.
    dup2(outFd, 1);
    dup2(errFd, 2);
    if (uid >= 0) {
        const uid_t user = static_cast<uid_t>(uid);
        // The order matters: once setuid has given up root, the groups can no longer be changed.
        // The uid's number serves as the group id too.
        if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(uid)) != 0 || setuid(user) != 0) {
            std::fprintf(stderr, "harness: cannot become user %d: %s\n", uid, std::strerror(errno));
            _exit(126);
        }
    }
    // Entered after the change of user, so that user needs the right to enter the folder.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
        std::fprintf(stderr, "harness: cannot enter %s\n", cwd.c_str());
        _exit(127);
    }
    // The pointers borrow the strings in args, which outlive the execv call. execv needs the
    // closing null, and it returns only when it fails.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::fprintf(stderr, "harness: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

// Reads both pipes until the child closes them or the deadline passes.
bool collect(int outFd, int errFd, int timeoutSeconds, std::string* out, std::string* err) {
    // One deadline for the whole run, not for each read. The steady clock keeps it unmoved when
    // the system time is set.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    int openCount = 2;
    while (openCount > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        int ready = poll(fds, 2, static_cast<int>(left.count()));
        // A signal cut the wait short; the next round works out the time left afresh.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe with nothing left in it may report POLLHUP without POLLIN. It has to
            // be read all the same, for the read of 0 bytes is what ends it.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[65536];
            ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<size_t>(n));
            } else {
                // poll skips an entry with a negative descriptor, so the other pipe can go on
                // alone. A failed read ends its pipe in the same way.
                fds[i].fd = -1;
                --openCount;
            }
        }
    }
    return true;
}

}  // namespace

Result runKob(const KobRun& run) {
    Result result;
    // Stays below the 128 KiB that Linux allows a single argument.
    const size_t longestArgument = 100000;
    std::string scriptFile;
    if (run.keys.size() > longestArgument) {
        scriptFile = writeScriptFile(run.keys);
        if (scriptFile.empty()) {
            ADD_FAILURE() << "cannot write a key script file";
            return result;
        }
    }
    std::vector<std::string> args = commandLine(run, scriptFile);
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        execChild(args, run.cwd, run.uid, run.fileSizeLimit, outPipe[1], errPipe[1]);
    }
    // The parent must drop its copies of the write ends. While it held them the pipes would not
    // reach their end, and collect would wait until the deadline.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    bool finished = collect(outPipe[0], errPipe[0], run.timeoutSeconds, &result.out, &result.err);
    if (!finished) {
        result.timedOut = true;
        // What was read before the deadline stays in the result. The killed child is still reaped
        // by the waitpid below, which then sees it end by a signal.
        kill(pid, SIGKILL);
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    // Removed after the child has ended, since it opens the script by name.
    if (!scriptFile.empty()) unlink(scriptFile.c_str());
    // Parsed after a timeout too, so a test can look at the dumps that did arrive.
    result.dumps = parseDumps(result.out);
    if (result.timedOut)
        ADD_FAILURE() << "kob-headless did not end within " << run.timeoutSeconds
                      << " s (keys: " << run.keys.substr(0, 200) << ")";
    return result;
}

// ------------------------------------------------------------ fixture

void KobTest::SetUp() {
    harnessTempDir_ = MakeTempFolder("kob-e2e");
    // A fatal failure in SetUp makes GoogleTest skip the test's body.
    ASSERT_FALSE(harnessTempDir_.empty()) << std::strerror(errno);
}

void KobTest::TearDown() {
    RemoveTempFolder(harnessTempDir_);
}

// Names are taken relative to the test's own folder; one that starts with a slash is used as it
// stands.
std::string KobTest::path(const std::string& name) const {
    if (!name.empty() && name[0] == '/') return name;
    return harnessTempDir_ + "/" + name;
}

// Replaces what the file held. ASSERT_TRUE leaves this helper alone, not the test that called it;
// the same goes for makeFile and makeFolder.
void KobTest::writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path(name);
}

// A file that cannot be opened reads as "", just like an empty one.
std::string KobTest::readFile(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Calls pattern once per offset, in rising order, and writes in blocks so that a large file is not
// held in memory whole. A size of 70000 makes blocks of 65536 and 4464 bytes; a size of 0 leaves
// an empty file.
void KobTest::makeFile(const std::string& name, size_t size, const std::function<unsigned char(size_t)>& pattern) {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    std::string block;
    const size_t blockSize = 1 << 16;
    for (size_t start = 0; start < size; start += blockSize) {
        size_t end = start + blockSize < size ? start + blockSize : size;
        block.resize(end - start);
        for (size_t i = start; i < end; ++i) block[i - start] = static_cast<char>(pattern(i));
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    ASSERT_TRUE(out.good()) << "cannot write " << path(name);
}

void KobTest::makeFolder(const std::string& name) {
    std::error_code ec;
    // Makes missing parent folders as well, and a folder that already exists is no error.
    fs::create_directories(path(name), ec);
    ASSERT_FALSE(ec) << "cannot create " << path(name) << ": " << ec.message();
}

// Takes its own copy of run, so filling in the test's folder as the working folder leaves the
// caller's KobRun unchanged.
Result KobTest::kob(KobRun run) const {
    if (run.cwd.empty()) run.cwd = harnessTempDir_;
    return runKob(run);
}

Result KobTest::kob(const std::string& keys, const std::vector<std::string>& args, int width, int height) const {
    KobRun run;
    run.keys = keys;
    run.args = args;
    run.width = width;
    run.height = height;
    return kob(run);
}

}  // namespace kobtest
