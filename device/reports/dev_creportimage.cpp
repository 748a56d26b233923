// dev_creportimage.cpp: the component's replies through the dispatch
// template below.
#include "dev_creportimage.h"

#include <cstring>

#include "db_cdatabase.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"

namespace {

// Parses the replies of the image-processing component by dispatching them through this template,
// whose handler names correspond to the static CReportImage_ callbacks. The constructor registers
// the object as "this" and loads the template once; Process then runs each reply through it.
// Callbacks reach the object through pvObject and the database through pvUser. A status word
// leaves two results: a device status in m_lStatus, read afterwards with GetStatus, and a dispatch
// result that Process translates into its own return value.
const char s_szTemplate[] =
    "<task enter='this.EnterTask' exit='this.ExitTask'>\n"
    "\t<reportstatus enter='this.EnterTaskReportstatus' exit='this.ExitTaskReportstatus'>\n"
    "\t\t<status enter='this.EnterTaskReportstatusStatus'></status>\n"
    "\t</reportstatus>\n"
    "\t<reportmessage enter='this.EnterTaskReportmessage'></reportmessage>\n"
    "\t<reportsetupend enter='this.EnterTaskReportsetupend'></reportsetupend>\n"
    "\t<reportinquiry enter='this.EnterTaskReportinquiry'></reportinquiry>\n"
    "</task>";

// The device status table of the status words.
struct ImageStatusWord {
  const char* m_szWord;
  long m_lStatus;
};
// ProcessStatus searches this table from the top for an exact, case-sensitive match. Words may
// share a status: "fail", "endofinput" and "invalidstate" all give 1, so a status cannot be turned
// back into its word.
const ImageStatusWord s_astatuswords[] = {
    {"success", 0},           {"fail", 1},           {"busy", 3},          {"calibrationrequired", 4},
    {"cleanguides", 6},       {"coveropen", 7},      {"criticalerror", 8}, {"disconnected", 9},
    {"ecdocustomlearnfail", 11}, {"endofmessages", 27}, {"endofinput", 1},   {"endofoutput", 12},
    {"endofsheet", 26},       {"invalidstate", 1},   {"lampswarming", 14}, {"multifeed", 10},
    {"nofeederfound", 16},    {"noimageready", 17},  {"noprintheadfound", 18}, {"notcomplete", 19},
    {"notenoughcolor", 20},   {"notenoughpages", 21}, {"nowhitepatchfound", 22}, {"paperjam", 23},
    {"useraction", 29},       {"notowner", 31},
};

// Dispatch results that end a reply without being a parse error.
enum : int { DISPATCH_NOMEMORY = 2, DISPATCH_ENDOFOUTPUT = 6, DISPATCH_LEARNFAIL = 15 };

// The cast relies on pvObject being the CReportImage pointer that the constructor registered.
CReportImage* Self(OsXmlCallback* a_p) { return (CReportImage*)a_p->pvObject; }

}  // namespace

// A constructor has no return value to report failure with, so m_blLoaded records whether the
// template is usable and Process checks it.
CReportImage::CReportImage(CDatabase* a_pdatabase)
    : m_pdatabase(a_pdatabase), m_posxml(nullptr), m_lStatus(1), m_edbidfirmware(DB_ID_FIRMWARE_ENUM_NONE),
      m_blLoaded(false) {
  m_posxml = OSMEMNEW(COsXml);
  // The order matters: the object is registered before the template that refers to it as "this" is
  // loaded, and the short circuit keeps a failed allocation from being dereferenced.
  if (m_posxml && m_posxml->DispatchAddObject("this", "CReportImage", this) == OS_STS_SUCCESS &&
      m_posxml->DispatchLoad(s_szTemplate) == OS_STS_SUCCESS)
    m_blLoaded = true;
  else
    OSLOG(OS_LOG_ERROR, "DispatchLoad failed...");
}

CReportImage::~CReportImage() { OSMEMDELETE(m_posxml); }

long CReportImage::Process(const char* a_szReply, EDBID_FIRMWARE a_edbidfirmware, void* a_pvUser) {
  if (!a_szReply) {
    OSLOG(OS_LOG_ERROR, "Xml task is empty");
    return 1;
  }
  // After a failed setup every reply is refused with 1; the constructor has already logged the
  // reason.
  if (!m_blLoaded) return 1;
  // Set before the dispatch because the <reportinquiry> callback reads it while the reply is being
  // parsed.
  m_edbidfirmware = a_edbidfirmware;
  // All callbacks run inside this call. The result is kept rather than returned at once, so the
  // window step below takes place whether or not the dispatch succeeded.
  EOSSTS eossts = m_posxml->DocumentLoadAndDispatch(a_szReply, a_pvUser);
  // Without a fixed cropping the component's window is the current one.
  if (m_pdatabase && m_pdatabase->IsIdSupported(DB_ID_CROPPINGMODE) && m_pdatabase->IsIdSupported(DB_ID_WINDOW) &&
      m_pdatabase->GetCurrentLongFromId(DB_ID_CROPPINGMODE) != 2)
    m_pdatabase->SetCurrentLongFromId(DB_ID_WINDOW, 0, false);
  if (eossts == OS_STS_SUCCESS) return 0;
  int iResult = (int)eossts;
  // These three results reach the caller unchanged. For "endofoutput", Process returns 6 while
  // GetStatus gives 12: the two numberings are separate and must not be mixed.
  if (iResult == DISPATCH_ENDOFOUTPUT || iResult == DISPATCH_NOMEMORY || iResult == DISPATCH_LEARNFAIL) return iResult;
  // Whatever remains becomes 1 for the caller; the original number survives only in this log line,
  // which is left out when it was already 1.
  if (eossts != 1) OSLOG(OS_LOG_ERROR, "DispatchLoadAndDispatch failed...%d", (int)eossts);
  return 1;
}

