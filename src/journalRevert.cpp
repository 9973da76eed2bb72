// kob --revert FILE: the old values of the journal put back, newest first,
// each only where the file still holds the value the journal says was
// written there. The bytes go through the editor's own file window, so
// that a revert keeps every rule a typed byte keeps: the name must still
// lead to the file opened, nothing is written past its present end, and a
// file that cannot be written is refused before anything is tried.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CBuffer.h"
#include "journal.h"
#include "journalCommands.h"

namespace {

struct Tally {
    size_t back = 0;
    size_t leftAlone = 0;
};

// The records of the file that the selection names, oldest first.
std::vector<JournalRecord> Selected(const std::vector<JournalRecord>& records, const JournalIdentity& file,
                                    int selection, uint64_t count) {
    std::vector<JournalRecord> ofTheFile;
    for (const JournalRecord& record : records)
        if (JournalSameFile(record.file, file)) ofTheFile.push_back(record);
    if (selection == REVERT_LAST) {
        const size_t keep = count < ofTheFile.size() ? static_cast<size_t>(count) : ofTheFile.size();
        return std::vector<JournalRecord>(ofTheFile.end() - static_cast<std::ptrdiff_t>(keep), ofTheFile.end());
    }
    // The journal is appended to in time order: the last record of the
    // file is of the newest session that wrote to it.
    const uint64_t session = selection == REVERT_SESSION ? count : ofTheFile.empty() ? 0 : ofTheFile.back().session;
    std::vector<JournalRecord> ofTheSession;
    for (const JournalRecord& record : ofTheFile)
        if (record.session == session) ofTheSession.push_back(record);
    return ofTheSession;
}

void PutBack(CBuffer* buffer, const JournalRecord& record, Tally* tally) {
    const std::string address = JournalAddressText(record.address);
    char now = 0;
    int error = 0;
    if (buffer->ReadAt(record.address, &now, 1, &error) != 1) {
        std::printf("%s  left alone: cannot be read (%s)\n", address.c_str(),
                    error != 0 ? std::strerror(error) : "past the end of the file");
        tally->leftAlone++;
        return;
    }
    const unsigned char holds = static_cast<unsigned char>(now);
    if (holds != record.newValue) {
        // A crash between the record and the store leaves the old value.
        if (holds == record.oldValue) {
            std::printf("%s  %02X already\n", address.c_str(), holds);
            tally->back++;
            return;
        }
        std::printf("%s  left alone: holds %02X, the journal wrote %02X\n", address.c_str(), holds, record.newValue);
        tally->leftAlone++;
        return;
    }
    const char old = static_cast<char>(record.oldValue);
    buffer->WriteFile(record.address, &old, 1);
    if (buffer->err() != 0) {
        std::printf("%s  left alone: not written (error %d: %s)\n", address.c_str(), buffer->err(),
                    std::strerror(buffer->err()));
        buffer->noerr();
        tally->leftAlone++;
        return;
    }
    std::printf("%s  %02X -> %02X\n", address.c_str(), record.newValue, record.oldValue);
    tally->back++;
}

// The file opened for writing as the editor opens it after ':w'; 0 or the
// errno (told).
int OpenForReverting(const char* file, CBuffer* buffer, JournalIdentity* identity) {
    int error = JournalIdentifyPath(file, identity);
    if (error == 0) error = buffer->err();
    if (error == 0 && buffer->IsWriteProtected()) {
        error = EACCES;
        std::fprintf(stderr, "kob: %s is write-protected, nothing put back\n", JournalEscaped(file).c_str());
        return error;
    }
    if (error == 0) error = buffer->SetReadOnly(0);
    // The records must be of the file the buffer opened, not of one put at
    // its name meanwhile.
    JournalIdentity opened = {};
    if (error == 0) error = JournalIdentifyPath(file, &opened);
    if (error == 0 && !JournalSameFile(opened, *identity)) error = ESTALE;
    if (error != 0) JournalTellFileError("cannot write", file, error);
    return error;
}

}  // namespace

int JournalRevert(const char* file, int selection, uint64_t count) {
    CBuffer buffer(file, 0);
    JournalIdentity identity = {};
    if (OpenForReverting(file, &buffer, &identity) != 0) return JOURNAL_EXIT_FAILED;
    std::vector<JournalRecord> records;
    if (JournalReadRecords(&records) != 0) return JOURNAL_EXIT_FAILED;
    const std::vector<JournalRecord> chosen = Selected(records, identity, selection, count);
    if (chosen.empty()) {
        std::fprintf(stderr, "kob: the journal holds no such writes to %s\n", JournalEscaped(file).c_str());
        return JOURNAL_EXIT_FAILED;
    }
    JournalSetKind(JOURNAL_REVERTED);
    Tally tally;
    for (auto record = chosen.rbegin(); record != chosen.rend(); ++record) PutBack(&buffer, *record, &tally);
    const int journalError = JournalTakeUnshownError();
    if (journalError != 0)
        std::fprintf(stderr, "kob: journal unavailable: %d (%s)\n", journalError, std::strerror(journalError));
    std::printf("%zu of %zu bytes put back", tally.back, chosen.size());
    if (tally.leftAlone > 0) std::printf(", %zu left alone", tally.leftAlone);
    std::printf("\n");
    return tally.leftAlone == 0 ? JOURNAL_EXIT_DONE : JOURNAL_EXIT_FAILED;
}
