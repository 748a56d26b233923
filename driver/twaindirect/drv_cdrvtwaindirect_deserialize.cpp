// drv_cdrvtwaindirect_deserialize.cpp: reading a JSON task into its tree,
// level by level, with the checks that keep each level's keys at home.
#include <cstdio>
#include <cstring>

#include "drv_cdrvtwaindirect.h"
#include "drv_cdrvtwaindirect_response.h"
#include "os_cosjson.h"
#include "os_coslog.h"

namespace {

// Size of the short-word buffers. A text too long for one reads as "", which the readers treat
// like a missing key: an overlong exception or vendor on a stream falls back to the one of its
// action.
constexpr size_t kWordSize = 128;
// Leaves 64 bytes beyond SWORD_JSONKEYSIZE for one more level: the longest suffix made here,
// ".encryptionProfiles[" with an index and "]", takes at most 31 characters.
constexpr size_t kKeySize = SWORD_JSONKEYSIZE + 64;

// The key of a member under a path (the member alone under the root); false
// when it does not fit (a cut key could name another member).
bool Key(char* a_szKey, const char* a_szPath, const char* a_szMember) {
  // snprintf returns the length the whole key would need, so a result of kKeySize or more means a
  // cut key. "" and "actions" give "actions", "actions[0]" and "streams" give
  // "actions[0].streams".
  const int n = snprintf(a_szKey, kKeySize, "%s%s%s", a_szPath, a_szPath[0] ? "." : "", a_szMember);
  return n >= 0 && (size_t)n < kKeySize;
}

// Folds no document, no such member and an unreadable node into PROPERTYTYPE_NONE, which callers
// let pass like a level that is not there.
EPROPERTYTYPE TypeOf(COsJson* a_posjson, const OsJsonNode* a_pnode) {
  EPROPERTYTYPE e = PROPERTYTYPE_NONE;
  if (!a_posjson || !a_pnode || !a_posjson->GetNode(a_pnode, nullptr, 0, &e, nullptr)) return PROPERTYTYPE_NONE;
  return e;
}

// The text of member a_szMember of the object a_pnode into a_sz: with
// a_blAnyType whatever the value's type (its token's text), else only a
// string; "" when missing or too long.
void Read(COsJson* a_posjson, const OsJsonNode* a_pnode, const char* a_szMember, char* a_sz, size_t a_sizet,
          bool a_blAnyType) {
  a_sz[0] = 0;
  const OsJsonNode* pnode = a_posjson ? a_posjson->Member(a_pnode, a_szMember) : nullptr;
  EPROPERTYTYPE e = PROPERTYTYPE_NONE;
  // The type is known only after GetNode has run, when the text may already be in a_sz, so a
  // refused type must empty it again. With a_blAnyType false, "name": 5 ends as "".
  if (!pnode || !a_posjson->GetNode(pnode, a_sz, (uint32_t)a_sizet, &e, nullptr) ||
      (!a_blAnyType && e != PROPERTYTYPE_STRING))
    a_sz[0] = 0;
}

// The level words a check walks: "actions", five pairs, "value".
const char* const s_aszChain[] = {"actions", "action",      "streams",    "stream",    "sources", "source",
                                  "pixelFormats", "pixelFormat", "attributes", "attribute", "values",  "value"};
// Twelve words, so indexes run from 0 to 11 and 12 is free to stand for "encryptionProfiles". The
// order matters: OwnLevel works out the pairs from odd and even indexes.
constexpr int kChain = (int)(sizeof(s_aszChain) / sizeof(s_aszChain[0]));

// The index of a level name: its chain word's, kChain for
// "encryptionProfiles", -1 for any other.
int LevelOf(const char* a_szName) {
  for (int i = 0; i < kChain; i++)
    if (!strcmp(a_szName, s_aszChain[i])) return i;
  return strcmp(a_szName, "encryptionProfiles") ? -1 : kChain;
}

// True when the level name of index a_iLevel belongs to the level of chain
// word a_i (so its key is allowed under the path).
bool OwnLevel(int a_i, int a_iLevel) {
  // The ends of the chain stand alone: "actions" belongs to the root, "value" to a value. Index 12
  // matches neither here nor below, so an encryption profile may hold none of the chain words.
  if (a_i == 0 || a_i == kChain - 1) return a_iLevel == a_i;
  // Words 1 to 10 form pairs that begin at an odd index. For a_i 4 ("sources") iFirst is 3, so the
  // key is at home for levels 3 and 4: a stream's object may hold "stream" and "sources".
  const int iFirst = a_i % 2 ? a_i : a_i - 1;
  return a_iLevel == iFirst || a_iLevel == iFirst + 1;
}

// The elements of the array a_szLevel of the object a_pnodeParent in
// order, each with its path "<parent>.<level>[i]". A node its append drops
// (foreign vendor, no memory) is skipped by the callers with everything
// below it.
class LevelElements {
 public:
  // Keeps the pointers it is given, not copies, so the parent's key and the level name must
  // outlive the walk. a_posjson must not be null; ReadLoaded has turned that case away before a
  // level is read.
  LevelElements(COsJson* a_posjson, const OsJsonNode* a_pnodeParent, const char* a_szParent, const char* a_szLevel)
      : m_posjson(a_posjson),
        m_szParent(a_szParent),
        m_szLevel(a_szLevel),
        m_pnode(a_posjson->FirstElement(a_posjson->Member(a_pnodeParent, a_szLevel))) {}
  // False past the last element; else the element's path is made.
  bool More() {
    if (!m_pnode) return false;
    // Written into the same buffer for each element, so what Path() points to changes with the
    // next More(). The third stream of the first action gets "actions[0].streams[2]".
    snprintf(m_szPath, sizeof(m_szPath), "%s%s%s[%d]", m_szParent, m_szParent[0] ? "." : "", m_szLevel, m_i);
    return true;
  }
  void Next() {
    m_pnode = m_posjson->NextElement(m_pnode);
    // Counts elements whose node was dropped too, so the index in a path is the place in the JSON
    // array, not in the linked list.
    m_i++;
  }
  const OsJsonNode* Node() const { return m_pnode; }
  const char* Path() const { return m_szPath; }

