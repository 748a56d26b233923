// dev_cdev_scan.cpp: the device facade's scan operations.
#include "dev_cdev.h"
#include "dev_cdev_forward.h"
#include "dev_cdevimpl.h"
#include "os_coslog.h"

// Relays the scan's start and end, its image output and its queue traffic to the CDevImpl. The
// fallbacks are chosen by return type, so that a caller without a CDevImpl gets a usable value: a
// failing status, an unknown count, false or an empty text.
EDEVSTS CDev::ScanBegin() { DEV_FORWARD(DEV_STS_FAIL, ScanBegin()); }

void CDev::ScanEnd() { DEV_FORWARD(, ScanEnd()); }

EDEVSTS CDev::GetOutput(char* a_szDest, int a_iDestSize, int* a_piImageCount, int* a_piSheetCount,
                        int* a_piSheetImageCount) {
  DEV_FORWARD(DEV_STS_FAIL, GetOutput(a_szDest, a_iDestSize, a_piImageCount, a_piSheetCount, a_piSheetImageCount));
}

EDEVSTS CDev::ImageEnd(const char* a_szImage) { DEV_FORWARD(DEV_STS_FAIL, ImageEnd(a_szImage)); }

// The fallback -1 is also the answer for an unknown count, so callers need no extra case.
int CDev::ScanImageCountRemaining() { DEV_FORWARD(-1, ScanImageCountRemaining()); }

bool CDev::IsDiscardBlankImage() { DEV_FORWARD(false, ScanIsDiscardBlankImage()); }

// Falls back to an empty text, not null, so the result can be printed or compared unchecked.
const char* CDev::ScanStatisticsGetSheetCount() { DEV_FORWARD("", ScanStatisticsGetSheetCount()); }

EDEVSTS CDev::UserInput(const char* a_szText) { DEV_FORWARD(DEV_STS_FAIL, UserInput(a_szText)); }

EDEVSTS CDev::ImageQueuePush(bool a_blToOutput, EDEVSTS a_edevsts, const char* a_szText) {
  DEV_FORWARD(DEV_STS_FAIL, ImageQueuePush(a_blToOutput, a_edevsts, a_szText));
}

void CDev::SetOutputHandOff(PFNIMGQUEUEHANDOFF a_pfn, void* a_pvUser) { DEV_FORWARD(, SetOutputHandOff(a_pfn, a_pvUser)); }
