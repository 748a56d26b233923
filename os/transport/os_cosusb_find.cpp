// os_cosusb_find.cpp: the transport's probe and the searches over it: the
// first and next found device (the current device is the first), the
// devices of a selection and the constraints of the registered list.
#include <cstdlib>
#include <cstring>
#include <new>

#include "os_cosdevicelist.h"
#include "os_coslog.h"
#include "os_cosusb_impl.h"
#include "os_cosusbprobe.h"

namespace {

// The probe's next record of the group (any group when it is empty).
OsUsbInfo* InGroup(COsUsbProbe* a_posusbprobe, OsUsbInfo* a_p, const char* a_szGroup) {
  // Tests the record passed in before moving on, so the caller fetches the first candidate itself.
  // The skipping advances the probe's own position, which is why a later GetNext goes on behind
  // the record returned here.
  while (a_p && a_szGroup && a_szGroup[0] && strcmp(a_p->osusbfind.szGroup, a_szGroup) != 0)
    a_p = a_posusbprobe->GetNext();
  return a_p;
}

// A walk's record into the caller's: 0, or 6 at the end.
EOSSTS Hand(OsUsbInfo* a_p, OsUsbFind* a_posusbfind) {
  if (!a_p) return OS_STS_NOTFOUND;
  *a_posusbfind = a_p->osusbfind;
  // The copied find record is made to point at the probe's record, not at a copy of it.
  a_posusbfind->posusbinfo = a_p;
  return OS_STS_SUCCESS;
}

bool Refused(OsUsbFind* a_posusbfind) {
  if (a_posusbfind) return false;
  OSLOG(OS_LOG_ERROR, "usb>>> a_posusbfind is null...");
  return true;
}

}  // namespace

// The pointer is replaced without deleting an earlier probe, so DeleteProbe has to come first when
// one exists. The list choice is stored before the allocation and therefore stays set even when
// this returns false.
bool COsUsbImpl::CreateProbe(COsUsbPnpList* a_posusbpnplist, bool a_blUseNewPnpList) {
  m_p->blUseNewPnpList = a_blUseNewPnpList;
  m_p->posusbprobe = new (std::nothrow) COsUsbProbe(m_p->posusbOwner, a_posusbpnplist, a_blUseNewPnpList);
  if (!m_p->posusbprobe) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return false;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_p->posusbprobe, (int)sizeof(COsUsbProbe),
        "COsUsbProbe");
  return true;
}

// May be called again without harm to the state, since the pointer is cleared. Clearing blFound
// makes FindNextConnected refuse until FindFirstConnected has succeeded on a new probe. The
// current device record is left alone.
void COsUsbImpl::DeleteProbe() {
  if (!m_p->posusbprobe) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_p->posusbprobe);
  delete m_p->posusbprobe;
  m_p->posusbprobe = nullptr;
  m_p->blFound = false;
}

// Replaces the probe's data with what the device itself reports. Simulated devices, network
// devices and a missing USB library leave the record unchanged, and so does any failure: there is
// no result to check.
void COsUsbImpl::ReadDeviceIdentity(OsUsbInfo* a_posusbinfo) {
  // A probe only stamps a placeholder serial number; the lock file and the
  // caller need the scanner's own, so that two scanners of a model differ.
  if (m_p->blSimulation || !m_p->posopenusb || a_posusbinfo->osusbfind.eosusbwire != OS_USBWIRE_USB) return;
  // The read goes into a scratch copy, so that a read failing halfway cannot leave the caller's
  // record partly overwritten.
  OsUsbInfo* posusbinfoRead = (OsUsbInfo*)malloc(sizeof(OsUsbInfo));
  if (!posusbinfoRead) return;
  *posusbinfoRead = *a_posusbinfo;
  if (GnuGetInfo(a_posusbinfo->u64DeviceId, posusbinfoRead) == OS_STS_SUCCESS) {
    // A device without a serial number keeps the probe's placeholder.
    if (!posusbinfoRead->osusbfind.szSerialNumber[0])
      memcpy(posusbinfoRead->osusbfind.szSerialNumber, a_posusbinfo->osusbfind.szSerialNumber,
             sizeof(posusbinfoRead->osusbfind.szSerialNumber));
    *a_posusbinfo = *posusbinfoRead;
  }
  free(posusbinfoRead);
}

