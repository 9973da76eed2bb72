// kob --changes --prune DAYS: the records older than DAYS dropped, the
// rest written into a new journal that takes the old one's place.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "journal.h"
#include "journalCommands.h"
#include "syscalls/syscalls.h"

namespace {

const int64_t NS_PER_SECOND = 1000000000;
const int64_t SECONDS_PER_DAY = 86400;

// The kept records go into a new file beside the journal, which is renamed
// over it while the old one is still locked: a process waiting for the lock
// then finds another file at the path and opens that one.
int WriteReplacement(const std::string& path, const std::string& bytes) {
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = SysOpenJournal(path.c_str(), flags, 0600);
    // A prune that ended half way left its file; the journal's lock, held
    // here, keeps any other prune out.
    if (fd < 0 && errno == EEXIST && SysRemoveJournal(path.c_str()) == 0)
        fd = SysOpenJournal(path.c_str(), flags, 0600);
    if (fd < 0) return errno;
    int error = JournalWriteAll(fd, bytes, 0);
    if (error == 0 && SysFlushJournal(fd) != 0) error = errno;
    SysClose(fd);
    return error;
}

// Counted in nanoseconds, as the records are; DAYS so many that no record
// is older keeps every one.
int64_t OldestKept(uint64_t days) {
    using namespace std::chrono;
    const int64_t now = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    const uint64_t dayNs = static_cast<uint64_t>(SECONDS_PER_DAY * NS_PER_SECOND);
    const uint64_t reach = static_cast<uint64_t>(now) / dayNs;
    return days > reach ? INT64_MIN : now - static_cast<int64_t>(days * dayNs);
}

}  // namespace

int JournalPrune(uint64_t requestedDays) {
    const std::string path = JournalPath();
    int error = 0;
    const int fd = JournalOpenLocked(path, 0, LOCK_EX, &error);
    if (fd < 0 && error == ENOENT) {
        std::printf("0 records dropped, 0 kept\n");
        return JOURNAL_EXIT_DONE;
    }
    std::string bytes;
    if (fd >= 0) error = JournalReadAll(fd, &bytes);
    if (error == 0 && bytes.size() < JOURNAL_HEADER_SIZE) error = bytes.empty() ? 0 : EINVAL;
    if (error == 0 && !bytes.empty() && bytes.compare(0, 8, JOURNAL_HEADER_MAGIC) != 0) error = EINVAL;
    size_t kept = 0;
    size_t dropped = 0;
    if (error == 0 && !bytes.empty()) {
        const int64_t oldest = OldestKept(requestedDays);
        std::string replacement = bytes.substr(0, JOURNAL_HEADER_SIZE);
        for (const JournalRecord& record : JournalDecode(bytes.substr(JOURNAL_HEADER_SIZE))) {
            if (record.timeNs < oldest) {
                dropped++;
                continue;
            }
            kept++;
            JournalEncode(record, &replacement);
        }
        const std::string newPath = path + ".new";
        error = WriteReplacement(newPath, replacement);
        if (error == 0 && SysRenameJournal(newPath.c_str(), path.c_str()) != 0) error = errno;
        if (error != 0) SysRemoveJournal(newPath.c_str());
    }
    JournalClose(fd);
    if (error != 0) {
        std::fprintf(stderr, "kob: journal unavailable: %d (%s), nothing dropped\n", error, std::strerror(error));
        return JOURNAL_EXIT_FAILED;
    }
    std::printf("%zu records dropped, %zu kept\n", dropped, kept);
    return JOURNAL_EXIT_DONE;
}
