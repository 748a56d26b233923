// drv_cdrvguiimpl_simulation.cpp: the test options the UI program may set:
// the device simulation asked of the device library at the next interface
// open, and the debug options; with their reports.
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_devicesimulation.h"
#include "private/drv_cdrvguiimpl_cmds.h"

namespace {

// An element name the reports can write back as one: a letter or '_', then
// letters, digits, '_', '-' or '.'.
bool IsXmlName(const char* a_sz) {
  // Null and the empty text both fail on the first character. "sim_1" passes, while "1sim" and "a
  // b" are refused. Just ASCII letters count, independent of the locale.
  if (!a_sz || !((*a_sz >= 'a' && *a_sz <= 'z') || (*a_sz >= 'A' && *a_sz <= 'Z') || *a_sz == '_')) return false;
  for (const char* p = a_sz + 1; *p; p++)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_' ||
          *p == '-' || *p == '.'))
      return false;
  return true;
}

}  // namespace

// Takes simulation, simmodel and simflatbed into fixed fields and each other child as a name and
// value pair. The reply reports what is now stored, not the text that came in.
int CDrvGuiImpl::DispatcherSetSimulation(COsXml* a_posxml, long long a_llId) {
  DbDeviceSimulation* p = m_p->pdatabase ? m_p->pdatabase->GetDeviceSimulation(false) : nullptr;
  if (!p) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  // The pairs are replaced as a whole, so those of an earlier request do not survive. Clearing
  // also leaves an empty szId behind the last pair, which ends the loops in the reports. The three
  // fixed fields keep their old text when the request does not name them.
  memset(p->adbsimulationflag, 0, sizeof(p->adbsimulationflag));
  int iPairs = 0;
  bool blRefused = false;
  if (a_posxml && a_posxml->NodeChild() == OS_STS_SUCCESS) {
    do {
      char szName[DB_SIMULATION_NAMESIZE] = "";
      // In a do-while loop continue goes to the condition, so the cursor still moves to the next
      // sibling and the walk cannot stay on this node.
      if (a_posxml->NodeGetName(szName, sizeof(szName)) != OS_STS_SUCCESS) continue;
      if (!strcmp(szName, "simulation")) {
        DrvGuiContentCut(a_posxml, p->szSimulation, sizeof(p->szSimulation));
      } else if (!strcmp(szName, "simmodel")) {
        DrvGuiContentCut(a_posxml, p->aszModel[0], sizeof(p->aszModel[0]));
      } else if (!strcmp(szName, "simflatbed")) {
        DrvGuiContentCut(a_posxml, p->aszFlatbed[0], sizeof(p->aszFlatbed[0]));
      } else if (!IsXmlName(szName)) {
        OSLOG(OS_LOG_ERROR, "setsimulation: refused the name <%s>...", szName);
        // The name would later be written as a tag, so it is not stored. The remaining children
        // are still taken, and the status becomes a bad value.
        blRefused = true;
      } else if (iPairs >= DB_SIMULATION_FLAGS) {
        // When the table is full the pair is dropped with a log entry; unlike a refused name, this
        // leaves the status as it is.
        OSLOG(OS_LOG_ERROR, "setsimulation: no room for <%s>, dropped...", szName);
      } else {
        DbSimulationFlag& flag = p->adbsimulationflag[iPairs++];
        COsString::SStrCpy(flag.szId, sizeof(flag.szId), szName);
        DrvGuiContentCut(a_posxml, flag.szValue, sizeof(flag.szValue));
      }
    } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
  }
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(blRefused ? DRV_STS_BADVALUE : DRV_STS_SUCCESS);
  CmdReportSimulation();
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Sends the choices and the present settings in one reply. The first three sections read
// GetDeviceSimulation(true), the last reads GetDeviceSimulation(false), which
// DispatcherSetSimulation writes. A section without its data returns 1 before writing anything,
// and the reply goes out without it.
int CDrvGuiImpl::DispatcherQuerySimulation(COsXml*, long long a_llId) {
  if (!m_p->pdatabase) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  CmdReportSimulationModels();
  CmdReportSimulationInquiry();
  CmdReportSimulationFlatbed();
  CmdReportSimulation();
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

// Appends to the shared reply buffer, so the caller must hold the reply lock and have begun the
// task. The same holds for the other report methods here.
int CDrvGuiImpl::CmdReportSimulation() {
  const DbDeviceSimulation* p = m_p->pdatabase ? m_p->pdatabase->GetDeviceSimulation(false) : nullptr;
  if (!p) return 1;
  DrvGuiCat(m_p, "\t<reportsimulation>\n");
  // The stored text "once" is shown to the UI program as "false"; any other text is passed on as
  // it stands.
  DrvGuiCatElement(m_p, "\t\t<simulation>", strcmp(p->szSimulation, "once") == 0 ? "false" : p->szSimulation,
                   "</simulation>\n");
  DrvGuiCatElement(m_p, "\t\t<simmodel>", p->aszModel[0], "</simmodel>\n");
  DrvGuiCatElement(m_p, "\t\t<simflatbed>", p->aszFlatbed[0], "</simflatbed>\n");
  // The list ends at the first empty id or at the full table size, so a completely filled table
  // needs no end mark.
  for (int i = 0; i < DB_SIMULATION_FLAGS && p->adbsimulationflag[i].szId[0]; i++) {
    const DbSimulationFlag& flag = p->adbsimulationflag[i];
    // Names were checked when stored; one from elsewhere is left out.
    if (!IsXmlName(flag.szId)) continue;
    // The id is written as a tag name and not as text, hence the name check just before. The value
    // goes through DrvGuiCatText.
    COsString::SStrCatf(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), "\t\t<%s>", flag.szId);
    DrvGuiCatText(m_p, flag.szValue);
    COsString::SStrCatf(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), "</%s>\n", flag.szId);
  }
  DrvGuiCat(m_p, "\t</reportsimulation>\n");
  return 0;
}

