// dev_cdevdataxml_commands.cpp: the DataEntry commands interfaceopen,
// interfaceclose, set and setaccumulators, and the answers of the commands
// this build does not carry out.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "dev_cdevdataxml.h"
#include "dev_cdevdataxml_fields.h"
#include "os_coscfg.h"
#include "os_fs.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

namespace {

// The driver's simple version, as the open reports it.
const char* const kVersionSimple = "15.11";
// What a DataEntry caller may rely on.
const char* const kSupported[] = {"dzlogprogress", "dzloguseszip", "devicebusy"};

// The user name kept in lastuser.txt of the common legacy folder, when the
// name is one the user folders accept.
void ReadLastUser(char* a_szUser, size_t a_sizetUser) {
  const char* szCommon = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYLEGACY) : nullptr;
  char szPath[1024];
  if (!szCommon || !szCommon[0] || COsString::SStrPrintf(szPath, sizeof(szPath), "%s/lastuser.txt", szCommon) <= 0)
    return;
  // Its first line only, through its folder held by the chain of trust,
  // never through a link at its name.
  char szRead[256] = "";
  OsFsCallerDir cd;
  if (OsFsOpenCallerDir(szPath, 0, &cd) != 0) return;
  const int iFd = OsFsOpenAt(cd.iDir, cd.szName, O_RDONLY, 0);
  close(cd.iDir);
  if (iFd < 0) return;
  const ssize_t n = read(iFd, szRead, sizeof(szRead) - 1);
  close(iFd);
  if (n < 0) return;
  szRead[n] = '\0';
  szRead[strcspn(szRead, "\r\n")] = '\0';
  char szSafe[256];
  if (!COsCfg::GetSafeName(szSafe, sizeof(szSafe), szRead) || strcmp(szSafe, szRead) != 0) {
    OSLOG(OS_LOG_ERROR, "lastuser.txt holds no usable user name...");
    return;
  }
  COsString::SStrCpy(a_szUser, a_sizetUser, szRead);
}

}  // namespace

// ---- interfaceopen, interfaceclose, set ----

long CDevDataXml::EnterTaskInterfaceopen(OsXmlCallback*) {
  if (!CommandStart()) return OS_STS_FAIL;
  m_blOpenDebug = m_blOpenLogging = false;
  memset(&m_debugOpen, 0, sizeof(m_debugOpen));
  memset(&m_forceOpen, 0, sizeof(m_forceOpen));
  if (COsCfg::UseUsersFolder(true) && !COsCfg::PcIsServerSystem())
    ReadLastUser(m_szUserName, sizeof(m_szUserName));
  return 0;
}

long CDevDataXml::EnterTaskInterfaceopenCallername(OsXmlCallback* a_p) {
  return DevDataXmlField(a_p, DEVDATA_FIELD_TEXT, m_szCallerName, sizeof(m_szCallerName));
}

long CDevDataXml::EnterTaskInterfaceopenUsername(OsXmlCallback* a_p) {
  return DevDataXmlField(a_p, DEVDATA_FIELD_TEXT, m_szUserName, sizeof(m_szUserName));
}

long CDevDataXml::ExitTaskInterfaceopen(OsXmlCallback*) {
  // The user's data lock guards the debug settings an open applies; an
  // open that applies none takes no lock.
  if (m_blOpenDebug && !DevDataOwnLock(&m_holderLock, DB_ID_FIRMWARE_ENUM_NONE, nullptr)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
    ReplyStatus("busy");
    return OS_STS_BUSY;
  }
  const char* szStatus = m_blOpenDebug ? ApplyOpenDebug() : "success";
  DevDataUnlock(&m_holderLock);
  m_posxmltask->StartTask(m_iTaskCounter, m_u64ReplyId, szStatus);
  m_posxmltask->StartCommand("reportversionuser", 1);
  const char* szVersion = COsCfg::GetVersion();
  m_posxmltask->AddArgumentCheck("versiondriver", szVersion ? szVersion : "");
  m_posxmltask->AddArgument("versiondriversimple", kVersionSimple, false);
  m_posxmltask->FinalizeCommand("reportversionuser");
  m_posxmltask->StartCommand("reportinquiry", 1);
  m_posxmltask->StartCommand("supported", 2);
  for (const char* sz : kSupported) m_posxmltask->AddArgument("id", sz, false);
  m_posxmltask->FinalizeCommand("supported");
  m_posxmltask->FinalizeCommand("reportinquiry");
  m_posxmltask->FinalizeTask(false);
  return 0;
}

long CDevDataXml::EnterTaskInterfaceclose(OsXmlCallback*) {
  if (!CommandStart()) return OS_STS_FAIL;
  ReleaseOwned();
  ReplyStatus("success");
  return 0;
}

long CDevDataXml::EnterTaskSet(OsXmlCallback*) { return 0; }

long CDevDataXml::ExitTaskSet(OsXmlCallback*) { return 0; }

long CDevDataXml::ExitTaskSetUsername(OsXmlCallback* a_p) {
  return DevDataXmlField(a_p, DEVDATA_FIELD_TEXT, m_szUserName, sizeof(m_szUserName));
}

// ---- setaccumulators ----

long CDevDataXml::EnterTaskSetaccumulators(OsXmlCallback*) {
  if (!CommandStart()) return OS_STS_FAIL;
  memset(&m_setaccumulators, 0, sizeof(m_setaccumulators));
  return 0;
}

long CDevDataXml::EnterTaskSetaccumulatorsSerialnumber(OsXmlCallback* a_p) {
  return DevDataXmlField(a_p, DEVDATA_FIELD_TEXT, m_setaccumulators.szSerialnumber,
                         sizeof(m_setaccumulators.szSerialnumber));
}

long CDevDataXml::EnterTaskSetaccumulatorsAccumulators(OsXmlCallback*) { return 0; }

long CDevDataXml::ExitTaskSetaccumulatorsAccumulators(OsXmlCallback*) { return 0; }

long CDevDataXml::EnterTaskSetaccumulatorsAccumulatorsMultifeedcount(OsXmlCallback* a_posxmlcallback) {
  m_setaccumulators.blMultifeed = true;
  m_setaccumulators.iMultifeed = atoi(DevDataXmlContent(a_posxmlcallback));
  return 0;
}

long CDevDataXml::EnterTaskSetaccumulatorsAccumulatorsPaperjamcount(OsXmlCallback* a_posxmlcallback) {
  m_setaccumulators.blPaperjam = true;
  m_setaccumulators.iPaperjam = atoi(DevDataXmlContent(a_posxmlcallback));
  return 0;
}

long CDevDataXml::EnterTaskSetaccumulatorsAccumulatorsOthererrorcount(OsXmlCallback* a_posxmlcallback) {
  m_setaccumulators.blOthererror = true;
  m_setaccumulators.iOthererror = atoi(DevDataXmlContent(a_posxmlcallback));
  return 0;
}

long CDevDataXml::ExitTaskSetaccumulators(OsXmlCallback*) {
  const long l = DevDataWriteAccumulators(&m_holderLock, &m_setaccumulators, false, nullptr, DB_ID_FIRMWARE_ENUM_NONE);
  if (l != 0) {
    OSLOG(OS_LOG_ERROR, "Failed to set the accumulators...<%s>", m_setaccumulators.szSerialnumber);
    ReplyStatus("fail");
    return l;
  }
  ReplyStatus("success");
  return 0;
}