long CReportImage::GetStatus() { return m_lStatus; }

// A null word matches no row, so it takes the same path as an unknown one: logged as empty, result
// 1.
long CReportImage::ProcessStatus(const char* a_szWord) {
  for (const ImageStatusWord& statusword : s_astatuswords)
    if (a_szWord && strcmp(statusword.m_szWord, a_szWord) == 0) return statusword.m_lStatus;
  OSLOG(OS_LOG_ERROR, "unrecognized tapir status...<%s>", a_szWord ? a_szWord : "");
  return 1;
}

EOSSTS CReportImage::CReportImage_EnterTask(OsXmlCallback* a_p) {
  // Resets the status at the start of each task. Without this, a reply lacking a <status> after
  // one with "endofoutput" would still show 12.
  Self(a_p)->m_lStatus = 1;
  return OS_STS_SUCCESS;
}
EOSSTS CReportImage::CReportImage_ExitTask(OsXmlCallback*) { return OS_STS_SUCCESS; }
EOSSTS CReportImage::CReportImage_EnterTaskReportstatus(OsXmlCallback*) { return OS_STS_SUCCESS; }
EOSSTS CReportImage::CReportImage_ExitTaskReportstatus(OsXmlCallback*) { return OS_STS_SUCCESS; }

// Sets m_lStatus before every return, so GetStatus is current even when the result ends the
// dispatch. Missing content is treated as an empty word.
EOSSTS CReportImage::CReportImage_EnterTaskReportstatusStatus(OsXmlCallback* a_p) {
  const char* szWord = a_p->szContent ? a_p->szContent : "";
  CReportImage* pself = Self(a_p);
  if (strcmp(szWord, "success") == 0 || strcmp(szWord, "endofmessages") == 0) {
    // Both words let the dispatch go on, so Process can return 0 for either; only GetStatus tells
    // them apart, with 0 against 27.
    pself->m_lStatus = strcmp(szWord, "success") == 0 ? 0 : 27;
    return OS_STS_SUCCESS;
  }
  if (strcmp(szWord, "endofoutput") == 0) {
    pself->m_lStatus = 12;
    // The cast carries a number of this class through the dispatcher's result type; Process
    // compares it with the same constant afterwards.
    return (EOSSTS)DISPATCH_ENDOFOUTPUT;
  }
  if (strcmp(szWord, "nomemory") == 0) {
    pself->m_lStatus = 15;
    return (EOSSTS)DISPATCH_NOMEMORY;
  }
  if (strcmp(szWord, "ecdocustomlearnfail") == 0) {
    pself->m_lStatus = 11;
    return (EOSSTS)DISPATCH_LEARNFAIL;
  }
  // Any word not handled above ends here, including ones that the table of ProcessStatus knows:
  // "busy" gives 1 here but 3 there.
  pself->m_lStatus = 1;
  OSLOG(OS_LOG_ERROR, "EnterTaskReportstatusStatus failed...%s", szWord);
  return OS_STS_FAIL;
}

EOSSTS CReportImage::CReportImage_EnterTaskReportmessage(OsXmlCallback* a_p) {
  // The database is the context passed to Process, not m_pdatabase, which serves only the window
  // step there. A null context skips the message.
  CDatabase* pdatabase = (CDatabase*)a_p->pvUser;
  if (pdatabase && pdatabase->SetData(a_p->szContent ? a_p->szContent : "", true) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "Fail to set the <reportmessage>");
  // A message the database does not take is logged but does not stop the reply, so a <status> in
  // it still counts.
  return OS_STS_SUCCESS;
}

EOSSTS CReportImage::CReportImage_EnterTaskReportsetupend(OsXmlCallback* a_p) {
  CDatabase* pdatabase = (CDatabase*)a_p->pvUser;
  if (pdatabase && pdatabase->SetData(a_p->szContent ? a_p->szContent : "", true) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "Fail to set the <reportsetupend>");
  return OS_STS_SUCCESS;
}

EOSSTS CReportImage::CReportImage_EnterTaskReportinquiry(OsXmlCallback* a_p) {
  CDatabase* pdatabase = (CDatabase*)a_p->pvUser;
  // The outcome of the load is not looked at, so it has no influence on the result of Process.
  if (pdatabase)
    pdatabase->ConfigLoadReportInquiry(a_p->szContent ? a_p->szContent : "", 0, true, true, Self(a_p)->m_edbidfirmware);
  return OS_STS_SUCCESS;
}
