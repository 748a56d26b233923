// os_cosdevicelist.cpp: COsDeviceList's records, lock, matching and merging,
// snapshots, discovery rounds and surprise removal.
#include "os_cosdevicelist.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_coslnk.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"

namespace {

// A list holds a few records mostly: a chunk of 64 (400 KB) was taken,
// zero-filled, for each list that held one.
constexpr unsigned kRecordsPerChunk = 8;

// The configuration value of a main-section tag, "" without a store.
// Leading decimal digits as a number (0 when there are none).
unsigned long long Decimal(const char* a_sz) { return strtoull(a_sz, nullptr, 10); }

// Text that does not begin with a number, the empty text included, gives 0, so a setting that is
// absent and one set to 0 look the same to the callers.
long long CfgNumber(unsigned a_uTag) {
  char sz[64];
  OsUsbCfgCopy(a_uTag, sz, sizeof(sz));
  return strtoll(sz, nullptr, 10);
}

// Step 7 of the default match: the key's serial number inside the record's range.
bool InSerialRange(const OsUsbFind* a_pRecord, const OsUsbFind* a_pKey) {
  // A key without a serial number cannot be judged against the range, so it passes.
  if (!a_pKey->szSerialNumber[0]) return true;
  const unsigned long long u64Key = Decimal(a_pKey->szSerialNumber);
  if (a_pRecord->szMinimumSerialNumber[0] && u64Key < Decimal(a_pRecord->szMinimumSerialNumber)) return false;
  if (a_pRecord->szMaximumSerialNumber[0] && u64Key > Decimal(a_pRecord->szMaximumSerialNumber)) return false;
  return true;
}

// The rules are not symmetric: the record is what the list holds and the key is what is being
// looked for, and a blank field means "no condition" only on the side each test checks. The first
// rule that fails ends the comparison.
bool MatchDefault(const OsUsbFind* a_pRecord, const OsUsbFind* a_pKey) {
  if (a_pRecord->lVid != a_pKey->lVid || a_pRecord->lPid != a_pKey->lPid) return false;
  // An undefined wire in the key accepts a record of any wire; an undefined wire in the record
  // does not accept a key that names one.
  if (a_pKey->eosusbwire != OS_USBWIRE_UNDEFINED && a_pKey->eosusbwire != a_pRecord->eosusbwire) return false;
  if (a_pRecord->u32AdapterIndex && a_pKey->u32AdapterIndex && a_pRecord->u32AdapterIndex != a_pKey->u32AdapterIndex)
    return false;
  // Serial numbers are compared as text and only when both sides have one, so "0012" and "12"
  // differ here although they are equal as numbers in the range test.
  if (a_pRecord->szSerialNumber[0] && a_pKey->szSerialNumber[0] &&
      strcmp(a_pRecord->szSerialNumber, a_pKey->szSerialNumber) != 0)
    return false;
  // A key with any ad hoc text sets a strict condition: the text must be exactly "true", and the
  // adapter GUID and the SSID must equal the record's. Any other text matches no record.
  if (a_pKey->szSsidAdhoc[0] &&
      (strcmp(a_pKey->szSsidAdhoc, "true") != 0 || strcasecmp(a_pRecord->szNicGuid, a_pKey->szNicGuid) != 0 ||
       strcmp(a_pRecord->osusbssidname.szHex, a_pKey->osusbssidname.szHex) != 0))
    return false;
  // Here the record sets the condition: a USB record with a device file name rejects a key whose
  // name is empty, as well as one with another name.
  if (a_pRecord->eosusbwire == OS_USBWIRE_USB && a_pRecord->szDeviceFileName[0] &&
      strcasecmp(a_pRecord->szDeviceFileName, a_pKey->szDeviceFileName) != 0)
    return false;
  return InSerialRange(a_pRecord, a_pKey);
}

// With a_blVidPidOnly, equal vendor and product numbers are enough. Otherwise the serial number
// may still separate two devices, but wire, adapter, SSID, file name and serial range are ignored.
bool MatchRelaxed(const OsUsbFind* a_pRecord, const OsUsbFind* a_pKey, bool a_blVidPidOnly) {
  if (a_pRecord->lVid != a_pKey->lVid || a_pRecord->lPid != a_pKey->lPid) return false;
  if (a_blVidPidOnly) return true;
  // Serial numbers count only when both begin with a nonzero decimal number and the configuration
  // does not switch the rule off. "A12" reads as 0, so it matches any serial number; "12A" and
  // "12B" both read as 12, so they are compared as text and differ. The configuration is read
  // last, only when the cheaper tests have passed.
  const bool blSerialRule = a_pRecord->szSerialNumber[0] && a_pKey->szSerialNumber[0] &&
                            Decimal(a_pRecord->szSerialNumber) && Decimal(a_pKey->szSerialNumber) &&
                            CfgNumber(OS_CFGTAG_FORCE_USBSKIPSERIALNUMBERLOCK) == 0;
  return !blSerialRule || strcmp(a_pRecord->szSerialNumber, a_pKey->szSerialNumber) == 0;
}

// Zero in the source means "not given" and leaves the destination as it was, so a merge cannot set
// a number or an enum back to 0.
template <class T>
void TakeNumber(T& a_dst, const T& a_src) {
  if (a_src) a_dst = a_src;
}

// Both arrays share the one N, so a pair of fields with different sizes does not compile. An empty
// source keeps the old text.
template <size_t N>
void TakeText(char (&a_szDst)[N], const char (&a_szSrc)[N]) {
  if (a_szSrc[0]) COsString::SStrCpy(a_szDst, N, a_szSrc);
}

// A merge can raise a flag but not lower it; any nonzero source is stored as 1.
void TakeFlag(unsigned char& a_u8Dst, unsigned char a_u8Src) {
  if (a_u8Src) a_u8Dst = 1;
}

}  // namespace

