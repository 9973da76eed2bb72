// The fuzz input's format, and a run written out as build/kob-headless would
// be called to repeat it.
//
// Three header bytes: the fixture (bits 0-2: index into FIXTURE_SIZES; bit 3:
// no file argument; bit 4: "-r"; bit 5: the search walks without helper
// threads; bits 6-7: compare mode with the second file of SECOND_SIZES of
// that number less one, 0 for none), then the grid as two size bytes. A size is
// two bytes b1 b2: columns (b1 + 256 * (b2 & 1)) mod 301, rows (b2 >> 1) mod
// 101. Then one operation after another:
//
//   0x20-0x7E      the character itself         0x0A, 0x0D  Enter (13)
//   0x1B           Escape (27)                  0x09        Tab
//   0x08           Backspace key                0x00        nothing
//   0x80-0x87      Up Down Left Right PgUp PgDn Home End
//   0x88-0x8A      Del Ins F1 (keys the editor does not use)
//   0x8B-0x8E      paint, focus-out, focus-in, close
//   0x8F b1 b2     resize to a size as above
//   0x90 c         the character c (1-255)
//   0x91 n         the next key, character or event n % 64 + 2 times
//   0x92 b b b     jump ":N" Enter, N the 24-bit number mod (file size + 3)
//   0x93 p         jump ":P%" Enter, P = p mod 160
//   0x94 b b m     search: '/', Backspace 8 times, then bytes of the fixture
//                  from (b b) mod size, m % 8 + 1 of them, as hex digits when
//                  m has bit 7, else as characters; then Enter, and when m
//                  has bit 6 a <scan-Esc> right after it
//   0x95 c         one of the COMMANDS below (c mod their number)
//   0x96           <scan-Esc>: Escape, which a search's poll may take
//   anything else  the character of that code
//
// Printable text is typed as itself, so seeds and crashes stay readable.
#include <cstdio>
#include <cstring>
#include <sstream>

#include "device/headless/headless.h"
#include "fuzz.h"

