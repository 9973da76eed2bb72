// The terminal's keys, byte by byte, without a terminal: curses reads a pipe
// put in place of standard input, through a key window set up as the device
// sets it up, and the bytes a terminal of each type sends for a key must
// come out of device_poll_event as the event the editor expects. A lone
// Escape is told from the start of a key's sequence by a pause (ESCDELAY);
// each test sets it explicitly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "device/device.h"
#include "device/term/term_internal.h"

namespace {

// The device's own delay: long enough for a key's bytes to arrive together.
const int kDeviceEscapeDelayMs = 25;
// Far longer than any wait in a test: a wait that reaches it has failed.
const int kGiveUpMs = 3000;
const int kFocusInKey = KEY_MAX + 0x200;
const int kFocusOutKey = KEY_MAX + 0x201;

struct Event {
    int kind;
    int code;
    bool operator==(const Event& other) const { return kind == other.kind && code == other.code; }
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{kind " << e.kind << ", code " << e.code << "}";
}

const Event kNothing = {DEV_NONE, 0};

Event Key(int code) {
    return {DEV_KEYPRESS, code};
}

Event Char(int code) {
    return {DEV_CHAR, code};
}

// Curses on a pipe in the terminal's place, its output thrown away.
class TermKeys : public ::testing::Test {
protected:
    void Open(const char* type, int escapeDelayMs) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        savedStdin_ = dup(STDIN_FILENO);
        ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
        close(fds[0]);
        writer_ = fds[1];
        output_ = std::fopen("/dev/null", "w");
        ASSERT_NE(output_, nullptr);
        screen_ = newterm(type, output_, stdin);
        ASSERT_NE(screen_, nullptr) << "no terminal description for " << type;
        // The modes of term_screen.cpp's ChooseInputModes, but the delay.
        raw();
        noecho();
        nonl();
        set_escdelay(escapeDelayMs);
        termState.input = newwin(1, 1, 0, 0);
        ASSERT_NE(termState.input, nullptr);
        keypad(termState.input, TRUE);
        nodelay(termState.input, TRUE);
        termState.focusInKey = define_key("\033[I", kFocusInKey) == OK ? kFocusInKey : 0;
        termState.focusOutKey = define_key("\033[O", kFocusOutKey) == OK ? kFocusOutKey : 0;
        termState.wakePipe[0] = -1;
        termState.keysBuffered = 0;
        termState.nextInputCheckMs = 0;
        termState.destroyed = 0;
        termState.active = 1;
    }

    void TearDown() override {
        termState.active = 0;
        if (screen_ != nullptr) {
            delwin(termState.input);
            termState.input = nullptr;
            endwin();
            delscreen(screen_);
        }
        if (output_ != nullptr) std::fclose(output_);
        if (savedStdin_ >= 0) {
            dup2(savedStdin_, STDIN_FILENO);
            close(savedStdin_);
        }
        CloseWriter();
    }

    void Send(const std::string& bytes) const {
        ASSERT_EQ(write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The terminal goes away: its end of the pipe is closed.
    void CloseWriter() {
        if (writer_ >= 0) close(writer_);
        writer_ = -1;
    }

    // Polls as a search does, until an event comes; kNothing after kGiveUpMs.
    static Event NextEvent() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGiveUpMs);
        while (std::chrono::steady_clock::now() < deadline) {
            DeviceEvent event = {};
            if (device_poll_event(&event)) return {event.kind, event.code};
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return kNothing;
    }

    int writer_ = -1;

private:
    int savedStdin_ = -1;
    FILE* output_ = nullptr;
    SCREEN* screen_ = nullptr;
};

// What a terminal type sends for a key, and the event it must make. A key
// that means nothing (Delete, F1) makes none: the case sends an 'x'
// after it, and the 'x' must be the first event.
struct KeyCase : NamedCase {
    const char* type;
    const char* bytes;
    Event event;
};

const KeyCase kKeyCases[] = {
    {{"XtermUp"}, "xterm-256color", "\033OA", Key(DEV_VK_UP)},
    {{"XtermDown"}, "xterm-256color", "\033OB", Key(DEV_VK_DOWN)},
    {{"XtermRight"}, "xterm-256color", "\033OC", Key(DEV_VK_RIGHT)},
    {{"XtermLeft"}, "xterm-256color", "\033OD", Key(DEV_VK_LEFT)},
    {{"XtermPageUp"}, "xterm-256color", "\033[5~", Key(DEV_VK_PRIOR)},
    {{"XtermPageDown"}, "xterm-256color", "\033[6~", Key(DEV_VK_NEXT)},
    {{"XtermHome"}, "xterm-256color", "\033OH", Key(DEV_VK_HOME)},
    {{"XtermKeypadHome"}, "xterm-256color", "\033Ow", Key(DEV_VK_HOME)},
    {{"XtermKeypadPageUp"}, "xterm-256color", "\033Oy", Key(DEV_VK_PRIOR)},
    {{"XtermKeypadPageDown"}, "xterm-256color", "\033Os", Key(DEV_VK_NEXT)},
    {{"XtermBackspace"}, "xterm-256color", "\177", Key(DEV_VK_BACK)},
    {{"XtermCtrlH"}, "xterm-256color", "\010", Key(DEV_VK_BACK)},
    {{"XtermReturn"}, "xterm-256color", "\r", Char(13)},
    {{"XtermKeypadEnter"}, "xterm-256color", "\033OM", Char(13)},
    {{"XtermLetter"}, "xterm-256color", "a", Char('a')},
    {{"XtermCtrlZ"}, "xterm-256color", "\032", Char(26)},
    {{"XtermLatin1Letter"}, "xterm-256color", "\303\251", Char(0xE9)},
    {{"XtermFocusIn"}, "xterm-256color", "\033[I", {DEV_FOCUS_IN, 0}},
    {{"XtermFocusOut"}, "xterm-256color", "\033[O", {DEV_FOCUS_OUT, 0}},
    {{"XtermEnd"}, "xterm-256color", "\033OF", Key(DEV_VK_END)},
    {{"XtermKeypadEnd"}, "xterm-256color", "\033Oq", Key(DEV_VK_END)},
    {{"XtermDeleteIsPassedOver"}, "xterm-256color", "\033[3~x", Char('x')},
    {{"XtermF1IsPassedOver"}, "xterm-256color", "\033OPx", Char('x')},
    {{"XtermBeyondLatin1IsPassedOver"}, "xterm-256color", "\342\202\254x", Char('x')},
    {{"TmuxHome"}, "tmux-256color", "\033[1~", Key(DEV_VK_HOME)},
    {{"TmuxPageDown"}, "tmux-256color", "\033[6~", Key(DEV_VK_NEXT)},
    {{"TmuxUp"}, "tmux-256color", "\033OA", Key(DEV_VK_UP)},
    {{"TmuxEnd"}, "tmux-256color", "\033[4~", Key(DEV_VK_END)},
    {{"Vt100Up"}, "vt100", "\033OA", Key(DEV_VK_UP)},
    {{"Vt100Backspace"}, "vt100", "\010", Key(DEV_VK_BACK)},
    {{"Vt100Delete"}, "vt100", "\177", Key(DEV_VK_BACK)},
    {{"Vt100KeypadHome"}, "vt100", "\033Oq", Key(DEV_VK_HOME)},
    {{"Vt100KeypadPageUp"}, "vt100", "\033Os", Key(DEV_VK_PRIOR)},
    {{"Vt100KeypadPageDown"}, "vt100", "\033On", Key(DEV_VK_NEXT)},
    {{"Vt100KeypadEnd"}, "vt100", "\033Op", Key(DEV_VK_END)},
};

class TermKeyBytes : public TermKeys, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TermKeyBytes, MakeTheirEvent) {
    const KeyCase& c = GetParam();
    Open(c.type, kDeviceEscapeDelayMs);
    Send(c.bytes);
    EXPECT_EQ(NextEvent(), c.event);
}

