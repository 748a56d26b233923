// dev_cdevdataxml_debug.cpp: the debug-settings commands of DataEntry
// (debuginquiry, debugget, debugset, forceset) and the debug block of
// interfaceopen, over the sibling components' files (dev_datadebug.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "dev_cdevdataxml.h"
#include "dev_cdevdataxml_fields.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

namespace {

bool Switch(const OsXmlCallback* a_p) {
  const char* sz = DevDataXmlContent(a_p);
  return !strcmp(sz, "on") || !strcmp(sz, "true");
}

// A force field: a content that does not fit leaves it empty (the entry is
// then dropped), never a cut name that would reach another key.
void ForceField(const OsXmlCallback* a_p, char* a_szField, size_t a_sizet) {
  const char* sz = DevDataXmlContent(a_p);
  if (strlen(sz) >= a_sizet) {
    OSLOG(OS_LOG_ERROR, "buffer overflow...%u <%s>", (unsigned)a_sizet, sz);
    a_szField[0] = '\0';
    return;
  }
  COsString::SStrCpy(a_szField, a_sizet, sz);
}

// The names of the debug types debugget reports, with the bits each needs.
const struct {
  const char* szName;
  uint32_t u32Bits;
} kReported[] = {{"twain", DEVDEBUG_TWAIN},
                 {"wia", DEVDEBUG_WIA},
                 {"roda", DEVDEBUG_RODA},
                 {"driver", DEVDEBUG_DRIVER | DEVDEBUG_DEVICEEVENT},
                 {"connection", DEVDEBUG_WIACONNECTION | DEVDEBUG_SCANNERSERVICE}};

}  // namespace

// ---- interfaceopen's debug block ----

long CDevDataXml::EnterTaskInterfaceopenDebug(OsXmlCallback*) {
  m_blOpenDebug = true;
  m_debugOpen.u32Types = DEVDEBUG_OPEN;
  m_pdebug = &m_debugOpen;
  m_pforce = &m_forceOpen;
  return 0;
}

long CDevDataXml::EnterTaskInterfaceopenDebugLogging(OsXmlCallback* a_p) {
  m_blOpenLogging = Switch(a_p);
  return 0;
}

const char* CDevDataXml::ApplyOpenDebug() {
  if (m_blDebugLevelBad) return "badvalue";
  if (!m_blOpenLogging) {
    m_debugOpen.u32Level = 0;
    m_debugOpen.blImagesFromScanner = m_debugOpen.blImagesToApp = false;
  }
  char szRoda[32];
  GetRodaName(szRoda, sizeof(szRoda));
  const long lDebug = DevDataSetGetDebug(true, &m_debugOpen, szRoda);
  const long lForce = DevDataSetForce(&m_forceOpen);
  return lDebug == 0 && lForce == 0 ? "success" : "fail";
}

// ---- The children shared by debug and debugset ----

long CDevDataXml::EnterTaskDebugLogginglevel(OsXmlCallback* a_p) {
  if (!m_pdebug) return 0;
  long long llLevel = 0;
  if (!COsString::StrToNumInRange(DevDataXmlContent(a_p), 0, UINT32_MAX, &llLevel)) {
    OSLOG(OS_LOG_ERROR, "Logging level out of range...<%.64s>", DevDataXmlContent(a_p));
    m_blDebugLevelBad = true;
    return 0;
  }
  m_pdebug->u32Level = (uint32_t)llLevel;
  return 0;
}

long CDevDataXml::EnterTaskDebugImagesfromscanner(OsXmlCallback* a_p) {
  if (m_pdebug) m_pdebug->blImagesFromScanner = Switch(a_p);
  return 0;
}

long CDevDataXml::EnterTaskDebugImagestoapp(OsXmlCallback* a_p) {
  if (m_pdebug) m_pdebug->blImagesToApp = Switch(a_p);
  return 0;
}

long CDevDataXml::EnterTaskDebugDebugTypes(OsXmlCallback*) {
  if (m_pdebug) m_pdebug->u32Types = 0;
  return 0;
}

