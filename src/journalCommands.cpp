// kob --changes [FILE], kob --revert FILE [--session N | --last N] and
// kob --changes --prune DAYS: the journal read, put back and shortened
// without a terminal. A revert writes through the editor's own file window,
// so every rule of what may reach the disk holds for it as for a typed byte.
#include <sys/file.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "journal.h"
#include "journalCommands.h"

// Turns the command line into a Request, then lists the journal or hands over to the prune or the
// revert. ReadRequest settles which options may stand together, so JournalCommand can choose by
// simple tests in order. A listing loads all records into memory through JournalReadRecords, which
// drops its shared lock before decoding, so printing does not hold up writers. Failures go to
// standard error and come back as the exit status: 2 for a bad command line, 1 for a listing that
// failed.
int JournalReadRecords(std::vector<JournalRecord>* records) {
    records->clear();
    int error = 0;
    const int fd = JournalOpenLocked(JournalPath(), 0, LOCK_SH, &error);
    // JournalOpenLocked also gives ENOENT for an empty path, so having no place for a journal
    // reads as having no records.
    if (fd < 0 && error == ENOENT) return 0;
    std::string bytes;
    if (fd >= 0) error = JournalReadAll(fd, &bytes);
    JournalClose(fd);
    // An empty file passes, as a journal may have been created without its header yet; one of 1 to
    // 15 bytes, or with another magic, is EINVAL.
    if (error == 0 && !bytes.empty() &&
        (bytes.size() < JOURNAL_HEADER_SIZE || bytes.compare(0, 8, JOURNAL_HEADER_MAGIC) != 0))
        error = EINVAL;
    if (error != 0) {
        std::fprintf(stderr, "kob: journal unavailable: %d (%s)\n", error, std::strerror(error));
        return error;
    }
    if (!bytes.empty()) *records = JournalDecode(bytes.substr(JOURNAL_HEADER_SIZE));
    return 0;
}

std::string JournalAddressText(kaddr_t address) {
    char text[24];
    // Eight digits is the least width, not a limit: 16 becomes 0x00000010, and larger addresses
    // grow longer.
    std::snprintf(text, sizeof text, "0x%08" PRI_KADDR_HEX, address);
    return text;
}

