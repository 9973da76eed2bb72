// The editor's global switches and the values shared between its parts.
#include "kob.h"

int SW_READ_ONLY = 0;
int SW_SCREENREADY = 0;
int SW_DISKREAD = 0;
int SW_GOTFOCUS = 1;
kaddr_t lGoto = 0;
int nGotoPct = 0;
int win_kbd = 0;
const char* szMainWndClass = "kob [Hexadecimal File Editor]";