long CDevDataXml::EnterTaskDebugDebugTypesValue(OsXmlCallback* a_p) {
  const uint32_t u32 = DevDataDebugType(DevDataXmlContent(a_p));
  if (!u32) {
    // The command then answers "fail" and changes nothing.
    OSLOG(OS_LOG_ERROR, "<debugtypes><value> is not supported <%s>", DevDataXmlContent(a_p));
    m_blDebugTypeBad = true;
  }
  if (m_pdebug) m_pdebug->u32Types |= u32;
  return 0;
}

// ---- Force entries (under force and forceset) ----

long CDevDataXml::ExitTaskForce(OsXmlCallback*) {
  DevDataForceClose(m_pforce);
  return 0;
}

#define DEV_DATAXML_FORCE_FIELD(Name, Field)                                        \
  long CDevDataXml::EnterTaskForce##Name(OsXmlCallback* a_p) {                      \
    if (m_pforce && m_pforce->u32Count < (uint32_t)DEVDATA_FORCES)                  \
      ForceField(a_p, m_pforce->Field[m_pforce->u32Count], sizeof(m_pforce->Field[0])); \
    return 0;                                                                       \
  }
DEV_DATAXML_FORCE_FIELD(Dll, aszDll)
DEV_DATAXML_FORCE_FIELD(Section, aszSection)
DEV_DATAXML_FORCE_FIELD(Tag, aszKey)
#undef DEV_DATAXML_FORCE_FIELD

long CDevDataXml::EnterTaskForceText(OsXmlCallback* a_p) {
  if (!m_pforce || m_pforce->u32Count >= (uint32_t)DEVDATA_FORCES) return 0;
  ForceField(a_p, m_pforce->aszValue[m_pforce->u32Count], sizeof(m_pforce->aszValue[0]));
  m_pforce->ablValue[m_pforce->u32Count] = true;
  return 0;
}

long CDevDataXml::EnterTaskForceModelspecific(OsXmlCallback* a_p) {
  if (m_pforce && m_pforce->u32Count < (uint32_t)DEVDATA_FORCES)
    m_pforce->ablModelSpecific[m_pforce->u32Count] = !strcmp(DevDataXmlContent(a_p), "true");
  return 0;
}

// ---- The commands ----

long CDevDataXml::EnterTaskDebuginquiry(OsXmlCallback*) { return CommandStart() ? 0 : (long)OS_STS_FAIL; }

long CDevDataXml::ExitTaskDebuginquiry(OsXmlCallback*) {
  COsXmlTask* p = m_posxmltask;
  p->StartTask(m_iTaskCounter, m_u64ReplyId, "success");
  p->StartCommand("reportdebuginquiry", 1);
  p->StartCommand("reportenum", 2);
  p->AddArgument("id", "debugtypes", false);
  p->StartCommand("enumitemlist", 3);
  for (const auto& row : kReported) {
    p->StartCommand("enumitem", 4);
    p->AddArgument("value", row.szName, false);
    p->FinalizeCommand("enumitem");
  }
  p->FinalizeCommand("enumitemlist");
  p->FinalizeCommand("reportenum");
  p->StartCommand("reportrange", 2);
  p->AddArgument("id", "logginglevel", false);
  p->StartCommand("range", 3);
  p->AddArgument("rangemin", "0", false);
  p->AddArgument("rangemax", "4294967295", false);
  p->AddArgument("rangestep", "1", false);
  p->FinalizeCommand("range");
  p->FinalizeCommand("reportrange");
  for (const char* szId : {"imagesfromscanner", "imagestoapp"}) {
    p->StartCommand("reportenum", 2);
    p->AddArgument("id", szId, false);
    p->StartCommand("enumitemlist", 3);
    for (const char* szValue : {"true", "false"}) {
      p->StartCommand("enumitem", 4);
      p->AddArgument("value", szValue, false);
      p->FinalizeCommand("enumitem");
    }
    p->FinalizeCommand("enumitemlist");
    p->FinalizeCommand("reportenum");
  }
  p->StartCommand("supported", 2);
  if (COsCfg::IsDebuggingLive()) p->AddArgument("id", "debugginglive", false);
  p->FinalizeCommand("supported");
  p->FinalizeCommand("reportdebuginquiry");
  p->FinalizeTask(false);
  return 0;
}

