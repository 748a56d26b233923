// drv_cdrvtwaindirect_nodes.cpp: construction, linking and deletion of the
// task tree's nodes.
#include "drv_cdrvtwaindirect_nodes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "drv_cdrvtwaindirect.h"
#include "drv_cdrvtwaindirect_arena.h"
#include "drv_cdrvtwaindirect_response.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

namespace {

// A bounded copy: a text that does not fit leaves the field empty.
void Copy(char* a_szField, size_t a_sizetField, const char* a_szText) {
  // The length test is strict to leave room for the terminator: a field of 32 bytes takes 31
  // characters, while a text of 32 leaves it empty.
  a_szField[0] = 0;
  if (a_szText && strlen(a_szText) < a_sizetField) memcpy(a_szField, a_szText, strlen(a_szText) + 1);
}

// The default value of a setting (0 without a database).
int SettingDefault(int a_iId) {
  CDatabase* pdatabase = CProcessSwordTask::GetDatabase();
  return pdatabase ? pdatabase->GetDefaultLongFromId(a_iId) : 0;
}

}  // namespace

// Makes a node, links it at the end of its list, or deletes it again.
template <class T>
T* SwordAppend(T** a_ppfirst, T** a_pplast, T* a_pnode) {
  // Nothing is linked when the node could not be made or when Drop has deleted it. The caller gets
  // null both times and must not use the pointer it passed in.
  if (!a_pnode || CSwordNode::Drop(a_pnode)) return nullptr;
  // Works on CSwordNode pointers because a T** does not convert to a CSwordNode**; the casts back
  // hold as long as only T nodes are put in the list.
  CSwordNode* pfirst = *a_ppfirst;
  CSwordNode* plast = *a_pplast;
  CSwordNode::Link(&pfirst, &plast, a_pnode);
  *a_ppfirst = static_cast<T*>(pfirst);
  *a_pplast = static_cast<T*>(plast);
  return a_pnode;
}

// ---- The common node ------------------------------------------------------------

CSwordNode::CSwordNode(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse, const char* a_szJsonKey,
                       const char* a_szException, const char* a_szVendor)
    : m_pnext(nullptr),
      m_blHead(false),
      m_pprocess(nullptr),
      m_presponse(nullptr),
      m_iVendorKind(CProcessSwordTask::GetGuidOwner(a_szVendor)),
      m_iStatus(SWORD_STATUS_UNDEFINED) {
  // Texts are read as far as their ends: only those are written (a node's
  // bytes are most of what a task writes and reads back).
  m_szJsonKey[0] = m_szException[0] = m_szVendor[0] = m_szName[0] = m_szWord[0] = 0;
  // A foreign node stays an empty shell without process, response or texts. Derived constructors
  // that add texts ask IsForeign first, and SwordAppend then deletes the node because of its
  // status.
  if (m_iVendorKind == SWORD_VENDOR_FOREIGN) {
    m_iStatus = SWORD_STATUS_FOREIGNVENDOR;
    return;
  }
  m_pprocess = a_pprocess;
  m_presponse = a_presponse;
  m_iStatus = SWORD_STATUS_SUCCESS;
  Copy(m_szJsonKey, sizeof(m_szJsonKey), a_szJsonKey);
  Copy(m_szException, sizeof(m_szException), a_szException);
  Copy(m_szVendor, sizeof(m_szVendor), a_szVendor);
}

CSwordNode::~CSwordNode() {
  // The head deletes its followers in a loop (a list may be long).
  if (!m_blHead) return;
  // Only the first node of a list is a head, so an owner deletes just its first pointer. With A, B
  // and C linked, deleting A deletes B and then C from this loop; those two return at the test
  // above, so the stack does not grow with the list.
  CSwordNode* p = m_pnext;
  while (p) {
    CSwordNode* pnext = p->m_pnext;
    p->m_pnext = nullptr;
    SWORDDELETE(p);
    p = pnext;
  }
}

// Replaces only the placeholder, so an exception the task itself gave stays as it is.
void CSwordNode::Resolve(const char* a_szWord) {
  if (!strcmp(m_szException, "@nextStreamOrIgnore")) SetException(a_szWord);
}

void CSwordNode::SetException(const char* a_szException) { Copy(m_szException, sizeof(m_szException), a_szException); }
void CSwordNode::SetName(const char* a_szName) { Copy(m_szName, sizeof(m_szName), a_szName); }
void CSwordNode::SetWord(const char* a_szWord) { Copy(m_szWord, sizeof(m_szWord), a_szWord); }

