// db_cdbstring.h: the text-setting container (CDbString): six 1024-byte
// buffers inside the object (current, default, restore, previous, profile,
// XML scratch); the limit counts UTF-8 characters, the buffers bound bytes.
#pragma once

#include "db_cdbdatum.h"

class CDbString : public CDbDatum {
 public:
  CDbString();
  CDbString(EDBID a_edbid, EDBBIN a_edbbin);
  ~CDbString() override;

  // Both arguments are text pointers: 1 when the texts differ.
  int Compare(long a_lCurrent, long a_lCandidate) override;
  virtual EOSSTS InitString(EDBID a_edbid, EDBBIN a_edbbin, EDBACCESS a_edbaccess, EDBDEVICEDATA a_edbdevicedata,
                            size_t a_sizetMax, const char* a_szCurrent, const char* a_szDefault,
                            const char* a_szPrevious, const char* a_szProfile);
  virtual EOSSTS Reset();
  // DB_STS_NOTMODIFIABLE; DB_STS_REFUSED null, not UTF-8, too many characters
  // or too many bytes; else DB_STS_SUCCESS.
  virtual EOSSTS Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText);
  // The check of a store, on the store's own copy of the text: a setting
  // that cuts what is too long (rather than refusing it) cuts a_szText in
  // place, and the store keeps the cut text. Here: Validate.
  virtual EOSSTS ValidateCut(EDBID_WINDOW a_edbidwindow, char* a_szText) { return Validate(a_edbidwindow, a_szText); }
  virtual EOSSTS FixAccess();
  virtual EOSSTS FixCurrent();
  virtual EOSSTS FixDefault();
  // The value is a text pointer; it goes out as CDATA with every "]]>" split.
  virtual EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata);
  virtual int Copy(long a_lValue);
  virtual EOSSTS FixDefaultReset();

  const char* GetXmlScratch() const { return m_szXml; }

 private:
  char m_szCurrentBuffer[DB_STRINGSIZE];
  char m_szDefaultBuffer[DB_STRINGSIZE];
  char m_szRestoreBuffer[DB_STRINGSIZE];
  char m_szPreviousBuffer[DB_STRINGSIZE];
  char m_szProfileBuffer[DB_STRINGSIZE];
  char m_szXml[DB_STRINGSIZE];
};
