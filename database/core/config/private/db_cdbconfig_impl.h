// db_cdbconfig_impl.h: the private side of the model configuration store,
// shared by its sources only: the state block (the item table and the
// loading state) and the implementation with the element handlers of the
// report-inquiry template, which the template binds by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db_cdbconfig.h"
#include "os_cosxml.h"

class CDev;

// The kept report inquiries, one per side and source.
enum EDBCONFIGPENDING : int {
  DB_PENDING_ADFDEVICE = 0,
  DB_PENDING_ADFINTERFACEOPEN = 1,
  DB_PENDING_ADFIMAGE = 2,
  DB_PENDING_FLATBEDDEVICE = 3,
  DB_PENDING_FLATBEDINTERFACEOPEN = 4,
  DB_PENDING_FLATBEDIMAGE = 5,
  DB_PENDING_COUNT = 6,
};

// One zero-filled block: every slot free, every pointer null.
struct DbConfigState {
  uint32_t u32Count;
  // The items, sorted by name, then free zero-filled slots up to the
  // capacity: the table grows as items come (a sort manager's store holds
  // a few dozen, the database's a few hundred), to at most DB_CONFIG_ITEMS.
  uint32_t u32Capacity;
  DbConfigItem* adbconfigitem;
  // Loading state.
  bool blFlatbedSaved;
  bool blFlatbed;         // side-specific items go to "_flatbed", else "_adf"
  bool blImageComponent;  // enum ids get "tapir" in front
  char szCurrentId[DB_CONFIG_NAMESIZE];
  char* aszPending[DB_PENDING_COUNT];
  char* szNamePrefix;  // set only while a prefixed inquiry is dispatched
  COsXml* posxmlReportinquiry;
  char* szDbConfig;  // the DBCONFIG text until the processing succeeds
  char* szModelDb;   // the model block's <db> element, or null
  bool blProcessed;  // a ProcessReportInquiry has applied the model
  CDatabase* pdatabase;
};

class CDbConfigImpl {
 public:
  explicit CDbConfigImpl(CDatabase* a_pdatabase);
  ~CDbConfigImpl();
  CDbConfigImpl(const CDbConfigImpl&) = delete;
  CDbConfigImpl& operator=(const CDbConfigImpl&) = delete;

  // ---- The table (db_cdbconfig.cpp); the operations of CDbConfig ----
  void Add(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  void Delete(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  bool Exists(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  const char* GetString(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  uint64_t GetNumber(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  void SetString(const char* a_szId, const char* a_szText, EDBCONFIGTARGET a_edbconfigtarget);
  void SetNumber(const char* a_szId, uint64_t a_u64Number, EDBCONFIGTARGET a_edbconfigtarget);
  uint64_t RangeGetMin(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  uint64_t RangeGetMax(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  void RangeSetMin(const char* a_szId, uint64_t a_u64Number, EDBCONFIGTARGET a_edbconfigtarget);
  void RangeSetMax(const char* a_szId, uint64_t a_u64Number, EDBCONFIGTARGET a_edbconfigtarget);
  void EnumAdd(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_edbconfigtarget);
  void EnumDelete(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_edbconfigtarget);
  bool EnumExists(const char* a_szId, const char* a_szEnum, EDBCONFIGTARGET a_edbconfigtarget);
  const char* EnumGetFirst(const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget);
  const char* EnumGetNext(const char* a_szId, const char* a_szPrevEnum, EDBCONFIGTARGET a_edbconfigtarget);
  void Dump();

  // Builds [prefix_]id + suffix + marker (the prefix only with a_blPrefix
  // and a name prefix set); false for a target outside 0-4 or a name that
  // does not fit.
  bool Name(char* a_szName, size_t a_sizetName, const char* a_szId, EDBCONFIGTARGET a_edbconfigtarget,
            const char* a_szMarker, bool a_blPrefix = false);
  DbConfigItem* Find(const char* a_szName);
  void Sort();
  // Room for one more item (the capacity doubled, zero-filled); false
  // (logged) without memory.
  bool Grow();
  // The item of the full name, added when missing; null when there is no room.
  DbConfigItem* AddName(const char* a_szName);
  void Remove(DbConfigItem* a_p);
  bool Empty(const char* a_szId, const char* a_szEnum);

  // ---- Loading (db_cdbconfig_load.cpp) ----
  // Creates the parser, reads the DBCONFIG entry of the running library and
  // applies its "common" block; each failure is logged and ends the loading.
  void LoadDbConfig();
  // Creates the parser and loads the report-inquiry template: false (logged)
  // when anything fails.
  bool CreateParser();
  void DeleteParser();
  // Takes a copy of a DBCONFIG text and applies its "common" block.
  void LoadDbConfigText(const char* a_szText, size_t a_sizetText);
  // Applies the named block of the DBCONFIG copy: false when it is missing or
  // empty, or its dispatch fails.
  bool DispatchDbConfig(const char* a_szName);
  // Dispatches one report-inquiry text with the parser; true on success.
  bool DispatchText(const char* a_szText);

  // ---- Report inquiries (db_cdbconfig_inquiry.cpp) ----
  bool LoadReportInquiry(const char* a_szText, uint32_t a_u32Length, bool a_blInterfaceOpen, bool a_blImageComponent,
                         int a_iFirmware);
  bool ProcessReportInquiry(const char* a_szModel, CDev* a_pdev);
  bool IsReportInquiryProcessed() const { return m_p->blProcessed; }
  // Dispatches a text that is one reportinquiry element with the prefix.
  bool ProcessReportInquiryXml(const char* a_szPrefix, const char* a_szText, int a_iFirmware);
  // Takes the reportinquiry element out of a reply and dispatches it.
  bool ProcessReportInquiryXmlReply(const char* a_szPrefix, const char* a_szText, int a_iFirmware);
  const char* UseLanguage(bool a_blDevice, int a_iFirmware);

  // The template of a name ("reportinquiry", case ignored), or null.
  static const char* GetDispatchString(const char* a_szName);

  // ---- Element handlers, reached through the template by name ----
  OS_EXPORT static EOSSTS CDbConfigImpl_ExitReportinquiry(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryRange(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryRangeId(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryRangeRangemin(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryRangeRangemax(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryEnum(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryEnumId(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryEnumValue(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryString(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryStringId(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryStringValue(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquirySupportedId(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquirySortbarcode(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquirySortmultifeed(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquirySortpatch(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquirySortsize(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquirySortapp(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryInquiryflatbed(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_ExitReportinquiryInquiryflatbed(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryStamp(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_ExitReportinquiryStamp(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryDevdevicelist(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbConfigImpl_EnterReportinquiryFlatbedDevicefriendlyname(OsXmlCallback* a_p);

  DbConfigState* m_p = nullptr;
};
