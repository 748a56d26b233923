// dev_dispatch.cpp: the report parser: its objects, the registration of the
// report objects with the two dispatchers, and the processing of one reply.
#include "dev_dispatch.h"

#include <new>

#include "dev_creportcalibrate.h"
#include "dev_creportcalibrateend.h"
#include "dev_creportcartridgedetected.h"
#include "dev_creportcommands.h"
#include "dev_creportconfig.h"
#include "dev_creportdebuglog.h"
#include "dev_creportdiagnostic.h"
#include "dev_creportenum.h"
#include "dev_creportinquiry.h"
#include "dev_creportinterfaceopen.h"
#include "dev_creportlampstatus.h"
#include "dev_creportlog.h"
#include "dev_creportmessage.h"
#include "dev_creportmeter.h"
#include "dev_creportocpbutton.h"
#include "dev_creportrange.h"
#include "dev_creportresource.h"
#include "dev_creportscanend.h"
#include "dev_creportserialnumber.h"
#include "dev_creportsetupend.h"
#include "dev_creportsimulationflatbed.h"
#include "dev_creportstatus.h"
#include "dev_creportstring.h"
#include "dev_creportversion.h"
#include "dev_creportversionuser.h"
#include "dev_csetcontext.h"
#include "dev_ctask.h"
#include "dev_dispatch_template.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"

// Routes the elements of a device reply to the report handlers and returns the reply's status
// number. The constructor creates two dispatchers and the report objects, with a status object for
// each dispatcher. Each setup method binds names to these objects through Setup, which then loads
// the template. Process and ProcessOutput set their status object to FAIL and call Run, which
// parses the reply while the handlers write into the caller's context. The objects outlive a
// reply, so what is set for one reply has to be set again or cleared for the next.
#define DPSOURCE "dp_cdispatch.cpp"
#define DPLOG(flag, ...) OSLOGAT(DPSOURCE, __LINE__, flag, __VA_ARGS__)
// The type is passed twice, as template argument and, through #T, as text naming the object.
#define DPNEW(T) OsMemNewAt<T>(DPSOURCE, __LINE__, OS_LOG_ERROR, #T)
#define DPDELETE(p) OsMemDeleteAt(DPSOURCE, __LINE__, (p))

namespace {

// Growth of the template dispatcher's document and dispatch tables.
constexpr int kAtomIncrement = 2048;

}  // namespace

// The members, in the order they are created and deleted.
struct CDispatchState {
  // Both dispatchers are given plain pointers to the objects below, which is why they are deleted
  // before them.
  COsXml* posxmlTemplate;
  COsXml* posxmlOutput;
  // Registered with both dispatchers; one object serves both because it keeps no state between
  // elements.
  CTask* ptask;
  CReportCalibrate* preportcalibrate;
  CReportCalibrateEnd* preportcalibrateend;
  CReportCartridgeDetected* preportcartridgedetected;
  CReportCommands* preportcommands;
  CReportConfig* preportconfig;
  CReportDebugLog* preportdebuglog;
  CReportDiagnostic* preportdiagnostic;
  CReportEnum* preportenum;
  // Besides the status object, the one report object that Process prepares before each run.
  CReportInquiry* preportinquiry;
  CReportInterfaceOpen* preportinterfaceopen;
  CReportLampStatus* preportlampstatus;
  CReportLog* preportlog;
  CReportOcpButton* preportocpbutton;
  CReportMessage* preportmessage;
  CReportMeter* preportmeter;
  CReportRange* preportrange;
  CReportScanEnd* preportscanend;
  CReportSerialNumber* preportserialnumber;
  CReportSimulationFlatbed* preportsimulationflatbed;
  CReportStatus* preportstatus;
  CReportString* preportstring;
  CReportVersion* preportversion;
  CReportVersionUser* preportversionuser;
  CSetContext* psetcontext;
  // Separate from preportstatus, so a ProcessOutput call leaves the number that GetStatus answers
  // unchanged.
  CReportStatus* preportstatusOutput;
  CReportResource* preportresource;
  CReportSetupEnd* preportsetupend;
};