// The first node becomes the head and with that the one that deletes those after it. A node to be
// linked must not be in a list already, since its m_pnext has to be null as the new end.
void CSwordNode::Link(CSwordNode** a_ppfirst, CSwordNode** a_pplast, CSwordNode* a_pnode) {
  if (!*a_ppfirst) {
    a_pnode->m_blHead = true;
    *a_ppfirst = a_pnode;
  } else {
    (*a_pplast)->m_pnext = a_pnode;
  }
  *a_pplast = a_pnode;
}

// For nodes whose constructor ended as foreign or failed. It has to be asked before Link: a node
// deleted later would leave its neighbours pointing at it.
bool CSwordNode::Drop(CSwordNode* a_pnode) {
  if (a_pnode->m_iStatus != SWORD_STATUS_FOREIGNVENDOR && a_pnode->m_iStatus != SWORD_STATUS_FAIL) return false;
  SWORDDELETE(a_pnode);
  return true;
}

// Turns the node's exception into its status. "nextAction" and "fail" also record an
// "invalidValue" error; "nextStream" changes the status alone; other words, "ignore" and an empty
// one included, end as SWORD_STATUS_IGNORE.
int CSwordNode::ApplyException(const char* a_szLevelKey) {
  char szKey[SWORD_JSONKEYSIZE + 32];
  // The parts are joined without a dot, so a_szLevelKey has to bring its own: "actions[0]" and
  // ".action" give "actions[0].action".
  snprintf(szKey, sizeof(szKey), "%s%s", m_szJsonKey, a_szLevelKey);
  const bool blNextAction = !strcmp(m_szException, "nextAction");
  if (blNextAction || !strcmp(m_szException, "fail")) {
    if (m_presponse) m_presponse->SetError(m_szException, szKey, "invalidValue", -1, false);
    m_iStatus = blNextAction ? SWORD_STATUS_NEXTACTION : SWORD_STATUS_FAIL;
  } else {
    m_iStatus = !strcmp(m_szException, "nextStream") ? SWORD_STATUS_NEXTSTREAM : SWORD_STATUS_IGNORE;
  }
  return m_iStatus;
}

void CSwordNode::DefaultName(const char* a_szPrefix) {
  if (m_szName[0]) return;
  // The last bracket holds the node's own index: "actions[0].streams[2]" with the prefix "stream"
  // gives "stream2", as atoi stops at "]". A key without a bracket counts as 0.
  const char* psz = strrchr(m_szJsonKey, '[');
  snprintf(m_szName, sizeof(m_szName), "%s%d", a_szPrefix, psz ? atoi(psz + 1) : 0);
}

// ---- Values and attributes ------------------------------------------------------------

CSwordValue::CSwordValue(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse, const char* a_szJsonKey,
                         const char* a_szValue, const char* a_szException, const char* a_szVendor)
    : CSwordNode(a_pprocess, a_presponse, a_szJsonKey, a_szException, a_szVendor), m_iNumber(0), m_blText(false) {
  if (!IsForeign()) SetWord(a_szValue);
}

CSwordAttribute::CSwordAttribute(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse,
                                 const char* a_szJsonKey, const char* a_szAttribute, const char* a_szException,
                                 const char* a_szVendor)
    : CSwordNode(a_pprocess, a_presponse, a_szJsonKey, a_szException, a_szVendor),
      m_pfirstValue(nullptr),
      m_plastValue(nullptr),
      m_etdbin(TD_BIN_UNDEFINED),
      m_pdblookup2(nullptr),
      m_prow(nullptr),
      m_pnextEntry(nullptr) {
  if (!IsForeign()) SetWord(a_szAttribute);
}

// The first value is the head of its list, so the others go with it. m_pnextEntry is not followed:
// the table's links own nothing.
CSwordAttribute::~CSwordAttribute() { SWORDDELETE(m_pfirstValue); }

int CSwordAttribute::GetEdbid() const {
  // The lookup entry goes before the row. 0 means that neither is set, and the table takes no
  // entry under 0.
  if (m_pdblookup2) return (int)m_pdblookup2->u32Id;
  return m_prow ? m_prow->iEdbid : 0;
}

CSwordAttribute* CSwordAttributeTable::Find(int a_iEdbid) const {
  for (CSwordAttribute* p = m_pfirst; p; p = p->m_pnextEntry)
    if (p->GetEdbid() == a_iEdbid) return p;
  return nullptr;
}

