// db_cdblookup.h: the lookup table (CDbLookup): every setting's DB_ID_ name,
// lexicon, TWAIN group and lexicon, and its enumerated values, read from the
// LOOKUP resource (or a copy of it from a scan-history file, treated as
// hostile input). Records point into one kept copy of the text.
#pragma once

#include <cstddef>

#include "db_types.h"
#include "os_cosxml.h"

class CDbLookupImpl;

constexpr int DB_LOOKUP_MAXRECORDS = 512;

class CDbLookup {
 public:
  CDbLookup();
  ~CDbLookup();
  CDbLookup(const CDbLookup&) = delete;
  CDbLookup& operator=(const CDbLookup&) = delete;

  // Loads the table from a_szText (a_sizetText bytes) or, without a text,
  // from the LOOKUP entry of a_szModule's resource directory. With
  // a_blAttach every setting object gets its record. DB_STS_SUCCESS loaded;
  // DB_STS_FAIL malformed or hostile text (records or items beyond what the
  // header announced, fields before the first record, more than 512 records)
  // or no parser; DB_STS_BADARG bad api, missing entry or no memory. A failed
  // load leaves the table empty and no setting object pointing into it.
  EOSSTS Open2(EDBAPI a_edbapi, const char* a_szModule, const char* a_szText, size_t a_sizetText, bool a_blAttach);
  DbLookup2* FindEdbid(int a_iId);
  DbLookup2* FindLexicon(const char* a_szLexicon);
  DbLookup2* FindDriverLexicon(const char* a_szTwainLexicon);
  DbLookup2Enum* FindDbEnum(const DbLookup2* a_pdblookup2, int a_iValue);
  DbLookup2Enum* FindDbEnumIndex(const DbLookup2* a_pdblookup2, int a_iIndex);
  DbLookup2Enum* FindLexiconEnum(const DbLookup2* a_pdblookup2, const char* a_szLexicon);
  DbLookup2Enum* FindLabelEnum(const DbLookup2* a_pdblookup2, const char* a_szLabel);
  // Records in resource order (for the label table and dumps).
  int GetRecordCount();
  DbLookup2* GetRecord(int a_iIndex);
  // Lifts (true) or restores (false) the write protection of the records.
  void SetWritable(bool a_blWritable);
  // Writes "QvmDbLookup_<time>.txt" (or the name with the time before its
  // extension) into the log folder.
  void Dump(const char* a_szName);

 private:
  CDbLookupImpl* m_pdblookupimpl;
};

// Element handlers of the lookup template, bound by name.
class CDbLookupImpl {
 public:
  CDbLookupImpl();
  ~CDbLookupImpl();
  OS_EXPORT static EOSSTS CDbLookupImpl_EnterLookup(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbLookupImpl_EnterSetSzDbId(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbLookupImpl_EnterSetDbId(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbLookupImpl_EnterSetLexicon(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbLookupImpl_EnterSetTwainGroup(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbLookupImpl_EnterSetTwainLexicon(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbLookupImpl_EnterSetSzDbIdEnum(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbLookupImpl_EnterSetDbIdEnum(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CDbLookupImpl_EnterSetLexiconEnum(OsXmlCallback* a_p);
  CDbLookupImpl(const CDbLookupImpl&) = delete;
  CDbLookupImpl& operator=(const CDbLookupImpl&) = delete;

  struct State;
  State* m_p;
};
