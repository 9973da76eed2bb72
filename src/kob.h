// kob: the one header every editor source file includes. It gathers the
// header of each part, so that a file that needs one part only may include
// that part alone. Platform devices do not include it (see device/device.h).
#ifndef KOB_H
#define KOB_H

#include "kobTypes.h"
#include "ioDIR.h"
#include "CBuffer.h"
#include "CScreen.h"
#include "CHexEd.h"

#endif