// Runs a fresh probe and makes the first record of the group the current device. It is refused
// while a device is open, because it overwrites the record that describes the current device.
EOSSTS COsUsbImpl::FindFirstConnected(OsUsbFind* a_posusbfind, const char* a_szGroup) {
  OsUsbState* p = m_p;
  if (p->lIsOpen) {
    OSLOG(OS_LOG_ERROR, "usb>>> device is already open...");
    return OS_STS_FAIL;
  }
  if (Refused(a_posusbfind)) return OS_STS_FAIL;
  if (!p->posusbprobe) {
    OSLOG(OS_LOG_ERROR, "usb>>> nothing found...");
    return OS_STS_FAIL;
  }
  const EOSSTS eossts = p->posusbprobe->Probe();
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usb>>> nothing found...");
    return eossts;
  }
  // Once set, simulation stays set for this object. It has to be known before ReadDeviceIdentity
  // below, which must not query hardware for a simulated device.
  p->blSimulation = p->blSimulation || p->posusbprobe->IsSimulation();
  OsUsbInfo* pfound = InGroup(p->posusbprobe, p->posusbprobe->GetFirst(), a_szGroup);
  if (!pfound) return OS_STS_NOTFOUND;
  // The current device is a record of this object's own (a copy of the
  // probe's), so that a device the caller describes can be opened too.
  if (!p->posusbinfo) {
    // Allocated on the first search only; later searches overwrite the same record, so pointers to
    // it stay valid from one search to the next. blInfoOwned records that this object allocated
    // it.
    p->posusbinfo = (OsUsbInfo*)calloc(1, sizeof(OsUsbInfo));
    if (!p->posusbinfo) {
      OSLOG(OS_LOG_ERROR, "usb>>> OsMemAlloc failed...");
      return OS_STS_FAIL;
    }
    p->blInfoOwned = true;
  }
  *p->posusbinfo = *pfound;
  ReadDeviceIdentity(p->posusbinfo);
  OsUsbFind& f = p->posusbinfo->osusbfind;
  // The self pointer and the connected state are set after the copy from the probe and the
  // identity read, as both write the whole record and could undo them.
  f.posusbinfo = p->posusbinfo;
  f.eosusbconnection = OS_USBCONNECTION_CONNECTED;
  p->posusbinfo->u32State = OS_USBCONNECTION_CONNECTED;
  *a_posusbfind = f;
  COsDeviceList::Update(a_posusbfind, &f);
  // Set only after the caller's record has been filled; FindNextConnected takes it as the sign
  // that there is a walk to continue.
  p->blFound = true;
  OSLOG(OS_LOG_DEBUG, "usb>>> we found something...");
  return OS_STS_SUCCESS;
}

