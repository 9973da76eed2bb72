// Where the usage goes: a terminal shows the usage screen; anything else
// (kob --help | less, a pipe from a script) gets the text on standard output.
#include <unistd.h>

#include "device/device.h"

int device_usage_on_screen() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}
