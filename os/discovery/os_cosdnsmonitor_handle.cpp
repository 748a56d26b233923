// os_cosdnsmonitor_handle.cpp: one browser line applied to the found list:
// a resolved service becomes a record (completed from its adapter and the
// model list) and is announced; a removed one is announced and taken out;
// net.list follows.
#include <arpa/inet.h>

#include <cstring>

#include "os_cosdevicelist.h"
#include "os_cosdnsmonitor.h"
#include "os_cosdnsnics.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb.h"
#include "os_cosdnsmonitor_state.h"

namespace {

// Its sizeof is 20, the 19 characters and the terminator, which the length sum in MdnsName relies
// on.
const char kService[] = "_scanner._tcp.local";

// The service's mDNS name, a long instance name cut to the field.
void MdnsName(const char* a_szInstance, char* a_szName, size_t a_sizetName) {
  char szName[512];
  // Leaves room for the dot and the service: 512 - 20 - 1 = 491 bytes, so at most 490 characters
  // of the instance. With 1 and 19 more that makes 510 characters, which fit. "Scan" becomes
  // "Scan._scanner._tcp.local".
  OsDnsSdCut(szName, sizeof(szName) - sizeof(kService) - 1, a_szInstance);
  COsString::SStrCat(szName, sizeof(szName), ".");
  COsString::SStrCat(szName, sizeof(szName), kService);
  OsDnsSdCut(a_szName, a_sizetName, szName);
}

void CopyText(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) { OsDnsSdCut(a_szDst, a_sizetDst, a_szSrc); }

// The adapter's data that a found record carries.
void FromAdapter(const SocketInfo& a_socketinfo, OsUsbFind* a_posusbfind) {
  CopyText(a_posusbfind->szNicGuid, sizeof(a_posusbfind->szNicGuid), a_socketinfo.szIdentifier);
  CopyText(a_posusbfind->szNicDescription, sizeof(a_posusbfind->szNicDescription), a_socketinfo.szDescription);
  CopyText(a_posusbfind->szNicFriendlyName, sizeof(a_posusbfind->szNicFriendlyName), a_socketinfo.szFriendlyName);
  CopyText(a_posusbfind->szSuffix, sizeof(a_posusbfind->szSuffix), a_socketinfo.szSuffix);
  a_posusbfind->u32Mtu = a_socketinfo.u32Mtu;
  // The argument is const, so its member could only be passed on as a pointer to const; the local
  // copy gives SsidNameCopy a plain pointer.
  OsUsbSsidName osusbssidname = a_socketinfo.osusbssidname;
  COsUsb::SsidNameCopy(&a_posusbfind->osusbssidname, &osusbssidname);
}

}  // namespace