namespace kobfuzz {

namespace {

enum {
    OP_BACKSPACE = 0x08,
    OP_TAB = 0x09,
    OP_LINE_FEED = 0x0A,
    OP_RETURN = 0x0D,
    OP_ESCAPE = 0x1B,
    OP_FIRST_KEY = 0x80,
    OP_PAINT = 0x8B,
    OP_FOCUS_OUT = 0x8C,
    OP_FOCUS_IN = 0x8D,
    OP_CLOSE = 0x8E,
    OP_RESIZE = 0x8F,
    OP_CHAR = 0x90,
    OP_REPEAT = 0x91,
    OP_JUMP = 0x92,
    OP_PERCENT = 0x93,
    OP_SEARCH = 0x94,
    OP_COMMAND = 0x95,
    OP_SCAN_ESCAPE = 0x96
};

// The key presses of 0x80 onwards, and their script names.
const int KEY_CODES[] = {DEV_VK_UP,   DEV_VK_DOWN, DEV_VK_LEFT, DEV_VK_RIGHT, DEV_VK_PRIOR, DEV_VK_NEXT,
                         DEV_VK_HOME, DEV_VK_END,  0x2E,        0x2D,         0x70};
const char* const KEY_NAMES[] = {"Up", "Down", "Left", "Right", "PgUp", "PgDn", "Home", "End", "Del", "Ins", "F1"};
const size_t KEY_COUNT = sizeof KEY_CODES / sizeof KEY_CODES[0];

// Whole commands, so that the file list, the help and writing are reached
// without the fuzzer having to spell them. "%END" is the file size.
const char* const COMMANDS[] = {":w\r",    ":r\r",    ":ls\r",         ":h\r",    ":q\r",  ":cd ..\r",
                                ":cd .\r", ":cd /\r", ":cd\r",         ":cd f\r", ":x\r",  "ZZ",
                                ":0%\r",   ":100%\r", ":4294967296\r", ":%END\r", "i",     ":w\ri",
                                ":+3\r",   ":-5\r",   ":+0x1000\r",    ":+0\r",   ":-0\r", ":+%END\r"};
const size_t COMMAND_COUNT = sizeof COMMANDS / sizeof COMMANDS[0];

const char HEX_DIGITS[] = "0123456789abcdef";

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : pData(data), nSize(size), nAt(0) {}
    int AtEnd() const { return nAt >= nSize; }
    uint8_t Byte() { return nAt < nSize ? pData[nAt++] : 0; }

private:
    const uint8_t* pData;
    size_t nSize;
    size_t nAt;
};

void ReadSize(Reader* in, int* width, int* height) {
    const unsigned b1 = in->Byte();
    const unsigned b2 = in->Byte();
    *width = static_cast<int>((b1 + 256 * (b2 & 1)) % (MAX_COLUMNS + 1));
    *height = static_cast<int>((b2 >> 1) % (MAX_ROWS + 1));
}

FuzzEvent MakeEvent(int kind, int code) {
    FuzzEvent e;
    std::memset(&e, 0, sizeof e);
    e.event.kind = kind;
    e.event.code = code;
    e.count = 1;
    return e;
}

FuzzEvent ScanEscape() {
    FuzzEvent e = MakeEvent(DEV_CHAR, 27);
    e.duringScan = 1;
    return e;
}

class RunBuilder {
public:
    explicit RunBuilder(FuzzRun* run) : pRun(run), nDeliveries(0) {}
    int Full() const { return nDeliveries >= MAX_DELIVERIES; }
    void Add(FuzzEvent e) {
        if (Full()) return;
        if (static_cast<size_t>(e.count) > MAX_DELIVERIES - nDeliveries)
            e.count = static_cast<long>(MAX_DELIVERIES - nDeliveries);
        nDeliveries += static_cast<size_t>(e.count);
        pRun->events.push_back(e);
    }
    void Char(int code, long count = 1) {
        FuzzEvent e = MakeEvent(DEV_CHAR, code);
        e.count = count;
        Add(e);
    }
    void Text(const std::string& text) {
        for (char c : text) Char(static_cast<unsigned char>(c));
    }

private:
    FuzzRun* pRun;
    size_t nDeliveries;
};

size_t FileSizeOf(const FuzzRun& run) {
    return FIXTURE_SIZES[run.fixture];
}

// One key, character or window event; 0 when the byte starts a macro.
int SingleEvent(uint8_t op, Reader* in, FuzzEvent* out) {
    if (op == OP_BACKSPACE) {
        *out = MakeEvent(DEV_KEYPRESS, DEV_VK_BACK);
    } else if (op == OP_LINE_FEED || op == OP_RETURN) {
        *out = MakeEvent(DEV_CHAR, 13);
    } else if (op >= OP_FIRST_KEY && op < OP_FIRST_KEY + KEY_COUNT) {
        *out = MakeEvent(DEV_KEYPRESS, KEY_CODES[op - OP_FIRST_KEY]);
    } else if (op == OP_PAINT) {
        *out = MakeEvent(DEV_PAINT, 0);
    } else if (op == OP_FOCUS_OUT) {
        *out = MakeEvent(DEV_FOCUS_OUT, 0);
    } else if (op == OP_FOCUS_IN) {
        *out = MakeEvent(DEV_FOCUS_IN, 0);
    } else if (op == OP_CLOSE) {
        *out = MakeEvent(DEV_DESTROYED, 0);
    } else if (op == OP_SCAN_ESCAPE) {
        *out = ScanEscape();
    } else if (op == OP_CHAR) {
        const uint8_t c = in->Byte();
        if (c == 0) return -1;
        *out = MakeEvent(DEV_CHAR, c);
    } else if (op == 0) {
        return -1;
    } else if (op >= OP_RESIZE && op <= OP_COMMAND) {
        return 0;
    } else {
        *out = MakeEvent(DEV_CHAR, op);
    }
    return 1;
}

void AddSearch(const FuzzRun& run, Reader* in, RunBuilder* out) {
    const unsigned offset = static_cast<unsigned>(in->Byte()) << 8 | in->Byte();
    const uint8_t mode = in->Byte();
    const size_t fileSize = FileSizeOf(run);
    out->Char('/');
    FuzzEvent clear = MakeEvent(DEV_KEYPRESS, DEV_VK_BACK);
    clear.count = 8;
    out->Add(clear);
    const size_t length = mode % 8u + 1;
    for (size_t i = 0; fileSize != 0 && i < length; i++) {
        const unsigned char byte = FixtureByte((offset + i) % fileSize);
        if (mode & 0x80) {
            out->Char(HEX_DIGITS[byte >> 4]);
            out->Char(HEX_DIGITS[byte & 15]);
        } else if (byte != 0) {
            // A device delivers no character 0.
            out->Char(byte);
        }
    }
    out->Char(13);
    if (mode & 0x40) out->Add(ScanEscape());
}

void AddCommand(const FuzzRun& run, uint8_t choice, RunBuilder* out) {
    std::string text = COMMANDS[choice % COMMAND_COUNT];
    const size_t end = text.find("%END");
    if (end != std::string::npos) text.replace(end, 4, std::to_string(FileSizeOf(run)));
    out->Text(text);
}

void AddMacro(const FuzzRun& run, uint8_t op, Reader* in, RunBuilder* out) {
    if (op == OP_RESIZE) {
        FuzzEvent e = MakeEvent(DEV_PAINT, 0);
        e.resize = 1;
        ReadSize(in, &e.width, &e.height);
        out->Add(e);
    } else if (op == OP_JUMP) {
        unsigned value = 0;
        for (int i = 0; i < 3; i++) value = value << 8 | in->Byte();
        out->Text(":" + std::to_string(value % (FileSizeOf(run) + 3)) + "\r");
    } else if (op == OP_PERCENT) {
        out->Text(":" + std::to_string(in->Byte() % 160) + "%\r");
    } else if (op == OP_SEARCH) {
        AddSearch(run, in, out);
    } else if (op == OP_COMMAND) {
        AddCommand(run, in->Byte(), out);
    }
}

// The script token of one event.
std::string Token(const FuzzEvent& e) {
    char text[48];
    const char* name = nullptr;
    if (e.resize) {
        std::snprintf(text, sizeof text, "<resize %dx%d>", e.width, e.height);
        return text;
    }
    switch (e.event.kind) {
    case DEV_PAINT:
        name = "paint";
        break;
    case DEV_FOCUS_IN:
        name = "focus-in";
        break;
    case DEV_FOCUS_OUT:
        name = "focus-out";
        break;
    case DEV_DESTROYED:
        name = "close";
        break;
    case DEV_KEYPRESS:
        name = "BS";
        for (size_t i = 0; i < KEY_COUNT; i++)
            if (KEY_CODES[i] == e.event.code) name = KEY_NAMES[i];
        break;
    default: {
        const int c = e.event.code;
        if (c == 13) name = "Enter";
        if (c == 27) name = e.duringScan ? "scan-Esc" : "Esc";
        if (c == 9) name = "Tab";
        if (c == '<') name = "lt";
        if (name == nullptr && c > 0x20 && c < 0x7F && e.count == 1) {
            text[0] = static_cast<char>(c);
            text[1] = 0;
            return text;
        }
        if (name == nullptr) {
            std::snprintf(text, sizeof text, "x%02X", c);
            name = text;
        }
        break;
    }
    }
    std::string token = std::string("<") + name;
    if (e.count > 1) token += "*" + std::to_string(e.count);
    return token + ">";
}

// The operation byte that stands for a character by itself, or 0 when it
// needs OP_CHAR in front.
uint8_t CharOp(int code) {
    if (code == 13) return OP_RETURN;
    if (code == 27) return OP_ESCAPE;
    if (code == 9) return OP_TAB;
    if (code == OP_BACKSPACE || code == OP_LINE_FEED || (code >= OP_FIRST_KEY && code <= OP_SCAN_ESCAPE)) return 0;
    return static_cast<uint8_t>(code);
}

void EncodeSize(int width, int height, std::vector<uint8_t>* out) {
    out->push_back(static_cast<uint8_t>(width & 0xFF));
    out->push_back(static_cast<uint8_t>((width >> 8 & 1) | height << 1));
}

void EncodeEvent(const FuzzEvent& e, std::vector<uint8_t>* out) {
    if (e.resize) {
        out->push_back(OP_RESIZE);
        EncodeSize(e.width, e.height, out);
        return;
    }
    switch (e.event.kind) {
    case DEV_PAINT:
        out->push_back(OP_PAINT);
        return;
    case DEV_FOCUS_OUT:
        out->push_back(OP_FOCUS_OUT);
        return;
    case DEV_FOCUS_IN:
        out->push_back(OP_FOCUS_IN);
        return;
    case DEV_DESTROYED:
        out->push_back(OP_CLOSE);
        return;
    case DEV_KEYPRESS:
        if (e.event.code == DEV_VK_BACK) out->push_back(OP_BACKSPACE);
        for (size_t i = 0; i < KEY_COUNT; i++)
            if (KEY_CODES[i] == e.event.code) out->push_back(static_cast<uint8_t>(OP_FIRST_KEY + i));
        return;
    default: {
        if (e.duringScan) {
            out->push_back(OP_SCAN_ESCAPE);
            return;
        }
        const uint8_t op = CharOp(e.event.code);
        if (op == 0) out->push_back(OP_CHAR);
        out->push_back(op != 0 ? op : static_cast<uint8_t>(e.event.code));
        return;
    }
    }
}

FuzzEvent EventOfAction(const HeadlessAction& action) {
    FuzzEvent e = MakeEvent(action.event.kind, action.event.code);
    e.count = action.count;
    e.duringScan = action.duringScan;
    if (action.kind == ACTION_RESIZE) {
        e.resize = 1;
        e.width = action.width;
        e.height = action.height;
    }
    return e;
}

}  // namespace