bool CSwordAttributeTable::Enter(int a_iEdbid, CSwordAttribute* a_pattribute) {
  // Ids from 1 to SWORD_TABLESIZE - 1 are taken. The attribute's GetEdbid should already give
  // a_iEdbid, because the table stores no id of its own: Find and later calls of Enter ask the
  // attribute.
  if (a_iEdbid <= 0 || a_iEdbid >= SWORD_TABLESIZE || !a_pattribute) return false;
  // In the order of application: after every entry of an earlier row.
  const int iRank = TdOrderRank(a_iEdbid);
  // Walks the links rather than the nodes, so an entry in front of the first needs no special
  // case. Ranks stay ascending: with 2, 5 and 9 in the table, a new 5 goes between 5 and 9.
  CSwordAttribute** ppnext = &m_pfirst;
  for (; *ppnext; ppnext = &(*ppnext)->m_pnextEntry) {
    const int iId = (*ppnext)->GetEdbid();
    // A second attribute with the same id is refused and the first one stays. The loop meets it
    // before the break, because the same id has the same rank.
    if (iId == a_iEdbid) return false;
    if (TdOrderRank(iId) > iRank) break;
  }
  // The link is a field of the attribute, so an attribute can be in one table at a time.
  a_pattribute->m_pnextEntry = *ppnext;
  *ppnext = a_pattribute;
  return true;
}

CSwordAttribute* CSwordAttributeTable::Next(const CSwordAttribute* a_pattribute) {
  return a_pattribute ? a_pattribute->m_pnextEntry : nullptr;
}

CSwordValue* CSwordAttribute::AppendValue(const char* a_szJsonKey, const char* a_szValue, const char* a_szException,
                                          const char* a_szVendor) {
  // The new node gets its parent's process and response, which is how errors deep in the tree
  // reach the response of their action.
  return SwordAppend(&m_pfirstValue, &m_plastValue,
                     SWORDNEW(CSwordValue, m_pprocess, m_presponse, a_szJsonKey, a_szValue, a_szException, a_szVendor));
}

// ---- Pixel formats and sources ------------------------------------------------------------

// The lexicons of the internal attributes, in their order.
static const char* const s_aszInternal[4] = {"papersource", "inputdocument", "imageformat", "autocolorcontent"};

CSwordPixelFormat::CSwordPixelFormat(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse,
                                     const char* a_szJsonKey, const char* a_szName, const char* a_szPixelFormat,
                                     const char* a_szException, const char* a_szVendor)
    : CSwordNode(a_pprocess, a_presponse, a_szJsonKey, a_szException, a_szVendor),
      m_etdbin(TD_BIN_UNDEFINED),
      m_iImageFormat(0),
      m_apinternal(),
      m_pfirstAttribute(nullptr),
      m_plastAttribute(nullptr),
      m_table() {
  if (IsForeign()) return;
  SetName(a_szName);
  SetWord(a_szPixelFormat);
  // These are not linked into the attribute list but held by index, in the order of s_aszInternal,
  // which GetAttribute counts on. They take over the pixel format's key and its exception, even
  // one that is still a placeholder.
  for (int i = 0; i < 4; i++) {
    m_apinternal[i] = SWORDNEW(CSwordAttribute, m_pprocess, m_presponse, m_szJsonKey, s_aszInternal[i],
                               m_szException, CProcessSwordTask::GetGuidScanner());
    // Without one of the first three the pixel format is marked as failed and SwordAppend deletes
    // it again. The fourth may be missing, so code that uses it has to test for null.
    if (!m_apinternal[i] && i < 3) m_iStatus = SWORD_STATUS_FAIL;
  }
}

CSwordPixelFormat::~CSwordPixelFormat() {
  // Deleted one by one, since none of them is the head of a list; the task's own attributes go
  // with their first node.
  for (CSwordAttribute*& p : m_apinternal) SWORDDELETE(p);
  SWORDDELETE(m_pfirstAttribute);
}

void CSwordPixelFormat::GetPixelFormat(char* a_sz, size_t a_sizet) const {
  // A null or zero-sized buffer is left alone; a word too long for it comes back as "".
  if (a_sz && a_sizet) Copy(a_sz, a_sizet, m_szWord);
}

CSwordAttribute* CSwordPixelFormat::AddAttribute(const char* a_szJsonKey, const char* a_szAttribute,
                                                 const char* a_szException, const char* a_szVendor) {
  return SwordAppend(&m_pfirstAttribute, &m_plastAttribute,
                     SWORDNEW(CSwordAttribute, m_pprocess, m_presponse, a_szJsonKey, a_szAttribute, a_szException,
                              a_szVendor));
}

