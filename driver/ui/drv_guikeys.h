// drv_guikeys.h: the driver configuration keys the UI bridge reads (the
// driver's own section "dsIdentity"). Until the driver's key table is
// registered with the configuration store they read as "".
#pragma once

#include "dev_cfgkeys.h"

// True when ForceGuiBounce reads 1.
bool DrvGuiBounceWanted();
