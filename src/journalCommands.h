// What the journal's commands share (journalCommands.cpp, journalPrune.cpp,
// journalRevert.cpp).
#ifndef KOB_JOURNAL_COMMANDS_H
#define KOB_JOURNAL_COMMANDS_H

#include <string>
#include <vector>

#include "journal.h"

enum { JOURNAL_EXIT_DONE = 0, JOURNAL_EXIT_FAILED = 1 };
enum { REVERT_NEWEST_SESSION, REVERT_SESSION, REVERT_LAST };

// The journal's records (none when there is no journal yet); 0, or the
// errno, told on standard error.
int JournalReadRecords(std::vector<JournalRecord>* records);
std::string JournalAddressText(kaddr_t address);
std::string JournalTimeText(int64_t timeNs);
void JournalPrintRecord(const JournalRecord& record);
// "kob: WHAT FILE: reason" on standard error; the failed exit status.
int JournalTellFileError(const char* what, const char* file, int error);

int JournalPrune(uint64_t days);
// Puts back the bytes the selection names, newest first; count is the
// session's number or how many of the newest records.
int JournalRevert(const char* file, int selection, uint64_t count);

#endif