int CDrvGuiImpl::CmdReportSimulationModels() {
  const DbDeviceSimulation* p = m_p->pdatabase ? m_p->pdatabase->GetDeviceSimulation(true) : nullptr;
  if (!p) return 1;
  DrvGuiCat(m_p, "\t<reportsimulationmodels>\n");
  // Models are listed up to the first empty name; an empty table still gives the enclosing element
  // with nothing in it.
  for (int i = 0; i < DB_SIMULATION_MODELS && p->aszModel[i][0]; i++)
    DrvGuiCatElement(m_p, "\t\t<id>", p->aszModel[i], "</id>\n");
  DrvGuiCat(m_p, "\t</reportsimulationmodels>\n");
  return 0;
}

int CDrvGuiImpl::CmdReportSimulationFlatbed() {
  const DbDeviceSimulation* p = m_p->pdatabase ? m_p->pdatabase->GetDeviceSimulation(true) : nullptr;
  if (!p) return 1;
  // "(none)" is written ahead of the table, so the UI program has a choice even when no flatbed is
  // listed.
  DrvGuiCat(m_p, "\t<reportsimulationflatbed>\n\t\t<id>(none)</id>\n");
  for (int i = 0; i < DB_SIMULATION_FLATBEDS && p->aszFlatbed[i][0]; i++)
    DrvGuiCatElement(m_p, "\t\t<id>", p->aszFlatbed[i], "</id>\n");
  DrvGuiCat(m_p, "\t</reportsimulationflatbed>\n");
  return 0;
}