namespace {

// One row of the binding table. The object name is what stands before the dot in the template's
// enter and exit attributes, and the class name is the first half of the forwarder's name:
// "reportlog" with "CReportLog" takes reportlog.EnterReportlog to CReportLog_EnterReportlog. The
// pointer is untyped, so the compiler does not notice a row that pairs an object with another
// class's name.
struct Registration {
  const char* szObjectName;
  const char* szClassName;
  void* pvObject;
};

// Registers the objects in order, then loads the template; the first
// failure ends it, logged, with its code.
long Setup(COsXml* a_posxml, const Registration* a_pregistration, int a_iCount, const char* a_szTemplate,
           int a_iTemplate) {
  // A dispatcher that could not be created is reported like a refused registration, so the caller
  // has one kind of failure to handle.
  if (!a_posxml) {
    DPLOG(OS_LOG_ERROR, "DispatchAddObject failed...<%d>", (int)OS_STS_FAIL);
    return OS_STS_FAIL;
  }
  for (int i = 0; i < a_iCount; i++) {
    EOSSTS eossts = a_posxml->DispatchAddObject(a_pregistration[i].szObjectName, a_pregistration[i].szClassName,
                                                a_pregistration[i].pvObject);
    if (eossts != OS_STS_SUCCESS) {
      DPLOG(OS_LOG_ERROR, "DispatchAddObject failed...<%d>", (int)eossts);
      return eossts;
    }
  }
  // Loading comes last because the template refers to the objects by the names registered above.
  EOSSTS eossts = a_posxml->DispatchLoad(a_szTemplate, a_iTemplate);
  if (eossts != OS_STS_SUCCESS) {
    DPLOG(OS_LOG_ERROR, "DispatchLoad failed...<%d>", (int)eossts);
    return eossts;
  }
  return 0;
}

// Parses a reply whose status has been set to FAIL; the status number, or
// 1 when the reply did not load or a handler stopped it.
long Run(COsXml* a_posxml, const char* a_szReply, void* a_pvUser, const CReportStatus* a_preportstatus) {
  // A missing dispatcher counts as a failed parse. a_pvUser is passed through untouched; the
  // handlers cast it to the type they expect, so the caller must pass the context that suits the
  // reply.
  EOSSTS eossts = a_posxml ? a_posxml->DocumentLoadAndDispatch(a_szReply, a_pvUser) : OS_STS_FAIL;
  // A failure here answers FAIL even when a status handler had already stored another number
  // earlier in the same reply.
  if (eossts != OS_STS_SUCCESS) {
    DPLOG(OS_LOG_ERROR, "DocumentLoadAndDispatch failed...<%d>", (int)eossts);
    return DEV_REPORTSTATUS_FAIL;
  }
  // Both callers have checked this pointer. The number is still FAIL if no status handler replaced
  // it during the run.
  return a_preportstatus->GetStatus();
}

}  // namespace

