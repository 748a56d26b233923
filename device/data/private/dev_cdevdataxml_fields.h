// dev_cdevdataxml_fields.h: how an argument element of a DataEntry command
// fills its field of the command record. Private to device/data.
#pragma once

#include <cstddef>

#include "os_cosxml.h"

enum EDEVDATAFIELD {
  DEVDATA_FIELD_TEXT,  // bounded copy of the content
  DEVDATA_FIELD_PATH   // a path: separators made '/', too long leaves it empty
};

// The element's content ("" without one) into the field; 0 (the handler's
// answer: the document goes on).
long DevDataXmlField(const OsXmlCallback* a_posxmlcallback, EDEVDATAFIELD a_efield, char* a_szField,
                     size_t a_sizetField);
// The element's content, "" without one.
const char* DevDataXmlContent(const OsXmlCallback* a_posxmlcallback);
