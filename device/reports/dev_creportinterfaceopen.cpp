// dev_creportinterfaceopen.cpp: the simulation choices of a simulated device.
#include "dev_creportinterfaceopen.h"

#include <strings.h>

#include "db_cdatabase.h"
#include "db_devicesimulation.h"
#include "dev_reporthandler.h"
#include "os_coslog.h"
#include "os_cosstring.h"

// Collects the simulated models, flatbeds and flags of a reply in the simulation record of the
// database. Entering <reportinterfaceopen> fetches the record and resets three counters; each list
// handler then writes at its counter and moves it on. A flag is spread over three elements, so its
// counter moves only when the flag element is left. Without a record the handlers store nothing,
// and entries beyond a full list are dropped with a log line; both cases return 0, so the reply
// goes on.
#define DPSOURCE "dp_creportinterfaceopen.cpp"

namespace {

// A flatbed never appears as a model: the name is compared with the flatbed
// names listed so far and the integrated flatbed's.
bool IsFlatbedName(const DbDeviceSimulation* a_p, const char* a_szName) {
  // The flatbed list ends at its first empty name or at the end of the array, whichever comes
  // first. The comparison ignores case, so "abc" matches "ABC".
  for (int i = 0; i < DB_SIMULATION_FLATBEDS && a_p->aszFlatbed[i][0]; i++)
    if (strncasecmp(a_p->aszFlatbed[i], a_szName, DB_SIMULATION_NAMESIZE) == 0) return true;
  return strncasecmp(a_p->szFlatbedIntegrated, a_szName, DB_SIMULATION_NAMESIZE) == 0;
}

// The flag entry at a_iFlag of the record, or null without a record or
// beyond the last entry.
DbSimulationFlag* FlagAt(DbDeviceSimulation* a_p, int a_iFlag) {
  // An index equal to DB_SIMULATION_FLAGS is the full state and yields null. The callers test the
  // pointer, so surplus flags are never written past the array.
  return a_p && a_iFlag < DB_SIMULATION_FLAGS ? &a_p->adbsimulationflag[a_iFlag] : nullptr;
}

}  // namespace

// The null record makes the child handlers do nothing until EnterReportinterfaceopen has run.
CReportInterfaceOpen::CReportInterfaceOpen() : m_pdbdevicesimulation(nullptr), m_iModels(0), m_iFlatbeds(0), m_iFlags(0) {}
CReportInterfaceOpen::~CReportInterfaceOpen() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportInterfaceOpen, ExitReportinterfaceopen)

long CReportInterfaceOpen::EnterReportinterfaceopen(OsXmlCallback* a_p) {
  // Restarting at 0 makes a later reply fill the lists from their first slot instead of appending
  // to the previous ones.
  m_iModels = 0;
  m_iFlatbeds = 0;
  m_iFlags = 0;
  CDatabase* pdatabase = DevReportDatabase(a_p, DPSOURCE);
  // The pointer is fetched anew for each reply and shared by all child handlers; without a
  // database it becomes null, so a record from an earlier reply is not written again.
  m_pdbdevicesimulation = pdatabase ? pdatabase->GetDeviceSimulation(true) : nullptr;
  return 0;
}

long CReportInterfaceOpen::EnterReportinterfaceopenSimulateSimulation(OsXmlCallback* a_p) {
  if (m_pdbdevicesimulation) COsString::SStrCpy(m_pdbdevicesimulation->szSimulation, sizeof m_pdbdevicesimulation->szSimulation, DevReportContent(a_p));
  return 0;
}

long CReportInterfaceOpen::EnterReportinterfaceopenSimulateSimmodel(OsXmlCallback* a_p) {
  if (!m_pdbdevicesimulation) return 0;
  const char* szName = DevReportContent(a_p);
  // Only flatbeds stored by now can be recognised, so the filter depends on the flatbed elements
  // coming before the models. A filtered name uses no slot.
  if (IsFlatbedName(m_pdbdevicesimulation, szName)) return 0;
  // The counter is both the next free index and the number stored, so reaching the limit means the
  // last slot, limit minus 1, is taken.
  if (m_iModels >= DB_SIMULATION_MODELS) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ASSERT, "No room for another simulated model, <%s> dropped...", szName);
    return 0;
  }
  COsString::SStrCpy(m_pdbdevicesimulation->aszModel[m_iModels], DB_SIMULATION_NAMESIZE, szName);
  m_iModels++;
  return 0;
}

