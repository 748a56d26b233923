// dev_cdevscan_counters.cpp: the image and page counters of the device and
// of image processing, the printer index, the stamp count and the scan
// statistics.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdevice.h"
#include "dev_cdevscan_state.h"
#include "dev_dbstates.h"
#include "os_cosstring.h"
#include "os_coscfg_keys.h"
#include "os_coslog.h"
#include "os_costime.h"
#include "os_cosxmltask.h"

using A = DevScanAccess;

constexpr unsigned int DEV_SCAN_FEEDERTASKSIZE = 4096;

// Makes one getter and setter pair for each use: (Device, aiDevice, ImageCount) gives
// DeviceGetImageCount and DeviceSetImageCount on aiDevice[DEV_COUNT_IMAGE]. Without m_p the getter
// returns 0 and the setter does nothing.
#define DEV_SCAN_COUNTER(name, array, index)                             \
  int CDevScan::name##Get##index() { return m_p ? m_p->array[DEV_COUNT_##index##_ID] : 0; } \
  void CDevScan::name##Set##index(int a_i) {                             \
    if (m_p) m_p->array[DEV_COUNT_##index##_ID] = a_i;                   \
  }
// The counter macro pastes its index argument into a name such as DEV_COUNT_ImageCount_ID, and
// these defines turn that name into the real array index. A new counter needs its own define here.
#define DEV_COUNT_ImageCount_ID DEV_COUNT_IMAGE
#define DEV_COUNT_PageCount_ID DEV_COUNT_PAGE
#define DEV_COUNT_PageImageCount_ID DEV_COUNT_PAGEIMAGE
#define DEV_COUNT_PageSideCount_ID DEV_COUNT_PAGESIDE
DEV_SCAN_COUNTER(Device, aiDevice, ImageCount)
DEV_SCAN_COUNTER(Device, aiDevice, PageCount)
DEV_SCAN_COUNTER(Device, aiDevice, PageImageCount)
DEV_SCAN_COUNTER(Device, aiDevice, PageSideCount)
DEV_SCAN_COUNTER(Tapir, aiTapir, ImageCount)
DEV_SCAN_COUNTER(Tapir, aiTapir, PageCount)
DEV_SCAN_COUNTER(Tapir, aiTapir, PageImageCount)
DEV_SCAN_COUNTER(Tapir, aiTapir, PageSideCount)
#undef DEV_SCAN_COUNTER

int CDevScan::GetPrinterIndex() { return m_p ? m_p->iPrinterIndex : 0; }
// Changes the number held in the scan state and leaves the database alone; the overload without
// arguments writes it there.
void CDevScan::SetPrinterIndex(int a_i) {
  if (m_p) m_p->iPrinterIndex = a_i;
}

// Works out how many images the scan should give, trying the preview, the transfer count and the
// page count in that order. The result is -1 when the number is not known beforehand.
int CDevScan::ImageCountCalculate() {
  CDatabase* pdatabase = m_p->pdatabase;
  // A preview gives one image for each enabled bin, so bins 2 and 4 alone make 2. With no bin
  // enabled the answer is 0, not -1.
  if (pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWMODE) == 2) {
    int iBins = 0;
    for (int iBin = DEV_SCAN_BINFIRST; iBin < DEV_SCAN_BINFIRST + DEV_SCAN_BINS; iBin++)
      if (pdatabase->GetCameraEnable(iBin)) iBins++;
    return iBins;
  }
  // Either state ends the calculation before the transfer and page counts are looked at.
  if (pdatabase->TestDbState(DB_STATE_FLATBEDSCAN) || pdatabase->TestDbState(DB_STATE_NOFLATBED)) return -1;
  int iImages = pdatabase->GetCurrentLongFromId(DB_ID_XFERCOUNT);
  // A positive transfer count already counts images and wins over the page count, which the
  // database must first convert from sheets to images.
  if (iImages > 0) return iImages;
  int iSheets = pdatabase->GetCurrentLongFromId(DB_ID_PAGECOUNT);
  if (iSheets > 0) return pdatabase->GetOutputImageCountGivenPageCount(iSheets);
  return -1;
}