COsDeviceList::COsDeviceList() : m_poslnk(nullptr) {
  memset(&m_osusbfind, 0, sizeof(m_osusbfind));
  // If this allocation fails the object still exists, with a null list. The methods then behave as
  // for an empty list, and GetSnapshot checks the pointer to report the failure.
  m_poslnk = new (std::nothrow) COsLnk(sizeof(OsUsbFind), kRecordsPerChunk);
  if (!m_poslnk) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
}

COsDeviceList::~COsDeviceList() { delete m_poslnk; }

// With neither a predecessor nor a new head asked for, the list's plain Add is enough; a chosen
// position goes through AddAndLock.
bool COsDeviceList::LinkCreate(const OsUsbFind* a_posusbfind, const OsUsbFind* a_posusbfindAfter, bool a_blNewHead) {
  if (OSSTATEMISSING(m_poslnk, OS_LOG_ERROR, "m_poslnkimpl is null...")) return false;
  if (!a_posusbfindAfter && !a_blNewHead) return m_poslnk->Add(a_posusbfind);
  const bool blAdded = m_poslnk->AddAndLock(a_posusbfind, a_posusbfindAfter, false, a_blNewHead) != nullptr;
  // The unlock also runs when nothing was added. The result was reduced to a bool beforehand, so
  // no record pointer is used after the lock is given up.
  m_poslnk->Unlock();
  return blAdded;
}

// Nothing is unlocked here: the caller fills in or reads the record and then calls LinkUnlock.
OsUsbFind* COsDeviceList::LinkCreateAndLock(const OsUsbFind* a_posusbfind) {
  if (OSSTATEMISSING(m_poslnk, OS_LOG_ERROR, "m_poslnkimpl is null...")) return nullptr;
  return (OsUsbFind*)m_poslnk->AddAndLock(a_posusbfind, nullptr, true, false);
}

