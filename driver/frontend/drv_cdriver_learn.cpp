// drv_cdriver_learn.cpp: the learning scans a driver session runs itself,
// without handing images to the caller: automatic colour learning (the
// smallest colour amount and threshold of at least five sheets become the
// settings) and colour-dropout custom learning.
//
// Each polls the scan's outputs with short sleeps. A scanner that neither
// delivers nor ends (its own transport time-out should end the job) ends the
// learning once the time-out and a margin have passed without progress.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_def.h"
#include "dev_cdev.h"
#include "drv_cdriver.h"
#include "drv_cdriver_state.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_costime.h"

namespace {

constexpr int DRV_LEARN_POLLMS = 500;
constexpr int64_t DRV_LEARN_MARGINMS = 10000;  // beyond the scanner's own transport time-out
constexpr int DRV_LEARN_MINSHEETS = 5;
constexpr int DRV_LEARN_TEXTSIZE = 512;
constexpr int DRV_LEARN_FIELDSIZE = 64;
constexpr int DRV_LEARN_DSSTATE = 5;
constexpr EDBSTATE DRV_DBSTATE_LEARNSCAN = (EDBSTATE)9;
constexpr EDBSTATE DRV_DBSTATE_FLATBEDSCAN = (EDBSTATE)6;
constexpr int DRV_ACDLEARNMODE_ON = 2, DRV_ACDLEARNMODE_OFF = 1;
constexpr int DRV_SIDESDIFFERENT_FALSE = 1;
constexpr int DRV_FIRMWARE_FLATBED = 2;

// Results of AutoColorLearn beside 0 and 1.
constexpr EOSSTS DRV_LEARN_PAPERJAM = (EOSSTS)12;
constexpr EOSSTS DRV_LEARN_MULTIFEED = (EOSSTS)40;
constexpr EOSSTS DRV_LEARN_ZEROAMOUNT = (EOSSTS)46;
constexpr EOSSTS DRV_LEARN_FEWSHEETS = (EOSSTS)47;

const char s_szSuccessDefault[] =
    "Please use a Color Amount value of %d and a Color Threshold value of %d to have the scanner automatically "
    "detect and save similar documents as color or grayscale images.";

std::atomic<int64_t> s_i64ClockMovedMs{0};

// The time-out guard's clock, which the test seam moves.
int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000 + s_i64ClockMovedMs.load();
}

// The number of an element of the image description ("" reads as 0).
int DescriptionNumber(const char* a_szDescription, const char* a_szName) {
  char szOpen[DRV_LEARN_FIELDSIZE];
  COsString::SStrPrintf(szOpen, sizeof(szOpen), "<%s>", a_szName);
  const char* sz = strstr(a_szDescription, szOpen);
  if (!sz) return 0;
  char szValue[DRV_LEARN_FIELDSIZE];
  size_t i = 0;
  for (sz += strlen(szOpen); *sz && *sz != '<' && i + 1 < sizeof(szValue); sz++) szValue[i++] = *sz;
  szValue[i] = '\0';
  return atoi(szValue);
}

// The success text: the label's first two "%d" become the two numbers. The
// label is text of a language file, never a format: any other '%' stays
// as it is.
void SuccessText(char* a_szText, size_t a_sizetText, const char* a_szLabel, int a_iAmount, int a_iThreshold) {
  const int aiValue[2] = {a_iAmount, a_iThreshold};
  int iNext = 0;
  size_t i = 0;
  for (const char* sz = a_szLabel; *sz && i + 1 < a_sizetText; sz++) {
    if (sz[0] == '%' && sz[1] == 'd' && iNext < 2) {
      char szNumber[16];
      COsString::SStrPrintf(szNumber, sizeof(szNumber), "%d", aiValue[iNext++]);
      for (const char* szDigit = szNumber; *szDigit && i + 1 < a_sizetText; szDigit++) a_szText[i++] = *szDigit;
      sz++;
      continue;
    }
    a_szText[i++] = *sz;
  }
  a_szText[i] = '\0';
}

}  // namespace

// The clock's test seam (declared in tests/support/drv_learn_seam.h).
void DrvLearnMoveClock(int64_t a_i64Ms) { s_i64ClockMovedMs += a_i64Ms; }

