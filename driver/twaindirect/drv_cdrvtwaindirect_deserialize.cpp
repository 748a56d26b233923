// drv_cdrvtwaindirect_deserialize.cpp: reading a JSON task into its tree,
// level by level, with the checks that keep each level's keys at home.
#include <cstdio>
#include <cstring>
#include <string>

#include "drv_cdrvtwaindirect.h"
#include "drv_cdrvtwaindirect_response.h"
#include "os_cosjson.h"
#include "os_coslog.h"

namespace {

constexpr size_t kWordSize = 128;
constexpr size_t kKeySize = SWORD_JSONKEYSIZE + 64;

// The key of a member under a path (the member alone under the root); false
// when it does not fit (a cut key could name another member).
bool Key(char* a_szKey, const char* a_szPath, const char* a_szMember) {
  const int n = snprintf(a_szKey, kKeySize, "%s%s%s", a_szPath, a_szPath[0] ? "." : "", a_szMember);
  return n >= 0 && (size_t)n < kKeySize;
}

EPROPERTYTYPE TypeOf(COsJson* a_posjson, const char* a_szKey) {
  EPROPERTYTYPE e = PROPERTYTYPE_NONE;
  if (!a_posjson || !a_posjson->Get(a_szKey, nullptr, 0, &e, false, nullptr)) return PROPERTYTYPE_NONE;
  return e;
}

// The member's text into a_sz: with a_blAnyType whatever the value's type
// (its token's text), else only a string; "" when missing or too long.
void Read(COsJson* a_posjson, const char* a_szPath, const char* a_szMember, char* a_sz, size_t a_sizet,
          bool a_blAnyType) {
  char szKey[kKeySize];
  a_sz[0] = 0;
  if (!Key(szKey, a_szPath, a_szMember)) return;
  EPROPERTYTYPE e = PROPERTYTYPE_NONE;
  if (!a_posjson || !a_posjson->Get(szKey, a_sz, (uint32_t)a_sizet, &e, false, nullptr) ||
      (!a_blAnyType && e != PROPERTYTYPE_STRING))
    a_sz[0] = 0;
}

// The level words a check walks: "actions", five pairs, "value".
const char* const s_aszChain[] = {"actions", "action",      "streams",    "stream",    "sources", "source",
                                  "pixelFormats", "pixelFormat", "attributes", "attribute", "values",  "value"};
constexpr int kChain = (int)(sizeof(s_aszChain) / sizeof(s_aszChain[0]));

// True when a_szName belongs to the level of chain word a_i (so its key is
// allowed under the path).
bool OwnLevel(int a_i, const char* a_szName) {
  if (a_i == 0 || a_i == kChain - 1) return !strcmp(a_szName, s_aszChain[a_i]);
  const int iFirst = a_i % 2 ? a_i : a_i - 1;
  return !strcmp(a_szName, s_aszChain[iFirst]) || !strcmp(a_szName, s_aszChain[iFirst + 1]);
}

// The path of element a_i of "<parent>.<level>"; false when it holds
// nothing (the level's end). A node its append drops (foreign vendor, no
// memory) is skipped by the callers with everything below it.
bool ElementPath(COsJson* a_posjson, char* a_szPath, const char* a_szParent, const char* a_szLevel, int a_i) {
  snprintf(a_szPath, kKeySize, "%s%s%s[%d]", a_szParent, a_szParent[0] ? "." : "", a_szLevel, a_i);
  return TypeOf(a_posjson, a_szPath) != PROPERTYTYPE_NONE;
}

// The remembered path of the last check of level a_szName that passed
// (null for a name that is not a level's).
char* LastChecked(char (*a_asz)[SWORD_JSONKEYSIZE + 64], const char* a_szName) {
  for (int i = 0; i < kChain; i++)
    if (!strcmp(a_szName, s_aszChain[i])) return a_asz[i];
  return strcmp(a_szName, "encryptionProfiles") ? nullptr : a_asz[kChain];
}
static_assert(kChain + 1 == SWORD_CHECKEDLEVELS, "one remembered check per level name");

}  // namespace

bool CProcessSwordTask::Admit(const char* a_szPath, int a_iBlocks) {
  m_iBlocks += a_iBlocks;
  if (m_iBlocks <= SWORD_TASKBLOCKS) return true;
  OSLOG(OS_LOG_ERROR, "%s: the task is too large at %s", "Deserialize", a_szPath);
  if (m_presponse) m_presponse->SetError("", a_szPath, "invalidTask", -1, true);
  return false;
}

