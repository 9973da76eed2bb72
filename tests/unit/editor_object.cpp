// The one editor object that the grid's event handling calls back into. The
// unit tests link the headless device, so screens and the editor can be
// driven and their cells read back in this process.
#include "device/headless/headless.h"
#include "kob.h"

CHexEd kob;

namespace {

// The device prints a dump of its grid when a program ends; the unit tests
// read the grid directly instead. The grid is opened as the editor's main
// opens it, for the tests that never run main.
struct OpenGridWithoutFinalDump {
    OpenGridWithoutFinalDump() {
        Headless().finalDumpOff = 1;
        uiLowLevel grid;
        grid.InitScreen();
    }
} openGrid;

}  // namespace
