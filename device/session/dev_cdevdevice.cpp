// dev_cdevdevice.cpp: construction and teardown of the device library front,
// its accessors and the helpers every command shares.
#include <new>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdevice_state.h"
#include "dev_dispatch.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

// Sets up and tears down the state behind a device library front and supplies the helpers its
// commands are built from. That state holds the tags, the reusable tasks, the dispatcher and the
// library entry points. A command gets a task, is framed by Begin and End, goes out through
// SendAndDispatch and can give the task back for the next one. The tables are indexed by firmware
// slot: 1 is the scanner, 2 the flatbed, and 0 and 3 have no tag.
static const char* const s_aszTagRequest[DEV_FIRMWARESLOTS] = {"", "DRV2DEV", "DRV2DEVFLATBED", ""};
static const char* const s_aszTagReply[DEV_FIRMWARESLOTS] = {"", "DEV2DRV", "DEVFLATBED2DRV", ""};

// The nothrow allocation leaves m_p null on failure, which is why the members below test it before
// use.
CDevDevice::CDevDevice(CDatabase* a_pdatabase, CDev* a_pdev) : m_p(new (std::nothrow) DevDeviceState()) {
  if (!m_p) {
    OSLOG(OS_LOG_ASSERT, "Nope nope nope...");
    return;
  }
  // Leaving here keeps blValid from being set, although m_p exists.
  if (!a_pdatabase || !a_pdev) {
    OSLOG(OS_LOG_ASSERT, "null argument...");
    return;
  }
  m_p->pdatabase = a_pdatabase;
  m_p->pdev = a_pdev;
  m_p->iDeviceState = DEV_DEVICESTATE_ONLINE;
  for (int i = 0; i < DEV_FIRMWARESLOTS; i++) {
    COsString::SStrCpy(m_p->aszTagRequest[i], DEV_TAGSIZE, s_aszTagRequest[i]);
    COsString::SStrCpy(m_p->aszTagReply[i], DEV_TAGSIZE, s_aszTagReply[i]);
  }
  m_p->posxmltaskGeneral = OSMEMNEW(COsXmlTask, nullptr, DEV_TASKSIZE);
  m_p->posxmltaskOutput = OSMEMNEW(COsXmlTask, nullptr, DEV_TASKSIZE);
  m_p->posxmltaskImageEnd = OSMEMNEW(COsXmlTask, nullptr, DEV_TASKSIZE);
  m_p->posxmltaskLock = OSMEMNEW(COsXmlTask, nullptr, DEV_TASKSIZE);
  m_p->pdispatch = OSMEMNEW(CDispatch);
  m_p->aposfile[1] = OSMEMNEW(COsFile);
  m_p->aposfile[2] = OSMEMNEW(COsFile);
  // Set before the dispatch tables are loaded, so it tells nothing about whether those succeeded.
  m_p->blValid = true;
  if (!m_p->pdispatch) return;
  if (m_p->pdispatch->SetupDispatchTemplate() != 0) {
    OSLOG(OS_LOG_ASSERT, "Failed SetupDispatchTemplate...");
    return;
  }
  // The template table is already loaded at this point, so a failure gives it back before leaving.
  if (m_p->pdispatch->SetupDispatchOutput() != 0) {
    OSLOG(OS_LOG_ASSERT, "Failed SetupDispatchOutput...");
    m_p->pdispatch->FreeDispatchTemplate();
  }
}

CDevDevice::~CDevDevice() {
  if (!m_p) return;
  // No callback may run on this object once it goes.
  DevRegistryRemove(this);
  OSMEMDELETE(m_p->posxmltaskGeneral);
  OSMEMDELETE(m_p->posxmltaskOutput);
  OSMEMDELETE(m_p->posxmltaskImageEnd);
  OSMEMDELETE(m_p->posxmltaskLock);
  OSMEMDELETE(m_p->posxmltaskSpare);
  OSMEMDELETE(m_p->pdispatch);
  OSMEMDELETE(m_p->aposfile[1]);
  OSMEMDELETE(m_p->aposfile[2]);
  // The state came from plain new, not OSMEMNEW, and goes last because the deletions above read
  // their pointers from it.
  delete m_p;
}

// Builds a bit mask from the entry points now set: scanner alone gives 1, flatbed alone 2, both 3,
// neither 0.
EDBID_FIRMWARE CDevDevice::GetFirmware() {
  if (!m_p) return DB_ID_FIRMWARE_ENUM_NONE;
  int i = 0;
  if (m_p->apfnscannerentry[1].load()) i |= 1;
  if (m_p->apfnscannerentry[2].load()) i |= 2;
  return (EDBID_FIRMWARE)i;
}

CDatabase* CDevDevice::GetDatabase() { return m_p ? m_p->pdatabase : nullptr; }

CDev* CDevDevice::GetDevice() { return m_p ? m_p->pdev : nullptr; }

// Does nothing until a message procedure is stored; the buttons argument is fixed to none.
void CDevDevice::MessageProc(EDEVDLG a_edevdlg, EDEVMSG a_edevmsg, char* a_szText, int a_iValue) {
  if (m_p && m_p->pfnmessage) m_p->pfnmessage(a_edevdlg, a_edevmsg, a_szText, a_iValue, DEV_BUTTONS_NONE);
}

void CDevDevice::WIAMode(EDEVWIAMODE a_edevwiamode) {
  if (m_p) m_p->edevwiamode = a_edevwiamode;
}

