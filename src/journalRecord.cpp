// A journal record's bytes and back, and the escaped form in which every
// program prints a name from the journal.
#include <cstdio>
#include <cstring>

#include "journal.h"

// Turns journal records into bytes and back. JournalEncode appends a fixed part, the path and a
// checksum over both; JournalDecode walks a byte string, lets RecordAt check each place and has
// Decoded read the fields only where that check held. The offsets in RecordAt and Decoded follow
// the order in which JournalEncode writes, so the three must change together. JournalEscaped
// stands apart and turns a name into one line of text without raw control bytes.
const char JOURNAL_HEADER_MAGIC[9] = "kobjrnl1";

namespace {

const char RECORD_MAGIC[5] = "kobr";
// The bytes before the path: magic 4, length 4, kind 1, six numbers of 8, old and new value 1
// each, path length 4, which makes 63.
const size_t FIXED_PART = 63;
const size_t SUM_SIZE = 4;
// A name longer than the system's own limit is no path it can have written.
const uint32_t LONGEST_PATH = 4096;

// Lowest byte first, by shifting, so that the bytes do not depend on the machine's byte order: 77
// in 4 bytes is 4D 00 00 00.
void PutNumber(std::string* into, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++) into->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Checks no bounds: at + size must lie within bytes, which RecordAt makes sure of before its first
// call.
uint64_t NumberAt(const std::string& bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; i--)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// The 32-bit FNV-1a hash; the multiplication is meant to wrap around.
uint32_t Fnv1a(const char* data, size_t length) {
    uint32_t sum = 2166136261u;
    for (size_t i = 0; i < length; i++) {
        sum ^= static_cast<unsigned char>(data[i]);
        sum *= 16777619u;
    }
    return sum;
}

// The length of the record at `at`, 0 when none holds together there.
size_t RecordAt(const std::string& bytes, size_t at) {
    const size_t left = bytes.size() - at;
    if (left < FIXED_PART + SUM_SIZE || bytes.compare(at, 4, RECORD_MAGIC) != 0) return 0;
    const uint64_t length = NumberAt(bytes, at + 4, 4);
    const uint64_t pathLength = NumberAt(bytes, at + 59, 4);
    // The two lengths must agree and the record must end within the bytes left: a path of 10 bytes
    // needs a length of 63 + 10 + 4 = 77. This comes before the checksum, which would otherwise be
    // read at an unchecked place.
    if (pathLength > LONGEST_PATH || length != FIXED_PART + pathLength + SUM_SIZE || length > left) return 0;
    const size_t summed = static_cast<size_t>(length) - SUM_SIZE;
    if (NumberAt(bytes, at + summed, 4) != Fnv1a(bytes.data() + at, summed)) return 0;
    return static_cast<size_t>(length);
}

// Call it only where RecordAt returned a length, since it checks nothing itself.
JournalRecord Decoded(const std::string& bytes, size_t at) {
    JournalRecord record;
    record.kind = bytes[at + 8];
    record.timeNs = static_cast<int64_t>(NumberAt(bytes, at + 9, 8));
    record.session = NumberAt(bytes, at + 17, 8);
    record.file.device = NumberAt(bytes, at + 25, 8);
    record.file.inode = NumberAt(bytes, at + 33, 8);
    record.file.birthNs = static_cast<int64_t>(NumberAt(bytes, at + 41, 8));
    record.address = NumberAt(bytes, at + 49, 8);
    record.oldValue = static_cast<unsigned char>(bytes[at + 57]);
    record.newValue = static_cast<unsigned char>(bytes[at + 58]);
    record.path = bytes.substr(at + FIXED_PART, static_cast<size_t>(NumberAt(bytes, at + 59, 4)));
    return record;
}

// The length of the UTF-8 sequence of a printable character at `at`, 0
// when the byte there begins none: a C1 control (U+0080 to U+009F) is a
// control byte to a terminal as much as ESC is.
size_t PrintableSequence(const std::string& name, size_t at) {
    const unsigned char first = static_cast<unsigned char>(name[at]);
    size_t length = first >= 0xF0 && first <= 0xF4 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
    if (first >= 0xF5 || length == 0 || at + length > name.size()) return 0;
    // The mask strips the length marker from the first byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4
    // bytes.
    uint32_t code = first & (0x7F >> length);
    for (size_t i = 1; i < length; i++) {
        const unsigned char next = static_cast<unsigned char>(name[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length, the lowest code accepted, which refuses overlong forms and, for 2 bytes,
    // the C1 controls: C2 85 gives 0x85, below 0xA0, while C3 A9 gives 0xE9 and passes.
    const uint32_t least[5] = {0, 0, 0xA0, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

void JournalEncode(const JournalRecord& record, std::string* into) {
    const size_t start = into->size();
    // A longer path is cut, because RecordAt would refuse the whole record.
    const size_t pathLength = record.path.size() < LONGEST_PATH ? record.path.size() : LONGEST_PATH;
    into->append(RECORD_MAGIC, 4);
    PutNumber(into, FIXED_PART + pathLength + SUM_SIZE, 4);
    into->push_back(record.kind);
    PutNumber(into, static_cast<uint64_t>(record.timeNs), 8);
    PutNumber(into, record.session, 8);
    PutNumber(into, record.file.device, 8);
    PutNumber(into, record.file.inode, 8);
    PutNumber(into, static_cast<uint64_t>(record.file.birthNs), 8);
    PutNumber(into, record.address, 8);
    into->push_back(static_cast<char>(record.oldValue));
    into->push_back(static_cast<char>(record.newValue));
    PutNumber(into, pathLength, 4);
    into->append(record.path, 0, pathLength);
    // Summed from start, as the string may already hold a header or earlier records.
    PutNumber(into, Fnv1a(into->data() + start, into->size() - start), 4);
}

std::vector<JournalRecord> JournalDecode(const std::string& bytes) {
    std::vector<JournalRecord> records;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t length = RecordAt(bytes, at);
        if (length == 0) {
            // Torn by a crash, or never a record: the next one may begin at
            // any later byte.
            const size_t next = bytes.find(RECORD_MAGIC, at + 1);
            if (next == std::string::npos) break;
            at = next;
            continue;
        }
        records.push_back(Decoded(bytes, at));
        at += length;
    }
    return records;
}

bool JournalSameFile(const JournalIdentity& a, const JournalIdentity& b) {
    if (a.device != b.device || a.inode != b.inode) return false;
    // A birth time of 0 on either side counts as unknown, leaving device and inode to decide; two
    // known times must agree, which tells a reused inode apart.
    return a.birthNs == 0 || b.birthNs == 0 || a.birthNs == b.birthNs;
}

std::string JournalEscaped(const std::string& name) {
    std::string shown;
    for (size_t at = 0; at < name.size();) {
        const unsigned char byte = static_cast<unsigned char>(name[at]);
        const size_t sequence = byte >= 0x80 ? PrintableSequence(name, at) : 0;
        if (sequence > 0) {
            shown.append(name, at, sequence);
            at += sequence;
            continue;
        }
        at++;
        // Doubled, so that a backslash in the name cannot be mistaken for the start of an escape.
        if (byte == '\\') {
            shown += "\\\\";
        } else if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte >= 0x20 && byte < 0x7F) {
            shown.push_back(static_cast<char>(byte));
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            shown += hex;
        }
    }
    return shown;
}
