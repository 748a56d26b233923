// os_coslinuxudevadm_parse.cpp: udevadm's event blocks ("UDEV ..." header,
// NAME=value property lines, an empty line) parsed into device records.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "os_cosdevicelist.h"
#include "os_coslinuxudevadm.h"
#include "os_coslinuxudevadm_impl.h"
#include "os_cosnetclass.h"
#include "os_cosstring.h"

namespace {

// The value of a "NAME=value" line when it begins with the prefix (null
// otherwise).
const char* Value(const char* a_szLine, const char* a_szPrefix) {
  // The prefixes passed in end with "=", so a longer property name that merely starts alike does
  // not match. The result points into the caller's line and still carries its line end.
  const size_t sizet = strlen(a_szPrefix);
  return strncmp(a_szLine, a_szPrefix, sizet) == 0 ? a_szLine + sizet : nullptr;
}

// Copies a value cut at a carriage return or line feed.
void UdevCopyCut(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  // The copy comes first so that the caller's line stays untouched. With no line end in the copy,
  // strcspn gives its full length and the zero lands on the existing terminator.
  COsString::SStrCpy(a_szDst, a_sizetDst, a_szSrc);
  a_szDst[strcspn(a_szDst, "\r\n")] = 0;
}

// The header line of an event: starts it, with the action it names.
bool StartEvent(COsLinuxUdevadmImpl& a_impl, OsUsbFind* a_posusbfind, const char* a_szLine) {
  // The banner line that udevadm prints at its start, "UDEV - the event which...", matches too.
  // Its block holds no properties, so the USB record still has zero ids at the empty line and is
  // not reported.
  if (strncmp(a_szLine, "UDEV ", 5) != 0) return false;
  a_impl.m_blInEvent = true;
  a_impl.m_blWlan = false;
  // Clears what the previous event left, so a property missing from this block reads as zero or
  // empty. For an action other than add or remove, u32Pnp stays as cleared here.
  memset(a_posusbfind, 0, sizeof(*a_posusbfind));
  if (strstr(a_szLine, " add "))
    a_posusbfind->u32Pnp = OS_USBMONITORACTION_ADDED;
  else if (strstr(a_szLine, " remove "))
    a_posusbfind->u32Pnp = OS_USBMONITORACTION_REMOVED;
  return true;
}

// A line of at most 2 characters (the empty line, with its line end).
bool EndsEvent(const char* a_szLine) { return strlen(a_szLine) <= 2; }

}  // namespace

// Collects one block over many calls: the header resets the record, property lines fill it and the
// empty line decides. The caller must therefore pass the same record until true comes back.
bool COsLinuxUdevadm::ParseLineUsb(OsUsbFind* a_posusbfind, const char* a_szLine) {
  if (!m_poslinuxudevadmimpl || !a_posusbfind || !a_szLine) return false;
  COsLinuxUdevadmImpl& impl = *m_poslinuxudevadmimpl;
  if (StartEvent(impl, a_posusbfind, a_szLine)) return false;
  // After a block has ended, a second empty line is dropped here, so the same record is not
  // reported twice.
  if (!impl.m_blInEvent && !strstr(a_szLine, "(usb)")) return false;
  if (EndsEvent(a_szLine)) {
    impl.m_blInEvent = false;
    if (!a_posusbfind->lVid || !a_posusbfind->lPid) return false;
    a_posusbfind->eosusbwire = OS_USBWIRE_USB;
    COsDeviceList* posdevicelist = impl.m_posdevicelistConfigured;
    if (!posdevicelist) return true;
    // The configured record is merged while the list is still locked. The unlock follows whether
    // or not a match was found, and afterwards p is only compared with null, not read.
    OsUsbFind* p = posdevicelist->FindAndLock("COsLinuxUdevadm::ParseLineUsb", __FILE__, __LINE__, a_posusbfind, false,
                                              false);
    if (p) COsDeviceList::Update(a_posusbfind, p);
    posdevicelist->LinkUnlock();
    return p != nullptr;
  }
  const char* sz;
  // The ids are hexadecimal without a prefix: "ID_VENDOR_ID=1234" gives 0x1234, which is 4660.
  // strtoul stops at the line end, so numbers need no cutting.
  if ((sz = Value(a_szLine, "ID_VENDOR_ID=")))
    a_posusbfind->lVid = (uint32_t)strtoul(sz, nullptr, 16);
  else if ((sz = Value(a_szLine, "ID_MODEL_ID=")))
    a_posusbfind->lPid = (uint32_t)strtoul(sz, nullptr, 16);
  else if ((sz = Value(a_szLine, "ID_REVISION=")))
    a_posusbfind->u32Rev = (uint32_t)strtoul(sz, nullptr, 16);
  else if ((sz = Value(a_szLine, "ID_SERIAL_SHORT="))) {
    UdevCopyCut(a_posusbfind->szSerialNumber, sizeof(a_posusbfind->szSerialNumber), sz);
    UdevCopyCut(a_posusbfind->szUsbSerialNumber, sizeof(a_posusbfind->szUsbSerialNumber), sz);
  }
  return false;
}