// Both kinds of line pass the same checks on form and interface. A resolved one then adds a record
// unless it is known, and a removal takes out the first match. Lines that fail a check return
// early and leave the list and net.list alone.
void COsDnsMonitor::HandleLine(char* a_szLine) {
  if (!m_p || !m_p->posdevicelistFound || !a_szLine) return;
  OsDnsSdLine osdnssdline;
  if (!OsDnsSdSplitLine(a_szLine, &osdnssdline)) return;
  const char* szEvent = osdnssdline.apszField[0];
  const bool blResolved = !strcmp(szEvent, "=");
  // Anything that is neither "=" nor contains a minus is dropped, such as a "+" event, which only
  // says that a service was seen and not yet resolved.
  if (!blResolved && !strchr(szEvent, '-')) return;
  uint32_t u32Index = 0;
  EOSUSBWIRE eosusbwire = OS_USBWIRE_UNDEFINED;
  if (!OsDnsSdInterface(osdnssdline.apszField[1], &u32Index, &eosusbwire)) return;
  // Built once for both branches: the add stores this name and the removal compares against it, so
  // both must be composed and cut the same way.
  char szMdnsName[256];
  MdnsName(osdnssdline.apszField[3], szMdnsName, sizeof(szMdnsName));
  COsDeviceList* posdevicelistFound = m_p->posdevicelistFound;

  if (blResolved) {
    static thread_local OsUsbFind s_osusbfindWork;
    OsUsbFind& work = s_osusbfindWork;
    // The work record outlives the call, so it is cleared each time. Otherwise an IPv6 line would
    // still carry the IPv4 address of the line before.
    memset(&work, 0, sizeof(work));
    work.eosusbwire = eosusbwire;
    work.u32AdapterIndex = u32Index;
    if (!OsDnsSdParseResolved(&osdnssdline, &work)) return;
    SocketInfo socketinfo;
    // This lookup also applies the forced adapter setting: AddAdapter leaves other adapters out of
    // the layer, so scanners seen on them end here.
    if (!m_p->posdnsnics || !m_p->posdnsnics->FindSocketInfo(u32Index, &socketinfo)) return;
    FromAdapter(socketinfo, &work);
    // Adapter index, vendor, product and serial number together identify a record. A scanner
    // resolved over IPv4 and then IPv6 on one adapter is added once, while the same scanner on two
    // adapters gets two records.
    bool blKnown = false;
    for (OsUsbFind* p = posdevicelistFound->LinkGetFirstAndLock("COsDnsMonitor::PopenDataLinux", __FILE__, __LINE__,
                                                                true);
         p && !blKnown; p = posdevicelistFound->LinkGetNext(p))
      blKnown = p->u32AdapterIndex == work.u32AdapterIndex && p->lVid == work.lVid && p->lPid == work.lPid &&
                !strcmp(p->szSerialNumber, work.szSerialNumber);
    posdevicelistFound->LinkUnlock();
    if (blKnown) return;
    // The lock was released after the search, so avoiding duplicates relies on lines being applied
    // one after another, as "popendata" does.
    OsUsbFind* pR = posdevicelistFound->LinkCreateAndLock(&work);
    if (!pR) {
      // The unlock is needed even though no record was created.
      posdevicelistFound->LinkUnlock();
      return;
    }
    if (m_p->posdevicelistModels) {
      // Found list first, then model list.
      OsUsbFind* pModel = m_p->posdevicelistModels->FindAndLock("COsDnsMonitor::PopenDataLinux", __FILE__, __LINE__,
                                                                pR, false, false);
      if (pModel) {
        static thread_local OsUsbFind s_osusbfindModel;
        // Works on a copy, because the texts blanked below must remain in the shared model list.
        s_osusbfindModel = *pModel;
        // The scanner's own name, maker and model text stay.
        s_osusbfindModel.szDeviceFriendlyName[0] = 0;
        s_osusbfindModel.szMfg[0] = 0;
        s_osusbfindModel.szMdl[0] = 0;
        COsDeviceList::Update(pR, &s_osusbfindModel);
      }
      m_p->posdevicelistModels->LinkUnlock();
    }
    // Set after the model data was merged, so that nothing from the model record can replace these
    // values.
    pR->u32Ttl = 120000;
    pR->u8Complete = 1;
    pR->u8Found = 1;
    pR->eosusbfindflags = (EOSUSBFINDFLAGS)0;
    pR->u32Pnp = OS_USBMONITORACTION_ADDED;
    CopyText(pR->szUsbSerialNumber, sizeof(pR->szUsbSerialNumber), pR->szSerialNumber);
    CopyText(pR->szAddress, sizeof(pR->szAddress), pR->szIpv4);
    CopyText(pR->szMdnsName, sizeof(pR->szMdnsName), szMdnsName);
    CopyText(pR->szService, sizeof(pR->szService), kService);
    memset(pR->au8Ipv4Address, 0, sizeof(pR->au8Ipv4Address));
    struct in_addr inaddr;
    if (inet_pton(AF_INET, pR->szIpv4, &inaddr) == 1) memcpy(pR->au8Ipv4Address, &inaddr, 4);
    if (m_p->pfnCallback) {
      static thread_local OsUsbFind s_osusbfindCopy;
      // The callback gets a copy, so its changes do not reach the found list. The copy is reused
      // for the next added record, so a callback must copy whatever it wants to keep.
      s_osusbfindCopy = *pR;
      m_p->pfnCallback(&s_osusbfindCopy, m_p->pvArgument);
    }
    posdevicelistFound->LinkUnlock();
  } else {
    for (OsUsbFind* p = posdevicelistFound->LinkGetFirstAndLock("COsDnsMonitor::PopenDataLinux", __FILE__, __LINE__,
                                                                true);
         p; p = posdevicelistFound->LinkGetNext(p)) {
      if (p->u32AdapterIndex != u32Index || strcmp(p->szMdnsName, szMdnsName) != 0) continue;
      if (m_p->pfnCallback) {
        static thread_local OsUsbFind s_osusbfindCopy;
        s_osusbfindCopy = *p;
        // Only the copy is marked as removed, since the record itself is deleted right after the
        // callback.
        s_osusbfindCopy.u32Pnp = OS_USBMONITORACTION_REMOVED;
        s_osusbfindCopy.u32Ttl = 0;
        m_p->pfnCallback(&s_osusbfindCopy, m_p->pvArgument);
      }
      posdevicelistFound->LinkRemoveRecord(p);
      // Leaves at once, because p has just been removed and must not be passed to LinkGetNext.
      break;
    }
    posdevicelistFound->LinkUnlock();
  }
  // Runs after the unlock, for additions and for removals, including a removal that matched no
  // record. A resolved line for a known scanner has returned earlier and causes no rewrite.
  Dump();
  COsDeviceList::UpdateFile("net.list", posdevicelistFound, nullptr, nullptr, nullptr, false, false, __FILE__,
                            __LINE__);
}