FuzzRun DecodeRun(const uint8_t* data, size_t size) {
    Reader in(data, size);
    FuzzRun run;
    const uint8_t flags = in.Byte();
    run.fixture = (flags & 7u) % FIXTURE_KINDS;
    run.withFile = (flags & 8) == 0;
    run.readOnly = (flags & 16) != 0;
    run.oneProcessor = (flags & 32) != 0;
    run.second = run.withFile ? static_cast<int>(flags >> 6) % static_cast<int>(SECOND_KINDS + 1) : 0;
    ReadSize(&in, &run.width, &run.height);
    RunBuilder out(&run);
    while (!in.AtEnd() && !out.Full()) {
        uint8_t op = in.Byte();
        long count = 1;
        if (op == OP_REPEAT) {
            count = in.Byte() % 64 + 2;
            op = in.Byte();
        }
        FuzzEvent e;
        const int single = SingleEvent(op, &in, &e);
        if (single > 0) {
            e.count = count;
            out.Add(e);
        } else if (single == 0) {
            AddMacro(run, op, &in, &out);
        }
    }
    return run;
}

std::vector<uint8_t> EncodeRun(const FuzzRun& run) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(run.fixture | (run.withFile ? 0 : 8) | (run.readOnly ? 16 : 0) |
                                       (run.oneProcessor ? 32 : 0) | static_cast<size_t>(run.second) << 6));
    EncodeSize(run.width, run.height, &out);
    for (const FuzzEvent& e : run.events) {
        for (long left = e.count; left > 0;) {
            const long chunk = left > 65 ? 65 : left;
            FuzzEvent part = e;
            part.count = 1;
            // A chunk of one would read as a repeat count of two.
            if (chunk >= 2) {
                out.push_back(OP_REPEAT);
                out.push_back(static_cast<uint8_t>(chunk - 2));
            }
            EncodeEvent(part, &out);
            left -= chunk;
        }
    }
    return out;
}

