// dev_cdevscan.h: CDevScan, the scan of one open device interface; private
// to device/. CDevImpl makes one at the interface open (after its device and
// image-processing fronts) and forwards its scan operations to it.
//
// ScanBegin starts the "ScanThread", which asks the device library (and the
// image processing, when it takes part) for images and fills the output
// queue; GetOutput and ImageEnd run on the caller's thread and exchange
// entries with the thread through the queues; ScanEnd stops the thread.
// Results are EDEVSTS values unless said otherwise.
#pragma once

#include "dev_types.h"

class CDatabase;
class CDevDevice;
class CDevImpl;
class CDevTapir;
class CImgQueue;
class COsThread;
struct DevScanState;

class CDevScan {
 public:
  // Makes the four queues (output 96, expected image ends 96, image ends to
  // send 96, device manager 8). IsValid() is false when any could not be had.
  CDevScan(CDevImpl* a_pdevimpl, CDatabase* a_pdatabase, CDevDevice* a_pdevdevice, CDevTapir* a_pdevtapir);
  // Ends a running scan first; a thread that would not end keeps the state
  // it reads (it is then not freed).
  ~CDevScan();
  CDevScan(const CDevScan&) = delete;
  CDevScan& operator=(const CDevScan&) = delete;
  bool IsValid() const;

  // ---- Scan (caller's thread) ------------------------------------------------------
  // Prepares the scan and starts the thread: DEV_STS_SUCCESS, DEV_STS_FAIL
  // when the thread cannot be made or started, DEV_STS_BUSY while the thread
  // of an earlier scan still has not ended.
  EDEVSTS ScanBegin();
  // Stops the thread (30 s at most; with the device off line the device
  // library is asked to stop first, so that it lets go of a transfer the
  // thread is held in), ends the scan in the device library and the image
  // processing and empties the queues.
  void ScanEnd();
  // 1 stop feeding, 2 halt as cancelled, 3 halt as disconnected:
  // DEV_STS_SUCCESS; DEV_STS_CANCEL when no scan runs; DEV_STS_BADARG for
  // another kind.
  EDEVSTS ScanRequestStop(EDEVSTOPACTION a_edevstopaction);
  // Whether a scan thread exists (until ScanEnd).
  bool ScanIsScanning();
  bool ScanIsDiscardBlankImage();
  // Wakes the thread; a wake before the thread starts is kept for it.
  void ScanThreadSetEvent();
  // The procedure called (with its user pointer) after each push the caller
  // should learn of; taken at every ScanBegin.
  void ScanRegisterFirstImageCallback(PFNDEVCALLBACK a_pfn, void* a_pvUser);
  // 1 empty, 2 loaded.
  int ScanIsFeederLoaded(bool a_blFlag);
  int ScanGetCurrentFeederLoaded();
  // Images the scan has still to deliver, -1 when unknown.
  int ScanImageCountRemaining();

  // ---- Delivery (caller's thread) ---------------------------------------------------
  // The next image report (the content of its <reportimage>) into a_szDest:
  // DEV_STS_SUCCESS; DEV_STS_NOIMAGEAVAILABLE while nothing waits; a status
  // the scan ended with; DEV_STS_FAIL for a report that does not fit
  // a_iDestSize (the report is then dropped and its image end sent). The
  // counts may be null.
  EDEVSTS GetOutput(char* a_szDest, int a_iDestSize, int* a_piImageCount, int* a_piPageCount,
                    int* a_piPageImageCount);
  // An image report or file name given back. a_blToDevice/a_blToTapir send
  // it at once (the scan thread's own image ends); otherwise the expected
  // image end is taken and queued for the thread, or sent at once when the
  // thread has ended. Always DEV_STS_SUCCESS.
  EDEVSTS ImageEnd(const char* a_szImage, bool a_blToDevice, bool a_blToTapir);
  // Writes the image of a delivered report into the images folder when the
  // logging option imagestoapp is on; the file is named by the report's
  // <imageid> reduced to one safe file name.
  void SaveImage(const char* a_szReport);

  // ---- Counters and statistics ------------------------------------------------------
  int DeviceGetImageCount();
  void DeviceSetImageCount(int a_i);
  int DeviceGetPageCount();
  void DeviceSetPageCount(int a_i);
  int DeviceGetPageImageCount();
  void DeviceSetPageImageCount(int a_i);
  int DeviceGetPageSideCount();
  void DeviceSetPageSideCount(int a_i);
  int TapirGetImageCount();
  void TapirSetImageCount(int a_i);
  int TapirGetPageCount();
  void TapirSetPageCount(int a_i);
  int TapirGetPageImageCount();
  void TapirSetPageImageCount(int a_i);
  int TapirGetPageSideCount();
  void TapirSetPageSideCount(int a_i);
  int GetPrinterIndex();
  void SetPrinterIndex(int a_i);
  // Images the scan is expected to deliver, -1 when it cannot be known.
  int ImageCountCalculate();
  // Stores the printer index into the printerindex setting.
  void SetPrinterIndex();
  // Forces the stampcount setting (nothing when it does not exist).
  void SetStampCount(int a_iCount);
  void StatisticsStart();
  void ScanStatisticsReset();
  // For every delivered image; an empty or null report changes nothing.
  void StatisticsUpdate(const char* a_szReport, int a_iImageCount, int a_iPageSideCount, int a_iPageCount);
  int ScanStatisticsGetImageCountFromZero();
  // "page N" and "sheet N : images_front|images_back" with the labels read at
  // scan begin ("" after a reset until the next image).
  const char* ScanStatisticsGetPageCount();
  const char* ScanStatisticsGetSheetCount();

  // ---- Image work of the scan thread (dev_cdevscan_process.cpp) -----------------------
  // The image-processing pipeline for one device image: 0 handled, else the
  // status that ends the scan.
  EDEVSTS ProcessImage(COsThread* a_posthread, EDEVSTS a_edevsts, const char* a_szReport);
  // Whether the image is blank by the thresholds of its camera bin.
  bool DiscardBlankImage(const char* a_szReport);
  // Asks the device to eject a sheet held back ("parked"): 0 sent or nothing
  // to send, 1 failure, DEV_STS_LOWMEMORY.
  EDEVSTS EjectParkedSheet();

  // The thread procedure (argument: the COsThread, whose argument is this).
  static void* OsThreadProcScanThread(void* a_pvArg);

  // For tests of the queues and counters: the queues by index (0 output,
  // 1 expected image ends, 2 image ends to send, 3 device manager).
  CImgQueue* GetQueue(int a_iIndex);

 private:
  friend struct DevScanAccess;
  DevScanState* m_p;
};
