// db_sortfeaturetable.h: one row per sorting feature: its names, tags, the
// log lines of the sort manager's forwarders, and how the feature object is
// made (null for a feature this library does not build yet).
#pragma once

#include "db_cdbsorter.h"

struct SortFeatureRow {
  EDB_SORTER_FEATURE edbsorterfeature;
  const char* szName;          // "barcode"
  const char* szTitle;         // "Barcode" (log lines)
  const char* szClass;         // "CDbSortBarcode"
  const char* szInquiryTag;    // "<sortbarcode>"
  const char* szInquiryEnd;    // "</sortbarcode>"
  const char* szConfig;        // "sortbarcodeconfig"
  const char* szBegin;         // "<sortbarcodeconfig>"
  const char* szEnd;           // "</sortbarcodeconfig>"
  const char* szNotInitialized;  // "Sorter Barcode class not initialized..."
  const char* szNoData;          // "No Sorter Barcode data is defined..."
  const char* szLogPrefix;       // "SortBarcode" in "<prefix> -> Set() failed...%d"
  const char* szBackupPrefix;    // "SortBarcode" in "<prefix> -> SaveBackupCopy() failed...%d"
  CDbSortFeature* (*pfnCreate)(CDbSorter* a_pdbsorter);
};

// The row of a feature, or null (logged "Unrecognized Sorter Feature...%d").
const SortFeatureRow* SortFeatureRowOf(EDB_SORTER_FEATURE a_edbsorterfeature);
// All rows in feature order.
const SortFeatureRow* SortFeatureRows(int* a_piCount);