 private:
  COsJson* m_posjson;
  const char* m_szParent;
  const char* m_szLevel;
  const OsJsonNode* m_pnode;
  int m_i = 0;
  char m_szPath[kKeySize];
};

static_assert(kChain + 1 == SWORD_CHECKEDLEVELS, "one remembered check per level name");

}  // namespace

// Keeps a running total for the whole task. The readers call it before they append, so a task that
// is too large stops before its next node is made; elements dropped later still count. A total of
// exactly SWORD_TASKBLOCKS passes, one more fails.
bool CProcessSwordTask::Admit(const char* a_szPath, int a_iBlocks) {
  m_iBlocks += a_iBlocks;
  if (m_iBlocks <= SWORD_TASKBLOCKS) return true;
  OSLOG(OS_LOG_ERROR, "%s: the task is too large at %s", "Deserialize", a_szPath);
  if (m_presponse) m_presponse->SetError("", a_szPath, "invalidTask", -1, true);
  return false;
}

// A null a_posjson counts as a failed load at offset 0 and takes the same way out through
// ReadLoaded.
bool CProcessSwordTask::Deserialize(const char* a_szJson, const char* a_szScannerVendor, COsJson* a_posjson) {
  uint32_t u32Offset = 0;
  // Only read: the edit list an editable load builds would take a tracked
  // block for every object and array of the task, and nothing edits it.
  const bool blLoaded = a_posjson && a_posjson->Load(a_szJson, &u32Offset, false);
  return ReadLoaded(blLoaded, u32Offset, a_szScannerVendor, a_posjson);
}

bool CProcessSwordTask::Deserialize(const char* a_pcJson, size_t a_sizetBytes, const char* a_szScannerVendor,
                                    COsJson* a_posjson) {
  uint32_t u32Offset = 0;
  const bool blLoaded = a_posjson && a_posjson->LoadInPlace(a_pcJson, a_sizetBytes, &u32Offset);
  return ReadLoaded(blLoaded, u32Offset, a_szScannerVendor, a_posjson);
}

