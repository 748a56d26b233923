// dev_creportlog.cpp: the files a log request made.
#include "dev_creportlog.h"

#include <cstring>

#include "dev_devicelog.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

// Fills the request's DeviceLog from the <datafile> elements of a reply. EnterReportlog resets the
// index and write position, each <filename> is stored according to the index, and
// ExitReportlogDatafile moves the index on. The first name becomes the file path; later names are
// packed one after another, each with its NUL, into the result buffer, and their start positions
// go into ai32FileOffset. The handlers therefore depend on the parser calling them in document
// order.
#define DPSOURCE "dp_creportlog.cpp"

namespace {

// A result buffer of DEVICELOG_LISTSIZE bytes at least: a smaller one (or
// none) is replaced by a new zero-filled one. False (logged) without memory.
bool EnsureListBuffer(DeviceLog* a_pdevicelog) {
  // Once one listed name has brought the buffer to size, later names pass here, so names already
  // written are not lost to a replacement.
  if (a_pdevicelog->szBuffer && a_pdevicelog->u32BufferSize >= DEVICELOG_LISTSIZE) return true;
  if (a_pdevicelog->szBuffer && g_posmem) g_posmem->Free(a_pdevicelog->szBuffer, DPSOURCE, __LINE__, OS_LOG_MEM, true);
  a_pdevicelog->szBuffer = nullptr;
  a_pdevicelog->u32BufferSize = 0;
  a_pdevicelog->szBuffer =
      g_posmem ? (char*)g_posmem->Alloc(DEVICELOG_LISTSIZE, DPSOURCE, __LINE__, OS_LOG_MEM, true, "DeviceLog") : nullptr;
  if (!a_pdevicelog->szBuffer) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ASSERT, "OsMemAlloc failed ...");
    return false;
  }
  a_pdevicelog->u32BufferSize = DEVICELOG_LISTSIZE;
  return true;
}

}  // namespace

CReportLog::CReportLog() : m_i64Datafile(-1), m_i64WritePosition(0) {}
CReportLog::~CReportLog() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportLog, ExitReportlog)

#define DEV_REPORTLOG_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportLog, EnterReportlog, __VA_ARGS__)
DEV_REPORTLOG_CHILDREN(DEV_REPORTLOG_DEFINE)
DEV_REPORTLOG_DATAFILE_CHILDREN(DEV_REPORTLOG_DEFINE)
#undef DEV_REPORTLOG_DEFINE

long CReportLog::EnterReportlog(OsXmlCallback* a_p) {
  m_i64Datafile = -1;
  m_i64WritePosition = 0;
  DeviceLog* pdevicelog = DevReportDeviceLog(a_p, DPSOURCE);
  if (!pdevicelog) return 0;
  // Only an existing buffer is cleared; one that is missing or too small is dealt with when the
  // first listed name arrives.
  if (pdevicelog->szBuffer && pdevicelog->u32BufferSize) memset(pdevicelog->szBuffer, 0, pdevicelog->u32BufferSize);
  for (int32_t& i32Offset : pdevicelog->ai32FileOffset) i32Offset = DEVICELOG_NOFILE;
  return 0;
}

long CReportLog::EnterReportlogDatafileFilename(OsXmlCallback* a_p) {
  DeviceLog* pdevicelog = DevReportDeviceLog(a_p, DPSOURCE);
  if (!pdevicelog) return 0;
  const char* szName = DevReportContent(a_p);
  // An index of -1 means the first <datafile> is still open, so its name is the main file and
  // takes no list entry.
  if (m_i64Datafile < 0) {
    COsString::SStrCpy(pdevicelog->szFilePath, sizeof pdevicelog->szFilePath, szName);
    return 0;
  }
  if (!EnsureListBuffer(pdevicelog)) return 1;
  if (m_i64Datafile >= DEVICELOG_FILES) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ASSERT, "Array overflow for the enumeration %d...", (int)m_i64Datafile);
    return 1;
  }
  const size_t sizetName = strlen(szName);
  // The name and its NUL must end before the buffer's last byte, which stays zero, so even a full
  // list ends in an empty string.
  if ((uint64_t)m_i64WritePosition + sizetName + 1 > DEVICELOG_LISTSIZE - 1) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ASSERT, "File name Array overflow for the enumeration %d...",
            (int)m_i64Datafile);
    return 1;
  }
  memcpy(pdevicelog->szBuffer + m_i64WritePosition, szName, sizetName);
  pdevicelog->szBuffer[m_i64WritePosition + (int64_t)sizetName] = '\0';
  // With "a.log" then "b.log", the offsets are 0 and 6: five characters plus the NUL.
  pdevicelog->ai32FileOffset[m_i64Datafile] = (int32_t)m_i64WritePosition;
  m_i64WritePosition += (int64_t)sizetName + 1;
  return 0;
}

long CReportLog::ExitReportlogDatafile(OsXmlCallback* a_p) {
  (void)a_p;
  // Runs even when the element held no name, leaving that entry at DEVICELOG_NOFILE. The index
  // stops at DEVICELOG_FILES, so further names keep being refused.
  if (m_i64Datafile < DEVICELOG_FILES) m_i64Datafile++;
  return 0;
}

DEV_REPORT_FORWARDER(CReportLog, EnterReportlog)
DEV_REPORT_FORWARDER(CReportLog, EnterReportlogDatafileFilename)
DEV_REPORT_FORWARDER(CReportLog, ExitReportlogDatafile)

#undef DPSOURCE