long CDevDataXml::EnterTaskDebugget(OsXmlCallback*) {
  if (!CommandStart()) return OS_STS_FAIL;
  memset(&m_debug, 0, sizeof(m_debug));
  COsString::SStrCpy(m_debug.szUserName, sizeof(m_debug.szUserName), m_szUserName);
  m_pdebug = &m_debug;
  return 0;
}

long CDevDataXml::EnterTaskDebugset(OsXmlCallback* a_p) {
  m_blDebugTypeBad = false;
  return EnterTaskDebugget(a_p);
}

long CDevDataXml::LockedSetGetDebug(bool a_blSet) {
  if (!DevDataOwnLock(&m_holderLock, DB_ID_FIRMWARE_ENUM_NONE, nullptr)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
    ReplyStatus("busy");
    return -1;
  }
  char szRoda[32];
  GetRodaName(szRoda, sizeof(szRoda));
  const long l = DevDataSetGetDebug(a_blSet, &m_debug, szRoda);
  DevDataUnlock(&m_holderLock);
  return l;
}

long CDevDataXml::ExitTaskDebugget(OsXmlCallback*) {
  const long l = LockedSetGetDebug(false);
  if (l == -1) return 0;
  if (l != 0) {
    ReplyStatus("fail");
    return 0;
  }
  ReplyDebug();
  return 0;
}

void CDevDataXml::ReplyDebug() {
  COsXmlTask* p = m_posxmltask;
  p->StartTask(m_iTaskCounter, m_u64ReplyId, "success");
  p->StartCommand("reportdebug", 1);
  p->StartCommand("debugtypes", 2);
  for (const auto& row : kReported)
    if ((m_debug.u32Types & row.u32Bits) == row.u32Bits) p->AddArgument("value", row.szName, false);
  p->FinalizeCommand("debugtypes");
  p->AddArgument("logginglevel", (unsigned int)m_debug.u32Level, false);
  p->AddArgument("imagesfromscanner", m_debug.blImagesFromScanner ? "true" : "false", false);
  p->AddArgument("imagestoapp", m_debug.blImagesToApp ? "true" : "false", false);
  p->AddArgument("mismatch", m_debug.blMismatch ? "true" : "false", false);
  p->FinalizeCommand("reportdebug");
  p->FinalizeTask(false);
}

long CDevDataXml::ExitTaskDebugset(OsXmlCallback*) {
  if (m_blDebugTypeBad) {
    ReplyStatus("fail");
    return 0;
  }
  if (m_blDebugLevelBad) {
    ReplyStatus("badvalue");
    return 0;
  }
  const long l = LockedSetGetDebug(true);
  if (l != -1) ReplyStatus(l == 0 ? "success" : "fail");
  return 0;
}

// forceset may follow another command in the same task.
long CDevDataXml::EnterTaskForceset(OsXmlCallback*) {
  memset(&m_force, 0, sizeof(m_force));
  COsString::SStrCpy(m_force.szUserName, sizeof(m_force.szUserName), m_szUserName);
  m_pforce = &m_force;
  return 0;
}

long CDevDataXml::ExitTaskForceset(OsXmlCallback*) {
  if (!DevDataOwnLock(&m_holderLock, DB_ID_FIRMWARE_ENUM_NONE, nullptr)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
    ReplyStatus("busy");
    return 0;
  }
  DevDataForceClose(&m_force);
  const long l = DevDataSetForce(&m_force);
  DevDataUnlock(&m_holderLock);
  ReplyStatus(l == 0 ? "success" : "fail");
  return 0;
}

long CDevDataXml::GetRodaName(char* a_szName, unsigned a_uSize) {
  if (!m_blRodaLooked) {
    m_blRodaLooked = true;
    DevDataRodaName(m_szRodaName, sizeof(m_szRodaName));
  }
  if (a_szName && a_uSize) COsString::SStrCpy(a_szName, a_uSize, m_szRodaName);
  return m_szRodaName[0] ? 0 : 14;
}
