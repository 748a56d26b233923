// dev_cdevdataxml_fields.cpp: the argument elements of the DataEntry
// commands into their record fields.
#include "dev_cdevdataxml_fields.h"

#include "os_cosfile.h"
#include "os_cosstring.h"

const char* DevDataXmlContent(const OsXmlCallback* a_posxmlcallback) {
  return a_posxmlcallback && a_posxmlcallback->szContent ? a_posxmlcallback->szContent : "";
}

long DevDataXmlField(const OsXmlCallback* a_posxmlcallback, EDEVDATAFIELD a_efield, char* a_szField,
                     size_t a_sizetField) {
  if (a_efield == DEVDATA_FIELD_PATH)
    COsFile::PathSet(a_szField, a_sizetField, DevDataXmlContent(a_posxmlcallback));
  else
    COsString::SStrCpy(a_szField, a_sizetField, DevDataXmlContent(a_posxmlcallback));
  return 0;
}