// The next output of a learning scan that is not "nothing yet": sleeps
// between polls; DEV_STS_FAIL after the transport time-out and the margin
// without one.
EDEVSTS CDriver::LearnNextOutput(int* a_piSheetCount) {
  DrvSessionState* p = m_pstate;
  int iTimeout = 0;
  if (p->m_pdatabase->IsIdSupported(DB_ID_TRANSPORTTIMEOUT))
    iTimeout = p->m_pdatabase->GetCurrentLongFromId(DB_ID_TRANSPORTTIMEOUT);
  const int64_t i64End = NowMs() + (int64_t)(iTimeout > 0 ? iTimeout : 0) * 1000 + DRV_LEARN_MARGINMS;
  int aiCounts[3] = {0, 0, 0};
  for (;;) {
    EDEVSTS edevsts = GetOutput(p->m_szLearnOutput, DRV_LEARNOUTPUTSIZE, &aiCounts[0], &aiCounts[1], &aiCounts[2]);
    if (edevsts != DEV_STS_BUSY && edevsts != DEV_STS_NOIMAGEAVAILABLE) {
      if (edevsts == DEV_STS_SUCCESS && a_piSheetCount) *a_piSheetCount = aiCounts[1];
      return edevsts;
    }
    if (NowMs() >= i64End) {
      OSLOG(OS_LOG_ERROR, "Learning scan: no progress within the transport time-out...%d", iTimeout);
      return DEV_STS_FAIL;
    }
    COsTime::Sleep(DRV_LEARN_POLLMS, __FILE__, __LINE__);
  }
}

// The learned values into the bins of the scanned side (and of the other
// side when both sides are alike).
void CDriver::StoreAutoColor(int a_iBin, int a_iAmount, int a_iThreshold) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  int aiBins[3] = {CDatabase::GetBinSameSide(a_iBin), -1, -1};
  if (pdatabase->GetCurrentLongFromId(DB_ID_SIDESDIFFERENT) == DRV_SIDESDIFFERENT_FALSE) {
    aiBins[1] = CDatabase::GetBinOtherSide(a_iBin);
    aiBins[2] = CDatabase::GetBinOppositeImageSide(a_iBin);
  }
  for (int iId : {DB_ID_AUTOCOLORAMOUNT, DB_ID_AUTOCOLORTHRESHOLD}) {
    const int iValue = iId == DB_ID_AUTOCOLORAMOUNT ? a_iAmount : a_iThreshold;
    pdatabase->SetCurrentLongFromIdBin(iId, a_iBin, iValue);
    for (int iBin : aiBins) {
      CDbDatum* pdbdatum = iBin < 0 ? nullptr : pdatabase->FindDirect(iBin, iId);
      if (pdbdatum) pdbdatum->SetCurrentLong(iValue);
    }
  }
}

// The image loop of the automatic colour learning; the label of a failure
// in *a_pszLabel.
EOSSTS CDriver::AutoColorLearnLoop(int a_iBin, int* a_piAmount, int* a_piThreshold, const char** a_pszLabel) {
  DrvSessionState* p = m_pstate;
  int iSheets = 0;
  for (;;) {
    int iSheetCount = 0;
    const EDEVSTS edevsts = LearnNextOutput(&iSheetCount);
    switch (edevsts) {
      case DEV_STS_SUCCESS: {
        iSheets = iSheetCount;
        const int iAmount = DescriptionNumber(p->m_szLearnOutput, "autocoloramount");
        const int iThreshold = DescriptionNumber(p->m_szLearnOutput, "autocolorthreshold");
        p->m_pdev->ImageEnd(p->m_szLearnOutput);
        if (iAmount < *a_piAmount) *a_piAmount = iAmount;
        if (iThreshold < *a_piThreshold) *a_piThreshold = iThreshold;
        break;
      }
      case DEV_STS_DOUBLEDOCUMENT:
        *a_pszLabel = "messagemultifeed";
        return DRV_LEARN_MULTIFEED;
      case DEV_STS_PAPERJAM:
        *a_pszLabel = "messagepaperjam";
        return DRV_LEARN_PAPERJAM;
      case DEV_STS_ENDOFJOB:
        if (iSheets < DRV_LEARN_MINSHEETS) {
          *a_pszLabel = "autocolorlearn_messagelessdoc";
          return DRV_LEARN_FEWSHEETS;
        }
        if (*a_piAmount == 0) {
          *a_pszLabel = "autocolorlearn_messagezeroamount";
          return DRV_LEARN_ZEROAMOUNT;
        }
        StoreAutoColor(a_iBin, *a_piAmount, *a_piThreshold);
        return OS_STS_SUCCESS;
      default:
        *a_pszLabel = "messageerror";
        return OS_STS_FAIL;
    }
  }
}