// Pass false for a_blLock only while already holding the lock, as the removal loops do to start
// again from the head.
OsUsbFind* COsDeviceList::LinkGetFirstAndLock(const char* a_szOwner, const char* a_szFile, long a_lLine,
                                              bool a_blLock) {
  // No lock is taken in this case, and LinkUnlock does nothing without a list, so a caller can
  // pair the two calls without checking.
  if (!m_poslnk) return nullptr;
  return (OsUsbFind*)m_poslnk->GetFirstAndLock(a_szOwner, a_szFile, (int)a_lLine, a_blLock, !a_blLock);
}

OsUsbFind* COsDeviceList::LinkGetNext(OsUsbFind* a_posusbfind) {
  if (OSSTATEMISSING(m_poslnk, OS_LOG_ERROR, "m_poslnkimpl is null...")) return nullptr;
  return (OsUsbFind*)m_poslnk->GetNext(a_posusbfind);
}

void COsDeviceList::LinkUnlock() {
  if (m_poslnk) m_poslnk->Unlock();
}

bool COsDeviceList::LinkIsEmpty() { return !m_poslnk || m_poslnk->IsEmpty(); }

// Removes at most one record. Wire, vendor and product must be equal; the serial number separates
// records only when both sides have one, so a key without it removes the first device of that
// kind. Pass false for a_blLock when the lock is already held.
void COsDeviceList::LinkRemove(const OsUsbFind* a_posusbfindKey, bool a_blLock) {
  if (!a_posusbfindKey || !m_poslnk) return;
  OsUsbFind* p = LinkGetFirstAndLock("COsDeviceList::LinkFree", __FILE__, __LINE__, a_blLock);
  for (; p; p = LinkGetNext(p)) {
    if (p->eosusbwire != a_posusbfindKey->eosusbwire || p->lVid != a_posusbfindKey->lVid ||
        p->lPid != a_posusbfindKey->lPid)
      continue;
    if (p->szSerialNumber[0] && a_posusbfindKey->szSerialNumber[0] &&
        strcmp(p->szSerialNumber, a_posusbfindKey->szSerialNumber) != 0)
      continue;
    // The item itself is the key: the list removes the first equal record.
    m_poslnk->Remove(p, false, false);
    // The record p points at has just been removed, so the walk must not step on from it.
    break;
  }
  if (a_blLock) LinkUnlock();
}

void COsDeviceList::LinkRemoveAll() {
  if (m_poslnk) m_poslnk->Remove(nullptr, true, true);
}

// For a caller that already holds the lock, as during a walk; the pointer must not be used
// afterwards.
void COsDeviceList::LinkRemoveRecord(OsUsbFind* a_posusbfind) {
  // The item itself is the key: the list removes the first equal record.
  if (a_posusbfind && m_poslnk) m_poslnk->Remove(a_posusbfind, false, false);
}

// The lock is held on return whether or not a record was found, so the caller calls LinkUnlock
// after a null result too. The first match in list order wins, and a_blVidPidOnly has an effect
// only together with a_blRelaxed.
OsUsbFind* COsDeviceList::FindAndLock(const char* a_szOwner, const char* a_szFile, long a_lLine,
                                      const OsUsbFind* a_posusbfindKey, bool a_blRelaxed, bool a_blVidPidOnly) {
  OsUsbFind* p = LinkGetFirstAndLock(a_szOwner, a_szFile, a_lLine, true);
  // Tested after locking, so that a null key leaves the lock in the same state as a failed search.
  if (!a_posusbfindKey) return nullptr;
  for (; p; p = LinkGetNext(p)) {
    if (a_blRelaxed ? MatchRelaxed(p, a_posusbfindKey, a_blVidPidOnly) : MatchDefault(p, a_posusbfindKey)) return p;
  }
  return nullptr;
}

