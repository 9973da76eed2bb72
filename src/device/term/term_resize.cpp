// A change of the terminal's size, noticed by the SIGWINCH handler, is taken
// over here: curses learns the new size and the editor gets a paint event.
#include <sys/ioctl.h>
#include <unistd.h>

#include "term_internal.h"

void TermResizeApply() {
    if (!termState.resizePending || !termState.active) return;
    termState.resizePending = 0;
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    // Terminals rearrange or clear their contents on a resize: the next
    // flush sends every cell again.
    TermRenderForget();
    if (termState.input != stdscr) untouchwin(termState.input);
    termState.paintPending = 1;
}
