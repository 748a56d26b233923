// dev_cdevimpl_setup.cpp: sending the configuration that the database
// builds to the device library and the image processing (SetAttributes), the
// setup brackets around it, the decision whether the next scan uses the
// flatbed, and the plain pass-throughs of ready-made tasks.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_def.h"
#include "dev_cdevdevice.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"
#include "dev_cdevtapir.h"
#include "dev_dbstates.h"
#include "os_coslog.h"

namespace {

// DecideFlatbedScan does not use this entry. SetupBegin and SetupEnd both do, so the two ends of
// the bracket cover the same sides.
const char* const s_szSetupFlatbedEntry = "modeldirectoryflatbed";

// How each paper source (setting 189, values 0-13) feeds the next scan.
enum PaperSourceGroup : unsigned char { PS_UNKNOWN, PS_FEEDER, PS_FEEDERORFLATBED, PS_FLATBED };
// The setting's value is the index, so the order of the entries carries the meaning: 2 gives
// PS_FEEDER, 3 gives PS_FLATBED and 8 gives PS_FEEDERORFLATBED. A new value must go at its own
// position.
const PaperSourceGroup s_apapersourcegroup[] = {
    PS_UNKNOWN,         PS_FEEDERORFLATBED, PS_FEEDER, PS_FLATBED,         PS_FEEDER,
    PS_FEEDER,          PS_FEEDER,          PS_FEEDER, PS_FEEDERORFLATBED, PS_FEEDERORFLATBED,
    PS_FEEDERORFLATBED, PS_FEEDERORFLATBED, PS_FEEDER, PS_FEEDERORFLATBED,
};
// Counted from the table, now 14, so the range check in GroupOfPaperSource follows when entries
// are added.
constexpr int s_iPaperSources = (int)(sizeof(s_apapersourcegroup) / sizeof(s_apapersourcegroup[0]));

// A value outside the table, such as -1 or 14, becomes PS_UNKNOWN instead of reading past the
// array. Value 0 gives the same answer from the table itself.
PaperSourceGroup GroupOfPaperSource(int a_iPaperSource) {
  return a_iPaperSource >= 0 && a_iPaperSource < s_iPaperSources ? s_apapersourcegroup[a_iPaperSource] : PS_UNKNOWN;
}

// The make-XML callbacks' answers (CDatabase::MakeXmlAll).
constexpr int kSendGoOn = OS_STS_SUCCESS;
constexpr int kSendFail = OS_STS_FAIL;

}  // namespace

// The answer is one side, never both. TransferSettings asks only after DecideFlatbedScan has
// settled the flatbed state.
EDBID_FIRMWARE CDevImpl::NextScanFirmware() {
  return m_p->pdatabase->NeedScanFromFlatbed(false) ? DB_ID_FIRMWARE_ENUM_FLATBED : DB_ID_FIRMWARE_ENUM_ADF;
}

// Whether paper is in the feeder as the device front tells it; a model that
// does not feed from a feeder is always empty.
int CDevImpl::FeederLoaded() {
  // The value 1 means empty. It is also the answer while no device object exists, so callers need
  // no check of their own.
  if (!m_p->pdatabase->ConfigEnumExists("papersource", "adf", DB_CONFIGTARGET_COMMON)) return 1;
  return m_p->pdevdevice ? m_p->pdevdevice->IsFeederLoaded() : 1;
}

// The feeder side opens first, and the flatbed side follows only if that succeeded and the model
// has one. The status returned is that of the last side tried.
EDEVSTS CDevImpl::SetupBegin(bool a_blFlag) {
  if (!m_p->pdevdevice) return DEV_STS_FAIL;
  EDEVSTS edevsts = m_p->pdevdevice->SetupBegin(DB_ID_FIRMWARE_ENUM_ADF, a_blFlag);
  if (edevsts == DEV_STS_SUCCESS && m_p->pdatabase->ConfigExists(s_szSetupFlatbedEntry, DB_CONFIGTARGET_COMMON))
    edevsts = m_p->pdevdevice->SetupBegin(DB_ID_FIRMWARE_ENUM_FLATBED, a_blFlag);
  return edevsts;
}

