// os_cosusb_scanprobe.cpp: the device-information request (code 39): the
// open device's found-device record, made from its info record, written as
// the device list's XML (one device) for the device library.
#include <cstring>

#include "os_cosdevicelist.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_impl.h"

namespace {

// The size given to a caller that asks first; the buffer passed later may be smaller or larger, as
// its own size is what counts.
constexpr unsigned long kScanprobeSize = 8192;

// Takes one level of indentation away from every element line, in place.
void Unindent(char* a_sz) {
  // The write position never passes the read position, so one buffer serves for both.
  char* pszOut = a_sz;
  for (const char* psz = a_sz; *psz;) {
    *pszOut++ = *psz;
    // Matches one to three tabs between a newline and '<'. A newline, two tabs and '<' become a
    // newline, one tab and '<'; deeper lines and lines of plain text stay as they are. Each test
    // runs only if the one before matched, so nothing is read past the terminator.
    if (psz[0] == '\n' && psz[1] == '\t' && (psz[2] == '<' || (psz[2] == '\t' && (psz[3] == '<' || (psz[3] == '\t' && psz[4] == '<'))))) {
      psz += 2;  // the newline written, its first tab dropped
      continue;
    }
    psz++;
  }
  *pszOut = 0;
}

// N is deduced from the target array, so the limit always fits the field; a plain pointer as
// target does not compile.
template <size_t N>
void Copy(char (&a_szTo)[N], const char* a_szFrom) {
  COsString::SStrCpy(a_szTo, N, a_szFrom);
}

}  // namespace

// Fills the record field by field and leaves the rest alone, u8Complete for one, so the caller
// should clear the record first.
EOSSTS COsUsbImpl::CopyOsUsbFindFromOsUsbInfo(OsUsbFind* a_posusbfind, OsUsbInfo* a_posusbinfo) {
  if (!a_posusbfind) {
    OSLOG(OS_LOG_ERROR, "a_posusbfind is null...");
    return OS_STS_FAIL;
  }
  if (!a_posusbinfo) {
    OSLOG(OS_LOG_ERROR, "a_posusbinfo is null...");
    return OS_STS_FAIL;
  }
  OsUsbFind& f = *a_posusbfind;
  const OsUsbFind& i = a_posusbinfo->osusbfind;
  // Only the pointer is stored: the record must not be used through it once the info record is
  // gone.
  f.posusbinfo = a_posusbinfo;
  f.eosusbwire = i.eosusbwire;
  // Held as a plain number because it is compared with constants of both the OS_USBWIRE_ and the
  // OS_USBPIPE_ families.
  const uint32_t u32Wire = i.eosusbwire;
  if (u32Wire == OS_USBWIRE_USB) {
    const uint32_t u32 = i.eosusbversion;
    // Reduces the version to three values: below 512 becomes 257, 512 to 767 becomes 512, and the
    // rest 768. So 528 (0x210) is reported as 512 (0x200).
    f.eosusbversion = (EOSUSBVERSION)(u32 < 512 ? 257 : u32 < 768 ? 512 : 768);
    f.szAddress[0] = 0;
    memset(&f.osscsiinquiry, 0, sizeof(f.osscsiinquiry));
  } else if (u32Wire == OS_USBWIRE_ETHER || u32Wire == OS_USBWIRE_WIFI || u32Wire == OS_USBPIPE_STATICIP) {
    f.eosusbversion = (EOSUSBVERSION)0;
    Copy(f.szAddress, i.szAddress);
  } else if (u32Wire == OS_USBPIPE_1394) {
    f.eosusbversion = (EOSUSBVERSION)0;
    f.szAddress[0] = 0;
    f.osscsiinquiry = i.osscsiinquiry;
  } else {
    // An unknown wire is no failure: version, address, vendor and product keep what the caller's
    // record held, and the fields below are still filled.
    OSLOG(OS_LOG_ERROR, "unrecognized eosusbwire...%d", (int)u32Wire);
  }
  if (u32Wire == OS_USBWIRE_USB || u32Wire == OS_USBWIRE_ETHER || u32Wire == OS_USBWIRE_WIFI ||
      u32Wire == OS_USBPIPE_STATICIP || u32Wire == OS_USBPIPE_1394) {
    f.lVid = i.lVid;
    f.lPid = i.lPid;
  }
  f.sizetMaxChunkSize = CalculateMaxChunkSize(u32Wire, true);
  f.u8SimDefault = i.u8SimDefault;
  Copy(f.szDeviceFriendlyName, i.szDeviceFriendlyName);
  Copy(f.szModelName, i.szModelName);
  Copy(f.szDeviceType, i.szDeviceType);
  Copy(f.szGroup, i.szGroup);
  Copy(f.szMfg, i.szMfg);
  Copy(f.szMdl, i.szMdl);
  Copy(f.szSerialNumber, i.szSerialNumber);
  Copy(f.szDeviceFileName, i.szDeviceFileName);
  Copy(f.szMdnsName, i.szMdnsName);
  Copy(f.szFlatbedIntegrated, i.szFlatbedIntegrated);
  // A probe's record counts as attached in its states 2 and 3; the open
  // device's own record says so itself.
  const bool blAttached = a_posusbinfo == m_p->posusbinfo ? i.eosusbconnection == OS_USBCONNECTION_CONNECTED
                                                          : a_posusbinfo->u32State == 2 || a_posusbinfo->u32State == 3;
  f.eosusbconnection = blAttached ? OS_USBCONNECTION_CONNECTED : OS_USBCONNECTION_NOTCONNECTED;
  if (OSLOGDEBUG()) {
    OSLOG(OS_LOG_DEBUG, "usb>>> eosusbwire:             0x%x", (unsigned)f.eosusbwire);
    OSLOG(OS_LOG_DEBUG, "usb>>> lVid:                   0x%04x", (unsigned)f.lVid);
    OSLOG(OS_LOG_DEBUG, "usb>>> lPid:                   0x%04x", (unsigned)f.lPid);
    OSLOG(OS_LOG_DEBUG, "usb>>> eosusbversion:          0x%x", (unsigned)f.eosusbversion);
    OSLOG(OS_LOG_DEBUG, "usb>>> szModelName:            %s", f.szModelName);
    OSLOG(OS_LOG_DEBUG, "usb>>> szSerialNumber:         %s", f.szSerialNumber);
  }
  return OS_STS_SUCCESS;
}