// Describes each option as id, value and text: first the two fixed ones, simulation and simmodel,
// then one for each flag in the table.
int CDrvGuiImpl::CmdReportSimulationInquiry() {
  const DbDeviceSimulation* p = m_p->pdatabase ? m_p->pdatabase->GetDeviceSimulation(true) : nullptr;
  if (!p) return 1;
  DrvGuiCat(m_p, "\t<reportsimulationinquiry>\n");
  DrvGuiCat(m_p, "\t\t<id>simulation</id>\n\t\t<value>false</value>\n\t\t<text>simulation</text>\n");
  DrvGuiCat(m_p, "\t\t<id>simmodel</id>\n");
  // The first model of the table is given as the value for simmodel; with an empty table the value
  // is empty.
  DrvGuiCatElement(m_p, "\t\t<value>", p->aszModel[0], "</value>\n");
  DrvGuiCat(m_p, "\t\t<text>model</text>\n");
  for (int i = 0; i < DB_SIMULATION_FLAGS && p->adbsimulationflag[i].szId[0]; i++) {
    const DbSimulationFlag& flag = p->adbsimulationflag[i];
    // Here the id is the content of an element and not a tag name, so the name check used in
    // CmdReportSimulation is not needed.
    DrvGuiCatElement(m_p, "\t\t<id>", flag.szId, "</id>\n");
    DrvGuiCatElement(m_p, "\t\t<value>", flag.szValue, "</value>\n");
    DrvGuiCatElement(m_p, "\t\t<text>", flag.szText, "</text>\n");
  }
  DrvGuiCat(m_p, "\t</reportsimulationinquiry>\n");
  return 0;
}

// Changes just the options named in the request; the others keep their values and unknown names
// are passed over. The reply lists all four options as stored.
int CDrvGuiImpl::DispatcherSetDebug(COsXml* a_posxml, long long a_llId) {
  DbDebug* p = m_p->pdatabase ? m_p->pdatabase->GetDebug() : nullptr;
  if (!p) return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);
  if (a_posxml && a_posxml->NodeChild() == OS_STS_SUCCESS) {
    do {
      char szName[64] = "";
      char szLevel[32] = "";
      a_posxml->NodeGetName(szName, sizeof(szName));
      if (!strcmp(szName, "logging")) {
        DrvGuiContentCut(a_posxml, p->szLogging, sizeof(p->szLogging));
      } else if (!strcmp(szName, "logginglevel")) {
        DrvGuiContentCut(a_posxml, szLevel, sizeof(szLevel));
        // The level arrives as text and is kept as a number. atoi gives 0 for text without leading
        // digits, so an empty element sets level 0.
        p->lLogginglevel = (int32_t)atoi(szLevel);
      } else if (!strcmp(szName, "imagesfromscanner")) {
        DrvGuiContentCut(a_posxml, p->szImagesfromscanner, sizeof(p->szImagesfromscanner));
      } else if (!strcmp(szName, "imagestoapp")) {
        DrvGuiContentCut(a_posxml, p->szImagestoapp, sizeof(p->szImagestoapp));
      }
    } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
  }
  CDrvGuiReplyLock lock(m_p);
  TaskBegin(a_llId);
  CmdStatus(DRV_STS_SUCCESS);
  CmdReportDebug();
  TaskEnd();
  return SendToGui(m_p->szDispatcherReply, __FILE__, __LINE__);
}

int CDrvGuiImpl::CmdReportDebug() {
  const DbDebug* p = m_p->pdatabase ? m_p->pdatabase->GetDebug() : nullptr;
  if (!p) return 1;
  DrvGuiCat(m_p, "\t<reportdebug>\n");
  DrvGuiCatElement(m_p, "\t\t<logging>", p->szLogging, "</logging>\n");
  // The level is the one number among the four options, so it is formatted directly; the texts go
  // through DrvGuiCatElement.
  COsString::SStrCatf(m_p->szDispatcherReply, sizeof(m_p->szDispatcherReply), "\t\t<logginglevel>%d</logginglevel>\n",
                      (int)p->lLogginglevel);
  DrvGuiCatElement(m_p, "\t\t<imagesfromscanner>", p->szImagesfromscanner, "</imagesfromscanner>\n");
  DrvGuiCatElement(m_p, "\t\t<imagestoapp>", p->szImagestoapp, "</imagestoapp>\n");
  DrvGuiCat(m_p, "\t</reportdebug>\n");
  return 0;
}