CSwordAttribute* CSwordPixelFormat::GetAttribute(int a_iEdbid, bool a_blFromTable) const {
  // With a_blFromTable false three settings are answered by the internal attributes, whatever the
  // table holds for them. Other ids, and all ids when it is true, come from the table, with null
  // for one not entered.
  if (!a_blFromTable) {
    if (a_iEdbid == DB_ID_PAPERSOURCE) return m_apinternal[0];
    if (a_iEdbid == DB_ID_INPUTDOCUMENT) return m_apinternal[1];
    if (a_iEdbid == DB_ID_IMAGEFORMAT) return m_apinternal[2];
  }
  return m_table.Find(a_iEdbid);
}

CSwordSource::CSwordSource(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse, const char* a_szJsonKey,
                           const char* a_szName, const char* a_szSource, const char* a_szException,
                           const char* a_szVendor)
    : CSwordNode(a_pprocess, a_presponse, a_szJsonKey, a_szException, a_szVendor),
      m_etdbin(TD_BIN_UNDEFINED),
      m_iPaperSource(0),
      m_iInputDocument(0),
      m_iImageFormat(0),
      m_pfirstPixelFormat(nullptr),
      m_plastPixelFormat(nullptr) {
  if (IsForeign()) return;
  SetName(a_szName);
  SetWord(a_szSource);
  // A source begins with the default values of these three settings, whatever its own word says.
  m_iPaperSource = SettingDefault(DB_ID_PAPERSOURCE);
  m_iInputDocument = SettingDefault(DB_ID_INPUTDOCUMENT);
  m_iImageFormat = SettingDefault(DB_ID_IMAGEFORMAT);
}

CSwordSource::~CSwordSource() { SWORDDELETE(m_pfirstPixelFormat); }

void CSwordSource::GetSource(char* a_sz, size_t a_sizet) const {
  if (a_sz && a_sizet) Copy(a_sz, a_sizet, m_szWord);
}

CSwordPixelFormat* CSwordSource::AppendPixelFormat(const char* a_szJsonKey, const char* a_szName,
                                                   const char* a_szPixelFormat, const char* a_szException,
                                                   const char* a_szVendor) {
  return SwordAppend(&m_pfirstPixelFormat, &m_plastPixelFormat,
                     SWORDNEW(CSwordPixelFormat, m_pprocess, m_presponse, a_szJsonKey, a_szName, a_szPixelFormat,
                              a_szException, a_szVendor));
}

// ---- Streams, profiles, actions, the task ------------------------------------------------------

CSwordStream::CSwordStream(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse, const char* a_szJsonKey,
                           const char* a_szName, const char* a_szException, const char* a_szVendor)
    : CSwordNode(a_pprocess, a_presponse, a_szJsonKey, a_szException, a_szVendor),
      m_pfirstSource(nullptr),
      m_plastSource(nullptr) {
  if (IsForeign()) return;
  SetName(a_szName);
  // A stream gets its own placeholder in place of an empty exception or the action's one, and the
  // levels below inherit it as they are read. Another word, such as "fail", is kept.
  if (!m_szException[0] || !strcmp(m_szException, "@nextActionOrIgnore")) SetException("@nextStreamOrIgnore");
}

CSwordStream::~CSwordStream() { SWORDDELETE(m_pfirstSource); }

CSwordSource* CSwordStream::AppendSource(const char* a_szJsonKey, const char* a_szName, const char* a_szSource,
                                         const char* a_szException, const char* a_szVendor) {
  return SwordAppend(&m_pfirstSource, &m_plastSource,
                     SWORDNEW(CSwordSource, m_pprocess, m_presponse, a_szJsonKey, a_szName, a_szSource, a_szException,
                              a_szVendor));
}

// One word, chosen by the stream's place among its siblings, goes down to all levels below: in the
// first of two streams a value that inherited the placeholder ends with "nextStream".
void CSwordStream::ResolveException(const char* a_szWord) {
  Resolve(a_szWord);
  for (CSwordSource* ps = m_pfirstSource; ps; ps = ps->GetNextSource()) {
    ps->Resolve(a_szWord);
    for (CSwordPixelFormat* pp = ps->GetFirstPixelFormat(); pp; pp = pp->GetNextPixelFormat())
      pp->ResolveException(a_szWord);
  }
}

void CSwordPixelFormat::ResolveException(const char* a_szWord) {
  Resolve(a_szWord);
  // The internal attributes copied the exception in the constructor, while it could still be a
  // placeholder, so they need their own pass. The test is for one that could not be made.
  for (CSwordAttribute* pi : m_apinternal)
    if (pi) pi->Resolve(a_szWord);
  for (CSwordAttribute* pa = m_pfirstAttribute; pa; pa = pa->GetNextAttribute()) {
    pa->Resolve(a_szWord);
    for (CSwordValue* pv = pa->GetFirstValue(); pv; pv = pv->GetNextValue()) pv->Resolve(a_szWord);
  }
}

