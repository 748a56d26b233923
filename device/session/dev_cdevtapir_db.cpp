// dev_cdevtapir_db.cpp: what the image-processing front asks of the
// settings database, in one place.
//
// The database does not offer the component's inquiry reader, the language
// choice or the version record yet; until it does, these keep the same
// facts in the model configuration: the inquiry text as
// "tapirreportinquiry" and the versions as "versiontapir" and
// "versionnumbertapir" of the side (adf or flatbed target), the language
// as the model's first "language" value (else "en_usa"), and no caller
// version. Each becomes one call of the database when it has it.
#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "dev_cdevtapir_impl.h"
#include "os_coslog.h"

namespace {

EDBCONFIGTARGET Target(EDBID_FIRMWARE a_edbidfirmware) {
  return a_edbidfirmware == DB_ID_FIRMWARE_ENUM_FLATBED ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF;
}

// The inside of the first <reportinquiry>...</reportinquiry>, end tag
// searched after the start tag; false when there is none.
bool InquiryContent(const char* a_szText, const char** a_pszStart, size_t* a_psizetLength) {
  const char* szStart = a_szText ? strstr(a_szText, "<reportinquiry>") : nullptr;
  const char* szEnd = szStart ? strstr(szStart, "</reportinquiry>") : nullptr;
  if (!szEnd) return false;
  *a_pszStart = szStart;
  *a_psizetLength = (size_t)(szEnd - szStart) + strlen("</reportinquiry>");
  return true;
}

}  // namespace

const char* TapirDbLanguage(CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware) {
  const char* szLanguage = a_pdatabase->ConfigEnumGetFirst("language", Target(a_edbidfirmware));
  if (!szLanguage || !*szLanguage) szLanguage = a_pdatabase->ConfigEnumGetFirst("language", DB_CONFIGTARGET_COMMON);
  return szLanguage && *szLanguage ? szLanguage : "en_usa";
}

const char* TapirDbVersionCaller(CDatabase*) { return ""; }

bool TapirDbProcessInquiry(CDatabase* a_pdatabase, const char* a_szReply, EDBID_FIRMWARE a_edbidfirmware) {
  const char* szStart = nullptr;
  size_t sizetLength = 0;
  if (!InquiryContent(a_szReply, &szStart, &sizetLength)) return true;  // nothing to add
  std::string strInquiry(szStart, sizetLength);
  a_pdatabase->ConfigSetString("tapirreportinquiry", strInquiry.c_str(), Target(a_edbidfirmware));
  return true;
}

bool TapirDbLoadInquiry(CDatabase* a_pdatabase, const char* a_szContent, EDBID_FIRMWARE a_edbidfirmware) {
  if (a_pdatabase->ConfigExists("tapirreportinquiry", Target(a_edbidfirmware))) return true;
  std::string strInquiry = std::string("<reportinquiry>") + a_szContent + "</reportinquiry>";
  a_pdatabase->ConfigSetString("tapirreportinquiry", strInquiry.c_str(), Target(a_edbidfirmware));
  return true;
}

void TapirDbSetVersion(CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware, const char* a_szNumber,
                       const char* a_szText) {
  if (a_szNumber) a_pdatabase->ConfigSetString("versionnumbertapir", a_szNumber, Target(a_edbidfirmware));
  if (a_szText) a_pdatabase->ConfigSetString("versiontapir", a_szText, Target(a_edbidfirmware));
}
