// The records written before each store: the journal is opened, locked,
// appended to and flushed for every store, so that two kob processes never
// lose each other's records and a prune never drops one. A session number
// is taken from the journal's header on this process's first record.
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "journal.h"
#include "syscalls/syscalls.h"

namespace {

struct Session {
    uint64_t number;  // 0 until the first record
    char kind;
    int unshownError;
    int errorTold;
};

Session& Current() {
    static Session session = {0, JOURNAL_WRITTEN, 0, 0};
    return session;
}

int64_t NowNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

void PutHeader(std::string* into, uint64_t nextSession) {
    into->append(JOURNAL_HEADER_MAGIC, 8);
    for (int i = 0; i < 8; i++) into->push_back(static_cast<char>((nextSession >> (8 * i)) & 0xFF));
}

// Takes this process's session number from the header of the journal locked
// as fd, and counts it as given; *size becomes where records begin when the
// journal was empty.
int TakeSessionNumber(int fd, uint64_t* size) {
    uint64_t next = 1;
    if (*size > 0) {
        char header[JOURNAL_HEADER_SIZE];
        ssize_t got = -1;
        do got = SysReadJournal(fd, header, sizeof header, 0);
        while (got < 0 && errno == EINTR);
        if (got < 0) return errno;
        // Something else stands there: it is not written into.
        if (static_cast<size_t>(got) != sizeof header || std::memcmp(header, JOURNAL_HEADER_MAGIC, 8) != 0)
            return EINVAL;
        next = 0;
        for (int i = 7; i >= 0; i--) next = (next << 8) | static_cast<unsigned char>(header[8 + i]);
    }
    std::string header;
    PutHeader(&header, next + 1);
    const int error = JournalWriteAll(fd, header, 0);
    if (error != 0) return error;
    if (*size == 0) *size = JOURNAL_HEADER_SIZE;
    Current().number = next;
    return 0;
}

int AppendLocked(int fd, const std::vector<JournalRecord>& records) {
    struct statx st;
    if (SysIdentify(fd, &st) != 0) return errno;
    uint64_t size = st.stx_size;
    if (Current().number == 0) {
        const int error = TakeSessionNumber(fd, &size);
        if (error != 0) return error;
    }
    std::string bytes;
    for (JournalRecord record : records) {
        record.session = Current().number;
        JournalEncode(record, &bytes);
    }
    int error = JournalWriteAll(fd, bytes, size);
    // The record must be on the disk before the byte is: after a crash
    // between the two the journal still knows the old value.
    if (error == 0 && SysFlushJournal(fd) != 0) error = errno;
    return error;
}

int Append(const std::vector<JournalRecord>& records) {
    int error = 0;
    const int fd = JournalOpenLocked(JournalPath(), 1, LOCK_EX, &error);
    if (fd < 0) return error;
    error = AppendLocked(fd, records);
    JournalClose(fd);
    return error;
}

int ReadOldBytes(int fd, kaddr_t address, char* into, ksize_t amount) {
    ssize_t got = -1;
    do got = SysReadOldValue(fd, into, static_cast<size_t>(amount), static_cast<off_t>(address));
    while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    return got == amount ? 0 : EFBIG;
}

// The first failure of a session is told once; the stores go on.
int Noted(int error) {
    Session& session = Current();
    if (error != 0 && !session.errorTold) {
        session.errorTold = 1;
        session.unshownError = error;
    }
    return error;
}

JournalIdentity IdentityOf(const struct statx& st) {
    JournalIdentity identity;
    identity.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    identity.inode = st.stx_ino;
    identity.birthNs = (st.stx_mask & STATX_BTIME) != 0
                           ? static_cast<int64_t>(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec
                           : 0;
    return identity;
}

}  // namespace

int JournalIdentify(int fd, JournalIdentity* identity) {
    struct statx st;
    if (SysIdentify(fd, &st) != 0) return errno;
    *identity = IdentityOf(st);
    return 0;
}

int JournalIdentifyPath(const char* path, JournalIdentity* identity) {
    struct statx st;
    if (SysIdentifyPath(path, &st) != 0) return errno;
    *identity = IdentityOf(st);
    return 0;
}

int JournalBeforeStore(int fd, const char* path, kaddr_t address, const char* data, ksize_t amount) {
    if (amount <= 0) return 0;
    std::vector<char> old(static_cast<size_t>(amount));
    JournalRecord record = {};
    int error = ReadOldBytes(fd, address, old.data(), amount);
    // Bytes past the file's end have no old value, and the store that
    // follows refuses them: there is nothing to record, nor to tell.
    if (error == EFBIG) return 0;
    if (error == 0) error = JournalIdentify(fd, &record.file);
    if (error != 0) return Noted(error);
    record.kind = Current().kind;
    record.timeNs = NowNs();
    record.path = path;
    std::vector<JournalRecord> records;
    for (ksize_t i = 0; i < amount; i++) {
        record.address = address + static_cast<kaddr_t>(i);
        record.oldValue = static_cast<unsigned char>(old[static_cast<size_t>(i)]);
        record.newValue = static_cast<unsigned char>(data[i]);
        records.push_back(record);
    }
    return Noted(Append(records));
}

void JournalSetKind(char kind) {
    Current().kind = kind;
}

int JournalTakeUnshownError() {
    const int error = Current().unshownError;
    Current().unshownError = 0;
    return error;
}
