// dev_cdevdataxml_fields.cpp: the argument elements of the DataEntry
// commands into their record fields.
#include "dev_cdevdataxml_fields.h"

#include <cstring>

#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"

const char* DevDataXmlContent(const OsXmlCallback* a_posxmlcallback) {
  return a_posxmlcallback && a_posxmlcallback->szContent ? a_posxmlcallback->szContent : "";
}

long DevDataXmlField(const OsXmlCallback* a_posxmlcallback, EDEVDATAFIELD a_efield, char* a_szField,
                     size_t a_sizetField) {
  const char* szContent = DevDataXmlContent(a_posxmlcallback);
  // A caller's text too long for its field is the caller's error, not the
  // library's: logged as one (the copy's own refusal is an assertion, which
  // also reaches the host's standard error), the field left as a refused
  // copy leaves it.
  if (a_szField && a_sizetField && strnlen(szContent, a_sizetField) >= a_sizetField) {
    OSLOG(OS_LOG_ERROR, "Text too long for its field...%u <%.64s>", (unsigned)a_sizetField, szContent);
    if (a_efield == DEVDATA_FIELD_PATH) a_szField[0] = '\0';
    return 0;
  }
  if (a_efield == DEVDATA_FIELD_PATH)
    COsFile::PathSet(a_szField, a_sizetField, DevDataXmlContent(a_posxmlcallback));
  else
    COsString::SStrCpy(a_szField, a_sizetField, DevDataXmlContent(a_posxmlcallback));
  return 0;
}