// The common path of both loads. It sets the state the level readers share, lets ReadActions walk
// down to ReadValues, then settles the placeholder exceptions. Each refusal goes through Fail,
// which publishes the reply; on success nothing is published here.
bool CProcessSwordTask::ReadLoaded(bool a_blLoaded, uint32_t a_u32Offset, const char* a_szScannerVendor,
                                   COsJson* a_posjson) {
  m_posjson = a_posjson;
  if (!a_blLoaded) {
    OSLOG(OS_LOG_ERROR, "%s: Load failed...", "Deserialize");
    if (m_presponse) m_presponse->SetError("", "", "invalidJson", (long)a_u32Offset, true);
    return Fail();
  }
  // Has to come before the nodes are made: the pixel format constructor asks GetGuidScanner for
  // the vendor of its internal attributes.
  SetGuidScanner(a_szScannerVendor);
  if (!NewTask()) return Fail();
  const OsJsonNode* pnodeRoot = m_posjson->Root();
  // Checked here and not by LevelIsArray, which needs an action to report to; at this point there
  // is only the task's response. A missing "actions" is no error.
  const EPROPERTYTYPE e = TypeOf(m_posjson, m_posjson->Member(pnodeRoot, "actions"));
  if (e != PROPERTYTYPE_NONE && e != PROPERTYTYPE_ARRAY) {
    OSLOG(OS_LOG_ERROR, "%s: topology violation: actions isn't an array", "Deserialize");
    if (m_presponse) m_presponse->SetError("", "actions", "invalidTask", -1, true);
    return Fail();
  }
  if (!ReadActions(pnodeRoot)) return Fail();
  // Has to wait until the lists are complete: what a placeholder becomes depends on whether its
  // node has a follower.
  m_ptask->ResolveExceptions();
  return true;
}

// m_ptask may be null, as when the first load fails, and then only Publish runs. The result is
// false in each case, so callers can return it directly.
bool CProcessSwordTask::Fail() {
  if (m_ptask) m_ptask->BuildTaskReply();
  Publish();
  return false;
}

// Called before a level is walked. A missing level passes; a type other than an array fails the
// action, with a key such as "actions[0].streams" in its error, and the false travels up through
// the readers to ReadLoaded.
bool CProcessSwordTask::LevelIsArray(CSwordAction* a_paction, const OsJsonNode* a_pnodeParent, const char* a_szParent,
                                     const char* a_szLevel) {
  const EPROPERTYTYPE e = TypeOf(m_posjson, m_posjson->Member(a_pnodeParent, a_szLevel));
  if (e == PROPERTYTYPE_NONE || e == PROPERTYTYPE_ARRAY) return true;
  char szKey[kKeySize];
  Key(szKey, a_szParent, a_szLevel);
  if (!strcmp(a_szLevel, "encryptionProfiles"))
    OSLOG(OS_LOG_ERROR, "topology violation: %s isn't an array", a_szLevel);
  else
    OSLOG(OS_LOG_ERROR, "%s: topology violation: %s isn't an array", "Deserialize", a_szLevel);
  a_paction->SetError("", szKey, "invalidTask", -1);
  a_paction->SetSwordStatus(SWORD_STATUS_FAIL);
  return false;
}

