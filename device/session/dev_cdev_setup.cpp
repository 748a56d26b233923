// dev_cdev_setup.cpp: the facade's device setup, settings transfer and
// colour-dropout learning brackets: each forwards to CDevImpl.
#include "dev_cdev.h"
#include "dev_cdevimpl.h"
#include "os_coslog.h"

#define DEV_FORWARD_SETUP(a_fallback, a_call)        \
  do {                                               \
    if (!m_pdevimpl) {                               \
      OSLOG(OS_LOG_ASSERT, "m_pdevimpl is null..."); \
      return a_fallback;                             \
    }                                                \
    return m_pdevimpl->a_call;                       \
  } while (0)

EDEVSTS CDev::SetAttributes(bool a_blConfigOnly, bool a_blFlatbed) {
  DEV_FORWARD_SETUP(DEV_STS_FAIL, SetAttributes(a_blConfigOnly, a_blFlatbed));
}

EDEVSTS CDev::SetupBegin(bool a_blFlag) { DEV_FORWARD_SETUP(DEV_STS_FAIL, SetupBegin(a_blFlag)); }

void CDev::SetupEnd(bool a_blFlag) { DEV_FORWARD_SETUP(, SetupEnd(a_blFlag)); }

const char* CDev::ScannerEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask) {
  DEV_FORWARD_SETUP(nullptr, ScannerEntry(a_edbidfirmware, a_posxmltask));
}

const char* CDev::TapEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask) {
  DEV_FORWARD_SETUP(nullptr, TapEntry(a_edbidfirmware, a_posxmltask));
}

const char* CDev::PassThroughTapir(const char* a_szText) { DEV_FORWARD_SETUP(nullptr, PassThroughTapir(a_szText)); }

EDEVSTS CDev::Sortappconfig(const char* a_szText) { DEV_FORWARD_SETUP(DEV_STS_FAIL, Sortappconfig(a_szText)); }

EDEVSTS CDev::SetSortingFeature(int a_iFeature, const char* a_szText) {
  DEV_FORWARD_SETUP(DEV_STS_FAIL, SetSortingFeature(a_iFeature, a_szText));
}

EDEVSTS CDev::EcdoCustomBegin() { DEV_FORWARD_SETUP(DEV_STS_FAIL, EcdoCustomBegin()); }

EDEVSTS CDev::EcdoCustomEnd() { DEV_FORWARD_SETUP(DEV_STS_FAIL, EcdoCustomEnd()); }
