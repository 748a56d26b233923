// drv_cdrvprocesscommands.cpp: the handler object's life, its forwarders and
// the reply word of a database result.
#include "drv_cdrvprocesscommands.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "db_cdatabase.h"
#include "drv_cdrvoverride.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"
#include "os_cosmem.h"

CDrvProcessCommands::CDrvProcessCommands()
    : m_pstate(static_cast<DrvProcessCommandsState*>(calloc(1, sizeof(DrvProcessCommandsState)))) {
  if (!m_pstate) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  m_pstate->m_posxml = new (std::nothrow) COsXml();
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_pstate->m_posxml, (int)sizeof(COsXml), "COsXml");
  m_pstate->m_poverride = new (std::nothrow) COverride();
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_pstate->m_poverride, (int)sizeof(COverride),
        "COverride");
}

CDrvProcessCommands::~CDrvProcessCommands() {
  if (!m_pstate) return;
  OSMEMFREE(m_pstate->m_pszEcdoCustom);
  m_pstate->m_pszEcdoCustom = nullptr;
  OSMEMFREE(m_pstate->getset.m_pszValue);
  m_pstate->getset.m_pszValue = nullptr;
  if (m_pstate->m_poverride) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_pstate->m_poverride);
  delete m_pstate->m_poverride;
  if (m_pstate->m_posxml) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_pstate->m_posxml);
  delete m_pstate->m_posxml;
  free(m_pstate);
  m_pstate = nullptr;
}

bool CDrvProcessCommands::IsValid() const { return m_pstate != nullptr; }

void CDrvProcessCommands::Init(CDrvCommandFsm* a_pdrvcommandfsm, CDatabase* a_pdatabase, CDev* a_pdev,
                               CDrvGui* a_pdrvgui, CDriver* a_pdriver) {
  if (!m_pstate) return;
  m_pstate->m_pdrvcommandfsm = a_pdrvcommandfsm;
  m_pstate->m_pdatabase = a_pdatabase;
  m_pstate->m_pdev = a_pdev;
  m_pstate->m_pdrvgui = a_pdrvgui;
  m_pstate->m_pdriver = a_pdriver;
  m_pstate->m_pdbdebug = a_pdatabase ? a_pdatabase->GetDebug() : nullptr;
  m_pstate->m_pdbsimulate = a_pdatabase ? a_pdatabase->GetDeviceSimulation(false) : nullptr;
}

const char* CDrvProcessCommands::GetLexiconStatusFromEdbsts(int a_edbsts) {
  switch (a_edbsts) {
    case 0:
      return "success";
    case 4:
      return "badvalue";
    case 14:
      return "notavailable";
    default:
      return "fail";
  }
}

void CDrvProcessCommands::ClearGetSet() {
  DrvArgGetSet& getset = m_pstate->getset;
  OSMEMFREE(getset.m_pszValue);
  // The list's 1024 rows are nearly the whole block (and zero but for the
  // rows a set wrote): the rest is cleared whole, the rows as far as used,
  // and the enumeration's values as far as its count (each value written
  // raised it; a garbled count clears more, never less).
  DrvArgList& list = getset.m_uArguments.list;
  DrvArgEnum& enumeration = getset.m_uArguments.enumeration;
  const size_t sizetRows = getset.m_u32ListRows;
  const size_t sizetEnum = offsetof(DrvArgEnum, m_alEnum) +
                           std::min<size_t>(enumeration.m_u32EnumCount, sizeof enumeration.m_alEnum / sizeof(int32_t)) *
                               sizeof(int32_t);
  memset(&getset, 0, offsetof(DrvArgGetSet, m_uArguments));
  memset(&getset.m_uArguments, 0, std::max({sizeof(DrvArgDatafile), sizeof(DrvRange), sizetEnum, sizeof(DrvArgRegion),
                                           sizetRows * sizeof(list.m_aszList[0])}));
  enumeration.m_u32EnumCount = 0;
  list.m_u32ListCount = 0;
}

EOSSTS CDrvProcessCommands::AnswerNotBuilt(const char* a_szCommand) {
  OSLOG(OS_LOG_ERROR, "%s is not available in this driver...", a_szCommand);
  if (m_pstate->m_pdatabase) m_pstate->m_pdatabase->CreateTaskReportStatus("fail", nullptr, true);
  return OS_STS_FAIL;
}

// Each forwarder hands the callback to the member of the same name of the
// object registered for the template.
#define DRV_DEFINE_FORWARDER(name)                                                         \
  EOSSTS CDrvProcessCommands::CDrvProcessCommands_##name(OsXmlCallback* a_posxmlcallback) { \
    CDrvProcessCommands* p =                                                               \
        a_posxmlcallback ? static_cast<CDrvProcessCommands*>(a_posxmlcallback->pvObject) : nullptr; \
    if (!p || !p->m_pstate) return OS_STS_FAIL;                                            \
    return p->name(a_posxmlcallback);                                                      \
  }
DRV_PROCESSCOMMANDS_HANDLERS(DRV_DEFINE_FORWARDER)
#undef DRV_DEFINE_FORWARDER
