// db_cdbsorter.h: the sort manager (CDbSorter) as the settings database and
// its callers use it: four rule families (1 barcode, 2 multifeed, 3 patch,
// 4 size) holding configuration texts in current, backup and default copies.
//
// The sort manager of this library has no rule family: it keeps no text,
// refuses texts with 14 (not available), answers null or false to queries
// and 0 to Clear, SaveProfile and LoadSorterDbConfig (nothing to do). No lock: callers hold the driver's interface lock.
#pragma once

#include "db_types.h"

class CDatabase;

// Data types of Set/Get.
enum EDB_SORTER_DATATYPE : int {
  DB_SORTER_DATATYPE_INQUIRY = 1,
  DB_SORTER_DATATYPE_CURRENT = 3,
  DB_SORTER_DATATYPE_BACKUP = 4,
};

enum EDB_SORTER_FEATURE : int {
  DB_SORTER_FEATURE_BARCODE = 1,
  DB_SORTER_FEATURE_MULTIFEED = 2,
  DB_SORTER_FEATURE_PATCH = 3,
  DB_SORTER_FEATURE_SIZE = 4,
};

// Feature selectors of Set/Clear: only the barcode family, every family.
constexpr int DB_SORTER_SELECT_BARCODE = 0x10000000;
constexpr int DB_SORTER_SELECT_ALL = 0x30000000;

class CDbSorter {
 public:
  explicit CDbSorter(CDatabase* a_pdatabase);
  ~CDbSorter();
  CDbSorter(const CDbSorter&) = delete;
  CDbSorter& operator=(const CDbSorter&) = delete;

  // Applies a configuration text of that data type to the selected
  // families: 0, 14 (not available; callers count it as success), else the
  // failing family's status.
  EOSSTS Set(int a_iFeatures, EDB_SORTER_DATATYPE a_edbsorterdatatype, const char* a_szXml);
  // Current data back to the defaults, backups cleared: 0, else a failure status.
  EOSSTS Clear(int a_iFeatures);
  // The current text of one family / of all (data type 3 only); the caller
  // frees it with g_posmem; null when there is none.
  char* Get(EDB_SORTER_FEATURE a_edbsorterfeature, EDB_SORTER_DATATYPE a_edbsorterdatatype, bool a_bl);
  char* GetAll(EDB_SORTER_DATATYPE a_edbsorterdatatype, bool a_bl);
  // Current data copied into the profile's backup: 0, else a failure status.
  EOSSTS SaveProfile();
  // True when any family differs from its profile copy.
  bool IsProfileModified();
  bool FeatureExists(EDB_SORTER_FEATURE a_edbsorterfeature);
  // "barcode", "multifeed", "patch", "size"; null (logged) for another feature.
  static const char* GetFeatureName(EDB_SORTER_FEATURE a_edbsorterfeature);
  // The family's configuration as one element for the device library, from
  // g_posmem (the caller frees it); null when the family does not exist.
  char* ReconstructXML(EDB_SORTER_FEATURE a_edbsorterfeature, bool a_blReport);
  // Loads the families' report inquiry into the sort manager's own
  // configuration store: 0 (nothing to load without families), else a failure status.
  EOSSTS LoadSorterDbConfig();

 private:
  [[maybe_unused]] CDatabase* m_pdatabase;
};
