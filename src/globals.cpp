// Every global of the common part (kobTypes.h): the editor's switches, the values
// shared between its parts, the log file's place and the byte names.
#include "kobTypes.h"

int SW_READ_ONLY = 0;
int SW_SCREENREADY = 0;
int SW_DISKREAD = 0;
int SW_GOTFOCUS = 1;
int win_kbd = 0;

#ifndef KOB_LOG_DIR
#define KOB_LOG_DIR ""
#endif

// The log's folder is fixed when the program is built; a build that names
// none logs into the user's state folder (null here, DefaultLogPath).
const char* logfile = KOB_LOG_DIR[0] != '\0' ? KOB_LOG_DIR "/kob.log" : nullptr;

const char* asc[256] = {"NUL", "SOH", "STX", "EOX", "EOT", "ENQ", "ACK", "BEL", "BS ", "TAB", "LF ", "VT ",
                        "FF ", "CR ", "SO ", "SI ", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                        "CAN", "EM ", "SUB", "ESC", "FS ", "GS ", "RS ", "US ", "SPC", "ASC", "EXT"};
