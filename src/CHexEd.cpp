// The editor object: its construction, the command line, and the key loop
// that hands every key to the part of the editor that owns it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "journal.h"
#include "kob.h"

CHexEd::CHexEd()
    : pCmdLine(nullptr),
      pSearch(nullptr),
      pBuffer(nullptr),
      pScreen(nullptr),
      pInput(nullptr),
      nScreen(SCREEN_INTRO),
      nMode(MODE_NORMAL),
      bQuit(0),
      nSearchType(0),
      nCursorX(1),
      nCursorY(0),
      lTop(0),
      lCursor(0),
      szEdit{0, 0, 0, 0},
      pDir(nullptr),
      lEditAddress(0),
      cEditValue(0),
      cEditOriginal(0),
      nCursorPart(0),
      nLaidColumns(-1),
      nLaidRows(-1),
      nWriteError(0),
      nWriteOnError(0),
      nSearchError(0),
      nJournalError(0) {
    pCmdLine = new CStr(0);
    pSearch = new CStr(0);
    pScreen = new CScreen();
    pInput = new CUserInput();
    pDir = new ioDIR();
}

CHexEd::~CHexEd() {
    delete pCmdLine;
    delete pSearch;
    delete pBuffer;  // closes the file
    EndCompare();
    freememory(pCompareBytes);
    delete pDir;
    delete pScreen;
    delete pInput;
}

int CHexEd::LoadFile(const char* path) {
    delete pBuffer;
    pBuffer = new CBuffer(path, 0);
    nScreen = SCREEN_HEXDUMP;
    lTop = 0;
    nCursorY = 0;
    nCursorX = 0;
    lCursor = 0;
    nCursorPart = 0;
    nLaidColumns = -1;
    nLaidRows = -1;
    nWriteError = 0;
    nWriteOnError = 0;
    nSearchError = 0;
    nJournalError = 0;
    std::memset(szEdit, 0, sizeof szEdit);
    return pBuffer->err();
}

void CHexEd::SetQuit() {
    bQuit = 1;
}

void CHexEd::SetFocus(int focus) {
    if (!SW_SCREENREADY) return;
    SW_GOTFOCUS = focus;
    pScreen->cursor_on(focus);
}

int CHexEd::main(int argc, char** argv) {
    const char* file = nullptr;
    const char* second = nullptr;
    const int run = ReadCommandLine(argc, argv, &file, &second);
    if (run == RUN_BAD_COMMAND_LINE) return 2;
    // The journal is read and put back without a screen; under a file-size
    // limit a record that cannot grow the journal must fail, not end kob.
    if (run == RUN_JOURNAL) {
        std::signal(SIGXFSZ, SIG_IGN);
        return JournalCommand(argc, argv);
    }
    // The version needs no screen, so it also works where there is no
    // terminal to take over; so does the usage where the device would
    // rather print it (a pipe, a window program started from a shell).
    if (run == RUN_VERSION) {
        std::printf("kob %s\n", VERSION);
        return 0;
    }
    if (run == RUN_USAGE && !pScreen->UsageGoesOnScreen()) {
        PrintCommandlineHelp(stdout);
        return 0;
    }
    pScreen->InitScreen();
    // Under a file-size limit (ulimit -f) a byte typed past it must fail to
    // be written and say so, as any failed write does; the signal's default
    // would end the editor and drop the value typed.
    std::signal(SIGXFSZ, SIG_IGN);
    if (run == RUN_USAGE) {
        nScreen = SCREEN_CMDLINEHELP;
        DrawScreen(SCREEN_CURRENT);
        SW_SCREENREADY = 1;
        pInput->GetInput();
        std::exit(0);
    }
    if (file != nullptr) LoadFile(file);
    if (second != nullptr) LoadSecondFile(second);
    DrawScreen(SCREEN_CURRENT);
    SW_SCREENREADY = 1;

    int previousKey = 0;
    for (;;) {
        if (bQuit) {
            pScreen->clrscr();
            return 0;
        }
        DrawCompare();
        const int key = pInput->GetInput();
        if (bQuit) return 0;
        // A failed write, switch to writing or search stays on the bottom row
        // until this key, and so does any other message there: the status
        // line comes back even when the key itself draws nothing.
        nWriteError = 0;
        nWriteOnError = 0;
        nSearchError = 0;
        nJournalError = 0;
        if (pScreen->HoldsMessage() && nScreen == SCREEN_HEXDUMP && (nMode == MODE_NORMAL || nMode == MODE_OVERWRITE)) {
            // In compare mode the bottom row may carry the other file's
            // status line, which the pass after this key draws.
            pScreen->MessageSeen();
            DrawFooter();
        }
        if (nMode == MODE_NORMAL || nMode == MODE_OVERWRITE) {
            if (key == 'Z' && previousKey == 'Z') {
                previousKey = 0;
                if (nMode == MODE_OVERWRITE) TakeBackTheFirstZ();
                if (QuitKeepingTheTypedValue()) bQuit = 1;
                continue;
            }
            previousKey = key;
            if (nMode == MODE_OVERWRITE && key == 'Z') RememberTheValueBeforeZ();
            if (nMode == MODE_NORMAL && key == ':') nMode = MODE_COLON;
            // Home matches nothing after its move, so every move ends the pass.
            if (Move(key)) continue;
        }
        if (nMode == MODE_NORMAL) {
            if (CompareKey(key)) continue;
            if (SearchKey(key)) continue;
            HandleNormalKey(key);
        } else if (nMode == MODE_OVERWRITE) {
            if (key == KEY_ESCAPE)
                LeaveOverwrite();
            else if (key == KEY_CTRL_Z && !nCursorPart)
                pScreen->suspend();  // no digit: it types nothing in the hex part
            else
                TypeValue(key);
        }
        if (nMode == MODE_COLON) {
            previousKey = 0;
            RunCommandLine();
            if (bQuit) return 0;
        }
    }
}

// The keys of normal mode that are neither movement nor search.
void CHexEd::HandleNormalKey(int key) {
    if (key == 'i' || key == 'o') {
        EnterOverwrite();
    } else if (key == KEY_ESCAPE) {
        if (HasFile()) pBuffer->noerr();
        DrawScreen(SCREEN_CURRENT);
    } else if (key == KEY_CTRL_Z) {
        pScreen->suspend();
    }
}
