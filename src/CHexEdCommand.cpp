// Colon commands: the command line typed after ':', its grammar, what each
// command does and the message it leaves on the bottom row.
#include "kob.h"

#include <cstdint>
#include <cstring>

namespace {

const char* const MSG_PAST_END = "^specified address past length of file...";
const char* const MSG_UNKNOWN = "^ERROR: unknown editor command.";
const char* const MSG_READ_ONLY_OPTION = "^ WRITE MODE IS DISABLED (commandline --read-only)!";
const char* const MSG_WRITE_PROTECTED = "^ WRITE MODE IS DISABLED (file is write-protected)!";
const char* const MSG_RUNNING_PROGRAM = "^ WRITE MODE IS DISABLED (file is a running program)!";
const char* const MSG_WRITING_ON = "^ Writing is ON, OFF = :r<enter>. ATTENTION: CHANGES ARE APPLIED IMMEDIATELY!";
const char* const MSG_WRITING_OFF = "^ Writing is OFF, ON = :w<enter>.";

// The value of a digit in base 10 or 16, or -1 when it is none.
int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && IsHexDigit(c)) return (c | 0x20) - 'a' + 10;
    return -1;
}

// The number at the start of text in the given base (10 or 16), up to the
// first character that is not one of its digits. Returns 0 when it exceeds
// limit.
int ReadNumber(const char* text, int base, uint64_t limit, uint64_t* value) {
    uint64_t number = 0;
    for (int digit = DigitValue(*text, base); digit >= 0; digit = DigitValue(*++text, base)) {
        const uint64_t step = static_cast<uint64_t>(base);
        const uint64_t next = static_cast<uint64_t>(digit);
        // Checked before the step, so the number can never wrap.
        if (number > (limit - next) / step) return 0;
        number = number * step + next;
    }
    *value = number;
    return 1;
}

// ":+N" or ":-N", N decimal or hexadecimal after "0x", all of it digits
// and at most the largest signed 64-bit value: the second file's shift.
int ReadShift(const char* text, int64_t* shift) {
    if (text[0] != ':' || (text[1] != '+' && text[1] != '-')) return 0;
    const int hexadecimal = text[2] == '0' && (text[3] == 'x' || text[3] == 'X');
    const char* digits = hexadecimal ? text + 4 : text + 2;
    const int base = hexadecimal ? 16 : 10;
    size_t count = 0;
    while (DigitValue(digits[count], base) >= 0) count++;
    uint64_t number = 0;
    if (count == 0 || digits[count] != 0 || !ReadNumber(digits, base, INT64_MAX, &number)) return 0;
    *shift = text[1] == '-' ? -static_cast<int64_t>(number) : static_cast<int64_t>(number);
    return 1;
}

}  // namespace

// In compare mode the shift commands; anything else stays an unknown command.
const char* CHexEd::ShiftCommand(const char* text, const char* unknown) {
    int64_t shift = 0;
    if (!IsComparing() || !ReadShift(text, &shift)) return unknown;
    lShift = shift;
    return nullptr;
}

int CHexEd::doInput(CStr* text) {
    for (;;) {
        int key = pInput->GetInput();
        if (bQuit) return 0;
        if (key == KEY_BACKSPACE) {
            // The leading ':' always stays.
            if (text->getsize() > 1) text->del();
            DrawScreen(SCREEN_COMMANDLINE);
        } else if (key == KEY_ESCAPE) {
            return 0;
        } else if (key == KEY_ENTER) {
            return 1;
        } else if (key >= 20 && key != KEY_END) {
            // Also the special keys but End: they add a character, which
            // makes the command unknown or ends the digits of a jump.
            text->append(static_cast<char>(key & 0xFF));
            DrawScreen(SCREEN_COMMANDLINE);
        }
        // Other control codes, the 8 that follows every Backspace among them,
        // are passed over.
    }
}

// The address or percentage of the jump parsed last, which Jump takes.
static kaddr_t lGoto = 0;
static int nGotoPct = 0;

