// dev_cdevtapir_db.cpp: what the image-processing front asks of the
// settings database, in one place: the language for the component, the
// caller's version, the component's inquiry and its version texts.
#include "db_cdatabase.h"
#include "db_cdbversion.h"
#include "dev_cdevtapir_impl.h"

const char* TapirDbLanguage(CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware) {
  return a_pdatabase->ConfigUseLanguage(false, a_edbidfirmware);
}

const char* TapirDbVersionCaller(CDatabase* a_pdatabase) {
  CDbVersion* pdbversion = a_pdatabase->GetDbVersion();
  const char* sz = pdbversion ? pdbversion->GetVersionCaller() : nullptr;
  return sz ? sz : "";
}

bool TapirDbProcessInquiry(CDatabase* a_pdatabase, const char* a_szReply, EDBID_FIRMWARE a_edbidfirmware) {
  return a_pdatabase->ConfigProcessReportInquiryXml("tapir", a_szReply, a_edbidfirmware);
}

void TapirDbSetVersion(CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware, const char* a_szNumber,
                       const char* a_szText) {
  CDbVersion* pdbversion = a_pdatabase->GetDbVersion();
  if (!pdbversion) return;
  bool blFlatbed = a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED;
  if (a_szNumber && blFlatbed) pdbversion->SetVersionNumberTapirFlatbed(a_szNumber);
  if (a_szNumber && !blFlatbed) pdbversion->SetVersionNumberTapirAdf(a_szNumber);
  if (a_szText && blFlatbed) pdbversion->SetVersionTapirFlatbed(a_szText);
  if (a_szText && !blFlatbed) pdbversion->SetVersionTapirAdf(a_szText);
}
