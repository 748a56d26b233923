// db_cdbstring.cpp: the text-setting container.
#include "db_cdbstring.h"

#include <cstring>

#include "db_cdbchanges.h"
#include "db_cdbnotify.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosxmltask.h"

// Keeps a text setting in fixed buffers inside the object and hands their addresses to the base
// class through InitString. Compare, MakeXml and Copy receive text as a pointer carried in a long,
// so the text must stay alive during the call. Reset and FixDefaultReset write the current buffer
// directly and so note the change themselves. MakeXml builds its output in a buffer of the object,
// where GetXmlScratch can read it until the next MakeXml or InitString.
CDbString::CDbString() : CDbDatum() {
  CDbString::InitString(DB_ID_UNDEFINED, DB_BIN_SEARCH, DB_ACCESS_UNDEFINED, DB_DEVICEDATA_NONE, DB_STRINGSIZE, "", "",
                        "", "");
}

CDbString::CDbString(EDBID a_edbid, EDBBIN a_edbbin) : CDbDatum(a_edbid, a_edbbin) {
  CDbString::InitString(DB_ID_UNDEFINED, DB_BIN_SEARCH, DB_ACCESS_UNDEFINED, DB_DEVICEDATA_NONE, DB_STRINGSIZE, "", "",
                        "", "");
}

CDbString::~CDbString() {}

int CDbString::Compare(long a_lCurrent, long a_lCandidate) {
  const char* szA = (const char*)(intptr_t)a_lCurrent;
  const char* szB = (const char*)(intptr_t)a_lCandidate;
  // Two null pointers count as equal; null against a text, even an empty one, counts as different.
  if (!szA || !szB) return szA != szB;
  return strcmp(szA, szB) != 0;
}

EOSSTS CDbString::InitString(EDBID a_edbid, EDBBIN a_edbbin, EDBACCESS a_edbaccess, EDBDEVICEDATA a_edbdevicedata,
                             size_t a_sizetMax, const char* a_szCurrent, const char* a_szDefault,
                             const char* a_szPrevious, const char* a_szProfile) {
  // Noted before the buffers are emptied, since a snapshot that saves on the first store copies
  // the old texts at this point.
  dbchanges::Note(this);
  // Emptied first because a null text argument is skipped below and must leave an empty string
  // behind.
  m_szCurrentBuffer[0] = m_szDefaultBuffer[0] = m_szRestoreBuffer[0] = '\0';
  m_szPreviousBuffer[0] = m_szProfileBuffer[0] = m_szXml[0] = '\0';
  if (a_sizetMax > DB_STRINGSIZE) {
    OSLOG(OS_LOG_ERROR, "String request is too large (id=%d)...%d > %d", (int)a_edbid, (int)a_sizetMax,
          (int)DB_STRINGSIZE);
    a_sizetMax = DB_STRINGSIZE;
  }
  m_iContainerType = DB_CONTAINERTYPE_STRING;
  if (InitDatumString(a_edbid, a_edbbin, a_edbaccess, a_edbdevicedata, a_sizetMax, m_szCurrentBuffer,
                      m_szDefaultBuffer, m_szRestoreBuffer, m_szPreviousBuffer, m_szProfileBuffer) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "InitDatumString failed...");
  // The two arrays are matched by index, so their order must stay the same. The restore buffer is
  // absent because no argument supplies it.
  const char* aszText[] = {a_szCurrent, a_szProfile, a_szDefault, a_szPrevious};
  char* aszBuffer[] = {m_szCurrentBuffer, m_szProfileBuffer, m_szDefaultBuffer, m_szPreviousBuffer};
  for (int i = 0; i < 4; i++)
    if (aszText[i]) COsString::SStrCpy(aszBuffer[i], DB_STRINGSIZE, aszText[i]);
  return OS_STS_SUCCESS;
}

EOSSTS CDbString::Reset() {
  dbchanges::Note(this);
  COsString::SStrCpy(m_szCurrentBuffer, DB_STRINGSIZE, m_szDefaultBuffer);
  // The direct copy above sets no mark, so the VALUE mark is set here; FixDefaultReset makes the
  // same copy without one.
  if (GetDbNotify()) GetDbNotify()->Set(DB_NOTIFY_VALUE, this);
  return OS_STS_SUCCESS;
}

EOSSTS CDbString::Validate(EDBID_WINDOW, const char* a_szText) {
  if (!IsModifiable()) return DB_STS_NOTMODIFIABLE;
  if (!a_szText) return DB_STS_REFUSED;
  // Whatever failure CheckCurrentString reports, the caller sees DB_STS_REFUSED.
  return CheckCurrentString(a_szText) == OS_STS_SUCCESS ? OS_STS_SUCCESS : DB_STS_REFUSED;
}

EOSSTS CDbString::FixAccess() { return OS_STS_SUCCESS; }
EOSSTS CDbString::FixCurrent() { return OS_STS_SUCCESS; }
EOSSTS CDbString::FixDefault() { return CDbDatum::FixDefault(); }

// The scratch text is built before the lookup and device-data checks, so it is filled even when no
// argument is added to the task.
EOSSTS CDbString::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  const char* szText = (const char*)(intptr_t)a_lValue;
  // The text stays one value: every "]]>" closes and reopens the section.
  COsString::SStrCpy(m_szXml, sizeof m_szXml, "<![CDATA[");
  for (const char* sz = szText ? szText : ""; *sz; sz++) {
    char szChunk[2] = {*sz, '\0'};
    if (strncmp(sz, "]]>", 3) == 0) {
      COsString::SStrCat(m_szXml, sizeof m_szXml, "]]]]><![CDATA[>");
      // Skips two characters and the loop skips the third. The text a]]>b goes out as
      // <![CDATA[a]]]]><![CDATA[>b]]>.
      sz += 2;
      continue;
    }
    // Keeps room for this character, the closing "]]>" and the terminator: with 1024 bytes the
    // last character is added at length 1019, giving 1020 + 3 + 1 = 1024.
    if (strlen(m_szXml) + 4 >= sizeof m_szXml) {
      OSLOG(OS_LOG_ERROR, "text too long for the device configuration...%d", m_iId);
      break;
    }
    COsString::SStrCat(m_szXml, sizeof m_szXml, szChunk);
  }
  if (strlen(m_szXml) + 4 <= sizeof m_szXml) COsString::SStrCat(m_szXml, sizeof m_szXml, "]]>");
  if (!m_pdblookup2) {
    OSLOG(OS_LOG_ERROR, "pdblookup2 is NULL...");
    return OS_STS_SUCCESS;
  }
  if (!DeviceDataMeets(GetDeviceData(), a_edbdevicedata)) return OS_STS_SUCCESS;
  CDbMakeXml* pdbmakexml = GetDbMakeXml();
  if (pdbmakexml && pdbmakexml->GetTask()) pdbmakexml->GetTask()->AddArgument(m_pdblookup2->szLexicon, m_szXml, false);
  return OS_STS_SUCCESS;
}

int CDbString::Copy(long a_lValue) {
  CopyCurrentString((const char*)(intptr_t)a_lValue);
  return 0;
}

EOSSTS CDbString::FixDefaultReset() {
  dbchanges::Note(this);
  COsString::SStrCpy(m_szCurrentBuffer, DB_STRINGSIZE, m_szDefaultBuffer);
  return OS_STS_SUCCESS;
}
