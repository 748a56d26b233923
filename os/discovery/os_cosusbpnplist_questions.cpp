// os_cosusbpnplist_questions.cpp: COsUsbPnpList's questions about single
// entries (GetSlot, Find) and the rewrite of an entry's events part
// (UpdateEvents). Each runs under the file lock on a fresh read and
// releases it on every path.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_types.h"
#include "os_cosusbpnplist.h"
#include "os_cosxml.h"

namespace {

const char kDeviceOpen[] = "<device>";
const char kDeviceClose[] = "</device>";

// The content of <a_szName> in an entry ("" when missing or too long).
std::string EntryValue(const char* a_szEntry, const char* a_szName, size_t a_sizetMax) {
  // With the brackets, slash and NUL, a name of up to 36 characters fits both buffers; the longest
  // one used here, devicefilename, has 14.
  char szOpen[40], szClose[40];
  COsString::SStrPrintf(szOpen, sizeof(szOpen), "<%s>", a_szName);
  COsString::SStrPrintf(szClose, sizeof(szClose), "</%s>", a_szName);
  // One byte more than the longest value accepted, for the NUL: a limit of 31 gives a buffer of
  // 32.
  std::vector<char> v(a_sizetMax + 1, '\0');
  if (!COsXml::GetContent(a_szEntry, szOpen, szClose, v.data(), (unsigned long)v.size(), true, false)) return "";
  return v.data();
}

// An id read as hex and cut to 16 bits, so both 04a9 and 0x04a9 give 0x04a9. A missing or
// unreadable value gives 0, which GetSlot takes as "no id".
uint32_t EntryHex(const char* a_szEntry, const char* a_szName) {
  return (uint32_t)strtoul(EntryValue(a_szEntry, a_szName, 31).c_str(), nullptr, 16) & 0xffff;
}

// The match is exact, case included; a missing element arrives as an empty string and gives 0, as
// does any other word.
uint32_t TlsMode(const std::string& a_str) {
  if (a_str == "off") return 1;
  if (a_str == "on") return 2;
  if (a_str == "try") return 3;
  return 0;
}

// The element of a wire in an entry.
const char* WireTag(uint32_t a_u32Wire) {
  switch (a_u32Wire) {
    case 1:
      return "<usb>";
    case 2:
      return "<ether>";
    case 4:
      return "<wifi>";
    case 16:
      return "<staticip>";
    default:
      // Null makes Find skip its search, so a record without one of these four wires ends as not
      // found.
      return nullptr;
  }
}

}  // namespace

