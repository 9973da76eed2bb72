// Temporary stand-ins for editor operations that are still being written, so
// that the programs link meanwhile. Weak: the real definitions win. This
// folder is removed once every operation has landed.
#include "kob.h"

// Apart from the cursor mapping and a small command-line loop, these bodies do nothing or return
// 0, and the ioDIR constructor leaves an empty list.
#define PENDING __attribute__((weak))

PENDING ioDIR::ioDIR() : lCount(0), pItems(nullptr), lSelectedItem(1), lTopItem(1), strCommand(0), szPath{}, nLastKey(0) {}
PENDING ioDIR::~ioDIR() {}
PENDING int CHexEd::Move(int) { return 0; }
PENDING void CHexEd::EnterOverwrite() {}
PENDING void CHexEd::LeaveOverwrite() {}
PENDING void CHexEd::TypeValue(int) {}
PENDING int CHexEd::GetBufferIndexXY(int x, int y) {
    if (!pBuffer) return 0;
    if (x == -1 && y == -1) { x = nCursorX; y = nCursorY; }
    const int m = pScreen->GetMinAsciiDump(), l = pScreen->GetHexDumpLineSize();
    return x < m ? y * l + (x - (x % 2)) / 3 : y * l + x - m;
}
PENDING void CHexEd::SetCursor(int x, int y) { nCursorX = x; nCursorY = y; lCursor = pBuffer ? lTop + static_cast<kaddr_t>(GetBufferIndexXY(x, y)) : 0; pScreen->gotoxy(x, y); }
PENDING void CHexEd::MoveTop(int) {}
PENDING void CHexEd::save() {}
PENDING void CHexEd::HighLight(int, int, int) {}
// Reads keys until Enter or Escape; a quit raised during input returns at once, leaving the line
// as it is.
PENDING void CHexEd::RunCommandLine() {
    pCmdLine->append(':');
    DrawScreen(SCREEN_COMMANDLINE);
    for (;;) {
        const int key = pInput->GetInput();
        if (bQuit) return;
        if (key == KEY_ENTER) break;
        if (key == KEY_ESCAPE) { pCmdLine->clear(); break; }
        if (key >= 20) pCmdLine->append(static_cast<char>(key));
        DrawScreen(SCREEN_COMMANDLINE);
    }
    // The colon was appended first, so size 2 with q at index 1 matches exactly ":q"; other
    // commands are dropped and the hex dump returns.
    if (pCmdLine->getsize() == 2 && pCmdLine->get()[1] == 'q') { bQuit = 1; return; }
    pCmdLine->clear(); nMode = MODE_NORMAL; nScreen = SCREEN_HEXDUMP;
    DrawScreen(SCREEN_CURRENT); DrawScreen(SCREEN_COMMANDLINE);
}
PENDING int CHexEd::SearchKey(int) { return 0; }
PENDING void CScreen::DrawSearch(CStr*, int) {}
PENDING void CScreen::DrawLS(ioDIR*) {}
PENDING void CHexEd::dolistfiles() {}
