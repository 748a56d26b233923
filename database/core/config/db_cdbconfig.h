// db_cdbconfig.h: the model configuration store (CDbConfig): up to 512 named
// items (flags, texts, numbers, enumeration values, range bounds) kept sorted
// by name, queried per target (common, "_adf", "_flatbed").
#pragma once

#include <cstdint>

#include "db_types.h"

class CDbConfigImpl;
class CDev;

// Reads the open device's status for the loading: 2 online, 3 not online.
typedef int (*PFNDBDEVICESTATUS)(CDev* a_pdev);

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
  // Creates the store for the database and applies the "common" block of the
  // DBCONFIG entry of the running library (a missing entry is logged and
  // leaves the store empty).
  explicit CDbConfig(CDatabase* a_pdatabase);
  // With a_blLoadDbConfig false an empty store (the sort manager's own,
  // which must not apply the DBCONFIG entry a second time).
  CDbConfig(CDatabase* a_pdatabase, bool a_blLoadDbConfig);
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
  // Keeps a copy of the model's override text (null clears it):
  // DB_STS_SUCCESS, or DB_STS_FAIL when the copy cannot be had (the old text
  // is then kept).
  EOSSTS SetModelDb(const char* a_szText);
  // Number of used items.
  int GetCount();

  // ---- Model configuration loading ----
  // Keeps one report-inquiry text (a_u32Length 0: the whole zero-terminated
  // text) in the slot of its side (firmware 2 flatbed, else adf) and source;
  // a text without "<reportinquiry>" in its first 32 characters is wrapped in
  // one. False when the slot already holds a text (the first stays) or on no memory.
  bool LoadReportInquiry(const char* a_szText, uint32_t a_u32Length, bool a_blInterfaceOpen, bool a_blImageComponent,
                         int a_iFirmware);
  // Applies the model's DBCONFIG block (a_szModel, or the stored "model" of
  // the side whose device inquiry is kept), then the kept inquiries (adf
  // interface-open, image-component, device; the same for the flatbed; a
  // flatbed text is dropped when a_pdev reports its flatbed gone), then the
  // derived items. True on success; the kept texts, the DBCONFIG copy and the
  // parser are then released, so a second call answers false.
  bool ProcessReportInquiry(const char* a_szModel, CDev* a_pdev);
  // True once a ProcessReportInquiry has succeeded (false without
  // implementation); LoadReportInquiry then keeps nothing and answers true.
  bool IsReportInquiryProcessed();
  // Applies the <reportinquiry> element of a_szText with ranges, strings,
  // enums and sort blocks named "<a_szPrefix>_..." (no prefix when empty);
  // side items go to the flatbed for firmware 2. False when the element is
  // missing, its end tag stands before its start tag, or the dispatch fails.
  bool ProcessReportInquiryXml(const char* a_szPrefix, const char* a_szText, int a_iFirmware);
  // The language lexicon to hand to the device library (a_blDevice) or the
  // image-processing component: the current LANGUAGE when the device offers
  // it, else "en_usa".
  const char* UseLanguage(bool a_blDevice, int a_iFirmware);
  // Installs how the device status is read (process-wide; null: every device
  // counts as online).
  static void SetDeviceStatusFunction(PFNDBDEVICESTATUS a_pfn);

 private:
  CDbConfigImpl* m_pdbconfig;
};
