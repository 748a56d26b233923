// db_cdbprofileitem_ini.cpp: an item converting an INI profile into its user
// folder (the conversion itself: db_profileini.cpp).
#include "db_cdatabase.h"
#include "db_cdbprofileitem.h"
#include "db_cdbprofileitem_state.h"
#include "db_profileini.h"
#include "db_profiletext_impl.h"

#include <cstring>
#include <vector>

namespace {

// The XML text of any INI profile fits (see DbProfileIniText).
constexpr size_t kIniTextSize = 65536;

}  // namespace

// The result is 0 on success, since Load passes a nonzero one on as its status; an item without
// state gives 1. The converter gets the user folder, the item's own version or else
// DB_PROFILE_DRIVERVERSION, and the model name, which is null without a database.
int CDbProfileItem::ConvertIni2Xml(const char* a_szIniFile, bool a_blSkipIfConverted, char* a_szOutPath,
                                   unsigned long a_ulOutSize) {
  // Emptied before the first return, so the caller finds an empty path even when the item has no
  // state.
  if (a_szOutPath && a_ulOutSize) a_szOutPath[0] = '\0';
  if (!m_p) return 1;
  DbProfileIniSource src = {GetUserFolder(), m_p->m_szVersion[0] ? m_p->m_szVersion : DB_PROFILE_DRIVERVERSION,
                            m_p->pdatabase ? m_p->pdatabase->ConfigGetString("model", DB_CONFIGTARGET_ADF)
                                           : nullptr};
  return DbProfileConvertIni2Xml(a_szIniFile, a_blSkipIfConverted, src, a_szOutPath, a_ulOutSize);
}

// Works in memory: the XML is built in a separate buffer and replaces the text only after the
// conversion succeeded, so a failed one leaves a_ptext as it was.
bool CDbProfileItem::ConvertIniText(DbProfileText* a_ptext) {
  if (!m_p || !a_ptext || !a_ptext->Text()) return false;
  DbProfileIniSource src = {GetUserFolder(), m_p->m_szVersion[0] ? m_p->m_szVersion : DB_PROFILE_DRIVERVERSION,
                            m_p->pdatabase ? m_p->pdatabase->ConfigGetString("model", DB_CONFIGTARGET_ADF)
                                           : nullptr};
  std::vector<char> vecXml(kIniTextSize);
  size_t sizetXml = 0;
  if (DbProfileIniTextOf(a_ptext->Text(), a_ptext->Size(), src, vecXml.data(), vecXml.size(), &sizetXml) !=
      DB_STS_SUCCESS)
    return false;
  return a_ptext->Assign(vecXml.data(), sizetXml);
}

const char* CDbProfileItem::LookupIni(const char* a_szText, const char** a_aszTable) {
  if (!a_szText || !a_aszTable) return "???";
  for (; a_aszTable[0]; a_aszTable += 2)
    if (!strcmp(a_aszTable[0], a_szText)) return a_aszTable[1];
  return "???";
}
