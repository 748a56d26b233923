// db_sortfeaturetable.cpp: the table of the sorting features.
#include "db_sortfeaturetable.h"

#include "db_cdbsortbarcode.h"
#include "db_cdbsortmultifeed.h"
#include "db_cdbsortpatch.h"
#include "db_cdbsortsize.h"
#include "os_coslog.h"
#include "os_cosmem.h"

namespace {

// Maps each sorting feature's id to its names, document tags, messages and a function that creates
// it. Make gives the different feature classes one common signature, so a row can hold its creator
// as a plain function pointer. Callers look up one row by id or walk the whole table.
template <class T>
CDbSortFeature* Make(CDbSorter* a_pdbsorter) {
  return OSMEMNEW(T, a_pdbsorter);
}

// The values are positional, so a new row must follow the field order of SortFeatureRow. Begin and
// end tags have to match the bare config name in the same row.
const SortFeatureRow s_asortfeaturerow[] = {
    {DB_SORTER_FEATURE_BARCODE, "barcode", "Barcode", "CDbSortBarcode", "<sortbarcode>", "</sortbarcode>",
     "sortbarcodeconfig", "<sortbarcodeconfig>", "</sortbarcodeconfig>", "Sorter Barcode class not initialized...",
     "No Sorter Barcode data is defined...", "SortBarcode", "SortBarcode", Make<CDbSortBarcode>},
    {DB_SORTER_FEATURE_MULTIFEED, "multifeed", "Multifeed", "CDbSortMultifeed", "<sortmultifeed>", "</sortmultifeed>",
     "sortmultifeedconfig", "<sortmultifeedconfig>", "</sortmultifeedconfig>",
     "Sorter Multifeed class not initialized...", "No Sorter Multifeed data is defined...", "SortMultifeed",
     "Multifeed", Make<CDbSortMultifeed>},
    {DB_SORTER_FEATURE_PATCH, "patch", "Patch", "CDbSortPatch", "<sortpatch>", "</sortpatch>", "sortpatchconfig",
     "<sortpatchconfig>", "</sortpatchconfig>", "Sorter Patch class not initialized...",
     "No Sorter Patch data is defined...", "SortPatch", "Patch", Make<CDbSortPatch>},
    {DB_SORTER_FEATURE_SIZE, "size", "Size", "CDbSortSize", "<sortsize>", "</sortsize>", "sortsizeconfig",
     "<sortsizeconfig>", "</sortsizeconfig>", "Sorter Size class not initialized...",
     "No Sorter Size data is defined...", "SortSize", "Size", Make<CDbSortSize>},
};

}  // namespace

const SortFeatureRow* SortFeatureRowOf(EDB_SORTER_FEATURE a_edbsorterfeature) {
  // Rows are matched by id and not by position, so their order does not matter here. The returned
  // address points into static storage and must not be freed.
  for (const SortFeatureRow& row : s_asortfeaturerow)
    if (row.edbsorterfeature == a_edbsorterfeature) return &row;
  // An id without a row yields null, which the caller has to check.
  OSLOG(OS_LOG_ERROR, "Unrecognized Sorter Feature...%d", (int)a_edbsorterfeature);
  return nullptr;
}

const SortFeatureRow* SortFeatureRows(int* a_piCount) {
  *a_piCount = (int)(sizeof s_asortfeaturerow / sizeof s_asortfeaturerow[0]);
  // The count comes from the array itself, four rows at present, so an added row is included
  // without further change.
  return s_asortfeaturerow;
}
