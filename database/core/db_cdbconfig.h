// db_cdbconfig.h: the model configuration store (CDbConfig): up to 512 named
// items (flags, texts, numbers, enumeration values, range bounds) kept sorted
// by name, queried per target (common, "_adf", "_flatbed").
#pragma once

#include <cstdint>

#include "db_types.h"

class CDbConfigImpl;

constexpr int DB_CONFIG_ITEMS = 512;
constexpr int DB_CONFIG_NAMESIZE = 64;

// One item of the store.
struct DbConfigItem {
  char szName[DB_CONFIG_NAMESIZE];  // empty: a free slot
  char* szText;                     // owned, may be null
  uint64_t u64Number;
};

class CDbConfig {
 public:
  // Creates the store for the database; its model-configuration loading
  // runs from here once it exists (LoadDbConfig).
  explicit CDbConfig(CDatabase* a_pdatabase);
  ~CDbConfig();
  CDbConfig(const CDbConfig&) = delete;
  CDbConfig& operator=(const CDbConfig&) = delete;

  // Targets 0, 1 and 4 name the common items; 2 adds "_adf", 3 "_flatbed";
  // other targets are refused (logged, treated as missing).
  void Add(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  void Delete(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  bool Exists(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  // The stored text (valid until replaced or deleted) or null.
  const char* GetString(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  // The number; all bits set when missing.
  uint64_t GetNumber(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  // Copies the text (may be null); a text starting with a digit also sets the number.
  void SetString(const char* a_szId, const char* a_szText, EDBCONFIGTARGET a_edbconfigtarget);
  void SetNumber(const char* a_szId, uint64_t a_u64Number, EDBCONFIGTARGET a_edbconfigtarget);
  // Range bounds: 0 when missing.
  uint64_t RangeGetMin(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  uint64_t RangeGetMax(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  void RangeSetMin(const char* a_szId, uint64_t a_u64Number, EDBCONFIGTARGET a_edbconfigtarget);
  void RangeSetMax(const char* a_szId, uint64_t a_u64Number, EDBCONFIGTARGET a_edbconfigtarget);
  void EnumAdd(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_edbconfigtarget);
  void EnumDelete(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_edbconfigtarget);
  bool EnumExists(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_edbconfigtarget);
  // Values in ascending byte order; the result points into the table and is
  // valid until the table gains or loses an item.
  const char* EnumGetFirst(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  const char* EnumGetNext(const char* a_szId, const char* a_szPrevEnum, EDBCONFIGTARGET a_edbconfigtarget);
  // Logs every item at debug level.
  void Dump();
  // The model-database override text (null until the loading provides one).
  const char* GetModelDb();
  // Keeps a copy of the model's override text (null clears it): 0, or 1
  // when the copy cannot be had (the old text is then kept).
  EOSSTS SetModelDb(const char* a_szText);
  // Number of used items.
  int GetCount();

 private:
  CDbConfigImpl* m_pdbconfig;
};
