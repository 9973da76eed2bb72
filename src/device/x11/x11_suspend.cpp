// A window started from a desktop has no shell to bring it back, so Ctrl-Z
// does not suspend it: the editor passes the key over as any other.
#include "device/device.h"

void device_suspend() {}