// Leaves the lock to the caller as FindAndLock does. Either name is enough for a match, compared
// with case.
OsUsbFind* COsDeviceList::FindDnsAndLock(const char* a_szOwner, const char* a_szFile, long a_lLine, uint32_t,
                                         const OsUsbFind* a_posusbfindKey, EOSUSBMONITORACTION*) {
  OsUsbFind* p = LinkGetFirstAndLock(a_szOwner, a_szFile, a_lLine, true);
  if (!a_posusbfindKey) return nullptr;
  for (; p; p = LinkGetNext(p)) {
    // The adapter must be equal even when it is 0, unlike in MatchDefault, where 0 on either side
    // accepts any adapter.
    if (p->u32AdapterIndex != a_posusbfindKey->u32AdapterIndex) continue;
    if (!strcmp(p->szMdnsName, a_posusbfindKey->szMdnsName) || !strcmp(p->szHostName, a_posusbfindKey->szHostName))
      return p;
  }
  return nullptr;
}

// Merges what s knows into d and keeps what d has where s is blank, so partial reports about one
// device add up. It takes no lock: when d is a record in a list, the caller must hold that list's
// lock.
bool COsDeviceList::Update(OsUsbFind* d, const OsUsbFind* s) {
  if (!d || !s) {
    OSLOG(OS_LOG_ERROR, "null argument...");
    return false;
  }
  TakeNumber(d->eosusbwire, s->eosusbwire);
  TakeText(d->szGroup, s->szGroup);
  TakeText(d->szModelName, s->szModelName);
  // The serial number comes from the first source that has one: USB, then network, then the
  // general field. If s has "U1" for USB and "N1" for the network, d gets "U1".
  if (s->szUsbSerialNumber[0])
    COsString::SStrCpy(d->szSerialNumber, sizeof(d->szSerialNumber), s->szUsbSerialNumber);
  else if (s->szNetSerialNumber[0])
    COsString::SStrCpy(d->szSerialNumber, sizeof(d->szSerialNumber), s->szNetSerialNumber);
  else
    TakeText(d->szSerialNumber, s->szSerialNumber);
  TakeNumber(d->sizetMaxChunkSize, s->sizetMaxChunkSize);
  // Only the pointer is copied, so both records then refer to the same object.
  if (s->posusbinfo) d->posusbinfo = s->posusbinfo;
  TakeNumber(d->eosusbversion, s->eosusbversion);
  TakeNumber(d->lVid, s->lVid);
  TakeNumber(d->lPid, s->lPid);
  // Taken whatever it holds, unlike the fields around it, so a blank inquiry in s replaces the one
  // in d.
  d->osscsiinquiry = s->osscsiinquiry;
  TakeNumber(d->eosusbconnection, s->eosusbconnection);
  TakeText(d->szAddress, s->szAddress);
  TakeText(d->szDeviceFileName, s->szDeviceFileName);
  TakeText(d->szDeviceType, s->szDeviceType);
  TakeText(d->szFlatbedIntegrated, s->szFlatbedIntegrated);
  TakeNumber(d->eosusbfindflags, s->eosusbfindflags);
  TakeFlag(d->u8SimDefault, s->u8SimDefault);
  TakeNumber(d->u32Pnp, s->u32Pnp);
  TakeFlag(d->u8Cached, s->u8Cached);
  TakeText(d->szDeviceFriendlyName, s->szDeviceFriendlyName);
  TakeText(d->szFolder, s->szFolder);
  TakeText(d->szMfg, s->szMfg);
  TakeText(d->szMdl, s->szMdl);
  TakeFlag(d->u8Complete, s->u8Complete);
  TakeFlag(d->u8Found, s->u8Found);
  TakeText(d->szDirectory, s->szDirectory);
  TakeText(d->szResourceModelName, s->szResourceModelName);
  TakeText(d->szResourceDeviceType, s->szResourceDeviceType);
  TakeText(d->szResourceDeviceFileName, s->szResourceDeviceFileName);
  TakeNumber(d->u32AdapterIndex, s->u32AdapterIndex);
  TakeText(d->szSuffix, s->szSuffix);
  TakeText(d->szNicDescription, s->szNicDescription);
  TakeText(d->szNicFriendlyName, s->szNicFriendlyName);
  TakeText(d->szNicGuid, s->szNicGuid);
  // The structure is taken as a whole when its hex form is filled, so its parts stay those of one
  // network.
  if (s->osusbssidname.szHex[0]) d->osusbssidname = s->osusbssidname;
  TakeText(d->szSsidAdhoc, s->szSsidAdhoc);
  TakeNumber(d->u32Mtu, s->u32Mtu);
  TakeText(d->szIpDns, s->szIpDns);
  TakeText(d->szIpv4, s->szIpv4);
  TakeText(d->szIpv6, s->szIpv6);
  if (s->au8Ipv4Address[0]) memcpy(d->au8Ipv4Address, s->au8Ipv4Address, sizeof(d->au8Ipv4Address));
  if (s->au8Ipv6Address[0]) memcpy(d->au8Ipv6Address, s->au8Ipv6Address, sizeof(d->au8Ipv6Address));
  TakeText(d->szLockPortIn, s->szLockPortIn);
  TakeText(d->szLockPortOut, s->szLockPortOut);
  TakeText(d->szEventPortIn, s->szEventPortIn);
  TakeText(d->szService, s->szService);
  TakeNumber(d->u32Ttl, s->u32Ttl);
  TakeText(d->szHostName, s->szHostName);
  TakeText(d->szMdnsName, s->szMdnsName);
  TakeNumber(d->u16Priority, s->u16Priority);
  TakeNumber(d->u16Weight, s->u16Weight);
  TakeText(d->szNetSerialNumber, s->szNetSerialNumber);
  if (s->au8Txt[0]) memcpy(d->au8Txt, s->au8Txt, sizeof(d->au8Txt));
  TakeFlag(d->u8Connected, s->u8Connected);
  TakeNumber(d->u32Tls, s->u32Tls);
  TakeNumber(d->u32MdnsNeeded, s->u32MdnsNeeded);
  TakeNumber(d->u32Rev, s->u32Rev);
  TakeText(d->szUsbSerialNumber, s->szUsbSerialNumber);
  TakeText(d->szMinimumSerialNumber, s->szMinimumSerialNumber);
  TakeText(d->szMaximumSerialNumber, s->szMaximumSerialNumber);
  TakeNumber(d->i64LastSeen, s->i64LastSeen);
  return true;
}