bool CProcessSwordTask::Deserialize(const char* a_szJson, const char* a_szScannerVendor, COsJson* a_posjson) {
  m_posjson = a_posjson;
  uint32_t u32Offset = 0;
  // Only read: the edit list an editable load builds would take a tracked
  // block for every object and array of the task, and nothing edits it.
  if (!a_posjson || !a_posjson->Load(a_szJson, &u32Offset, false)) {
    OSLOG(OS_LOG_ERROR, "%s: Load failed...", "Deserialize");
    if (m_presponse) m_presponse->SetError("", "", "invalidJson", (long)u32Offset, true);
    return Fail();
  }
  SetGuidScanner(a_szScannerVendor);
  if (!NewTask()) return Fail();
  const EPROPERTYTYPE e = TypeOf(m_posjson, "actions");
  if (e != PROPERTYTYPE_NONE && e != PROPERTYTYPE_ARRAY) {
    OSLOG(OS_LOG_ERROR, "%s: topology violation: actions isn't an array", "Deserialize");
    if (m_presponse) m_presponse->SetError("", "actions", "invalidTask", -1, true);
    return Fail();
  }
  if (!ReadActions()) return Fail();
  m_ptask->ResolveExceptions();
  return true;
}

bool CProcessSwordTask::Fail() {
  if (m_ptask) m_ptask->BuildTaskReply();
  Publish();
  return false;
}

bool CProcessSwordTask::LevelIsArray(CSwordAction* a_paction, const char* a_szParent, const char* a_szLevel) {
  char szKey[kKeySize];
  const EPROPERTYTYPE e = Key(szKey, a_szParent, a_szLevel) ? TypeOf(m_posjson, szKey) : PROPERTYTYPE_NONE;
  if (e == PROPERTYTYPE_NONE || e == PROPERTYTYPE_ARRAY) return true;
  if (!strcmp(a_szLevel, "encryptionProfiles"))
    OSLOG(OS_LOG_ERROR, "topology violation: %s isn't an array", a_szLevel);
  else
    OSLOG(OS_LOG_ERROR, "%s: topology violation: %s isn't an array", "Deserialize", a_szLevel);
  a_paction->SetError("", szKey, "invalidTask", -1);
  a_paction->SetSwordStatus(SWORD_STATUS_FAIL);
  return false;
}

bool CProcessSwordTask::CheckTopology(CSwordAction* a_paction, const char* a_szName, const char* a_szPath) {
  // Every child of a level checks its parent's object again: the same
  // question, the same answer.
  // (A remembered path is kept behind a mark, so the root's empty path is
  // told from nothing remembered.)
  char* szLast = LastChecked(m_aszLastChecked, a_szName);
  if (szLast && szLast[0] == '=' && !strcmp(szLast + 1, a_szPath)) return true;
  char szVendor[SWORD_TEXTSIZE];
  Read(m_posjson, a_szPath, "vendor", szVendor, sizeof(szVendor), true);
  if (GetGuidOwner(szVendor) == SWORD_VENDOR_FOREIGN) return true;
  // The object's own text: a level word that it does not hold anywhere
  // cannot be one of its keys, so most look-ups are never made.
  std::string strObject;
  uint32_t u32Length = 0;
  EPROPERTYTYPE e = PROPERTYTYPE_NONE;
  if (m_posjson && m_posjson->Get(a_szPath, nullptr, 0, &e, false, &u32Length)) {
    strObject.assign((size_t)u32Length + 1, '\0');
    if (!m_posjson->Get(a_szPath, &strObject[0], u32Length + 1, &e, false, nullptr)) strObject.clear();
  }
  for (int i = 0; i < kChain; i++) {
    if (OwnLevel(i, a_szName)) continue;
    if (!strObject.empty() && !strstr(strObject.c_str(), s_aszChain[i])) continue;
    char szKey[kKeySize];
    if (!Key(szKey, a_szPath, s_aszChain[i]) || TypeOf(m_posjson, szKey) == PROPERTYTYPE_NONE) continue;
    OSLOG(OS_LOG_ERROR, "topology violation: %s", s_aszChain[i]);
    if (a_paction) {
      a_paction->SetError("", szKey, "invalidTask", -1);
      a_paction->SetSwordStatus(SWORD_STATUS_FAIL);
    }
    return false;
  }
  if (szLast) snprintf(szLast, sizeof(m_aszLastChecked[0]), "=%s", a_szPath);
  return true;
}