INSTANTIATE_TEST_SUITE_P(Keys, TermKeyBytes, ::testing::ValuesIn(kKeyCases), CaseName<KeyCase>);

// Nothing follows the Escape: once the delay is over it is the Escape key.
TEST_F(TermKeys, LoneEscapeIsEscapeAfterTheDelay) {
    Open("xterm-256color", kDeviceEscapeDelayMs);
    Send("\033");
    EXPECT_EQ(NextEvent(), Char(27));
}

// Bytes that come after the delay are keys of their own, even those that
// would have made a sequence with the Escape.
TEST_F(TermKeys, BytesAfterTheDelayAreKeysOfTheirOwn) {
    Open("xterm-256color", kDeviceEscapeDelayMs);
    Send("\033");
    ASSERT_EQ(NextEvent(), Char(27));
    Send("OA");
    EXPECT_EQ(NextEvent(), Char('O'));
    EXPECT_EQ(NextEvent(), Char('A'));
}

// The rest of a sequence that arrives within the delay completes it. The
// delay is made long here, so that the pause between the two writes always
// falls within it.
TEST_F(TermKeys, SequenceSplitWithinTheDelayIsOneKey) {
    Open("xterm-256color", kGiveUpMs / 2);
    Send("\033O");
    std::thread rest([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Send("A");
    });
    const Event event = NextEvent();
    rest.join();
    EXPECT_EQ(event, Key(DEV_VK_UP));
}

// Bytes sent at once that make several events, each of which must come,
// also those that curses has already read ahead, where poll() cannot see
// them.
struct SeveralCase : NamedCase {
    const char* bytes;
    std::vector<Event> events;
};

const SeveralCase kSeveralCases[] = {
    {{"KeysReadTogether"}, "\033OA\033[6~j", {Key(DEV_VK_UP), Key(DEV_VK_NEXT), Char('j')}},
    // No key of the terminal sends it: it comes back byte by byte.
    {{"UnknownSequence"}, "\033[99~", {Char(27), Char('['), Char('9'), Char('9'), Char('~')}},
    // The start of Page Up's, and then nothing: after the delay, byte by
    // byte, all of them out of curses's read-ahead.
    {{"SequenceCutShort"}, "\033[5", {Char(27), Char('['), Char('5')}},
};

class TermSeveralEvents : public TermKeys, public ::testing::WithParamInterface<SeveralCase> {};

TEST_P(TermSeveralEvents, ComeOneByOne) {
    const SeveralCase& c = GetParam();
    Open("xterm-256color", kDeviceEscapeDelayMs);
    Send(c.bytes);
    for (const Event& e : c.events) EXPECT_EQ(NextEvent(), e);
}

INSTANTIATE_TEST_SUITE_P(Bytes, TermSeveralEvents, ::testing::ValuesIn(kSeveralCases), CaseName<SeveralCase>);

// A terminal that has gone away ends the editor like a hang-up.
TEST_F(TermKeys, TerminalGoneIsTheEnd) {
    Open("xterm-256color", kDeviceEscapeDelayMs);
    Send("k");
    ASSERT_EQ(NextEvent(), Char('k'));
    CloseWriter();
    EXPECT_EQ(NextEvent(), Event({DEV_DESTROYED, 0}));
}

}  // namespace
