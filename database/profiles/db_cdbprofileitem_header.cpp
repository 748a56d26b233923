// db_cdbprofileitem_header.cpp: reading a profile header (a profile file's
// header element, or the H element of the built-in entry) into the item.
#include <cstring>

#include "db_cdbprofileitem.h"
#include "db_cdbprofileitem_state.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosxml.h"

namespace {

// Reads the current element's content into a field; a text that does not
// fit leaves the field as it was.
void ReadField(COsXml* a_posxml, char* a_szField, size_t a_sizetField) {
  a_posxml->NodeGetContent(a_szField, (int)a_sizetField, false);
}

// The last path component of a text (a name from a file stays inside its folder).
const char* LastComponent(const char* a_sz) {
  const char* sz = a_sz;
  for (const char* p = a_sz; *p; p++)
    if (*p == '/' || *p == '\\') sz = p + 1;
  return sz;
}

}  // namespace

EOSSTS CDbProfileItem::LoadHeader(COsXml* a_posxml) {
  if (!m_p || !a_posxml) return DB_STS_FAIL;
  struct Text {
    const char* szName;
    char* szField;
    size_t sizetField;
  } const atext[] = {
      {"id", m_p->m_szName, sizeof m_p->m_szName},
      {"driverversion", m_p->m_szVersion, sizeof m_p->m_szVersion},
      {"family", m_p->m_szFamily, sizeof m_p->m_szFamily},
      {"group", m_p->m_szGroup, sizeof m_p->m_szGroup},
      {"profileid", m_p->m_szId, sizeof m_p->m_szId},
      {"type", m_p->m_szType, sizeof m_p->m_szType},
  };
  EOSSTS eossts = DB_STS_SUCCESS;
  if (a_posxml->NodePush() != OS_STS_SUCCESS) return DB_STS_FAIL;
  for (bool bl = a_posxml->NodeChild() == OS_STS_SUCCESS; bl; bl = a_posxml->NodeSibling() == OS_STS_SUCCESS) {
    char szName[64] = "";
    // A name too long for this buffer is longer than any key kept.
    if (a_posxml->NodeGetName(szName, sizeof szName) != OS_STS_SUCCESS) continue;
    bool blDone = false;
    for (const Text& t : atext) {
      if (strcmp(szName, t.szName)) continue;
      ReadField(a_posxml, t.szField, t.sizetField);
      blDone = true;
      break;
    }
    if (blDone) continue;
    char szContent[DB_PROFILE_PATHSIZE] = "";
    if (!strcmp(szName, "readonly") || !strcmp(szName, "hidden")) {
      ReadField(a_posxml, szContent, 8);
      const bool blTrue = !strcmp(szContent, "true");
      if (szName[0] == 'r') m_p->m_blIsProfileReadonly = blTrue;
      else SetProfileHidden(blTrue);
    } else if (!strcmp(szName, "graphicfilename")) {
      ReadField(a_posxml, szContent, sizeof szContent);
      if (!szContent[0]) continue;
      char szPath[DB_PROFILE_PATHSIZE];
      COsFile::PathSet(szPath, sizeof szPath, GetUserGraphicsFolder());
      COsFile::PathAppend(szPath, sizeof szPath, LastComponent(szContent));
      SetGraphicFilename(szPath);
    } else if (!strncmp(szName, "l_", 2)) {
      if (strlen(szName) >= DB_PROFILE_LOCALEKEYSIZE) continue;
      if (!strcmp(szName, "l_ja_jpn")) {
        OSLOG(OS_LOG_DEBUG, "LoadHeader: switch to l_jp_jpn");
        strcpy(szName, "l_jp_jpn");
      }
      if (a_posxml->NodeGetContent(szContent, (int)DB_PROFILE_NAMESIZE, false) != OS_STS_SUCCESS) continue;
      if (AddLocaleEntry(szName, szContent) != DB_STS_SUCCESS) eossts = DB_STS_FAIL;
    }
  }
  a_posxml->NodePop();
  return eossts;
}