// Scales the configured number by 1000, so 30 gives 30000; values up to 2147483 keep the product
// within an int. Zero also stands for a missing state or database.
int CDevDevice::GetLampWarmupTimeout() {
  if (!m_p || !m_p->pdatabase) return 0;
  return (int)m_p->pdatabase->ConfigGetNumber("lampwarmuptime", DB_CONFIGTARGET_COMMON) * 1000;
}

// ---- Helpers of the command sources ----------------------------------------------

COsXmlTask* DevDeviceAccess::NewTask(int a_iLevel) {
  return OSMEMNEWLEVEL(a_iLevel, COsXmlTask, nullptr, DEV_TASKSIZE);
}

void DevDeviceAccess::DeleteTask(COsXmlTask*& a_posxmltask) { OSMEMDELETE(a_posxmltask); }

// Detaches the spare under the spin lock, so two threads can't get the same task; a second caller
// finds null and allocates. The allocation stays outside the lock to keep the spinning short, and
// a_iLevel matters only for a new task.
COsXmlTask* DevDeviceAccess::TakeTask(DevDeviceState* a_p, int a_iLevel) {
  COsSync::SpinLock(&a_p->lSpareLock);
  COsXmlTask* posxmltask = a_p->posxmltaskSpare;
  a_p->posxmltaskSpare = nullptr;
  COsSync::SpinUnlock(&a_p->lSpareLock);
  return posxmltask ? posxmltask : NewTask(a_iLevel);
}

// Takes the task over from the caller, who must not use it afterwards. It is cleared before it
// becomes visible as the spare, so TakeTask hands out an empty one.
void DevDeviceAccess::KeepTask(DevDeviceState* a_p, COsXmlTask*& a_posxmltask) {
  if (!a_posxmltask) return;
  a_posxmltask->Clear();
  COsSync::SpinLock(&a_p->lSpareLock);
  if (!a_p->posxmltaskSpare) {
    a_p->posxmltaskSpare = a_posxmltask;
    a_posxmltask = nullptr;
  }
  COsSync::SpinUnlock(&a_p->lSpareLock);
  // Null by now if the task became the spare; only a surplus one is deleted, outside the lock.
  DeleteTask(a_posxmltask);
}

void DevDeviceAccess::Begin(COsXmlTask* a_posxmltask, const char* a_szCommand) {
  a_posxmltask->StartTask(0, 0, nullptr);
  a_posxmltask->StartCommand(a_szCommand, 1);
}

// Needs the same command name as Begin, and closes the command before the task that encloses it.
void DevDeviceAccess::End(COsXmlTask* a_posxmltask, const char* a_szCommand) {
  a_posxmltask->FinalizeCommand(a_szCommand);
  a_posxmltask->FinalizeTask(false);
}

// The firmware goes to both calls, so the reply is dispatched for the library that gave it.
EDEVSTS DevDeviceAccess::SendAndDispatch(CDevDevice* a_pdevdevice, EDBID_FIRMWARE a_edbidfirmware,
                                         COsXmlTask* a_posxmltask, void* a_pvContext) {
  const char* szReply = a_pdevdevice->ScannerEntry(a_edbidfirmware, a_posxmltask);
  return a_pdevdevice->Dispatch(szReply, a_pvContext, false, a_edbidfirmware);
}

EDBID_FIRMWARE DevDeviceAccess::CurrentFirmware(CDatabase* a_pdatabase) {
  // The database logs a value outside 1-3; the scanner's library answers then.
  int i = a_pdatabase->GetFirmware();
  // 1, 2 and 3 pass through unchanged; 0 or 4, for example, becomes the scanner's value.
  return i < 1 || i > 3 ? DB_ID_FIRMWARE_ENUM_ADF : (EDBID_FIRMWARE)i;
}

// Null means the entry does not exist, which a plain ConfigGetString call would not let the caller
// see.
const char* DevDeviceAccess::ConfigText(CDatabase* a_pdatabase, const char* a_szName,
                                        EDBCONFIGTARGET a_edbconfigtarget) {
  if (!a_pdatabase->ConfigExists(a_szName, a_edbconfigtarget)) return nullptr;
  return a_pdatabase->ConfigGetString(a_szName, a_edbconfigtarget);
}

// Null and an empty text both select the database's current device type.
const char* DevDeviceAccess::DeviceType(CDatabase* a_pdatabase, const char* a_szDeviceType) {
  return a_szDeviceType && a_szDeviceType[0] ? a_szDeviceType : a_pdatabase->GetCurrentDeviceType();
}

const char* DevDeviceAccess::Language(CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware) {
  return a_pdatabase->ConfigUseLanguage(true, a_edbidfirmware);
}

bool DevDeviceAccess::ProcessReportInquiry(CDatabase* a_pdatabase, CDev* a_pdev) {
  return a_pdatabase->ConfigProcessReportInquiry(nullptr, a_pdev);
}

void DevDeviceAccess::FilterProfilesByType(CDatabase* a_pdatabase, const char* a_szType) {
  a_pdatabase->FilterProfilesByType(a_szType);
}

// Static, so shared by all CDevDevice objects in the process, unlike lSpareLock, which belongs to
// one state.
OsSpinLockWord DevDeviceAccess::s_lDeviceStateLock = 0;
std::mutex DevDeviceAccess::s_mutexConnectionReport;
