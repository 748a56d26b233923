// dev_creportstatus.cpp: the status words of the device and their numbers.
#include "dev_creportstatus.h"

#include <cstring>

#include "dev_reporthandler.h"
#include "os_coslog.h"

// Translates the status word of a reply into its number and keeps it in m_lStatus, where GetStatus
// reads it. The handler looks the content up in a fixed table through LookupStatusWord and
// replaces an unknown word by FAIL. SetStatus writes the same member, so the last writer wins: a
// number set before a reply remains if that reply holds no status word.
#define DPLOG(flag, ...) OSLOGAT("dp_creportstatus.cpp", __LINE__, flag, __VA_ARGS__)

namespace {

// One table row. Numbers must not be negative, because a negative result means that no word
// matched.
struct StatusWord {
  const char* szWord;
  long lStatus;
};

// The most frequent words first; each test is an exact match.
const StatusWord s_astatusword[] = {
    {"success", DEV_REPORTSTATUS_SUCCESS},
    {"noimageready", DEV_REPORTSTATUS_NOIMAGEREADY},
    {"endofsheet", DEV_REPORTSTATUS_ENDOFSHEET},
    {"endofoutput", DEV_REPORTSTATUS_ENDOFOUTPUT},
    {"endofinput", DEV_REPORTSTATUS_ENDOFINPUT},
    {"lampswarming", DEV_REPORTSTATUS_LAMPSWARMING},
    {"multifeed", DEV_REPORTSTATUS_MULTIFEED},
    {"paperjam", DEV_REPORTSTATUS_PAPERJAM},
    {"coveropen", DEV_REPORTSTATUS_COVEROPEN},
    {"fail", DEV_REPORTSTATUS_FAIL},
    {"busy", DEV_REPORTSTATUS_BUSY},
    {"calibrationrequired", DEV_REPORTSTATUS_CALIBRATIONREQUIRED},
    {"cleanguides", DEV_REPORTSTATUS_CLEANGUIDES},
    {"criticalerror", DEV_REPORTSTATUS_CRITICALERROR},
    {"disconnected", DEV_REPORTSTATUS_DISCONNECTED},
    {"ecdocustomlearnfail", DEV_REPORTSTATUS_ECDOCUSTOMLEARNFAIL},
    {"endofmessages", DEV_REPORTSTATUS_ENDOFMESSAGES},
    {"invalidstate", DEV_REPORTSTATUS_INVALIDSTATE},
    {"nofeederfound", DEV_REPORTSTATUS_NOFEEDERFOUND},
    {"noprintheadfound", DEV_REPORTSTATUS_NOPRINTHEADFOUND},
    {"notcomplete", DEV_REPORTSTATUS_NOTCOMPLETE},
    {"notenoughcolor", DEV_REPORTSTATUS_NOTENOUGHCOLOR},
    {"notenoughpages", DEV_REPORTSTATUS_NOTENOUGHPAGES},
    {"nowhitepatchfound", DEV_REPORTSTATUS_NOWHITEPATCHFOUND},
    {"useraction", DEV_REPORTSTATUS_USERACTION},
    {"notowner", DEV_REPORTSTATUS_NOTOWNER},
};

}  // namespace

CReportStatus::CReportStatus() : m_lStatus(DEV_REPORTSTATUS_SUCCESS) {}
CReportStatus::~CReportStatus() = default;

long CReportStatus::GetStatus() const { return m_lStatus; }
void CReportStatus::SetStatus(long a_lStatus) { m_lStatus = a_lStatus; }

// Walks the table until strcmp finds an equal word: "paperjam" gives 23, while "PaperJam" or
// "paperjam " gives -1. A null pointer also gives -1, tested first because strcmp must not receive
// one.
long CReportStatus::LookupStatusWord(const char* a_szWord) {
  if (!a_szWord) return -1;
  for (const StatusWord& statusword : s_astatusword)
    if (strcmp(a_szWord, statusword.szWord) == 0) return statusword.lStatus;
  return -1;
}

DEV_REPORT_DEFINE_ACCEPT(CReportStatus, EnterReportstatus)
DEV_REPORT_DEFINE_ACCEPT(CReportStatus, ExitReportstatus)

long CReportStatus::EnterReportstatusStatus(OsXmlCallback* a_p) {
  const char* szContent = DevReportContent(a_p);
  long lStatus = LookupStatusWord(szContent);
  // The -1 of a failed lookup is turned into FAIL (1) here, so this handler never stores it and
  // callers of GetStatus see an ordinary failure.
  if (lStatus < 0) {
    DPLOG(OS_LOG_ASSERT, "Unrecognized status %s", szContent);
    lStatus = DEV_REPORTSTATUS_FAIL;
  }
  m_lStatus = lStatus;
  return 0;
}

DEV_REPORT_FORWARDER(CReportStatus, EnterReportstatusStatus)

#undef DPLOG