EOSSTS COsUsbPnpList::UpdateEvents(int a_iSlot, const char* /*a_szExtra*/, const char* a_szEvents) {
  if (a_iSlot == 0) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Trying to update slot 0...");
    return OS_STS_FAIL;
  }
  // Null counts as empty text, which takes the events part out of the entry.
  const char* szEvents = a_szEvents ? a_szEvents : "";
  // The events part must not end the entry or begin another.
  if (strstr(szEvents, kDeviceOpen) || strstr(szEvents, kDeviceClose)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> events hold a device tag...%d", a_iSlot);
    return OS_STS_FAIL;
  }
  // The lock is held from the read to the flush, so no other process can change the entry between
  // reading the old text and writing the new one.
  if (FileLock() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Lock failed...");
    return OS_STS_FAIL;
  }
  if (FileRead(false) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> FileRead failed...");
    FileUnlock();
    return OS_STS_FAIL;
  }
  // This test has to follow FileRead, which brings the slot count up to date. The sign is tested
  // first because the cast would turn a negative slot into a large number.
  if (a_iSlot < 0 || (unsigned)a_iSlot >= m_u32SlotCount) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> SlotSetPointer failed...%d", a_iSlot);
    FileUnlock();
    return OS_STS_FAIL;
  }
  // The entry as it lies in the image, up to the end of the file's slots.
  const unsigned uSlot = (unsigned)a_iSlot;
  const char* szSlot = Slot(m_szImage, uSlot);
  // An entry longer than one slot runs on without a break in the image, so one string takes in all
  // of it. The limit stops a text without a NUL at the last slot: from slot 3 of 10 with 4096-byte
  // slots, at most 7 x 4096 = 28672 bytes. Reading starts at a_iSlot, so that must be the entry's
  // first slot.
  const std::string strOld(szSlot, strnlen(szSlot, (size_t)(m_u32SlotCount - uSlot) * m_u32SlotSize));
  const size_t sizetClose = strOld.find(kDeviceClose);
  if (sizetClose == std::string::npos) {
    FileUnlock();
    return OS_STS_SUCCESS;
  }
  const size_t sizetEvents = strOld.find("<events>");
  // Everything from the events tag on is dropped, so any element placed behind the events part
  // would be lost; the events must stay last in the entry.
  std::string strNew = strOld.substr(0, sizetEvents != std::string::npos ? sizetEvents : sizetClose);
  strNew += szEvents;
  strNew += kDeviceClose;
  // The new text with its NUL stays within the slots the entry holds now.
  const size_t sizetSlots = strOld.size() / m_u32SlotSize + 1;
  if (strNew.size() + 1 > sizetSlots * m_u32SlotSize) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Write failed...%d", a_iSlot);
    FileUnlock();
    return OS_STS_FAIL;
  }
  // Zeros fill the rest of the held slots, so a shorter text leaves nothing of the old one behind
  // it.
  std::vector<char> v(sizetSlots * m_u32SlotSize, '\0');
  memcpy(v.data(), strNew.data(), strNew.size());
  for (size_t i = 0; i < sizetSlots; i++) {
    // The slots are written one at a time because each has its lock bytes in front of its data in
    // the file; a single long write would run over them. A short write counts as a failure too.
    if (pwrite(m_iFd, v.data() + i * m_u32SlotSize, m_u32SlotSize, (off_t)SlotData(uSlot + (unsigned)i)) !=
        (ssize_t)m_u32SlotSize) {
      OSLOG(OS_LOG_ERROR, "usbpnp>>> Write failed...%d", a_iSlot);
      FileUnlock();
      return OS_STS_FAIL;
    }
  }
  // By now the new text is in the file, so a failure here does not mean that the old entry still
  // stands. The image keeps the old text until the next FileRead.
  if (fdatasync(m_iFd) != 0) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Flush failed...%d", a_iSlot);
    FileUnlock();
    return OS_STS_FAIL;
  }
  FileUnlock();
  return OS_STS_SUCCESS;
}

unsigned COsUsbPnpList::GetSlot(const char* a_szEntry) {
  if (!a_szEntry || !a_szEntry[0]) return 0;
  const uint32_t u32Vid = EntryHex(a_szEntry, "vid");
  const uint32_t u32Pid = EntryHex(a_szEntry, "pid");
  const std::string strSerial = EntryValue(a_szEntry, "serialnumber", 255);
  if (FileLock() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsUsbPnpList::GetSlot: exit (FileLock failed)...");
    return 0;
  }
  if (FileRead(false) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> COsUsbPnpList::GetSlot: exit (FileRead failed)...");
    FileUnlock();
    return 0;
  }
  // Slot 0 is the header, which leaves 0 free to mean "none". The lowest matching slot wins.
  for (unsigned i = 1; i < m_u32SlotCount; i++) {
    const char* sz = Slot(m_szImage, i);
    // Passes over free slots and the later slots of a long entry, whose text does not begin with
    // the device tag.
    if (strncmp(sz, kDeviceOpen, 8) != 0) continue;
    // Without the test for 0, two entries that both lack a vid would count as equal. One equal
    // value is enough: a search for vid 04a9 and pid 1111 also stops at an entry with vid 04a9 and
    // pid 2222.
    const bool blVid = u32Vid && EntryHex(sz, "vid") == u32Vid;
    const bool blPid = u32Pid && EntryHex(sz, "pid") == u32Pid;
    const bool blSerial = !strSerial.empty() && EntryValue(sz, "serialnumber", 255) == strSerial;
    if (blVid || blPid || blSerial) {
      OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsUsbPnpList::GetSlot: exit (success)...%u", i);
      FileUnlock();
      return i;
    }
  }
  FileUnlock();
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> COsUsbPnpList::GetSlot: exit (fail)...");
  return 0;
}

