// db_sortloader.h: the steps every sorting configuration loader takes with
// its parser: register itself and its feature, bind the feature's template,
// run one text through it (each failure logged as the loaders log it).
#pragma once

#include "os_def.h"

class COsXml;

struct SortLoaderNames {
  const char* szLoaderClass;   // "CSortPatchDispatch"
  const char* szObject;        // "dbsortpatch"
  const char* szFeatureClass;  // "CDbSortPatch"
};

// OS_STS_SUCCESS, else the failing step's status; OS_STS_FAIL without a parser.
EOSSTS SortLoaderSetup(COsXml* a_posxml, const SortLoaderNames& a_names, void* a_pvLoader, void* a_pvFeature,
                       const char* a_szTemplate);
// The parser's status of the text; OS_STS_FAIL without a parser.
EOSSTS SortLoaderProcess(COsXml* a_posxml, const char* a_szText, void* a_pvLoader);
// A new parser (traced), or null.
COsXml* SortLoaderNewParser();
