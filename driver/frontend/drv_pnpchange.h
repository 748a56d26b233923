// drv_pnpchange.h: the filter of a device change list for a session whose
// model pairs the scanner with a flatbed device of its own: changes of the
// session's own flatbed are absorbed (its file name followed), foreign
// flatbeds dropped, everything else passed on. Pure text work; the caller
// holds whatever lock guards the flatbed record.
#pragma once

#include <string>

// The session's flatbed as the filter reads and updates it.
struct DrvPnpFlatbed {
  std::string strModel;  // "model" of the flatbed target; "" when absent
  std::string strType;   // "devicetypeflatbed": "", "flatbedintegrated" or "flatbedaccessory"
  std::string strFile;   // "devicefilenameflatbed"; rewritten when the flatbed goes or comes back
  bool blRemoved;        // the own flatbed was reported removed
};

// Filters a_szList (a <pnpchange> of <device> elements) into *a_pstrOut,
// "<pnpchange>" + kept devices + "</pnpchange>". False when nothing is to
// be forwarded (an empty list, or every device dropped). A child of a
// device longer than 63 characters reads as empty.
bool DrvPnpChangeFilter(const char* a_szList, DrvPnpFlatbed* a_pflatbed, std::string* a_pstrOut);
