// dev_cdev_setup.cpp: the facade's device setup, settings transfer and
// colour-dropout learning brackets: each forwards to CDevImpl.
#include "dev_cdev.h"
#include "dev_cdev_forward.h"
#include "dev_cdevimpl.h"
#include "os_coslog.h"

// Relays settings transfer, setup brackets and caller-built tasks to the CDevImpl. Operations with
// a status fall back to DEV_STS_FAIL, while those returning a reply text fall back to null.
EDEVSTS CDev::SetAttributes(bool a_blConfigOnly, bool a_blFlatbed) {
  DEV_FORWARD(DEV_STS_FAIL, SetAttributes(a_blConfigOnly, a_blFlatbed));
}

EDEVSTS CDev::SetupBegin(bool a_blFlag) { DEV_FORWARD(DEV_STS_FAIL, SetupBegin(a_blFlag)); }

void CDev::SetupEnd(bool a_blFlag) { DEV_FORWARD(, SetupEnd(a_blFlag)); }

// A null result can mean no CDevImpl as well as no reply, so test it before reading the text.
const char* CDev::ScannerEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask) {
  DEV_FORWARD(nullptr, ScannerEntry(a_edbidfirmware, a_posxmltask));
}

const char* CDev::TapEntry(EDBID_FIRMWARE a_edbidfirmware, COsXmlTask* a_posxmltask) {
  DEV_FORWARD(nullptr, TapEntry(a_edbidfirmware, a_posxmltask));
}

// Takes no firmware argument, unlike the two entries above, which leave that choice to the caller.
const char* CDev::PassThroughTapir(const char* a_szText) { DEV_FORWARD(nullptr, PassThroughTapir(a_szText)); }

EDEVSTS CDev::Sortappconfig(const char* a_szText) { DEV_FORWARD(DEV_STS_FAIL, Sortappconfig(a_szText)); }

EDEVSTS CDev::SetSortingFeature(int a_iFeature, const char* a_szText) {
  DEV_FORWARD(DEV_STS_FAIL, SetSortingFeature(a_iFeature, a_szText));
}

// Takes no arguments, as does its counterpart below; whatever has to be restored between the two
// is kept behind this facade.
EDEVSTS CDev::EcdoCustomBegin() { DEV_FORWARD(DEV_STS_FAIL, EcdoCustomBegin()); }

EDEVSTS CDev::EcdoCustomEnd() { DEV_FORWARD(DEV_STS_FAIL, EcdoCustomEnd()); }