EOSSTS CDriver::AutoColorLearn() {
  DrvSessionState* p = m_pstate;
  CDatabase* pdatabase = p->m_pdatabase;
  CDev* pdev = p->m_pdev;
  OSLOG(OS_LOG_DEBUG, ">>> AutoColorLearn...");
  if (!pdatabase || !pdev || !pdatabase->IsIdSupported(DB_ID_ACDLEARNMODE)) return OS_STS_FAIL;
  pdatabase->SetDbState(DRV_DBSTATE_LEARNSCAN);
  const int iDsState = g_poslog ? g_poslog->GetDsState() : 0;
  const int iBin = CDatabase::GetBinFromWindowBin(pdatabase->GetWindowBin());
  pdatabase->SetCurrentLongFromId(DB_ID_ACDLEARNMODE, DRV_ACDLEARNMODE_ON, true);
  int iAmount = pdatabase->RangeGetCurrentMax(pdatabase->FindInBin(iBin, DB_ID_AUTOCOLORAMOUNT));
  int iThreshold = pdatabase->RangeGetCurrentMax(pdatabase->FindInBin(iBin, DB_ID_AUTOCOLORTHRESHOLD));
  pdatabase->ConfigSetNumber("useendofsheet", 0, DB_CONFIGTARGET_COMMON);
  pdev->SkipSendingEvent(true);
  EOSSTS eossts = ScanBegin(DRV_SCANTYPE_LEARN, false);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "StartScan failed...");
  } else {
    if (g_poslog) g_poslog->SetDsState(DRV_LEARN_DSSTATE);
    const char* szLabel = nullptr;
    eossts = AutoColorLearnLoop(iBin, &iAmount, &iThreshold, &szLabel);
    char szText[DRV_LEARN_TEXTSIZE];
    if (eossts == OS_STS_SUCCESS)
      SuccessText(szText, sizeof(szText),
                  pdatabase->LabelGet("autocolorlearn_messagesuccess", s_szSuccessDefault, -1), iAmount, iThreshold);
    else
      COsString::SStrCpy(szText, sizeof(szText), pdatabase->LabelGet(szLabel, "???", -1));
    pdev->SetLastErrorText(szText);
  }
  ScanEnd(true, false);
  pdatabase->SetCurrentLongFromId(DB_ID_ACDLEARNMODE, DRV_ACDLEARNMODE_OFF, true);
  pdatabase->ClearDbState(DRV_DBSTATE_LEARNSCAN);
  if (g_poslog) g_poslog->SetDsState(iDsState);
  pdev->SkipSendingEvent(false);
  return eossts;
}

int CDriver::EcdoCustomLearn() {
  DrvSessionState* p = m_pstate;
  CDatabase* pdatabase = p->m_pdatabase;
  CDev* pdev = p->m_pdev;
  OSLOG(OS_LOG_DEBUG, ">>> EcdoCustomLearn...");
  if (!pdatabase || !pdev) return 1;
  const int iDsState = g_poslog ? g_poslog->GetDsState() : 0;
  const bool blFlatbed = pdatabase->GetFirmware() == DRV_FIRMWARE_FLATBED;
  if (blFlatbed) pdatabase->SetDbState(DRV_DBSTATE_FLATBEDSCAN);
  pdatabase->ConfigSetNumber("useendofsheet", 0, DB_CONFIGTARGET_COMMON);
  pdev->SkipSendingEvent(true);
  int iResult = 1;
  if (ScanBegin(DRV_SCANTYPE_SCAN, false) == OS_STS_SUCCESS) {
    if (g_poslog) g_poslog->SetDsState(DRV_LEARN_DSSTATE);
    EDEVSTS edevsts;
    while ((edevsts = LearnNextOutput(nullptr)) == DEV_STS_SUCCESS) pdev->ImageEnd(p->m_szLearnOutput);
    iResult = edevsts == DEV_STS_ENDOFJOB ? 0 : 1;
  }
  if (blFlatbed) pdatabase->ClearDbState(DRV_DBSTATE_FLATBEDSCAN);
  ScanEnd(true, false);
  if (g_poslog) g_poslog->SetDsState(iDsState);
  pdev->SkipSendingEvent(false);
  return iResult;
}
