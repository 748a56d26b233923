// os_cosusb_deviceconfig.h: the matching core of COsUsb::DeviceConfigOnline,
// separate from its file reads so that it can be driven directly; private to
// os/transport.
#pragma once

#include <cstddef>

// Keeps of a_szConfig (a DEVICECONFIG text, changed in place) only the inside
// of its "<devdevicelist>" element, with every "0x0" made "0x". False when
// there is no such element.
bool OsUsbDeviceListOf(char* a_szConfig);

// The first "<device>" element of a_szList (as OsUsbDeviceListOf left it)
// that holds every one of the a_iNeedles texts (compared without regard to
// case), at most a_sizetMax characters long; its content's start and length
// in *a_psizetStart and *a_psizetLength. False when none.
bool OsUsbFindDevice(const char* a_szList, const char* const* a_aszNeedles, int a_iNeedles, size_t a_sizetMax,
                     size_t* a_psizetStart, size_t* a_psizetLength);

// The pnp-list patterns: the connection tag (the first of "<usb>", "<ether>",
// "<wifi>", "<staticip>", in that order, that the text holds, else
// "<unknown>"), "<vid>...</vid>" and
// "<pid>...</pid>" (the pid taken after the vid) with "0x0" made "0x". Each
// output holds at most its size less one character.
void OsUsbPnpPatterns(const char* a_szPnpList, char* a_szTag, size_t a_sizetTag, char* a_szVid, size_t a_sizetVid,
                      char* a_szPid, size_t a_sizetPid);