long CReportInterfaceOpen::EnterReportinterfaceopenSimulateSimflatbed(OsXmlCallback* a_p) {
  if (!m_pdbdevicesimulation) return 0;
  // Checked before the copy, since the counter would otherwise index one past the end of the list.
  if (m_iFlatbeds >= DB_SIMULATION_FLATBEDS) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ASSERT, "No room for another simulated flatbed, <%s> dropped...",
            DevReportContent(a_p));
    return 0;
  }
  COsString::SStrCpy(m_pdbdevicesimulation->aszFlatbed[m_iFlatbeds], DB_SIMULATION_NAMESIZE, DevReportContent(a_p));
  m_iFlatbeds++;
  return 0;
}

long CReportInterfaceOpen::EnterReportinterfaceopenSimulateSimflatbedIntegrated(OsXmlCallback* a_p) {
  // There is one integrated flatbed, so a repeated element overwrites the name. IsFlatbedName
  // reads it for the models that follow.
  if (m_pdbdevicesimulation) COsString::SStrCpy(m_pdbdevicesimulation->szFlatbedIntegrated, sizeof m_pdbdevicesimulation->szFlatbedIntegrated, DevReportContent(a_p));
  return 0;
}

long CReportInterfaceOpen::EnterReportinterfaceopenSimulateSimflagId(OsXmlCallback* a_p) {
  // Id, value and text of one flag meet in the same entry because the counter stands still between
  // them: for the third flag it is 2, and all three write to entry 2.
  DbSimulationFlag* pflag = FlagAt(m_pdbdevicesimulation, m_iFlags);
  if (pflag) COsString::SStrCpy(pflag->szId, sizeof pflag->szId, DevReportContent(a_p));
  return 0;
}

long CReportInterfaceOpen::EnterReportinterfaceopenSimulateSimflagValue(OsXmlCallback* a_p) {
  DbSimulationFlag* pflag = FlagAt(m_pdbdevicesimulation, m_iFlags);
  if (pflag) COsString::SStrCpy(pflag->szValue, sizeof pflag->szValue, DevReportContent(a_p));
  return 0;
}

long CReportInterfaceOpen::EnterReportinterfaceopenSimulateSimflagText(OsXmlCallback* a_p) {
  DbSimulationFlag* pflag = FlagAt(m_pdbdevicesimulation, m_iFlags);
  if (pflag) COsString::SStrCpy(pflag->szText, sizeof pflag->szText, DevReportContent(a_p));
  return 0;
}

long CReportInterfaceOpen::ExitReportinterfaceopenSimulateSimflag(OsXmlCallback*) {
  if (!m_pdbdevicesimulation) return 0;
  // With a full table the three text handlers have already skipped their content silently, so this
  // gives one log line for each dropped flag.
  if (m_iFlags >= DB_SIMULATION_FLAGS) {
    OSLOGAT(DPSOURCE, __LINE__, OS_LOG_ASSERT, "No room for another simulation flag, flag dropped...");
    return 0;
  }
  // Closes the entry, so the texts of the next flag go to a fresh one. The counter stops at
  // DB_SIMULATION_FLAGS, the value for which FlagAt returns null.
  m_iFlags++;
  return 0;
}

DEV_REPORT_FORWARDER(CReportInterfaceOpen, EnterReportinterfaceopen)
DEV_REPORT_FORWARDER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimulation)
DEV_REPORT_FORWARDER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimmodel)
DEV_REPORT_FORWARDER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimflatbed)
DEV_REPORT_FORWARDER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimflatbedIntegrated)
DEV_REPORT_FORWARDER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimflagId)
DEV_REPORT_FORWARDER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimflagValue)
DEV_REPORT_FORWARDER(CReportInterfaceOpen, EnterReportinterfaceopenSimulateSimflagText)
DEV_REPORT_FORWARDER(CReportInterfaceOpen, ExitReportinterfaceopenSimulateSimflag)

#undef DPSOURCE
