// drv_guikeys.h: the driver configuration keys the UI bridge reads (the
// driver's own section "dsIdentity"). Until the driver's key table is
// registered with the configuration store they read as "".
#pragma once

constexpr unsigned int DRV_CFGSECTION_DSIDENTITY = 1001;
constexpr unsigned int DRV_CFGTAG_FORCE_GUIBOUNCE = 1006;
constexpr unsigned int DRV_CFGTAG_FORCE_GUIMSGDELAY = 1008;
constexpr unsigned int DRV_CFGTAG_FORCE_SCANPANEL = 1017;

// True when ForceGuiBounce reads 1.
bool DrvGuiBounceWanted();