void COsUsbPnpList::FindFill(OsUsbInfo* a_posusbinfo, const char* a_szEntry, bool a_blNamesOnly) const {
  OsUsbFind& f = a_posusbinfo->osusbfind;
  COsString::SStrCpy(f.szDeviceFileName, sizeof(f.szDeviceFileName), EntryValue(a_szEntry, "devicefilename", 31).c_str());
  COsString::SStrCpy(f.szMdnsName, sizeof(f.szMdnsName), EntryValue(a_szEntry, "mdnsname", 255).c_str());
  COsString::SStrCpy(f.szIpDns, sizeof(f.szIpDns), EntryValue(a_szEntry, "ipdns", 255).c_str());
  if (a_blNamesOnly) return;
  // The adapter index is decimal, unlike the hex ids below; a missing one reads as 0.
  f.u32AdapterIndex = (uint32_t)strtoul(EntryValue(a_szEntry, "adapterindex", 31).c_str(), nullptr, 10);
  f.lVid = EntryHex(a_szEntry, "vid");
  f.lPid = EntryHex(a_szEntry, "pid");
  COsString::SStrCpy(f.szSerialNumber, sizeof(f.szSerialNumber), EntryValue(a_szEntry, "serialnumber", 255).c_str());
  f.u32Tls = TlsMode(EntryValue(a_szEntry, "tls", 31));
}

EOSSTS COsUsbPnpList::Find(OsUsbInfo* a_posusbinfoOut, const OsUsbInfo* a_posusbinfoIn, bool a_blOwn) {
  OSLOG(OS_LOG_DEBUG, "usbpnp>>> Find: enter...");
  if (!a_posusbinfoOut || (!a_blOwn && !a_posusbinfoIn)) return OS_STS_BADARG;
  if (FileLock() != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Find: exit (FileLock failed)...");
    return OS_STS_BUSY;
  }
  if (FileRead(false) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> Find: exit (FileRead failed)...");
    FileUnlock();
    return OS_STS_BUSY;
  }
  // Cleared only after a good read, so a return of 4 leaves the caller's record as it was, while
  // "not found" leaves it all zero. The input record must be a different object, since it is read
  // after this.
  memset(a_posusbinfoOut, 0, sizeof(*a_posusbinfoOut));
  EOSSTS eossts = OS_STS_SUCCESS;
  if (a_blOwn) {
    // The own entry as the read just found it.
    for (unsigned i = m_u32OwnFirst; m_u32OwnCount && i < m_u32OwnFirst + m_u32OwnCount && i < m_u32SlotCount; i++) {
      const char* sz = Slot(m_szImage, i);
      FindFill(a_posusbinfoOut, sz, true);
      const OsUsbFind& f = a_posusbinfoOut->osusbfind;
      if (!f.szDeviceFileName[0] || !f.szMdnsName[0] || !f.szIpDns[0]) {
        FindFill(a_posusbinfoOut, sz, false);
        break;
      }
    }
  } else {
    const OsUsbFind& in = a_posusbinfoIn->osusbfind;
    const char* szWire = WireTag((uint32_t)in.eosusbwire);
    // Stands until a match replaces it; the loop condition then ends the search, so the first
    // match in slot order wins.
    eossts = OS_STS_FILENOTFOUND;
    for (unsigned i = 1; szWire && i < m_u32SlotCount && eossts != OS_STS_SUCCESS; i++) {
      const char* sz = Slot(m_szImage, i);
      // The wire's tag may stand anywhere in the entry. For a long entry strstr reads on into the
      // following slots, and the spare zeros behind the image end the last one.
      if (strncmp(sz, kDeviceOpen, 8) != 0 || !strstr(sz, szWire)) continue;
      OsUsbInfo candidate;
      // FindFill sets only part of the record and not the wire, so the rest must start at zero;
      // the wire in the result stays 0.
      memset(&candidate, 0, sizeof(candidate));
      FindFill(&candidate, sz, false);
      const OsUsbFind& c = candidate.osusbfind;
      // All four values must agree, where GetSlot needs only one. Missing values compare as 0 or
      // empty, so an entry without a serial number matches an input whose serial number is empty.
      if (c.u32AdapterIndex == in.u32AdapterIndex && c.lVid == in.lVid && c.lPid == in.lPid &&
          !strcmp(c.szSerialNumber, in.szSerialNumber)) {
        *a_posusbinfoOut = candidate;
        eossts = OS_STS_SUCCESS;
      }
    }
  }
  FileUnlock();
  return eossts;
}