// Copies the stored printer index into the database, or writes 0 when it has too many digits or
// lies above the allowed maximum. Without a printer index datum nothing happens.
void CDevScan::SetPrinterIndex() {
  CDatabase* pdatabase = m_p->pdatabase;
  CDbDatum* pdbdatum = pdatabase->Find(DB_ID_PRINTERINDEX);
  if (!pdbdatum) return;
  char szIndex[32];
  // snprintf returns the length of the text, which serves as the digit count: index 1000 has
  // length 4, so with a limit of 3 digits the database gets 0.
  int iDigits = snprintf(szIndex, sizeof(szIndex), "%d", m_p->iPrinterIndex);
  if (pdatabase->IsIdSupported(DB_ID_PRINTERINDEXDIGITS) &&
      iDigits > pdatabase->GetCurrentLongFromId(DB_ID_PRINTERINDEXDIGITS)) {
    pdatabase->ForceCurrentLong(pdbdatum, 0);
    return;
  }
  int iMax = pdatabase->RangeGetCurrentMax(pdbdatum);
  pdatabase->ForceCurrentLong(pdbdatum, m_p->iPrinterIndex > iMax ? 0 : m_p->iPrinterIndex);
}

void CDevScan::SetStampCount(int a_iCount) {
  CDbDatum* pdbdatum = m_p->pdatabase->Find(DB_ID_STAMPCOUNT);
  if (pdbdatum) m_p->pdatabase->ForceCurrentLong(pdbdatum, a_iCount);
}

// Keeps a start time that is already set, so a repeated call does not restart the clock, but works
// out the expected images anew each time.
void CDevScan::StatisticsStart() {
  if (m_p->statistics.i64StartTime == 0) m_p->statistics.i64StartTime = COsTime::GetTimeStamp();
  m_p->statistics.iImagesExpected = ImageCountCalculate();
}

// Puts the whole record back to its defaults, the start time included, so StatisticsStart is what
// sets the clock for the next scan.
void CDevScan::ScanStatisticsReset() {
  m_p->statistics = DevScanStatistics{};
  m_p->statistics.iImagesExpected = ImageCountCalculate();
}

// Called by GetOutput for each image report it hands out. The unnamed parameter is the page side,
// which is not used: front or rear is read from the report instead.
void CDevScan::StatisticsUpdate(const char* a_szReport, int a_iImageCount, int, int a_iPageCount) {
  if (!m_p || !a_szReport || !a_szReport[0]) return;
  DevScanStatistics& st = m_p->statistics;
  char szSize[DEV_SCAN_FIELDSIZE];
  A::Field(a_szReport, "imagesize", szSize, sizeof(szSize));
  int64_t i64Size = atoi(szSize);
  st.iImageCountFromZero++;
  st.i64TotalBytes += i64Size;
  st.iLastImageCount = a_iImageCount;
  // GetOutput lowers the remaining count before this call, so the image being delivered is no
  // longer part of it.
  st.iImagesExpected = m_p->iImagesRemaining.load();
  st.iElapsedSeconds = (int)(COsTime::GetTimeStamp() - st.i64StartTime);
  // Within the first second the total itself stands as the rate, which avoids a division by zero.
  st.i64BytesPerSecond = st.iElapsedSeconds > 0 ? st.i64TotalBytes / st.iElapsedSeconds : st.i64TotalBytes;
  // Zero means no smallest size yet; without that test the first image could never set it.
  if (st.i64Smallest == 0 || st.i64Smallest > i64Size) st.i64Smallest = i64Size;
  if (st.i64Largest < i64Size) st.i64Largest = i64Size;
  st.i64Average = st.iLastImageCount != 0 ? st.i64TotalBytes / st.iLastImageCount : st.i64TotalBytes;
  COsString::SStrPrintf(st.szPage, sizeof(st.szPage), "%s %d", m_p->aszLabel[DEV_LABEL_PAGE], st.iLastImageCount);
  bool blRear = A::FieldIs(a_szReport, "cameratype", "rear");
  // With the labels "Sheet" and "Back", page count 3 and a rear image the text is "Sheet 3 :
  // Back".
  COsString::SStrPrintf(st.szSheet, sizeof(st.szSheet), "%s %d : %s", m_p->aszLabel[DEV_LABEL_SHEET], a_iPageCount,
                        m_p->aszLabel[blRear ? DEV_LABEL_BACK : DEV_LABEL_FRONT]);
}