// The caller owns the result and deletes it. Null can mean a null list, no record of the wanted
// wire or a failure, and only the log tells a failure apart. Of the filter, only the wire is used.
COsDeviceList* COsDeviceList::GetSnapshot(COsDeviceList* a_posdevicelist, const OsUsbFind* a_posusbfindFilter) {
  if (!a_posdevicelist) return nullptr;
  const EOSUSBWIRE eosusbwire = a_posusbfindFilter ? a_posusbfindFilter->eosusbwire : OS_USBWIRE_UNDEFINED;
  COsDeviceList* posSnapshot = nullptr;
  bool blFailed = false;
  // The source stays locked for the whole walk, so the snapshot shows one moment of the list.
  for (OsUsbFind* p = a_posdevicelist->LinkGetFirstAndLock("COsDeviceList::GetSnapshot", __FILE__, __LINE__, true);
       p && !blFailed; p = a_posdevicelist->LinkGetNext(p)) {
    if (eosusbwire != OS_USBWIRE_UNDEFINED && p->eosusbwire != eosusbwire) continue;
    // Made at the first record that passes the filter, so a search without matches allocates
    // nothing and returns null.
    if (!posSnapshot) {
      posSnapshot = new (std::nothrow) COsDeviceList();
      if (!posSnapshot || !posSnapshot->m_poslnk) {
        OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
        blFailed = true;
      }
    }
    if (!blFailed && !posSnapshot->LinkCreate(p)) {
      OSLOG(OS_LOG_ERROR, "LinkCreate failed...");
      blFailed = true;
    }
  }
  a_posdevicelist->LinkUnlock();
  // A partial snapshot is not handed out, since a caller could take the absent devices for removed
  // ones.
  if (blFailed) {
    delete posSnapshot;
    return nullptr;
  }
  return posSnapshot;
}