bool CProcessSwordTask::ReadActions() {
  char szPath[kKeySize];
  for (int i = 0; ElementPath(m_posjson, szPath, "", "actions", i); i++) {
    char szAction[kWordSize], szException[kWordSize], szVendor[kWordSize];
    Read(m_posjson, szPath, "action", szAction, sizeof(szAction), false);
    Read(m_posjson, szPath, "exception", szException, sizeof(szException), false);
    Read(m_posjson, szPath, "vendor", szVendor, sizeof(szVendor), false);
    if (!Admit(szPath, 3)) return false;
    CSwordAction* paction = m_ptask->AppendAction(szPath, szAction, szException, szVendor);
    if (!paction) continue;
    if (!CheckTopology(paction, "actions", "") || !CheckTopology(paction, "action", szPath)) return false;
    paction->SetSwordStatus(SWORD_STATUS_CHECKED);
    if (!strcmp(paction->GetAction(), "encryptionReport")) continue;
    if (!(strcmp(paction->GetAction(), "encryptionProfiles") ? ReadStreams(paction) : ReadEncryptionProfiles(paction)))
      return false;
  }
  return true;
}

bool CProcessSwordTask::ReadEncryptionProfiles(CSwordAction* a_paction) {
  const char* szParent = a_paction->GetJsonKey();
  if (!LevelIsArray(a_paction, szParent, "encryptionProfiles")) return false;
  for (int i = 0;; i++) {
    char szPath[kKeySize];
    snprintf(szPath, sizeof(szPath), "%s.encryptionProfiles[%d]", szParent, i);
    if (TypeOf(m_posjson, szPath) != PROPERTYTYPE_OBJECT) return true;
    char szException[kWordSize], szVendor[kWordSize], szName[kWordSize], szProfile[kWordSize];
    Read(m_posjson, szPath, "exception", szException, sizeof(szException), true);
    Read(m_posjson, szPath, "vendor", szVendor, sizeof(szVendor), true);
    Read(m_posjson, szPath, "name", szName, sizeof(szName), true);
    Read(m_posjson, szPath, "profile", szProfile, sizeof(szProfile), true);
    if (!Admit(szPath, 1)) return false;
    CSwordEncryptionProfile* pprofile = a_paction->AppendEncryptionProfile(
        szPath, szName, szException[0] ? szException : a_paction->GetException(),
        szVendor[0] ? szVendor : a_paction->GetVendor(), szProfile);
    if (!pprofile) continue;
    // The profile's own object is the one a stray level key would be in.
    if (!CheckTopology(a_paction, "encryptionProfiles", szPath)) return false;
    pprofile->SetSwordStatus(SWORD_STATUS_CHECKED);
  }
}

// The exception and vendor of a level: its own when a non-empty string,
// else its parent's.
#define SWORD_READ_INHERITED(path, parent)                                                  \
  char szException[kWordSize], szVendor[kWordSize];                                         \
  Read(m_posjson, path, "exception", szException, sizeof(szException), false);              \
  Read(m_posjson, path, "vendor", szVendor, sizeof(szVendor), false);                       \
  const char* szExc = szException[0] ? szException : (parent)->GetException();              \
  const char* szVen = szVendor[0] ? szVendor : (parent)->GetVendor()

bool CProcessSwordTask::ReadStreams(CSwordAction* a_paction) {
  const char* szParent = a_paction->GetJsonKey();
  if (!LevelIsArray(a_paction, szParent, "streams")) return false;
  char szPath[kKeySize];
  for (int i = 0; ElementPath(m_posjson, szPath, szParent, "streams", i); i++) {
    char szName[SWORD_JSONKEYSIZE];
    Read(m_posjson, szPath, "name", szName, sizeof(szName), false);
    SWORD_READ_INHERITED(szPath, a_paction);
    if (!Admit(szPath, 1)) return false;
    CSwordStream* pstream = a_paction->AppendStream(szPath, szName, szExc, szVen);
    if (!pstream) continue;
    if (!CheckTopology(a_paction, "streams", szParent) || !CheckTopology(a_paction, "stream", szPath)) return false;
    pstream->SetSwordStatus(SWORD_STATUS_CHECKED);
    if (!ReadSources(a_paction, pstream)) return false;
  }
  return true;
}