// Without a buffer or with size 0 this is a size query and writes only the length. Otherwise it
// builds the record, has it written as XML into the caller's buffer and shortens the indentation
// there.
EOSSTS COsUsbImpl::GetScanprobe(unsigned char* a_pu8Buffer, unsigned long a_ulSize, unsigned long* a_pulLength) {
  if (!a_pu8Buffer || !a_ulSize) {
    if (a_pulLength) *a_pulLength = kScanprobeSize;
    return OS_STS_SUCCESS;
  }
  OsUsbFind find;
  memset(&find, 0, sizeof(find));
  // Before an info record exists, the description given at the open stands in for it.
  if (m_p->posusbinfo)
    CopyOsUsbFindFromOsUsbInfo(&find, m_p->posusbinfo);
  else
    find = m_p->osusbopen.osusbfind;
  // Without the flag the device-list writer leaves a record out.
  find.u8Complete = 1;
  char* sz = (char*)a_pu8Buffer;
  sz[0] = 0;
  // If the list cannot be written, the answer is an empty text with length 1 and still
  // OS_STS_SUCCESS; callers have to look at the text.
  if (!COsDeviceList::CreateDeviceList(nullptr, false, &find, sz, a_ulSize, nullptr, false, false, nullptr, true,
                                       false, false))
    sz[0] = 0;
  // Unindent and strlen both run up to the terminator, so one is forced into the last byte before
  // either of them.
  sz[a_ulSize - 1] = 0;
  Unindent(sz);
  OSLOG(OS_LOG_DEBUG, "GetScanprobe: <%s>", sz);
  // The length counts the terminator and is taken after Unindent, which may have shortened the
  // text.
  if (a_pulLength) *a_pulLength = strlen(sz) + 1;
  return OS_STS_SUCCESS;
}