// Continues the probe's walk from where the last search stopped, without probing again. The
// current device stays the one FindFirstConnected chose. Passing another group here filters only
// the records still to come.
EOSSTS COsUsbImpl::FindNextConnected(OsUsbFind* a_posusbfind, const char* a_szGroup) {
  OsUsbState* p = m_p;
  if (!p->blFound || !p->posusbprobe) {
    OSLOG(OS_LOG_ERROR, "usb>>> must call FindFirst first...");
    return OS_STS_FAIL;
  }
  if (p->lIsOpen) {
    OSLOG(OS_LOG_ERROR, "usb>>> device is already open...");
    return OS_STS_FAIL;
  }
  if (Refused(a_posusbfind)) return OS_STS_FAIL;
  OsUsbInfo* pnext = InGroup(p->posusbprobe, p->posusbprobe->GetNext(), a_szGroup);
  if (!pnext) return OS_STS_NOTFOUND;
  // The serial number is read into a scratch copy, so the probe's record keeps its placeholder.
  // The caller gets the values read from the device, together with a pointer to the probe's
  // record.
  OsUsbInfo* posusbinfoRead = (OsUsbInfo*)malloc(sizeof(OsUsbInfo));
  if (!posusbinfoRead) {
    OSLOG(OS_LOG_ERROR, "usb>>> OsMemAlloc failed...");
    return OS_STS_FAIL;
  }
  *posusbinfoRead = *pnext;
  ReadDeviceIdentity(posusbinfoRead);
  *a_posusbfind = posusbinfoRead->osusbfind;
  a_posusbfind->posusbinfo = pnext;
  free(posusbinfoRead);
  return OS_STS_SUCCESS;
}

// Walks the probe's online records without starting a probe and without reading the devices'
// identities. Unlike the connected searches it also works while a device is open, and a missing
// probe counts as an empty list, not as a failure.
EOSSTS COsUsbImpl::FindFirstDeviceSelection(OsUsbFind* a_posusbfind) {
  if (Refused(a_posusbfind)) return OS_STS_FAIL;
  return m_p->posusbprobe ? Hand(m_p->posusbprobe->GetFirstOnline(), a_posusbfind) : OS_STS_NOTFOUND;
}

EOSSTS COsUsbImpl::FindNextDeviceSelection(OsUsbFind* a_posusbfind) {
  if (Refused(a_posusbfind)) return OS_STS_FAIL;
  return m_p->posusbprobe ? Hand(m_p->posusbprobe->GetNextOnline(), a_posusbfind) : OS_STS_NOTFOUND;
}

// The same kind of walk over the probe's filter records, where again a missing probe gives "not
// found".
EOSSTS COsUsbImpl::FindFirstConstraint(OsUsbFind* a_posusbfind) {
  if (Refused(a_posusbfind)) return OS_STS_FAIL;
  return m_p->posusbprobe ? Hand(m_p->posusbprobe->GetFirstFilter(), a_posusbfind) : OS_STS_NOTFOUND;
}

EOSSTS COsUsbImpl::FindNextConstraint(OsUsbFind* a_posusbfind) {
  if (Refused(a_posusbfind)) return OS_STS_FAIL;
  return m_p->posusbprobe ? Hand(m_p->posusbprobe->GetNextFilter(), a_posusbfind) : OS_STS_NOTFOUND;
}

// ---- The public searches ----

#define FIND_FORWARD(call)                                                                     \
  do {                                                                                         \
    if (OSSTATEMISSING(m_posusbimpl, OS_LOG_ERROR, "m_posusbimpl is null...")) return OS_STS_FAIL; \
    return m_posusbimpl->call;                                                                 \
  } while (0)

// The macro returns on both of its paths, so these methods need no return statement of their own.
// A missing implementation object gives OS_STS_FAIL.
EOSSTS COsUsb::FindNextConnected(OsUsbFind* a_posusbfind, const char* a_szGroup) {
  FIND_FORWARD(FindNextConnected(a_posusbfind, a_szGroup));
}
EOSSTS COsUsb::FindFirstDeviceSelection(OsUsbFind* a_posusbfind) { FIND_FORWARD(FindFirstDeviceSelection(a_posusbfind)); }
EOSSTS COsUsb::FindNextDeviceSelection(OsUsbFind* a_posusbfind) { FIND_FORWARD(FindNextDeviceSelection(a_posusbfind)); }
EOSSTS COsUsb::FindFirstConstraint(OsUsbFind* a_posusbfind) { FIND_FORWARD(FindFirstConstraint(a_posusbfind)); }
EOSSTS COsUsb::FindNextConstraint(OsUsbFind* a_posusbfind) { FIND_FORWARD(FindNextConstraint(a_posusbfind)); }

#undef FIND_FORWARD
