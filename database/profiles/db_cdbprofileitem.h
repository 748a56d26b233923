// db_cdbprofileitem.h: one profile of the profile list (CDbProfileItem). In
// this library only the built-in Default profile exists: the DATABASE entry
// of the library's resource directory, which gives every setting of the
// model its access, device-data mask, values and list or range per bin.
//
// No lock: callers hold the driver's interface lock.
#pragma once

#include <cstddef>

#include "db_types.h"

class CDatabase;
class COsXml;

// Longest header texts kept by an item (longer ones are cut).
constexpr size_t DB_PROFILEITEM_TEXTSIZE = 64;

class CDbProfileItem {
 public:
  explicit CDbProfileItem(CDatabase* a_pdatabase);
  ~CDbProfileItem() = default;
  CDbProfileItem(const CDbProfileItem&) = delete;
  CDbProfileItem& operator=(const CDbProfileItem&) = delete;

  // Loads the DATABASE entry of the library's resources: its header into
  // this item and, unless a_blHeaderOnly, every record into the database
  // (EDBSTATE 3 while it runs). 0, or 1 on any failure; records stored
  // before a malformed one stay. Blocks on file I/O only.
  EOSSTS LoadDatabaseResource(bool a_blHeaderOnly);
  // The same from a text of a_sizetText bytes (a byte-order mark is skipped).
  EOSSTS LoadDatabaseText(const char* a_szText, size_t a_sizetText, bool a_blHeaderOnly);
  // Returns every accessible profile setting to its default (a_blAll: also
  // the indicator, printer-index and stamp settings), lets the settings fix
  // themselves and records the values as the profile's. 0, or 1 at the
  // first setting of an unknown container or data type.
  EOSSTS ResetToDatabaseResource(bool a_blAll);
  // FixCurrentAll over every accessible setting, then FixAccessAll.
  void FixCurrentAccessAll();

  // Header texts ("" until a header was read).
  const char* GetName() const { return m_szName; }
  const char* GetProfileId() const { return m_szProfileId; }
  const char* GetGroup() const { return m_szGroup; }

 private:
  bool LoadHeader(COsXml* a_posxml);
  bool LoadRecord(COsXml* a_posxml, char a_cKind);
  int WindowCount() const;

  CDatabase* m_pdatabase;
  char m_szName[DB_PROFILEITEM_TEXTSIZE];
  char m_szProfileId[DB_PROFILEITEM_TEXTSIZE];
  char m_szGroup[DB_PROFILEITEM_TEXTSIZE];
};