// Each side is closed whatever the other one reports, because the results are not looked at.
void CDevImpl::SetupEnd(bool a_blFlag) {
  if (!m_p->pdevdevice) return;
  m_p->pdevdevice->SetupEnd(DB_ID_FIRMWARE_ENUM_ADF, a_blFlag);
  if (m_p->pdatabase->ConfigExists(s_szSetupFlatbedEntry, DB_CONFIGTARGET_COMMON))
    m_p->pdevdevice->SetupEnd(DB_ID_FIRMWARE_ENUM_FLATBED, a_blFlag);
}

// State 6 (the next scan uses the flatbed) from the paper source; state 9
// forbids the flatbed and state 12 (custom learning) keeps the last decision.
EDEVSTS CDevImpl::DecideFlatbedScan() {
  CDatabase* pdatabase = m_p->pdatabase;
  // Tested first, so it wins over custom learning and over the paper source. The state is cleared
  // so that an earlier flatbed decision does not linger.
  if (pdatabase->TestDbState(DB_STATE_NOFLATBED)) {
    pdatabase->ClearDbState(DB_STATE_FLATBEDSCAN);
    return DEV_STS_SUCCESS;
  }
  // Leaves without touching DB_STATE_FLATBEDSCAN, which is how the last decision survives.
  if (pdatabase->TestDbState(DEV_DBSTATE_ECDOLEARN)) return DEV_STS_SUCCESS;
  // Scanning only the rear side rules out the flatbed even when the paper source is 3, the flatbed
  // itself. Support is asked first, so the setting is read only where the model has it.
  if (pdatabase->IsIdSupported(DB_ID_INPUTDOCUMENT) &&
      pdatabase->GetCurrentLongFromId(DB_ID_INPUTDOCUMENT) == DB_ID_INPUTDOCUMENT_ENUM_ONESIDEDREAR) {
    pdatabase->ClearDbState(DB_STATE_FLATBEDSCAN);
    return DEV_STS_SUCCESS;
  }
  int iPaperSource = pdatabase->GetCurrentLongFromId(DB_ID_PAPERSOURCE);
  bool blFlatbed;
  switch (GroupOfPaperSource(iPaperSource)) {
    case PS_FEEDER:
      blFlatbed = false;
      break;
    // A reading of 2 means paper is in the feeder and keeps the scan there. A reading of 1 gives
    // the flatbed, unless the inquiryflatbed entry exists, which also keeps the feeder.
    case PS_FEEDERORFLATBED:
      // Through the scan code: an empty feeder whose scan is handed to the
      // flatbed reads empty once there, whatever the sensor says.
      blFlatbed = !(ScanIsFeederLoaded(pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWMODE) == DB_ID_PREVIEWMODE_ENUM_TRUE) == 2 ||
                    pdatabase->ConfigExists("inquiryflatbed", DB_CONFIGTARGET_COMMON));
      break;
    case PS_FLATBED:
      blFlatbed = true;
      break;
    // The flatbed state keeps its old value here, and the failure makes TransferSettings stop
    // before any setup bracket is opened.
    default:
      OSLOG(OS_LOG_ERROR, "Unknown papersource...%d", iPaperSource);
      return DEV_STS_FAIL;
  }
  if (blFlatbed)
    pdatabase->SetDbState(DB_STATE_FLATBEDSCAN);
  else
    pdatabase->ClearDbState(DB_STATE_FLATBEDSCAN);
  return DEV_STS_SUCCESS;
}

