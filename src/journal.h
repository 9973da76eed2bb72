// The journal of writes: before a byte of a file is stored, a record of its
// old and new value reaches the disk, so that the old bytes can be listed
// and put back (kob --changes, kob --revert) even after a crash between the
// record and the store.
//
// The file, `journal` in the log's folder (0600), starts with a header of
// 16 bytes: "kobjrnl1" and the next session number (64 bits, little
// endian). Records follow, each of 67 bytes and its path, little endian:
//
//   0  4  "kobr"          41  8  birth time, ns (0: unknown)
//   4  4  record length   49  8  address
//   8  1  kind 'w' / 'r'  57  1  old value
//   9  8  time, ns        58  1  new value
//  17  8  session         59  4  path length P
//  25  8  device          63  P  path, every byte as it is
//  33  8  inode         63+P  4  FNV-1a of the bytes before it
//
// A record torn by a crash fails its length or its sum; a reader passes
// over it to the next "kobr" whose record holds together.
#ifndef KOB_JOURNAL_H
#define KOB_JOURNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "journalPlace.h"
#include "kobTypes.h"

enum { JOURNAL_WRITTEN = 'w', JOURNAL_REVERTED = 'r' };

// Which file a record is of: a later file given the same inode has another
// birth time, where the file system keeps one.
struct JournalIdentity {
    uint64_t device;
    uint64_t inode;
    int64_t birthNs;  // 0: unknown
};

struct JournalRecord {
    char kind;
    int64_t timeNs;
    uint64_t session;
    JournalIdentity file;
    kaddr_t address;
    unsigned char oldValue;
    unsigned char newValue;
    std::string path;
};

const size_t JOURNAL_HEADER_SIZE = 16;
extern const char JOURNAL_HEADER_MAGIC[9];

// journalRecord.cpp: the bytes of a record and back.
void JournalEncode(const JournalRecord& record, std::string* into);
// The records of a whole journal's bytes (after the header), torn ones
// passed over.
std::vector<JournalRecord> JournalDecode(const std::string& bytes);
bool JournalSameFile(const JournalIdentity& a, const JournalIdentity& b);
// A name as the screen would show it: control bytes, a backslash and bytes
// that are no UTF-8 as \n, \t, \\, \xHH.
std::string JournalEscaped(const std::string& name);

// journalPlace.cpp
// The journal's path: FOLDER/journal, FOLDER the one set below, else the
// log's folder; "" when there is none.
std::string JournalPath();

// journal.cpp
// Appends the records of a store of amount bytes at address of the file
// open as fd (named path), then flushes the journal. The old bytes are read
// from the file here. Returns 0 or why the journal could not take them; the
// store goes ahead either way.
int JournalBeforeStore(int fd, const char* path, kaddr_t address, const char* data, ksize_t amount);
// What the next records are: JOURNAL_WRITTEN (the editor) or
// JOURNAL_REVERTED (kob --revert).
void JournalSetKind(char kind);
// The first error of this session that nobody has been shown yet, once;
// then 0.
int JournalTakeUnshownError();
// The identity of what fd is, 0 or errno.
int JournalIdentify(int fd, JournalIdentity* identity);
int JournalIdentifyPath(const char* path, JournalIdentity* identity);

// journalFile.cpp: the journal file itself, locked.
// Opens (creating it when asked), locks (LOCK_SH or LOCK_EX) and checks
// that the file locked is still the one at the journal's path and is the
// user's own; fd >= 0, or -1 with *error.
int JournalOpenLocked(const std::string& path, int create, int lockKind, int* error);
void JournalClose(int fd);
// The whole file's bytes; 0 or errno.
int JournalReadAll(int fd, std::string* bytes);
int JournalWriteAll(int fd, const std::string& bytes, uint64_t offset);

// journalCommands.cpp: kob --changes, --revert and --prune; the exit status.
bool JournalIsCommand(const char* argument);
int JournalCommand(int argc, char** argv);

#endif
