// db_cdbsorter_standin.cpp: the sort manager without rule families. Sorting
// is not part of this library yet: nothing can hold a configuration text,
// so texts handed in are refused with 14 (not available) rather than
// dropped, every query finds no family, and clearing, saving and loading
// have nothing to do.
#include "db_cdbsorter.h"

#include "os_coslog.h"

static constexpr EOSSTS kNotAvailable = DB_STS_NOTMODIFIABLE;

CDbSorter::CDbSorter(CDatabase* a_pdatabase) : m_pdatabase(a_pdatabase) {}
CDbSorter::~CDbSorter() = default;

EOSSTS CDbSorter::Set(int, EDB_SORTER_DATATYPE, const char*) { return kNotAvailable; }
// Without families there is nothing to clear or to copy into the profile.
EOSSTS CDbSorter::Clear(int) { return OS_STS_SUCCESS; }
EOSSTS CDbSorter::SaveProfile() { return OS_STS_SUCCESS; }
bool CDbSorter::IsProfileModified() { return false; }
bool CDbSorter::FeatureExists(EDB_SORTER_FEATURE) { return false; }

char* CDbSorter::Get(EDB_SORTER_FEATURE a_edbsorterfeature, EDB_SORTER_DATATYPE a_edbsorterdatatype, bool) {
  if (a_edbsorterdatatype != DB_SORTER_DATATYPE_CURRENT) {
    OSLOG(OS_LOG_ERROR, "Get() is only supported for 'current'. You asked for <%d>...", (int)a_edbsorterdatatype);
    return nullptr;
  }
  GetFeatureName(a_edbsorterfeature);
  return nullptr;
}

char* CDbSorter::GetAll(EDB_SORTER_DATATYPE a_edbsorterdatatype, bool) {
  if (a_edbsorterdatatype != DB_SORTER_DATATYPE_CURRENT)
    OSLOG(OS_LOG_ERROR, "GetAll() is only supported for 'current'. You asked for <%d>...", (int)a_edbsorterdatatype);
  return nullptr;
}

const char* CDbSorter::GetFeatureName(EDB_SORTER_FEATURE a_edbsorterfeature) {
  static const char* const s_aszName[] = {nullptr, "barcode", "multifeed", "patch", "size"};
  if (a_edbsorterfeature < DB_SORTER_FEATURE_BARCODE || a_edbsorterfeature > DB_SORTER_FEATURE_SIZE) {
    OSLOG(OS_LOG_ERROR, "Unrecognized Sorter Feature...%d", (int)a_edbsorterfeature);
    return nullptr;
  }
  return s_aszName[a_edbsorterfeature];
}

char* CDbSorter::ReconstructXML(EDB_SORTER_FEATURE a_edbsorterfeature, bool) {
  GetFeatureName(a_edbsorterfeature);
  return nullptr;
}

EOSSTS CDbSorter::LoadSorterDbConfig() { return OS_STS_SUCCESS; }