int CDevScan::ScanStatisticsGetImageCountFromZero() { return m_p ? m_p->statistics.iImageCountFromZero : 0; }
const char* CDevScan::ScanStatisticsGetPageCount() { return m_p ? m_p->statistics.szPage : ""; }
const char* CDevScan::ScanStatisticsGetSheetCount() { return m_p ? m_p->statistics.szSheet : ""; }

namespace {

// The device's paper sensor, asked without storing the answer in the
// database (the scan thread leaves it alone): 1 empty, 2 loaded or unknown.
int DeviceFeederLoaded(DevScanState* a_p) {
  COsXmlTask osxmltask(nullptr, DEV_SCAN_FEEDERTASKSIZE);
  osxmltask.StartTask(0, 0, nullptr);
  osxmltask.StartCommand("getconfig", 1);
  osxmltask.AddArgument("id", "paperdetected", false);
  osxmltask.FinalizeCommand("getconfig");
  osxmltask.FinalizeTask(false);
  const char* szReply = a_p->pdevdevice->ScannerEntry(DB_ID_FIRMWARE_ENUM_ADF, &osxmltask);
  return szReply && A::FieldIs(szReply, "paperdetected", "false") ? 1 : 2;
}

}  // namespace

// Goes through the cases where the answer is fixed by settings or scan state, and asks the device
// in the last branch alone. Results are 1 for empty and 2 for loaded.
int CDevScan::ScanGetCurrentFeederLoaded() {
  CDatabase* pdatabase = m_p->pdatabase;
  int iState;
  if (m_p->blPreview && pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWIMAGEACQUIRE) == 1)
    iState = m_p->iScanSource == 4 ? 1 : 2;
  else if (!pdatabase->ConfigExists("paperdetectable", DB_CONFIGTARGET_COMMON))
    iState = 2;
  else if (m_p->blThreadStarted.load() && !m_p->blImageDelivered &&
           pdatabase->ConfigExists("prompttostart", DB_CONFIGTARGET_COMMON))
    iState = 2;
  else if (pdatabase->IsIdSupported(DB_ID_TRANSPORTAUTOSTART) &&
           pdatabase->GetCurrentLongFromId(DB_ID_TRANSPORTAUTOSTART) == 1)
    iState = 2;
  else
    iState = DeviceFeederLoaded(m_p);
  // Kept so that ScanIsFeederLoaded can answer during a scan without sending the device a command.
  m_p->iFeederState.store(iState);
  return iState;
}

// Answers 1 for empty and 2 for loaded. During a scan it relies on the state last stored by
// ScanGetCurrentFeederLoaded; otherwise it calls that method for a new one.
int CDevScan::ScanIsFeederLoaded(bool a_blFlag) {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!pdatabase->ConfigEnumExists("papersource", "adf", DB_CONFIGTARGET_COMMON)) return 1;
  // The exchange clears the flag as it reads it, so one call reports empty and the next goes on to
  // the normal tests.
  if (m_p->blFeederEmptyOnce.exchange(false)) return 1;
  bool blScanning = ScanIsScanning();
  // The sensor path needs a non-zero configuration value as well as the sensor. With
  // "prompttostart" it is also left out while a scan has not yet delivered its first image.
  if (pdatabase->ConfigExists("paperdetectable", DB_CONFIGTARGET_COMMON) &&
      (m_p->blImageDelivered || !blScanning || !pdatabase->ConfigExists("prompttostart", DB_CONFIGTARGET_COMMON)) &&
      A::ConfigNumber(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_FEEDERLOADED) != 0) {
    int iState = blScanning ? m_p->iFeederState.load() : ScanGetCurrentFeederLoaded();
    // A stored state of 0 is neither of the two answers and is reported as empty.
    return iState == 0 ? 1 : iState;
  }
  // Without a sensor the feeder counts as loaded, except for a data source
  // that is enabled (state 5) and not scanning, unless the caller says so.
  if (!a_blFlag && !blScanning && g_poslog && g_poslog->GetDsState() == 5) return 1;
  return 2;
}

#undef DEV_COUNT_ImageCount_ID
#undef DEV_COUNT_PageCount_ID
#undef DEV_COUNT_PageImageCount_ID
#undef DEV_COUNT_PageSideCount_ID
