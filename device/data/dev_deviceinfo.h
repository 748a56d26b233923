// dev_deviceinfo.h: the device information of one scanner's data folder as
// the device list shows it when no scanner is open: the root "tw_log"
// indented by two tabs, the model, connection and versions kept in the
// folder's device.xml, the serial number (the folder's name) and the
// accumulators of accumulators.xml.
#pragma once

#include <string>

// The device information text of the scanner a_szSerial from its data
// folder held at a_iFolder (dev_dataplace.h: only files of root's or this
// user's that others cannot write, none past its bound, are read). Missing
// files leave their entries out (counts 0); values read from device.xml
// are written escaped.
std::string DevDataDeviceInfoText(int a_iFolder, const char* a_szSerial);
// The same from the two files' texts (either may be null).
std::string DevDataDeviceInfoFromTexts(const char* a_szSerial, const char* a_szDeviceXml,
                                       const char* a_szAccumulators);