std::string JournalTimeText(int64_t timeNs) {
    // The fraction of a second is dropped: 1999999999 ns gives 1970-01-01T00:00:01Z.
    const time_t seconds = static_cast<time_t>(timeNs / 1000000000);
    struct tm utc;
    char text[32] = "?";
    if (gmtime_r(&seconds, &utc) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void JournalPrintRecord(const JournalRecord& record) {
    std::printf("%s  session %" PRIu64 "  %s  %s  %02X -> %02X%s\n", JournalTimeText(record.timeNs).c_str(),
                record.session, JournalEscaped(record.path).c_str(), JournalAddressText(record.address).c_str(),
                record.oldValue, record.newValue, record.kind == JOURNAL_REVERTED ? "  (revert)" : "");
}

int JournalTellFileError(const char* what, const char* file, int error) {
    std::fprintf(stderr, "kob: %s %s: %s\n", what, JournalEscaped(file).c_str(), std::strerror(error));
    return JOURNAL_EXIT_FAILED;
}

namespace {

const int EXIT_BAD_COMMAND_LINE = 2;

// The flags stand apart from their numbers, so that a given 0, as in --last 0, differs from an
// option left out.
struct Request {
    int revert = 0;
    int prune = 0;
    uint64_t days = 0;
    int bySession = 0;
    uint64_t session = 0;
    int byLast = 0;
    uint64_t last = 0;
    const char* file = nullptr;
};

int BadCommandLine(const char* complaint, const char* argument) {
    if (argument != nullptr)
        std::fprintf(stderr, "kob: %s '%s'\n", complaint, JournalEscaped(argument).c_str());
    else
        std::fprintf(stderr, "kob: %s\n", complaint);
    std::fputs("Try 'kob --help' for the options.\n", stderr);
    return EXIT_BAD_COMMAND_LINE;
}

// A decimal count without sign or trailing text.
bool ParseCount(const char* text, uint64_t* value) {
    // strtoull would skip leading blanks and take a sign, turning -1 into a huge count, so the
    // first character must be a digit.
    if (text == nullptr || text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear it on success; an old value would
    // fail a good number.
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *value = parsed;
    return true;
}

// The value after an option; 0 (told) when it is missing or no count.
int TakeCount(int argc, char** argv, int* i, uint64_t* value) {
    const char* option = argv[*i];
    if (*i + 1 >= argc || !ParseCount(argv[*i + 1], value)) return BadCommandLine("want a number after", option);
    // Moves the caller's loop past the number; otherwise the 3 of --last 3 would be taken as the
    // file.
    ++*i;
    return 0;
}

int ReadRequest(int argc, char** argv, Request* request) {
    int changes = 0;
    int optionsEnded = 0;
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        int bad = 0;
        // A lone - counts as a file name, and so does anything after --, which lets a name begin
        // with a dash.
        if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
            if (request->file != nullptr) return BadCommandLine("one file at a time", nullptr);
            request->file = argument;
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = 1;
        } else if (std::strcmp(argument, "--changes") == 0) {
            changes = 1;
        } else if (std::strcmp(argument, "--revert") == 0) {
            request->revert = 1;
        } else if (std::strcmp(argument, "--prune") == 0) {
            request->prune = 1;
            bad = TakeCount(argc, argv, &i, &request->days);
        } else if (std::strcmp(argument, "--session") == 0) {
            request->bySession = 1;
            bad = TakeCount(argc, argv, &i, &request->session);
        } else if (std::strcmp(argument, "--last") == 0) {
            request->byLast = 1;
            bad = TakeCount(argc, argv, &i, &request->last);
        } else {
            return BadCommandLine("unknown option", argument);
        }
        if (bad != 0) return bad;
    }
    // Combinations are judged only after the whole line is read, so the order of options does not
    // matter.
    if (changes && request->revert) return BadCommandLine("--changes or --revert, not both", nullptr);
    if (request->prune && (!changes || request->file != nullptr))
        return BadCommandLine("--prune goes with --changes alone", nullptr);
    if ((request->bySession || request->byLast) && !request->revert)
        return BadCommandLine("--session and --last go with --revert", nullptr);
    if (request->bySession && request->byLast) return BadCommandLine("--session or --last, not both", nullptr);
    if (request->revert && request->file == nullptr) return BadCommandLine("--revert needs a file", nullptr);
    return 0;
}

int ListChanges(const Request& request) {
    JournalIdentity wanted = {};
    if (request.file != nullptr) {
        // Records are matched by the file's identity, not its path, so those written under another
        // name of the same file are listed too. The file must therefore still exist.
        const int error = JournalIdentifyPath(request.file, &wanted);
        if (error != 0) return JournalTellFileError("cannot look at", request.file, error);
    }
    std::vector<JournalRecord> records;
    if (JournalReadRecords(&records) != 0) return JOURNAL_EXIT_FAILED;
    for (const JournalRecord& record : records)
        if (request.file == nullptr || JournalSameFile(record.file, wanted)) JournalPrintRecord(record);
    return JOURNAL_EXIT_DONE;
}

}  // namespace

bool JournalIsCommand(const char* argument) {
    return std::strcmp(argument, "--changes") == 0 || std::strcmp(argument, "--revert") == 0;
}

int JournalCommand(int argc, char** argv) {
    Request request;
    const int bad = ReadRequest(argc, argv, &request);
    if (bad != 0) return bad;
    if (request.prune) return JournalPrune(request.days);
    if (!request.revert) return ListChanges(request);
    // With neither option the newest session is chosen, and the count passed along is then just
    // the default 0 of last.
    const int selection = request.bySession ? REVERT_SESSION : request.byLast ? REVERT_LAST : REVERT_NEWEST_SESSION;
    return JournalRevert(request.file, selection, request.bySession ? request.session : request.last);
}