// The transfer itself; the caller clears the states it set.
EDEVSTS CDevImpl::TransferSettings(bool a_blConfigOnly, bool a_blFlatbed) {
  CDatabase* pdatabase = m_p->pdatabase;
  CDevDevice* pdevdevice = m_p->pdevdevice;
  CDevTapir* pdevtapir = m_p->pdevtapir;
  if (pdatabase->GetCurrentLongFromId(DB_ID_DEVICEONLINE) == DB_ID_DEVICEONLINE_ENUM_FALSE) {
    OSLOG(OS_LOG_ERROR, "Device offline...");
    return DEV_STS_DISCONNECTED;
  }
  // Runs even when the caller asks for the flatbed, so an unknown paper source fails that request
  // too.
  EDEVSTS edevsts = DecideFlatbedScan();
  if (edevsts != DEV_STS_SUCCESS) return edevsts;
  EDBID_FIRMWARE edbidfirmware;
  // The caller's wish overrides the decision just made, even where that decision ruled the flatbed
  // out. The state is set as well, so that it agrees with the side used below.
  if (a_blFlatbed) {
    pdatabase->SetDbState(DB_STATE_FLATBEDSCAN);
    edbidfirmware = DB_ID_FIRMWARE_ENUM_FLATBED;
  } else {
    edbidfirmware = NextScanFirmware();
  }
  pdevtapir->CheckForTapirSetupScan(edbidfirmware, a_blConfigOnly);
  // The flag is the reverse of a_blConfigOnly. The device goes first, and if it refuses, the image
  // processing is never begun.
  edevsts = pdevdevice->SetupBegin(edbidfirmware, !a_blConfigOnly);
  if (edevsts != DEV_STS_SUCCESS) return edevsts;
  long lStatus = pdevtapir->SetupBegin(edbidfirmware, !a_blConfigOnly);
  // The image processing answers with a plain long, where 0 is success. Other values are passed on
  // by number, so 1 reaches the caller as DEV_STS_FAIL.
  if (lStatus != 0) return (EDEVSTS)lStatus;
  // The callbacks receive only a pointer to this object and read the side for Dispatch from here,
  // so it must be stored before MakeXmlAll runs.
  m_p->edbidfirmwareSetup = edbidfirmware;
  // A null first callback leaves the image processing out when it takes no part in the scan. The
  // last argument comes back to the callbacks as a_pvUser.
  EOSSTS eossts = pdatabase->MakeXmlAll(pdevtapir->IsUsedToScan() ? TapEntryCallbackFriend : nullptr,
                                        ScannerEntryCallbackFriend, this);
  if (eossts == DB_STS_OFFLINE) return DEV_STS_DISCONNECTED;
  if (eossts != OS_STS_SUCCESS) return DEV_STS_FAIL;
  edevsts = pdevdevice->SetupEnd(edbidfirmware, false);
  if (edevsts != DEV_STS_SUCCESS) return edevsts;
  return (EDEVSTS)pdevtapir->SetupEnd(edbidfirmware, false);
}

EDEVSTS CDevImpl::SetAttributes(bool a_blConfigOnly, bool a_blFlatbed) {
  // TransferSettings and DecideFlatbedScan use these pointers without testing them, so this check
  // has to come before them.
  if (!m_p->pdevdevice || !m_p->pdevtapir) {
    OSLOG(OS_LOG_ERROR, "SetAttributes: the interface is not open...");
    return DEV_STS_FAIL;
  }
  CDatabase* pdatabase = m_p->pdatabase;
  pdatabase->SetDbState(DEV_DBSTATE_TRANSFER);
  if (a_blConfigOnly) pdatabase->SetDbState(DEV_DBSTATE_CONFIGONLY);
  EDEVSTS edevsts = TransferSettings(a_blConfigOnly, a_blFlatbed);
  // TransferSettings has many exits, so both states are cleared here, after all of them.
  // DEV_DBSTATE_CONFIGONLY is cleared even when it was not set.
  pdatabase->ClearDbState(DEV_DBSTATE_CONFIGONLY);
  pdatabase->ClearDbState(DEV_DBSTATE_TRANSFER);
  return edevsts;
}

// Sends the task the database is currently building. A missing task is still passed on as null,
// whereas TapEntry below then sends nothing.
const char* CDevImpl::ScannerEntry() {
  if (!m_p->pdevdevice) return nullptr;
  CDbMakeXml* pdbmakexml = m_p->pdatabase->GetDbMakeXml();
  return m_p->pdevdevice->ScannerEntry(NextScanFirmware(), pdbmakexml ? pdbmakexml->GetTask() : nullptr);
}

