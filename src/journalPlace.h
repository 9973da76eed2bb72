// The journal's folder, which kob-headless may move (--journal-folder) so
// that each test keeps a journal of its own. Apart from journal.h, so that
// a device includes nothing of the editor's.
#ifndef KOB_JOURNAL_PLACE_H
#define KOB_JOURNAL_PLACE_H

// Puts the journal in FOLDER/journal instead of the log's folder.
void JournalSetFolder(const char* folder);

#endif