int CHexEd::parseCommand(const char* text) {
    if (std::strcmp(text, ":q") == 0) return CMD_QUIT;
    if (std::strcmp(text, ":ls") == 0) return CMD_LS;
    if (std::strcmp(text, ":w") == 0) return CMD_WRITE;
    if (std::strcmp(text, ":r") == 0) return CMD_READ;
    if (std::strcmp(text, ":h") == 0) return CMD_HELP;
    if (std::strcmp(text, ":i") == 0) return CMD_INSPECTOR;
    if (text[0] != ':' || text[1] < '0' || text[1] > '9') return CMD_UNKNOWN;

    lGoto = 0;
    nGotoPct = 0;
    // Decimal, unless written ":0x" or ":0X": then the hexadecimal digits
    // after it, whether an address or a percentage.
    const int hexadecimal = text[1] == '0' && (text[2] == 'x' || text[2] == 'X');
    const char* digits = hexadecimal ? text + 3 : text + 1;
    const int base = hexadecimal ? 16 : 10;
    uint64_t number = 0;
    // The digits end at the first non-digit, so a trailing '%' never takes
    // part in the number: it only says which of the two it is.
    if (text[std::strlen(text) - 1] == '%') {
        if (!ReadNumber(digits, base, INT32_MAX, &number)) return CMD_GOTO_PAST_END;
        nGotoPct = static_cast<int>(number);
    } else {
        if (!ReadNumber(digits, base, UINT64_MAX, &number)) return CMD_GOTO_PAST_END;
        lGoto = static_cast<kaddr_t>(number);
    }
    return CMD_GOTO;
}

void CHexEd::dohelp() {
    nScreen = SCREEN_HELP;
    DrawScreen(SCREEN_CURRENT);
    pInput->GetInput();
    nScreen = SCREEN_HEXDUMP;
    DrawScreen(SCREEN_COMMANDLINE);
}

const char* CHexEd::ExecuteCommand(int code) {
    nMode = MODE_NORMAL;
    switch (code) {
    case CMD_QUIT:
        if (QuitKeepingTheTypedValue()) bQuit = 1;
        return nullptr;
    case CMD_HELP:
        dohelp();
        return nullptr;
    case CMD_LS:
        dolistfiles();
        return nullptr;
    case CMD_WRITE:
    case CMD_READ:
        return IsComparing() ? SwitchWritingOfBoth(code) : SwitchWriting(code);
    case CMD_GOTO:
        return Jump();
    case CMD_INSPECTOR:
        // The reset to the hex dump that follows refits the window to the
        // rows the dump now has.
        pScreen->ShowInspector(!pScreen->InspectorShown());
        return nullptr;
    case CMD_GOTO_PAST_END:
        return HasFile() ? MSG_PAST_END : nullptr;
    default:
        return ShiftCommand(pCmdLine->get(), MSG_UNKNOWN);
    }
}

const char* CHexEd::SwitchWriting(int code) {
    if (code == CMD_READ) {
        if (!HasFile() || pBuffer->IsReadOnly()) return nullptr;
        pBuffer->SetReadOnly(1);
        return MSG_WRITING_OFF;
    }
    if (SW_READ_ONLY) return MSG_READ_ONLY_OPTION;
    if (!HasOpenFile() || !pBuffer->IsReadOnly()) return nullptr;
    if (pBuffer->IsWriteProtected()) return pBuffer->IsRunningProgram() ? MSG_RUNNING_PROGRAM : MSG_WRITE_PROTECTED;
    // The file is opened for writing now; when that fails (it became
    // unwritable since it was opened), the failure is the message.
    nWriteOnError = pBuffer->SetReadOnly(0);
    return nWriteOnError == 0 ? MSG_WRITING_ON : nullptr;
}

const char* CHexEd::Jump() {
    if (!HasFile()) return nullptr;
    kaddr_t fileSize = pBuffer->GetFileSize();
    if (nGotoPct != 0) {
        if (nGotoPct > 100) nGotoPct = 100;
        if (nGotoPct < 0) nGotoPct = 0;
        lGoto = fileSize != 0 ? fileSize / 100 * static_cast<kaddr_t>(nGotoPct) : 1;
    }
    if (lGoto > fileSize) return MSG_PAST_END;
    // An empty file has no byte to stand on.
    if (fileSize == 0) return nullptr;
    // The end of the file itself addresses no byte: the last one is meant.
    const kaddr_t target = lGoto < fileSize ? lGoto : fileSize - 1;
    lCursor = target;
    // The target becomes the window's first byte, unless the buffer keeps a
    // window that reaches the end of the file; then the target is looked for
    // in that window.
    const ksize_t screenSize = pScreen->GetHexDumpScreenSize();
    if (screenSize > 0) ReadWindow(target, screenSize);
    ShowAddress(target, target, 0);
    return nullptr;
}

void CHexEd::RunCommandLine() {
    pCmdLine->append(':');
    DrawScreen(SCREEN_COMMANDLINE);
    const char* message = nullptr;
    if (doInput(pCmdLine)) message = ExecuteCommand(parseCommand(pCmdLine->get()));
    if (bQuit) return;

    pCmdLine->clear();
    nMode = MODE_NORMAL;
    nScreen = SCREEN_HEXDUMP;
    DrawScreen(SCREEN_CURRENT);
    DrawScreen(SCREEN_COMMANDLINE);
    if (message) pScreen->DrawCommandLine(message, 1);
    if (nWriteOnError != 0) ShowPendingError();
}