const char* CDevImpl::TapEntry() {
  if (!m_p->pdevtapir) return nullptr;
  CDbMakeXml* pdbmakexml = m_p->pdatabase->GetDbMakeXml();
  COsXmlTask* posxmltask = pdbmakexml ? pdbmakexml->GetTask() : nullptr;
  return posxmltask ? m_p->pdevtapir->TapEntry(NextScanFirmware(), posxmltask) : nullptr;
}

const char* CDevImpl::ScannerEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask) {
  return m_p->pdevdevice ? m_p->pdevdevice->ScannerEntry(a_edbidfirmware, a_posxmltask) : nullptr;
}

const char* CDevImpl::TapEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask) {
  return m_p->pdevtapir && a_posxmltask ? m_p->pdevtapir->TapEntry(a_edbidfirmware, a_posxmltask) : nullptr;
}

// Sends the current task to the device and lets Dispatch judge the reply. A lost connection keeps
// its own status, while other failures become kSendFail.
int CDevImpl::ScannerEntryCallbackFriend(void* a_pvUser) {
  CDevImpl* pdevimpl = (CDevImpl*)a_pvUser;
  if (!pdevimpl || !pdevimpl->m_p) return kSendFail;
  const char* szReply = pdevimpl->ScannerEntry();
  CDevDevice* pdevdevice = pdevimpl->m_p->pdevdevice;
  if (!pdevdevice) return kSendGoOn;
  EDEVSTS edevsts = pdevdevice->Dispatch(szReply, nullptr, false, pdevimpl->m_p->edbidfirmwareSetup);
  if (edevsts == DEV_STS_DISCONNECTED) return OS_STS_DISCONNECTED;
  return edevsts == DEV_STS_SUCCESS ? kSendGoOn : kSendFail;
}

// Having nothing to send to, or getting no reply, counts as success here, so the transfer goes on.
int CDevImpl::TapEntryCallbackFriend(void* a_pvUser) {
  CDevImpl* pdevimpl = (CDevImpl*)a_pvUser;
  if (!pdevimpl || !pdevimpl->m_p) return kSendFail;
  if (!pdevimpl->m_p->pdevtapir || !pdevimpl->m_p->pdevtapir->IsUsedToScan()) return kSendGoOn;
  const char* szReply = pdevimpl->TapEntry();
  if (!szReply) return kSendGoOn;
  CDevDevice* pdevdevice = pdevimpl->m_p->pdevdevice;
  if (pdevdevice)
    return pdevdevice->Dispatch(szReply, nullptr, false, pdevimpl->m_p->edbidfirmwareSetup) == DEV_STS_SUCCESS
               ? kSendGoOn
               : kSendFail;
  // Without a device there is no Dispatch, so the reply text itself decides. A reply with fail in
  // its status element gives kSendFail.
  return strstr(szReply, "<status>success</status>") ? kSendGoOn : kSendFail;
}

// The task goes to one side only, so any firmware value other than the flatbed, including both, is
// sent to the feeder side.
const char* CDevImpl::PassThroughTapir(const char* a_szText) {
  if (!m_p->pdevtapir) return nullptr;
  EDBID_FIRMWARE edbidfirmware = m_p->pdatabase->GetFirmware() == DB_ID_FIRMWARE_ENUM_FLATBED
                                     ? DB_ID_FIRMWARE_ENUM_FLATBED
                                     : DB_ID_FIRMWARE_ENUM_ADF;
  return m_p->pdevtapir->TapPassThrough(edbidfirmware, a_szText);
}

EDEVSTS CDevImpl::Sortappconfig(const char* a_szText) {
  return m_p->pdevdevice ? m_p->pdevdevice->Sortappconfig(a_szText) : DEV_STS_FAIL;
}

EDEVSTS CDevImpl::SetSortingFeature(int a_iFeature, const char* a_szText) {
  // The device must be online before the call is made, and otherwise the request fails without
  // reaching it.
  if (!m_p->pdevdevice || GetDeviceStatus() != DEV_DEVICESTATE_ONLINE) return DEV_STS_FAIL;
  return m_p->pdevdevice->SetSortingFeature(a_iFeature, a_szText);
}
