// The program's entry: the one editor object and the hand-over of the
// command line, after the display device has taken its own options.
#include "device/device.h"
#include "kob.h"

CHexEd kob;

int main(int argc, char** argv) {
    const int used = device_options(argc, argv);
    argv[used] = argv[0];
    return kob.main(argc - used, argv + used);
}
