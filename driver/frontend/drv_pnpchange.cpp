// drv_pnpchange.cpp: the device change filter (see drv_pnpchange.h).
#include "drv_pnpchange.h"

#include <cstring>

#include "os_coslog.h"

namespace {

// Cuts a change list into its devices and decides for each, in list order, whether it is copied to
// the output. DrvPnpChangeFilter drives the loop, Keep chooses the rules by the type of the
// session's flatbed, and DecideOwn holds the rules common to both types. The flatbed record
// carries state from one device to the next and from call to call, so the order of the changes
// matters.
constexpr size_t DRV_PNPCHILDSIZE = 64;
const char* const kIntegrated = "flatbedintegrated";
const char* const kAccessory = "flatbedaccessory";

// The content of the first <a_szName> element of a_str from a_sizetFrom
// (the end of the element in *a_psizetEnd); false without one.
bool ElementContent(const std::string& a_str, const char* a_szName, size_t a_sizetFrom, std::string* a_pstr,
                    size_t* a_psizetEnd) {
  const std::string strOpen = std::string("<") + a_szName + ">", strClose = std::string("</") + a_szName + ">";
  // The tag is matched with its closing bracket, so "<device>" does not stop at "<devicetype>",
  // and a tag with attributes is not found.
  const size_t sizetOpen = a_str.find(strOpen, a_sizetFrom);
  if (sizetOpen == std::string::npos) return false;
  const size_t sizetStart = sizetOpen + strOpen.size();
  const size_t sizetClose = a_str.find(strClose, sizetStart);
  if (sizetClose == std::string::npos) return false;
  *a_pstr = a_str.substr(sizetStart, sizetClose - sizetStart);
  if (a_psizetEnd) *a_psizetEnd = sizetClose + strClose.size();
  return true;
}

// One child of a device: empty when missing or too long.
std::string Child(const std::string& a_strDevice, const char* a_szName) {
  std::string str;
  // 63 characters still pass and 64 read as empty; the limit affects the comparisons only, not the
  // forwarded text.
  if (!ElementContent(a_strDevice, a_szName, 0, &str, nullptr) || str.size() >= DRV_PNPCHILDSIZE) return "";
  return str;
}

// Filled by position in DrvPnpChangeFilter, so the order of the members must match the order
// there.
struct DrvPnpDevice {
  std::string strPnp, strModel, strType, strFile;
};

void Adopt(DrvPnpFlatbed* a_p, const DrvPnpDevice& a_device) {
  a_p->strFile = a_device.strFile;
  a_p->blRemoved = false;
}
void Forget(DrvPnpFlatbed* a_p) {
  a_p->strFile.clear();
  a_p->blRemoved = true;
}

// The rows shared by both kinds of own flatbed: true when decided (*a_pblKeep set).
bool DecideOwn(DrvPnpFlatbed* a_p, const DrvPnpDevice& a_device, const char* a_szDiscardAdding, bool* a_pblKeep) {
  // With model M and file A on record, "removed" A empties the file name and is kept, "added" M
  // with file B records B and is kept, and a second "added" B is dropped.
  const bool blOwn = a_device.strFile == a_p->strFile;
  const bool blSameModel = a_device.strModel == a_p->strModel;
  // Comes before the own-file test, since a device without a file name would equal the empty
  // record and be taken for the own flatbed.
  if (a_device.strPnp == "removed" && a_p->strFile.empty()) return *a_pblKeep = true;
  if (a_device.strPnp == "removed" && blOwn) {
    Forget(a_p);
    return *a_pblKeep = true;
  }
  if (a_device.strPnp != "added") return false;
  if (a_p->strFile.empty()) {
    if (blSameModel) Adopt(a_p, a_device);
    return *a_pblKeep = true;
  }
  if (blSameModel && blOwn) {
    OSLOG(OS_LOG_DEBUG, "%s", a_szDiscardAdding);
    *a_pblKeep = false;
    return true;
  }
  // Forget empties the file name, so this row is for a record the caller hands in with both a name
  // and the flag set.
  if (a_p->blRemoved) {
    if (blSameModel) Adopt(a_p, a_device);
    return *a_pblKeep = true;
  }
  return false;
}

bool Keep(DrvPnpFlatbed* a_p, const DrvPnpDevice& a_device) {
  if (a_p->strType.empty()) return true;
  bool blKeep = false;
  if (a_p->strType == kIntegrated) {
    if (DecideOwn(a_p, a_device, "pnp: flatbed integrated, discard adding flatbed...", &blKeep)) return blKeep;
    if (a_device.strType != kIntegrated) return true;
    OSLOG(OS_LOG_DEBUG, "pnp: flatbed integrated, discard new integrated flatbed...");
    return false;
  }
  if (a_p->strType == kAccessory) {
    // Tested before DecideOwn, so that an integrated flatbed can't be adopted in place of the
    // accessory.
    if (a_device.strType == kIntegrated) {
      OSLOG(OS_LOG_DEBUG, "pnp: flatbed accessory, discard integrated flatbed (we have an accessory)...");
      return false;
    }
    if (DecideOwn(a_p, a_device, "pnp: flatbed accessory, discard adding flatbed...", &blKeep)) return blKeep;
    OSLOG(OS_LOG_DEBUG, "pnp: flatbed accessory, unrecognized device...");
    return false;
  }
  OSLOG(OS_LOG_ASSERT, "pnp: unrecognized devicetype...<%s>", a_p->strType.c_str());
  return false;
}

}  // namespace

bool DrvPnpChangeFilter(const char* a_szList, DrvPnpFlatbed* a_pflatbed, std::string* a_pstrOut) {
  a_pstrOut->clear();
  if (!a_szList || !a_pflatbed) return false;
  std::string strContent;
  ElementContent(a_szList, "pnpchange", 0, &strContent, nullptr);
  // Wrapping the content again confines the device search to the first pnpchange element; without
  // one the content stays empty and the call ends below.
  const std::string strList = "<pnpchange>" + strContent + "</pnpchange>";
  OSLOG(OS_LOG_DEBUG, "before...<%s>", strList.c_str());
  if (strContent.empty()) {
    OSLOG(OS_LOG_DEBUG, "pnp: discard empty list...");
    return false;
  }
  std::string strOut = "<pnpchange>";
  std::string strDevice;
  size_t sizetAt = 0;
  while (ElementContent(strList, "device", sizetAt, &strDevice, &sizetAt)) {
    const DrvPnpDevice device = {Child(strDevice, "pnp"), Child(strDevice, "model"), Child(strDevice, "devicetype"),
                                 Child(strDevice, "devicefilename")};
    if (Keep(a_pflatbed, device)) strOut += "<device>" + strDevice + "</device>";
  }
  strOut += "</pnpchange>";
  OSLOG(OS_LOG_DEBUG, "after...<%s>", strOut.c_str());
  // Reached when every device was dropped or the content held no device. The rows that change the
  // record also keep their device, so the record is unchanged here.
  if (strOut == "<pnpchange></pnpchange>") return false;
  *a_pstrOut = strOut;
  return true;
}