// The parentheses after CDispatchState zero every pointer in it. A constructor cannot return an
// error, so a failed allocation leaves m_p null and shows first when SetupDispatchTemplate returns
// OS_STS_FAIL; the other methods test m_p as well.
CDispatch::CDispatch() : m_p(new (std::nothrow) CDispatchState()) {
  if (!m_p) {
    DPLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  // The results are not tested here. The setup and process methods deal with a null member when
  // they come to use it.
  m_p->posxmlTemplate = DPNEW(COsXml);
  m_p->posxmlOutput = DPNEW(COsXml);
  m_p->ptask = DPNEW(CTask);
  m_p->preportcalibrate = DPNEW(CReportCalibrate);
  m_p->preportcalibrateend = DPNEW(CReportCalibrateEnd);
  m_p->preportcartridgedetected = DPNEW(CReportCartridgeDetected);
  m_p->preportcommands = DPNEW(CReportCommands);
  m_p->preportconfig = DPNEW(CReportConfig);
  m_p->preportdebuglog = DPNEW(CReportDebugLog);
  m_p->preportdiagnostic = DPNEW(CReportDiagnostic);
  m_p->preportenum = DPNEW(CReportEnum);
  m_p->preportinquiry = DPNEW(CReportInquiry);
  m_p->preportinterfaceopen = DPNEW(CReportInterfaceOpen);
  m_p->preportlampstatus = DPNEW(CReportLampStatus);
  m_p->preportlog = DPNEW(CReportLog);
  m_p->preportocpbutton = DPNEW(CReportOcpButton);
  m_p->preportmessage = DPNEW(CReportMessage);
  m_p->preportmeter = DPNEW(CReportMeter);
  m_p->preportrange = DPNEW(CReportRange);
  m_p->preportscanend = DPNEW(CReportScanEnd);
  m_p->preportserialnumber = DPNEW(CReportSerialNumber);
  m_p->preportsimulationflatbed = DPNEW(CReportSimulationFlatbed);
  m_p->preportstatus = DPNEW(CReportStatus);
  m_p->preportstring = DPNEW(CReportString);
  m_p->preportversion = DPNEW(CReportVersion);
  m_p->preportversionuser = DPNEW(CReportVersionUser);
  m_p->psetcontext = DPNEW(CSetContext);
  m_p->preportstatusOutput = DPNEW(CReportStatus);
  m_p->preportresource = DPNEW(CReportResource);
  m_p->preportsetupend = DPNEW(CReportSetupEnd);
}

// Follows the order of creation, dispatchers first, so that no dispatcher is left holding a
// pointer to a deleted report object. A new member needs a line here as well as in the struct and
// the constructor.
CDispatch::~CDispatch() {
  if (!m_p) return;
  DPDELETE(m_p->posxmlTemplate);
  DPDELETE(m_p->posxmlOutput);
  DPDELETE(m_p->ptask);
  DPDELETE(m_p->preportcalibrate);
  DPDELETE(m_p->preportcalibrateend);
  DPDELETE(m_p->preportcartridgedetected);
  DPDELETE(m_p->preportcommands);
  DPDELETE(m_p->preportconfig);
  DPDELETE(m_p->preportdebuglog);
  DPDELETE(m_p->preportdiagnostic);
  DPDELETE(m_p->preportenum);
  DPDELETE(m_p->preportinquiry);
  DPDELETE(m_p->preportinterfaceopen);
  DPDELETE(m_p->preportlampstatus);
  DPDELETE(m_p->preportlog);
  DPDELETE(m_p->preportocpbutton);
  DPDELETE(m_p->preportmessage);
  DPDELETE(m_p->preportmeter);
  DPDELETE(m_p->preportrange);
  DPDELETE(m_p->preportscanend);
  DPDELETE(m_p->preportserialnumber);
  DPDELETE(m_p->preportsimulationflatbed);
  DPDELETE(m_p->preportstatus);
  DPDELETE(m_p->preportstring);
  DPDELETE(m_p->preportversion);
  DPDELETE(m_p->preportversionuser);
  DPDELETE(m_p->psetcontext);
  DPDELETE(m_p->preportstatusOutput);
  DPDELETE(m_p->preportresource);
  DPDELETE(m_p->preportsetupend);
  // The state block came from plain new, not from DPNEW, and so is released with plain delete.
  delete m_p;
}

// A new report needs a row in this table and an element in the report template that uses the same
// object name. The order of the rows need not follow that of the template, since objects are found
// by name.
long CDispatch::SetupDispatchTemplate() {
  if (!m_p) return OS_STS_FAIL;
  // A missing object is refused by the dispatcher, which fails the setup.
  const Registration aregistration[] = {
      {"task", "CTask", m_p->ptask},
      {"reportstatus", "CReportStatus", m_p->preportstatus},
      {"reportcalibrate", "CReportCalibrate", m_p->preportcalibrate},
      {"reportcalibrateend", "CReportCalibrateEnd", m_p->preportcalibrateend},
      {"reportcartridgedetected", "CReportCartridgeDetected", m_p->preportcartridgedetected},
      {"reportcommands", "CReportCommands", m_p->preportcommands},
      {"reportconfig", "CReportConfig", m_p->preportconfig},
      {"reportdebuglog", "CReportDebugLog", m_p->preportdebuglog},
      {"reportocpbutton", "CReportOcpButton", m_p->preportocpbutton},
      {"reportdiagnostic", "CReportDiagnostic", m_p->preportdiagnostic},
      {"reportenum", "CReportEnum", m_p->preportenum},
      {"reportinquiry", "CReportInquiry", m_p->preportinquiry},
      {"reportinterfaceopen", "CReportInterfaceOpen", m_p->preportinterfaceopen},
      {"reportlampstatus", "CReportLampStatus", m_p->preportlampstatus},
      {"reportlog", "CReportLog", m_p->preportlog},
      {"reportmessage", "CReportMessage", m_p->preportmessage},
      {"reportmeter", "CReportMeter", m_p->preportmeter},
      {"reportrange", "CReportRange", m_p->preportrange},
      {"reportscanend", "CReportScanEnd", m_p->preportscanend},
      {"reportserialnumber", "CReportSerialNumber", m_p->preportserialnumber},
      {"reportsimulationflatbed", "CReportSimulationFlatbed", m_p->preportsimulationflatbed},
      {"reportstring", "CReportString", m_p->preportstring},
      {"reportversion", "CReportVersion", m_p->preportversion},
      {"reportversionuser", "CReportVersionUser", m_p->preportversionuser},
      {"setcontext", "CSetContext", m_p->psetcontext},
      {"reportresource", "CReportResource", m_p->preportresource},
      {"reportsetupend", "CReportSetupEnd", m_p->preportsetupend},
  };
  int iTemplate = 0;
  const char* szTemplate = DevDispatchReportTemplate(&iTemplate);
  // The count is taken from the array itself, so adding or removing a row needs no other change
  // here.
  return Setup(m_p->posxmlTemplate, aregistration, (int)(sizeof aregistration / sizeof aregistration[0]), szTemplate,
               iTemplate);
}

long CDispatch::SetupDispatchOutput() {
  if (!m_p) return OS_STS_FAIL;
  // Two rows suffice because the output template names no other objects. The "reportstatus" name
  // is the same as in the report template, but here it is bound to the second status object.
  const Registration aregistration[] = {
      {"task", "CTask", m_p->ptask},
      {"reportstatus", "CReportStatus", m_p->preportstatusOutput},
  };
  int iTemplate = 0;
  const char* szTemplate = DevDispatchOutputTemplate(&iTemplate);
  return Setup(m_p->posxmlOutput, aregistration, (int)(sizeof aregistration / sizeof aregistration[0]), szTemplate,
               iTemplate);
}

// Only the dispatcher is told to free; the report objects stay until the destructor. Does nothing
// when the state or the dispatcher was never created.
void CDispatch::FreeDispatchTemplate() {
  if (m_p && m_p->posxmlTemplate) m_p->posxmlTemplate->DispatchFree();
}

void CDispatch::FreeDispatchOutput() {
  if (m_p && m_p->posxmlOutput) m_p->posxmlOutput->DispatchFree();
}

long CDispatch::Process(const char* a_szReply, void* a_pvUser, bool a_blInterfaceopen,
                        EDBID_FIRMWARE a_edbidfirmware) {
  // Without a status object there is nowhere to keep a result, so the call ends before the reply
  // is looked at.
  if (!m_p || !m_p->preportstatus) return DEV_REPORTSTATUS_FAIL;
  // Only a status word in this reply may report anything but failure.
  m_p->preportstatus->SetStatus(DEV_REPORTSTATUS_FAIL);
  if (!a_szReply) {
    DPLOG(OS_LOG_ERROR, "Xml task is empty");
    return DEV_REPORTSTATUS_FAIL;
  }
  // Set before the reply is parsed, on every call; ProcessOutput leaves its dispatcher's growth as
  // it is.
  if (m_p->posxmlTemplate) {
    m_p->posxmlTemplate->SetAtomIncrement(kAtomIncrement);
    m_p->posxmlTemplate->SetDispatchAtomIncrement(kAtomIncrement);
  }
  // Has to precede the run, because the inquiry handler can use these values only while the reply
  // is being dispatched.
  if (m_p->preportinquiry) {
    m_p->preportinquiry->SetInterfaceopen(a_blInterfaceopen);
    m_p->preportinquiry->SetFirmware(a_edbidfirmware);
  }
  long lStatus = Run(m_p->posxmlTemplate, a_szReply, a_pvUser, m_p->preportstatus);
  // Cleared whether the run succeeded or not, so that the mark covers this reply alone. The
  // firmware id stays until the next call overwrites it.
  if (m_p->preportinquiry) m_p->preportinquiry->SetInterfaceopen(false);
  return lStatus;
}

// Works on the second dispatcher and the second status object only, and takes no inquiry settings
// because the output template has no reportinquiry element.
long CDispatch::ProcessOutput(const char* a_szReply, void* a_pvUser) {
  if (!m_p || !m_p->preportstatusOutput) return DEV_REPORTSTATUS_FAIL;
  m_p->preportstatusOutput->SetStatus(DEV_REPORTSTATUS_FAIL);
  if (!a_szReply) {
    DPLOG(OS_LOG_ERROR, "Xml task is empty");
    return DEV_REPORTSTATUS_FAIL;
  }
  return Run(m_p->posxmlOutput, a_szReply, a_pvUser, m_p->preportstatusOutput);
}

// Answers FAIL rather than success when the status object could not be created, so a caller cannot
// mistake a broken parser for a good reply.
long CDispatch::GetStatus() {
  return m_p && m_p->preportstatus ? m_p->preportstatus->GetStatus() : DEV_REPORTSTATUS_FAIL;
}

// Reads the output side's own status object, whatever Process has done in the meantime.
long CDispatch::GetOutputStatus() {
  return m_p && m_p->preportstatusOutput ? m_p->preportstatusOutput->GetStatus() : DEV_REPORTSTATUS_FAIL;
}

#undef DPSOURCE
#undef DPLOG
#undef DPNEW
#undef DPDELETE
