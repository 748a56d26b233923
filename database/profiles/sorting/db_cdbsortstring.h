// db_cdbsortstring.h: a text of a sorting rule (CDbSortString) with its
// access level and a modified flag that the change reports read. A plain
// holder: no notifications, no device XML, no lock of its own but in the
// destructor.
#pragma once

#include "db_types.h"

class CDbSortString {
 public:
  // InitString(a_edbaccess, a_szText); the holder counts as modified.
  CDbSortString(EDBACCESS a_edbaccess, const char* a_szText);
  // An empty text with access undefined, counted as modified.
  CDbSortString();
  // Releases the text once, under a process-wide spin lock.
  ~CDbSortString();
  CDbSortString(const CDbSortString&) = delete;
  CDbSortString& operator=(const CDbSortString&) = delete;

  // SetCurrentString, then the access level on success; the failure's status
  // (logged) with the access unchanged.
  EOSSTS InitString(EDBACCESS a_edbaccess, const char* a_szText);
  // Replaces the text (null: no text at all) and sets the modified flag:
  // DB_STS_SUCCESS, or DB_STS_NOMEMORY (logged, no text held, flag unchanged).
  EOSSTS SetCurrentString(const char* a_szText);
  // The held text or null; valid until the next SetCurrentString.
  const char* GetCurrentString() const { return m_szCurrent; }
  EDBACCESS GetAccess() const { return m_edbaccess; }
  // Stores the level; returns the previous one.
  EDBACCESS SetAccess(EDBACCESS a_edbaccess);
  bool IsModified() const { return m_blModified; }
  void SetModified(bool a_bl) { m_blModified = a_bl; }
  // DB_STS_REFUSED for a null text, else DB_STS_SUCCESS.
  EOSSTS Validate(int a_iWindow, const char* a_szText) const;

 private:
  char* m_szCurrent;
  EDBACCESS m_edbaccess;
  bool m_blModified;
  bool m_blDestroyed;
};