bool CProcessSwordTask::ReadSources(CSwordAction* a_paction, CSwordStream* a_pstream) {
  const char* szParent = a_pstream->GetJsonKey();
  if (!LevelIsArray(a_paction, szParent, "sources")) return false;
  char szPath[kKeySize];
  for (int i = 0; ElementPath(m_posjson, szPath, szParent, "sources", i); i++) {
    char szSource[kWordSize], szName[SWORD_TEXTSIZE];
    Read(m_posjson, szPath, "source", szSource, sizeof(szSource), false);
    Read(m_posjson, szPath, "name", szName, sizeof(szName), false);
    SWORD_READ_INHERITED(szPath, a_pstream);
    if (!Admit(szPath, 1)) return false;
    CSwordSource* psource = a_pstream->AppendSource(szPath, szName, szSource, szExc, szVen);
    if (!psource) continue;
    if (!CheckTopology(a_paction, "sources", szParent) || !CheckTopology(a_paction, "source", szPath)) return false;
    psource->SetSwordStatus(SWORD_STATUS_CHECKED);
    if (!ReadPixelFormats(a_paction, psource)) return false;
  }
  return true;
}

bool CProcessSwordTask::ReadPixelFormats(CSwordAction* a_paction, CSwordSource* a_psource) {
  const char* szParent = a_psource->GetJsonKey();
  if (!LevelIsArray(a_paction, szParent, "pixelFormats")) return false;
  char szPath[kKeySize];
  for (int i = 0; ElementPath(m_posjson, szPath, szParent, "pixelFormats", i); i++) {
    char szPixelFormat[kWordSize], szName[SWORD_TEXTSIZE];
    Read(m_posjson, szPath, "pixelFormat", szPixelFormat, sizeof(szPixelFormat), false);
    Read(m_posjson, szPath, "name", szName, sizeof(szName), false);
    SWORD_READ_INHERITED(szPath, a_psource);
    if (!Admit(szPath, 5)) return false;
    CSwordPixelFormat* ppixelformat = a_psource->AppendPixelFormat(szPath, szName, szPixelFormat, szExc, szVen);
    if (!ppixelformat) continue;
    if (!CheckTopology(a_paction, "pixelFormats", szParent) || !CheckTopology(a_paction, "pixelFormat", szPath))
      return false;
    ppixelformat->SetSwordStatus(SWORD_STATUS_CHECKED);
    if (!ReadAttributes(a_paction, ppixelformat)) return false;
  }
  return true;
}

bool CProcessSwordTask::ReadAttributes(CSwordAction* a_paction, CSwordPixelFormat* a_ppixelformat) {
  const char* szParent = a_ppixelformat->GetJsonKey();
  if (!LevelIsArray(a_paction, szParent, "attributes")) return false;
  char szPath[kKeySize];
  for (int i = 0; ElementPath(m_posjson, szPath, szParent, "attributes", i); i++) {
    char szAttribute[kWordSize];
    Read(m_posjson, szPath, "attribute", szAttribute, sizeof(szAttribute), false);
    SWORD_READ_INHERITED(szPath, a_ppixelformat);
    if (!Admit(szPath, 1)) return false;
    CSwordAttribute* pattribute = a_ppixelformat->AddAttribute(szPath, szAttribute, szExc, szVen);
    if (!pattribute) continue;
    if (!CheckTopology(a_paction, "attributes", szParent) || !CheckTopology(a_paction, "attribute", szPath))
      return false;
    pattribute->SetSwordStatus(SWORD_STATUS_CHECKED);
    if (!ReadValues(a_paction, pattribute)) return false;
  }
  return true;
}

bool CProcessSwordTask::ReadValues(CSwordAction* a_paction, CSwordAttribute* a_pattribute) {
  const char* szParent = a_pattribute->GetJsonKey();
  if (!LevelIsArray(a_paction, szParent, "values")) return false;
  char szPath[kKeySize];
  for (int i = 0; ElementPath(m_posjson, szPath, szParent, "values", i); i++) {
    char szValue[1024];
    Read(m_posjson, szPath, "value", szValue, sizeof(szValue), true);
    SWORD_READ_INHERITED(szPath, a_pattribute);
    if (!Admit(szPath, 1)) return false;
    CSwordValue* pvalue = a_pattribute->AppendValue(szPath, szValue, szExc, szVen);
    if (!pvalue) continue;
    if (!CheckTopology(a_paction, "values", szParent) || !CheckTopology(a_paction, "value", szPath)) return false;
    pvalue->SetSwordStatus(SWORD_STATUS_CHECKED);
  }
  return true;
}