CSwordEncryptionProfile::CSwordEncryptionProfile(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse,
                                                 const char* a_szJsonKey, const char* a_szName,
                                                 const char* a_szException, const char* a_szVendor,
                                                 const char* a_szProfile)
    : CSwordNode(a_pprocess, a_presponse, a_szJsonKey, a_szException, a_szVendor) {
  if (IsForeign()) return;
  SetName(a_szName);
  SetWord(a_szProfile);
  if (!m_szException[0] || !strcmp(m_szException, "@nextActionOrIgnore"))
    SetException("@nextEncryptionProfileOrIgnore");
}

CSwordAction::CSwordAction(CProcessSwordTask* a_pprocess, const char* a_szJsonKey, const char* a_szAction,
                           const char* a_szException, const char* a_szVendor)
    : CSwordNode(a_pprocess, nullptr, a_szJsonKey, a_szException, a_szVendor),
      m_ownResponse(a_pprocess, a_pprocess ? a_pprocess->GetSwordTaskResponse() : nullptr),
      m_pfirstStream(nullptr),
      m_plastStream(nullptr),
      m_pfirstProfile(nullptr),
      m_plastProfile(nullptr) {
  if (IsForeign()) return;
  SetWord(a_szAction);
  // Stands for a choice that can't be made yet, since the next action has not been read;
  // ResolveExceptions makes it.
  if (!m_szException[0]) SetException("@nextActionOrIgnore");
  // The base was given no response, so the action's own is set here, before a child is appended:
  // children are handed m_presponse when they are made.
  m_presponse = &m_ownResponse;
}

CSwordAction::~CSwordAction() {
  SWORDDELETE(m_pfirstStream);
  SWORDDELETE(m_pfirstProfile);
}

CSwordStream* CSwordAction::AppendStream(const char* a_szJsonKey, const char* a_szName, const char* a_szException,
                                         const char* a_szVendor) {
  return SwordAppend(&m_pfirstStream, &m_plastStream,
                     SWORDNEW(CSwordStream, m_pprocess, m_presponse, a_szJsonKey, a_szName, a_szException, a_szVendor));
}

CSwordEncryptionProfile* CSwordAction::AppendEncryptionProfile(const char* a_szJsonKey, const char* a_szName,
                                                               const char* a_szException, const char* a_szVendor,
                                                               const char* a_szProfile) {
  return SwordAppend(&m_pfirstProfile, &m_plastProfile,
                     SWORDNEW(CSwordEncryptionProfile, m_pprocess, m_presponse, a_szJsonKey, a_szName, a_szException,
                              a_szVendor, a_szProfile));
}

void CSwordAction::SetError(const char* a_szException, const char* a_szJsonKey, const char* a_szCode,
                            long a_lCharacterOffset) {
  if (m_presponse) m_presponse->SetError(a_szException, a_szJsonKey, a_szCode, a_lCharacterOffset, false);
}

CSwordTask::CSwordTask(CProcessSwordTask* a_pprocess)
    : CSwordNode(a_pprocess, a_pprocess ? a_pprocess->GetSwordTaskResponse() : nullptr, "", "", ""),
      m_pfirstAction(nullptr),
      m_plastAction(nullptr) {}

CSwordTask::~CSwordTask() { SWORDDELETE(m_pfirstAction); }

CSwordAction* CSwordTask::AppendAction(const char* a_szJsonKey, const char* a_szAction, const char* a_szException,
                                       const char* a_szVendor) {
  return SwordAppend(&m_pfirstAction, &m_plastAction,
                     SWORDNEW(CSwordAction, m_pprocess, a_szJsonKey, a_szAction, a_szException, a_szVendor));
}

void CSwordTask::ResolveExceptions() {
  // Of two actions with the placeholder, the first gets "nextAction" and the second "ignore". A
  // dropped node is not in the list and does not count as a follower: if the last action was
  // foreign, the one before it gets "ignore".
  for (CSwordAction* pa = m_pfirstAction; pa; pa = pa->GetNextAction()) {
    if (!strcmp(pa->GetException(), "@nextActionOrIgnore"))
      pa->SetException(pa->GetNextAction() ? "nextAction" : "ignore");
    // Streams are judged by their place within their own action: of three, the first two are given
    // "nextStream" and the last "ignore", even when another action follows.
    for (CSwordStream* ps = pa->GetFirstStream(); ps; ps = ps->GetNextStream())
      ps->ResolveException(ps->GetNextStream() ? "nextStream" : "ignore");
  }
}