// Looks for chain words in an object they don't belong to: in "actions[0].streams[1]" a
// "pixelFormat" key is refused, while "stream" and "sources" pass. a_szPath and a_pnode must name
// the same object, because a remembered answer is found by path alone.
bool CProcessSwordTask::CheckTopology(CSwordAction* a_paction, const char* a_szName, const char* a_szPath,
                                      const OsJsonNode* a_pnode) {
  // Every child of a level checks its parent's object again: the same
  // question, the same answer.
  // (A remembered path is kept behind a mark, so the root's empty path is
  // told from nothing remembered.)
  // (The remembered path of each level name is kept at the name's index.)
  const int iLevel = LevelOf(a_szName);
  char* szLast = iLevel < 0 ? nullptr : m_aszLastChecked[iLevel];
  if (szLast && szLast[0] == '=' && !strcmp(szLast + 1, a_szPath)) return true;
  char szVendor[SWORD_TEXTSIZE];
  Read(m_posjson, a_pnode, "vendor", szVendor, sizeof(szVendor), true);
  // Leaves before the search, so a foreign vendor's object may hold chain words of other levels.
  if (GetGuidOwner(szVendor) == SWORD_VENDOR_FOREIGN) return true;
  for (int i = 0; i < kChain; i++) {
    // Searches in chain order and stops at the first stray word, so one error is reported even
    // when the object holds several.
    if (OwnLevel(i, iLevel) || !m_posjson->Member(a_pnode, s_aszChain[i])) continue;
    char szKey[kKeySize];
    Key(szKey, a_szPath, s_aszChain[i]);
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

// Each action goes through the steps the lower readers repeat: read the words, Admit, append,
// check the topology, mark as checked, descend. The checks follow the append because their errors
// go into the action's own response.
bool CProcessSwordTask::ReadActions(const OsJsonNode* a_pnodeRoot) {
  for (LevelElements elements(m_posjson, a_pnodeRoot, "", "actions"); elements.More(); elements.Next()) {
    const char* szPath = elements.Path();
    const OsJsonNode* pnode = elements.Node();
    char szAction[kWordSize], szException[kWordSize], szVendor[kWordSize];
    Read(m_posjson, pnode, "action", szAction, sizeof(szAction), false);
    Read(m_posjson, pnode, "exception", szException, sizeof(szException), false);
    Read(m_posjson, pnode, "vendor", szVendor, sizeof(szVendor), false);
    if (!Admit(szPath, 3)) return false;
    CSwordAction* paction = m_ptask->AppendAction(szPath, szAction, szException, szVendor);
    if (!paction) continue;
    if (!CheckTopology(paction, "actions", "", a_pnodeRoot) || !CheckTopology(paction, "action", szPath, pnode))
      return false;
    paction->SetSwordStatus(SWORD_STATUS_CHECKED);
    if (!strcmp(paction->GetAction(), "encryptionReport")) continue;
    // An action word other than these two, an empty one included, is read as an action with
    // streams. strcmp gives 0 on a match, so the second branch is the one for profiles.
    if (!(strcmp(paction->GetAction(), "encryptionProfiles") ? ReadStreams(paction, pnode)
                                                              : ReadEncryptionProfiles(paction, pnode)))
      return false;
  }
  return true;
}

bool CProcessSwordTask::ReadEncryptionProfiles(CSwordAction* a_paction, const OsJsonNode* a_pnodeAction) {
  const char* szParent = a_paction->GetJsonKey();
  if (!LevelIsArray(a_paction, a_pnodeAction, szParent, "encryptionProfiles")) return false;
  // The profiles up to the first element that is no object.
  for (LevelElements elements(m_posjson, a_pnodeAction, szParent, "encryptionProfiles");
       elements.More() && TypeOf(m_posjson, elements.Node()) == PROPERTYTYPE_OBJECT; elements.Next()) {
    const char* szPath = elements.Path();
    const OsJsonNode* pnode = elements.Node();
    char szException[kWordSize], szVendor[kWordSize], szName[kWordSize], szProfile[kWordSize];
    // This level takes values of any type as text ("name": 7 reads as "7"), so it fills in the
    // action's exception and vendor itself instead of through SWORD_READ_INHERITED, which takes
    // strings only.
    Read(m_posjson, pnode, "exception", szException, sizeof(szException), true);
    Read(m_posjson, pnode, "vendor", szVendor, sizeof(szVendor), true);
    Read(m_posjson, pnode, "name", szName, sizeof(szName), true);
    Read(m_posjson, pnode, "profile", szProfile, sizeof(szProfile), true);
    if (!Admit(szPath, 1)) return false;
    CSwordEncryptionProfile* pprofile = a_paction->AppendEncryptionProfile(
        szPath, szName, szException[0] ? szException : a_paction->GetException(),
        szVendor[0] ? szVendor : a_paction->GetVendor(), szProfile);
    if (!pprofile) continue;
    // The profile's own object is the one a stray level key would be in.
    if (!CheckTopology(a_paction, "encryptionProfiles", szPath, pnode)) return false;
    pprofile->SetSwordStatus(SWORD_STATUS_CHECKED);
  }
  return true;
}

// The exception and vendor of a level: its own when a non-empty string,
// else its parent's.
#define SWORD_READ_INHERITED(node, parent)                                                  \
  char szException[kWordSize], szVendor[kWordSize];                                         \
  Read(m_posjson, node, "exception", szException, sizeof(szException), false);              \
  Read(m_posjson, node, "vendor", szVendor, sizeof(szVendor), false);                       \
  const char* szExc = szException[0] ? szException : (parent)->GetException();              \
  const char* szVen = szVendor[0] ? szVendor : (parent)->GetVendor()

bool CProcessSwordTask::ReadStreams(CSwordAction* a_paction, const OsJsonNode* a_pnodeAction) {
  const char* szParent = a_paction->GetJsonKey();
  if (!LevelIsArray(a_paction, a_pnodeAction, szParent, "streams")) return false;
  for (LevelElements elements(m_posjson, a_pnodeAction, szParent, "streams"); elements.More(); elements.Next()) {
    const char* szPath = elements.Path();
    const OsJsonNode* pnode = elements.Node();
    char szName[SWORD_JSONKEYSIZE];
    Read(m_posjson, pnode, "name", szName, sizeof(szName), false);
    // A stream without an exception under an action with "fail" gets "fail". If the action holds a
    // placeholder, that is passed on and the stream's constructor replaces it.
    SWORD_READ_INHERITED(pnode, a_paction);
    if (!Admit(szPath, 1)) return false;
    CSwordStream* pstream = a_paction->AppendStream(szPath, szName, szExc, szVen);
    if (!pstream) continue;
    // The plural name checks the parent's object, the singular the element's own. Each name has
    // its own remembered path, so the changing element paths don't push out the parent's.
    if (!CheckTopology(a_paction, "streams", szParent, a_pnodeAction) ||
        !CheckTopology(a_paction, "stream", szPath, pnode))
      return false;
    pstream->SetSwordStatus(SWORD_STATUS_CHECKED);
    if (!ReadSources(a_paction, pstream, pnode)) return false;
  }
  return true;
}

// The action is handed down through the levels because topology errors at whatever depth are
// reported to it and set its status.
bool CProcessSwordTask::ReadSources(CSwordAction* a_paction, CSwordStream* a_pstream, const OsJsonNode* a_pnodeStream) {
  const char* szParent = a_pstream->GetJsonKey();
  if (!LevelIsArray(a_paction, a_pnodeStream, szParent, "sources")) return false;
  for (LevelElements elements(m_posjson, a_pnodeStream, szParent, "sources"); elements.More(); elements.Next()) {
    const char* szPath = elements.Path();
    const OsJsonNode* pnode = elements.Node();
    char szSource[kWordSize], szName[SWORD_TEXTSIZE];
    Read(m_posjson, pnode, "source", szSource, sizeof(szSource), false);
    Read(m_posjson, pnode, "name", szName, sizeof(szName), false);
    SWORD_READ_INHERITED(pnode, a_pstream);
    if (!Admit(szPath, 1)) return false;
    CSwordSource* psource = a_pstream->AppendSource(szPath, szName, szSource, szExc, szVen);
    if (!psource) continue;
    if (!CheckTopology(a_paction, "sources", szParent, a_pnodeStream) ||
        !CheckTopology(a_paction, "source", szPath, pnode))
      return false;
    psource->SetSwordStatus(SWORD_STATUS_CHECKED);
    if (!ReadPixelFormats(a_paction, psource, pnode)) return false;
  }
  return true;
}

bool CProcessSwordTask::ReadPixelFormats(CSwordAction* a_paction, CSwordSource* a_psource,
                                         const OsJsonNode* a_pnodeSource) {
  const char* szParent = a_psource->GetJsonKey();
  if (!LevelIsArray(a_paction, a_pnodeSource, szParent, "pixelFormats")) return false;
  for (LevelElements elements(m_posjson, a_pnodeSource, szParent, "pixelFormats"); elements.More(); elements.Next()) {
    const char* szPath = elements.Path();
    const OsJsonNode* pnode = elements.Node();
    char szPixelFormat[kWordSize], szName[SWORD_TEXTSIZE];
    Read(m_posjson, pnode, "pixelFormat", szPixelFormat, sizeof(szPixelFormat), false);
    Read(m_posjson, pnode, "name", szName, sizeof(szName), false);
    SWORD_READ_INHERITED(pnode, a_psource);
    // Five blocks: the pixel format itself and the four internal attributes its constructor makes.
    if (!Admit(szPath, 5)) return false;
    CSwordPixelFormat* ppixelformat = a_psource->AppendPixelFormat(szPath, szName, szPixelFormat, szExc, szVen);
    if (!ppixelformat) continue;
    if (!CheckTopology(a_paction, "pixelFormats", szParent, a_pnodeSource) ||
        !CheckTopology(a_paction, "pixelFormat", szPath, pnode))
      return false;
    ppixelformat->SetSwordStatus(SWORD_STATUS_CHECKED);
    if (!ReadAttributes(a_paction, ppixelformat, pnode)) return false;
  }
  return true;
}

bool CProcessSwordTask::ReadAttributes(CSwordAction* a_paction, CSwordPixelFormat* a_ppixelformat,
                                       const OsJsonNode* a_pnodePixelFormat) {
  const char* szParent = a_ppixelformat->GetJsonKey();
  if (!LevelIsArray(a_paction, a_pnodePixelFormat, szParent, "attributes")) return false;
  for (LevelElements elements(m_posjson, a_pnodePixelFormat, szParent, "attributes"); elements.More(); elements.Next()) {
    const char* szPath = elements.Path();
    const OsJsonNode* pnode = elements.Node();
    char szAttribute[kWordSize];
    Read(m_posjson, pnode, "attribute", szAttribute, sizeof(szAttribute), false);
    SWORD_READ_INHERITED(pnode, a_ppixelformat);
    if (!Admit(szPath, 1)) return false;
    // The attribute's word is stored as read; whether it is a known one is not asked here.
    CSwordAttribute* pattribute = a_ppixelformat->AddAttribute(szPath, szAttribute, szExc, szVen);
    if (!pattribute) continue;
    if (!CheckTopology(a_paction, "attributes", szParent, a_pnodePixelFormat) ||
        !CheckTopology(a_paction, "attribute", szPath, pnode))
      return false;
    pattribute->SetSwordStatus(SWORD_STATUS_CHECKED);
    if (!ReadValues(a_paction, pattribute, pnode)) return false;
  }
  return true;
}

bool CProcessSwordTask::ReadValues(CSwordAction* a_paction, CSwordAttribute* a_pattribute,
                                   const OsJsonNode* a_pnodeAttribute) {
  const char* szParent = a_pattribute->GetJsonKey();
  if (!LevelIsArray(a_paction, a_pnodeAttribute, szParent, "values")) return false;
  for (LevelElements elements(m_posjson, a_pnodeAttribute, szParent, "values"); elements.More(); elements.Next()) {
    const char* szPath = elements.Path();
    const OsJsonNode* pnode = elements.Node();
    char szValue[1024];
    // Takes any JSON type: 300 is stored as the text "300", and the node is not told which type it
    // had.
    Read(m_posjson, pnode, "value", szValue, sizeof(szValue), true);
    SWORD_READ_INHERITED(pnode, a_pattribute);
    if (!Admit(szPath, 1)) return false;
    CSwordValue* pvalue = a_pattribute->AppendValue(szPath, szValue, szExc, szVen);
    if (!pvalue) continue;
    if (!CheckTopology(a_paction, "values", szParent, a_pnodeAttribute) ||
        !CheckTopology(a_paction, "value", szPath, pnode))
      return false;
    pvalue->SetSwordStatus(SWORD_STATUS_CHECKED);
  }
  return true;
}

#undef SWORD_READ_INHERITED
