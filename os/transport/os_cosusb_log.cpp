// os_cosusb_log.cpp: the transfer trace of one request.
#include <cstring>

#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_impl.h"
#include "os_cosusb_tables.h"

namespace {

// Writes the trace of one transfer, with command and data bytes in hex, and does nothing unless
// debug logging is on. Log takes names, tags and the pipe from the ioctl's table entry. It prints
// the arguments and the command for a read or write, and the data for a write or completion.
// HexLine builds each dump in a buffer of this fixed size.
constexpr size_t kTraceLine = 4096;

// The codes whose trace shows the pipe's stored time-out.
bool ShowsPipeTimeout(uint32_t a_u32Code) {
  return a_u32Code == 1 || a_u32Code == 2 || a_u32Code == 4 || a_u32Code == 5 ||
         (a_u32Code >= 44 && a_u32Code <= 47);
}

// The tag followed by " %02x" for each of a_sizetBytes bytes.
void HexLine(const char* a_szTag, const unsigned char* a_pu8, size_t a_sizetBytes) {
  char szLine[kTraceLine];
  szLine[0] = 0;
  COsString::SStrCpy(szLine, sizeof(szLine), a_szTag);
  size_t n = strlen(szLine);
  // Each byte takes three characters, so the check keeps room for a whole one plus the terminator;
  // a longer dump is cut between bytes.
  for (size_t i = 0; i < a_sizetBytes && n + 4 < sizeof(szLine); i++) {
    static const char kHex[] = "0123456789abcdef";
    szLine[n++] = ' ';
    szLine[n++] = kHex[a_pu8[i] >> 4];
    szLine[n++] = kHex[a_pu8[i] & 15];
  }
  szLine[n] = 0;
  OSLOG(OS_LOG_MILESTONE, "%s", szLine);
}

}  // namespace

void COsUsbImpl::Log(EOSUSBSTYLE a_eosusbstyle, EOSUSBIOCTL a_eosusbioctl, unsigned char* a_pu8Command,
                     unsigned long a_ulCommand, unsigned char* a_pu8Data, unsigned long a_ulData,
                     unsigned long* /*a_pulTransferred*/, unsigned int a_uTimeout) {
  if (!OSLOGDEBUG()) return;
  const OsUsbIoctlEntry& entry = OsUsbIoctlLookup(a_eosusbioctl);
  const int iDisplay = g_poslog->DisplayLength();
  // A display length of zero or less becomes 0, which leaves just the tag in a dump.
  const size_t sizetDisplay = iDisplay > 0 ? (size_t)iDisplay : 0;
  const bool blControl = a_eosusbioctl == OS_USBIOCTL_CONTROL;
  // The first command byte is the request type of a USB setup packet; its top bit set means data
  // flows from device to host.
  const bool blControlIn = blControl && a_pu8Command && a_ulCommand > 0 && (a_pu8Command[0] & 0x80);
  if (a_eosusbstyle == OS_USBSTYLE_READ || a_eosusbstyle == OS_USBSTYLE_WRITE) {
    OSLOG(OS_LOG_DEBUG, "%s", "");
    const EOSUSBPIPE eosusbpipe = entry.eosusbpipe;
    // The trace shows -1 where no stored time-out applies. The pipe is checked against the array
    // size before it is used as an index.
    const int iPipeTimeout =
        ShowsPipeTimeout(a_eosusbioctl) && eosusbpipe < (uint32_t)kOsUsbPipes && m_p ? m_p->aiTimeout[eosusbpipe] : -1;
    OSLOG(OS_LOG_MILESTONE, "USBARG: ioctl:%s cmd:%p/%d data:%p/%d timeout:%d/%d", entry.szName,
          (void*)a_pu8Command, (int)a_ulCommand, (void*)a_pu8Data, (int)a_ulData, iPipeTimeout, (int)a_uTimeout);
    if (a_pu8Command && a_ulCommand > 0)
      HexLine(entry.szCommandTag, a_pu8Command, a_ulCommand < sizetDisplay ? a_ulCommand : sizetDisplay);
  }
  if ((a_eosusbstyle == OS_USBSTYLE_COMPLETE || a_eosusbstyle == OS_USBSTYLE_WRITE) && a_pu8Data && a_ulData > 0) {
    // Control transfers share one ioctl for both directions, so their tag comes from the direction
    // bit and not from the table.
    const char* szTag = blControl ? (blControlIn ? "USBCIN:" : "USBCOU:") : entry.szDataTag;
    // A completion shows only what was read: written data were traced
    // before the transfer.
    if (a_eosusbstyle == OS_USBSTYLE_COMPLETE && (strcmp(szTag, "USBPUT:") == 0 || (blControl && !blControlIn)))
      return;
    // With 64 data bytes and a display length of 20, 16 are shown. If either is 4 or less, n stays
    // 0 and just the tag is printed; the check also keeps the unsigned subtraction from wrapping.
    size_t n = 0;
    // The smaller of display length and data length, less 4.
    if (sizetDisplay > 4 && a_ulData > 4) n = (a_ulData < sizetDisplay ? a_ulData : sizetDisplay) - 4;
    HexLine(szTag, a_pu8Data, n);
  }
}