std::string ScriptOf(const FuzzRun& run, long deliveries) {
    std::string script;
    for (const FuzzEvent& e : run.events) {
        if (deliveries >= 0 && e.count > deliveries) {
            if (deliveries == 0) break;
            FuzzEvent part = e;
            part.count = deliveries;
            script += Token(part);
            break;
        }
        script += Token(e);
        deliveries -= deliveries >= 0 ? e.count : 0;
    }
    return script;
}

std::string CommandOf(const FuzzRun& run, long deliveries) {
    std::string quoted;
    for (char c : ScriptOf(run, deliveries)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    std::ostringstream command;
    command << "build/kob-headless --size " << run.width << "x" << run.height << " --keys '" << quoted << "'";
    if (run.readOnly) command << " -r";
    if (run.withFile) command << " f";
    if (run.second != 0) command << " g";
    return command.str();
}

int ParseSeedLine(const std::string& line, FuzzRun* run, std::string* error) {
    std::istringstream in(line);
    std::string grid;
    size_t fileSize = 0;
    if (!(in >> grid >> fileSize)) {
        *error = "want: WxH SIZE [-r] [nofile] [nohelpers] [with=SIZE] SCRIPT";
        return 0;
    }
    run->fixture = FIXTURE_KINDS;
    for (size_t i = 0; i < FIXTURE_KINDS; i++)
        if (FIXTURE_SIZES[i] == fileSize) run->fixture = i;
    if (run->fixture == FIXTURE_KINDS) {
        *error = "no fixture of size " + std::to_string(fileSize);
        return 0;
    }
    if (!HeadlessParseSize(grid.c_str(), &run->width, &run->height) || run->width > MAX_COLUMNS ||
        run->height > MAX_ROWS) {
        *error = "bad grid " + grid;
        return 0;
    }
    run->withFile = 1;
    run->readOnly = 0;
    run->oneProcessor = 0;
    run->second = 0;
    std::string word;
    std::streampos scriptStart = in.tellg();
    while (in >> word && (word == "-r" || word == "nofile" || word == "nohelpers" || word.rfind("with=", 0) == 0)) {
        if (word == "-r") run->readOnly = 1;
        if (word == "nofile") run->withFile = 0;
        if (word == "nohelpers") run->oneProcessor = 1;
        for (size_t i = 0; i < SECOND_KINDS; i++)
            if (word == "with=" + std::to_string(SECOND_SIZES[i])) run->second = static_cast<int>(i) + 1;
        if (word.rfind("with=", 0) == 0 && run->second == 0) {
            *error = "no second file of " + word.substr(5) + " bytes";
            return 0;
        }
        scriptStart = in.tellg();
    }
    std::string script = line.substr(static_cast<size_t>(scriptStart));
    script.erase(0, script.find_first_not_of(' '));
    HeadlessState& s = Headless();
    const size_t before = s.actionCount;
    char message[160];
    if (!HeadlessParseScript(script.c_str(), 1, message, sizeof message)) {
        *error = message;
        s.actionCount = before;
        return 0;
    }
    run->events.clear();
    for (size_t i = before; i < s.actionCount; i++)
        if (s.actions[i].kind != ACTION_DUMP) run->events.push_back(EventOfAction(s.actions[i]));
    s.actionCount = before;
    return 1;
}

unsigned char FixtureByte(size_t address) {
    // Products stay below 2^64 so that the shell command below computes the
    // same bytes with plain integers.
    uint64_t x = (static_cast<uint64_t>(address) * 0x9E3779B1u) & 0xFFFFFFFFu;
    x ^= x >> 16;
    x = (x * 0x45D9F3Bu) & 0xFFFFFFFFu;
    x ^= x >> 16;
    return static_cast<unsigned char>(x >> 24);
}

const std::vector<unsigned char>& FixtureBytes(size_t kind) {
    static std::vector<unsigned char> made[FIXTURE_KINDS];
    std::vector<unsigned char>& bytes = made[kind];
    if (bytes.size() != FIXTURE_SIZES[kind]) {
        bytes.resize(FIXTURE_SIZES[kind]);
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = FixtureByte(i);
    }
    return bytes;
}

// Every 97th byte from 41 on flipped in part: differences far apart, and a
// few in every screenful.
unsigned char SecondByte(size_t address) {
    return static_cast<unsigned char>(FixtureByte(address) ^ (address % 97 == 41 ? 0xA5 : 0));
}

const std::vector<unsigned char>& SecondBytes(size_t kind) {
    static std::vector<unsigned char> made[SECOND_KINDS];
    std::vector<unsigned char>& bytes = made[kind];
    if (bytes.size() != SECOND_SIZES[kind]) {
        bytes.resize(SECOND_SIZES[kind]);
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = SecondByte(i);
    }
    return bytes;
}

std::string SecondCommand(size_t size, const std::string& path) {
    return "perl -e 'for $i (0.." + std::to_string(size) +
           "-1) { $x = ($i * 0x9E3779B1) & 0xFFFFFFFF; $x ^= $x >> 16; $x = ($x * 0x45D9F3B) & 0xFFFFFFFF; "
           "$x ^= $x >> 16; print chr(($x >> 24) ^ ($i % 97 == 41 ? 0xA5 : 0)) }' > " +
           path;
}

std::string FixtureCommand(size_t size, const std::string& path) {
    return "perl -e 'for $i (0.." + std::to_string(size) +
           "-1) { $x = ($i * 0x9E3779B1) & 0xFFFFFFFF; $x ^= $x >> 16; $x = ($x * 0x45D9F3B) & 0xFFFFFFFF; "
           "$x ^= $x >> 16; print chr($x >> 24) }' > " +
           path;
}

}  // namespace kobfuzz