// Works block by block like ParseLineUsb, but also keeps m_blWlan between calls, because DEVTYPE
// may arrive well before the empty line where the interface is classified.
bool COsLinuxUdevadm::ParseLineNic(OsUsbFind* a_posusbfind, const char* a_szLine) {
  if (!m_poslinuxudevadmimpl || !a_posusbfind || !a_szLine) return false;
  COsLinuxUdevadmImpl& impl = *m_poslinuxudevadmimpl;
  if (StartEvent(impl, a_posusbfind, a_szLine)) return false;
  if (!impl.m_blInEvent && !strstr(a_szLine, "(net)")) return false;
  if (EndsEvent(a_szLine)) {
    impl.m_blInEvent = false;
    const char* szName = a_posusbfind->szNicFriendlyName;
    // A block without an INTERFACE= line gets here with an empty name.
    if (!COsNetClass::IsPlainInterfaceName(szName)) return false;
    // A removed interface is gone from sysfs: it is taken by its name.
    if (a_posusbfind->u32Pnp == OS_USBMONITORACTION_REMOVED) return true;
    a_posusbfind->eosusbwire = COsNetClass::Classify(szName, impl.m_blWlan ? "wlan" : nullptr);
    return a_posusbfind->eosusbwire != OS_USBWIRE_UNDEFINED;
  }
  const char* sz;
  if ((sz = Value(a_szLine, "ID_MODEL_FROM_DATABASE=")))
    UdevCopyCut(a_posusbfind->szNicDescription, sizeof(a_posusbfind->szNicDescription), sz);
  else if ((sz = Value(a_szLine, "ID_OUI_FROM_DATABASE="))) {
    // The model name wins over the maker's name in either order: this one fills only an empty
    // description, while the model line overwrites whatever is there.
    if (!a_posusbfind->szNicDescription[0])
      UdevCopyCut(a_posusbfind->szNicDescription, sizeof(a_posusbfind->szNicDescription), sz);
  } else if ((sz = Value(a_szLine, "INTERFACE=")))
    UdevCopyCut(a_posusbfind->szNicFriendlyName, sizeof(a_posusbfind->szNicFriendlyName), sz);
  else if ((sz = Value(a_szLine, "ID_NET_NAME_MAC=")))
    UdevCopyCut(a_posusbfind->szNicGuid, sizeof(a_posusbfind->szNicGuid), sz);
  else if ((sz = Value(a_szLine, "IFINDEX=")))
    a_posusbfind->u32AdapterIndex = (uint32_t)strtoul(sz, nullptr, 10);
  else if ((sz = Value(a_szLine, "DEVTYPE=")))
    impl.m_blWlan = strncmp(sz, "wlan", 4) == 0 && strspn(sz + 4, "\r\n") == strlen(sz + 4);
  return false;
}