// Closes a discovery round: DeviceFoundClearAll lowers the marks, the round raises them on the
// devices it sees, and the records still unmarked are reported and removed here. The callback runs
// while the list is locked.
void COsDeviceList::DeviceFoundRemoveIfNotFound(void (*a_pfnCallback)(OsUsbFind*, void*), void* a_pvArgument) {
  OsUsbFind* p = LinkGetFirstAndLock("COsDeviceList::DeviceFoundRemoveIfNotFound", __FILE__, __LINE__, true);
  while (p) {
    if (p->u8Found) {
      p = LinkGetNext(p);
      continue;
    }
    if (a_pfnCallback) {
      // The callback gets a copy, so marking it complete and removed leaves the list's record
      // untouched. The copy lasts only for the call.
      OsUsbFind osusbfind = *p;
      osusbfind.u8Complete = 1;
      osusbfind.u32Pnp = OS_USBMONITORACTION_REMOVED;
      a_pfnCallback(&osusbfind, a_pvArgument);
    }
    OSLOG(OS_LOG_DEBUG, "usbpnp>>> mdns remove usb %04x/%04x rev=%04x sn=%s %s %s", p->lVid, p->lPid, p->u32Rev,
          p->szUsbSerialNumber, p->szDeviceFriendlyName, p->szDeviceFileName);
    m_poslnk->Remove(p, false, false);
    // The removed record cannot lead to the next one, so the walk starts again from the head, with
    // the lock still held. With A found and B and C not, it visits A, B, A, C, A and ends; each
    // restart follows a removal, so the loop comes to an end.
    p = LinkGetFirstAndLock("COsDeviceList::DeviceFoundRemoveIfNotFound", __FILE__, __LINE__, false);
  }
  LinkUnlock();
}

void COsDeviceList::DeviceFoundClearAll() {
  for (OsUsbFind* p = LinkGetFirstAndLock("COsDeviceList::DeviceFoundClearAll", __FILE__, __LINE__, true); p;
       p = LinkGetNext(p)) {
    // A static address keeps its mark, so a round that does not see the device does not remove it.
    if (p->eosusbwire != OS_USBPIPE_STATICIP) p->u8Found = 0;
  }
  LinkUnlock();
}

void COsDeviceList::SetSurpriseRemoval(OsUsbFind* a_posusbfind, bool a_blOn) {
  if (!a_posusbfind) {
    OSLOG(OS_LOG_ERROR, "a_posusbfind is null");
    return;
  }
  // Handled before the static address test, so switching off works for every wire. It also reloads
  // the countdown from the configuration, which switching on leaves alone.
  if (!a_blOn) {
    a_posusbfind->u8SurpriseRemoval = 0;
    a_posusbfind->i32SurpriseCountdown = (int32_t)CfgNumber(OS_CFGTAG_FORCE_NETSURPRISECOUNTDOWN);
    return;
  }
  if (a_posusbfind->eosusbwire == OS_USBPIPE_STATICIP) {
    OSLOG(OS_LOG_ERROR, "Denied attempt to set surprise removal on staticip...");
    return;
  }
  a_posusbfind->u8SurpriseRemoval = 1;
}

// Reports a pending removal once and uses up one count. With a countdown of 2, two rounds of
// setting and getting give true and leave 1, then 0; the third gives OS_STS_FAIL.
EOSSTS COsDeviceList::GetSurpriseRemoval(OsUsbFind* a_posusbfind, bool* a_pblRemoval) {
  if (a_pblRemoval) *a_pblRemoval = false;
  if (!a_posusbfind || !a_posusbfind->u8SurpriseRemoval) return OS_STS_SUCCESS;
  // The flag stays set here, so further calls keep failing until SetSurpriseRemoval switches it
  // off and reloads the countdown.
  if (a_posusbfind->i32SurpriseCountdown <= 0) return OS_STS_FAIL;
  a_posusbfind->u8SurpriseRemoval = 0;
  a_posusbfind->i32SurpriseCountdown--;
  if (a_pblRemoval) *a_pblRemoval = true;
  return OS_STS_SUCCESS;
}
