// os_cosxml_impl.h: private state of COsXml, shared by the parser and the
// dispatcher sources. Not for use outside the OS layer.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "os_coslog.h"
#include "os_copyspan.h"
#include "os_cosmem.h"
#include "os_cosxml_blocks.h"
#include "os_cosxml.h"

class COsFile;

// Every message of the XML document is logged under one source name, whichever
// of its sources writes it.
#define XMLLOG(flag, ...) OSLOGAT("os_cosxml.cpp", __LINE__, flag, __VA_ARGS__)
// Opens a CDATA section, in the text the parser reads and the packed form writes.
constexpr char kXmlCdataOpen[] = "<![CDATA[";
// The missing-state guard of the public members: the test inline, the
// message out of line.
#define XML_NEED_IMPL(ret)                                                                                  \
  do {                                                                                                      \
    if (__builtin_expect(m_posxmlimpl == nullptr, 0)) {                                                     \
      OsLogStateMissing(nullptr, OS_LOG_ASSERT, "os_cosxml.cpp", __LINE__, "xml>>> m_posxmlimpl is null..."); \
      return ret;                                                                                           \
    }                                                                                                       \
  } while (0)

// Tracked heap blocks of the document and the dispatch tables (the tables of
// every loader's parser are small and short-lived: a mapping of their own cost
// each a map, a fault per page and an unmap with its flush).
inline void* OsXmlMemAlloc(size_t a_sizetBytes, int a_iLine, EOSLOGFLAG a_eoslogflag, const char* a_szName) {
  return g_posmem ? g_posmem->Alloc(a_sizetBytes, "os_cosxml.cpp", a_iLine, a_eoslogflag, true, a_szName) : nullptr;
}
inline void OsXmlMemFree(const void* a_pv, int a_iLine, EOSLOGFLAG a_eoslogflag) {
  if (a_pv && g_posmem) g_posmem->Free(a_pv, "os_cosxml.cpp", a_iLine, a_eoslogflag, true);
}
// The document copy and the atom tables are blocks of os_cosxml_blocks.h
// (or carved from the object's first block, a heap block), not zero-filled: a load writes
// every byte and atom it uses before it is read, and these blocks are as
// large as the text (or several times larger): filling them first would
// cost as much as the parse.

// Fields in the documented order, implementation-only fields after them.
// Every field starts as written beside it, except what is written before it
// is read: the cursor stack above its first entry.
class COsXmlImpl {
 public:
  // ---- Parser (document and cursor) -------------------------------------------
  // EOSXMLSTATE; the hand-off word between threads: a store publishes the
  // document (or its release) to the thread that reads the state.
  std::atomic<int> m_eosxmlstate{0};
  int m_lDocumentCapacity = 0;     // characters the copy can hold (buffer has one more)
  char* m_szDocument = nullptr;    // the loaded text, terminated
  int m_lAllocatedAtoms = 0;       // capacity of the atom array (one spare beyond it)
  int m_lAtomsInUse = 0;           // atoms of the last load
  OsXmlAtom* m_posxmlatom = nullptr;  // atom array
  OsXmlHandlerSet* m_posxmlhandlerset = nullptr;  // handler sets of the bound template
  int m_lCurrentNode = 0;          // top of the cursor stack
  OsXmlAtom* m_aposxmlatomStack[OS_XML_CURSORSTACK];  // [m_lCurrentNode] is current
  int m_lAllocatedDeclarations = 0;
  int m_lDeclarationsInUse = 0;
  OsXmlAtom* m_posxmlatomDeclarations = nullptr;
  int m_lAllocatedObjects = 0;     // capacity of the object map (one entry ends it)
  OsXmlDispatchObject* m_posxmldispatchobject = nullptr;
  COsXml* m_posxmlTemplate = nullptr;  // the bound template document
  void* m_pvLibrary = nullptr;     // where handlers are looked up
  int m_lAtomIncrement = 0;
  int m_lDispatchAtomIncrement = 0;
  COsXml* m_posxmlOwner = nullptr;  // the public handle handed to handlers
  COsFile* m_posfile = nullptr;    // symbol look-ups
  // ---- Implementation-only ----------------------------------------------------
  int m_lDocumentLength = 0;       // characters of the loaded text
  int m_lHandlerSets = 0;          // entries of m_posxmlhandlerset (one per template atom)
  size_t m_sizetDocumentBlock = 0;  // bytes of the copy's block (0 when carved from the first block)
  size_t m_sizetAtomBlock = 0;     // bytes of the atom array's block (the same)
  COsXmlImpl* m_posxmlimplBinder = nullptr;  // of a template: the document that binds its handlers
  bool m_bTemplateTrusted = false;  // the template text is constant program text
  // One heap block, sized to a new object's first load of a task-sized text,
  // holding its copy and atom tables (null until then): blocks carved from
  // it are not given back one by one (see ReleaseBlock), it goes with the
  // object. The object itself stays small: a fresh process's first load
  // then touches as few new pages as the text needs.
  static constexpr size_t kFirstBlockMost = 8192;
  unsigned char* m_pbFirstBlock = nullptr;
  size_t m_sizetFirstBlock = 0;

  // ---- Parser (os_cosxml.cpp) -----------------------------------------------
  void Destroy();
  // a_bExact: the text has no NUL before a_lDocumentLength (already measured).
  EOSSTS Load(const char* a_szDocument, int a_lDocumentLength, bool a_bExact = false);
  void Free();
  EOSSTS Rewind();
  // The cursor and the readers of the current node are inline (below the
  // class): a walk calls them for every element.
  inline EOSSTS Child();
  inline EOSSTS Sibling();
  inline EOSSTS Push();
  inline EOSSTS Pop();
  inline int GetDepth();
  inline EOSSTS GetName(char* a_szName, int a_lName);
  EOSSTS GetContent(char* a_szContent, int a_lContent, bool a_bKeepCdata);
  EOSSTS GetContentCdata(char* a_szContent, int a_lContent, const char* a_szData, int a_lData);
  inline EOSSTS GetContentLocation(int* a_plOffset, int* a_plSize);
  inline EOSSTS GetProperty(const char* a_szProperty, char* a_szValue, int a_lValue);
  OsXmlProperty* GetProperties();
  EOSSTS GetDocumentProperty(const char* a_szProperty, char* a_szValue, int a_lValue);
  OsXmlProperty* GetDocumentProperties();
  void DumpAtoms();
  void DumpFile(const char* a_szPath, bool a_bCompact, const char* a_szText, unsigned long a_u64Length);

  // The current atom (null, after logging, without a document); the atom
  // saved by the last push (null when nothing is saved).
  OsXmlAtom* NodeGetOsXmlAtom();
  OsXmlAtom* NodeLastPushed() const {
    return m_lCurrentNode > 0 ? m_aposxmlatomStack[m_lCurrentNode - 1] : nullptr;
  }
  bool HasDocument() const { return m_aposxmlatomStack[0] != nullptr; }
  // The current element, or null (no document, or nothing current).
  OsXmlAtom* Current() const {
    OsXmlAtom* posxmlatom = m_aposxmlatomStack[m_lCurrentNode];
    return posxmlatom && posxmlatom->eosxmltype == OS_XML_TYPE_TAG ? posxmlatom : nullptr;
  }
  void SetCurrent(OsXmlAtom* a_posxmlatom) { m_aposxmlatomStack[m_lCurrentNode] = a_posxmlatom; }
  // Empties the cursor stack, a_posxmlatom current (null: no document). No
  // entry above the top is read before a push writes it.
  void ResetCursor(OsXmlAtom* a_posxmlatom) {
    m_lCurrentNode = 0;
    m_aposxmlatomStack[0] = a_posxmlatom;
  }
  // Structure of the atom array (null when there is none).
  inline OsXmlAtom* FirstChild(const OsXmlAtom* a_posxmlatom) const;
  inline OsXmlAtom* NextSibling(const OsXmlAtom* a_posxmlatom) const;
  // The same for an attribute, read atom by atom.
  OsXmlAtom* NextSiblingScan(const OsXmlAtom* a_posxmlatom) const;
  // The handler set this document bound to an element of its template
  // (null for anything else, or before a bind).
  OsXmlHandlerSet* HandlerSetOf(const OsXmlAtom* a_posxmlatomTemplate) const {
    return a_posxmlatomTemplate && a_posxmlatomTemplate->eosxmltype == OS_XML_TYPE_TAG &&
                   a_posxmlatomTemplate->lIndex < m_lHandlerSets
               ? &m_posxmlhandlerset[a_posxmlatomTemplate->lIndex]
               : nullptr;
  }
  // Value of the attribute of an element matched as NodeGetProperty does.
  inline EOSSTS PropertyOf(const OsXmlAtom* a_posxmlatom, const char* a_szProperty, char* a_szValue,
                           int a_lValue) const;
  // Cold paths of the inline members: log the message, give the status
  // (OS_STS_FAIL; OS_STS_NOMEMORY for the stack).
  EOSSTS NoDocument() const;
  EOSSTS StackTrouble() const;
  EOSSTS BadNameBuffer(const char* a_szName, int a_lName) const;
  EOSSTS BadLocationArgument(const int* a_plOffset) const;
  EOSSTS BadPropertyArgument() const;

  // ---- Dispatcher (os_cosxml_dispatch.cpp) -----------------------------------
  EOSSTS DispatchAddObject(const char* a_szObjectName, const char* a_szClassName, void* a_pvDispatchObj);
  EOSSTS DispatchLoad(const char* a_szTemplate, int a_lTemplate, void* a_pvLibrary);
  EOSSTS Dispatch(void* a_pvUser);
  EOSSTS DocumentLoadAndDispatch(const char* a_szDocument, int a_lDocumentLength, void* a_pvUser);
  EOSSTS DispatchFree();
  int GetTaskPropertyLong(const char* a_szProperty, int a_lIndex);
  EOSSTS CollectCallbackInfo(const char* a_szProperty, void** a_pvObject, OsXmlCallbackFunction* a_pvCallbackFunction);
  void* SharedLibraryGetProc(const char* a_szName);
  EOSSTS CallHandler(void* a_pvObject, OsXmlCallbackFunction a_pfn, OsXmlAtom* a_posxmlatom, int a_lDepth,
                     uint64_t a_u64User, void* a_pvUser);

 private:
  // Copies the a_lText characters at a_szText (of a text of a_lLength
  // with its leading white space) into the copy, taking a larger block when
  // it does not hold them. False, cursor emptied, without memory.
  bool LoadCopy(const char* a_szText, int a_lLength, int a_lText);
  // Copies the text at a_szText (after a_lSkip characters of leading white
  // space, at most a_lMost with them, up to its first NUL) and gives its
  // length, measured as it is copied, when a block holds a_lMost: the copy's
  // own, or for an object without one a kept block (no new memory) no more
  // than four times what the text needs. -1, nothing changed, otherwise.
  int CopyMeasured(const char* a_szText, int a_lMost, int a_lSkip);
  bool Parse(char* a_sz, int a_lLength);
  // The steps of the parse loop, one per kind of markup, over the cursor of
  // one parse; each is false after logging the first problem.
  bool ParseClosingTag(struct OsXmlParseRun& a_run, int a_f);
  bool ParseDeclaration(OsXmlParseRun& a_run, int a_f);
  bool ParseCdata(OsXmlParseRun& a_run, int a_f);
  bool JoinCdata(OsXmlParseRun& a_run, int a_lGap, int a_f, int a_lIn, int a_lInside);
  bool ParseStartTag(OsXmlParseRun& a_run, int a_f);
  bool ParseAttributes(OsXmlParseRun& a_run, int a_iElement, int a_i);
  bool SearchAttribute(OsXmlParseRun& a_run, int a_a, int* a_plEquals, int* a_plClose);
  bool GrowDeclarations(int a_lPos);
  bool GrowAtoms(int a_lPos);
  // The first atom tables and copy of a text of a_lLength characters, carved
  // from a first block taken for them when they need at most
  // kFirstBlockMost bytes (nothing taken otherwise, or without memory).
  void TakeFirstBlock(int a_lLength);
  // Gives back a block of the copy or the atom tables of a_sizet bytes,
  // unless it was carved from the first block.
  void ReleaseBlock(void* a_pv, size_t a_sizet) const;
  // A block for the copy of at least a_llCapacity characters and a
  // terminator: the copy's capacity is set from what it got. Null without memory.
  char* TakeDocumentBlock(long long a_llCapacity);
  // Ends the table of a load: the atom after the last one in use reads as
  // unused (the cursor of a text without elements stands on it).
  void EndAtoms();
};

// ---- Inline cursor and readers ------------------------------------------------

// How far ahead of a walk (in atoms) NextSibling asks for the array.
constexpr int kWalkAhead = 32;

// An element's attributes carry its depth, its descendants are deeper: when
// the last atom of its subtree is at its depth, it has no child, found
// without reading through its attributes.
inline OsXmlAtom* COsXmlImpl::FirstChild(const OsXmlAtom* a_posxmlatom) const {
  if (!a_posxmlatom) return nullptr;
  int i = a_posxmlatom->lIndex + 1;
  const int lDepth = a_posxmlatom->lDepth;
  if (a_posxmlatom->eosxmltype == OS_XML_TYPE_TAG && m_posxmlatom[a_posxmlatom->lEnd - 1].lDepth == lDepth)
    return nullptr;
  while (i < m_lAtomsInUse && m_posxmlatom[i].eosxmltype == OS_XML_TYPE_PROPERTY && m_posxmlatom[i].lDepth == lDepth)
    i++;
  if (i < m_lAtomsInUse && m_posxmlatom[i].eosxmltype == OS_XML_TYPE_TAG && m_posxmlatom[i].lDepth == lDepth + 1)
    return &m_posxmlatom[i];
  return nullptr;
}

// The atom after an element's subtree is the next start tag: a sibling at
// the same depth, or an element of a shallower level (no sibling).
inline OsXmlAtom* COsXmlImpl::NextSibling(const OsXmlAtom* a_posxmlatom) const {
  if (!a_posxmlatom) return nullptr;
  if (a_posxmlatom->eosxmltype != OS_XML_TYPE_TAG) return NextSiblingScan(a_posxmlatom);
  const int i = a_posxmlatom->lEnd;
  // A walk goes on through the array: its atoms a few siblings on are asked
  // for now, so that they have come from memory when the walk gets there.
  if (i + kWalkAhead < m_lAtomsInUse) __builtin_prefetch(&m_posxmlatom[i + kWalkAhead]);
  if (i < m_lAtomsInUse && m_posxmlatom[i].lDepth == a_posxmlatom->lDepth &&
      m_posxmlatom[i].eosxmltype == OS_XML_TYPE_TAG)
    return &m_posxmlatom[i];
  return nullptr;
}

inline EOSSTS COsXmlImpl::Child() {
  if (!HasDocument()) return NoDocument();
  OsXmlAtom* posxmlatom = FirstChild(Current());
  if (!posxmlatom) return OS_STS_NOTFOUND;
  SetCurrent(posxmlatom);
  return OS_STS_SUCCESS;
}

inline EOSSTS COsXmlImpl::Sibling() {
  if (!HasDocument()) return NoDocument();
  OsXmlAtom* posxmlatom = NextSibling(Current());
  if (!posxmlatom) return OS_STS_NOTFOUND;
  SetCurrent(posxmlatom);
  return OS_STS_SUCCESS;
}

inline EOSSTS COsXmlImpl::Push() {
  if (!HasDocument()) return NoDocument();
  if (!m_aposxmlatomStack[m_lCurrentNode]) return OS_STS_NOTFOUND;
  if (m_lCurrentNode >= OS_XML_CURSORSTACK - 1) return StackTrouble();
  m_aposxmlatomStack[m_lCurrentNode + 1] = m_aposxmlatomStack[m_lCurrentNode];
  m_lCurrentNode++;
  return OS_STS_SUCCESS;
}

inline EOSSTS COsXmlImpl::Pop() {
  if (!HasDocument()) return NoDocument();
  if (m_lCurrentNode <= 0) return OS_STS_SUCCESS;
  if (m_lCurrentNode > OS_XML_CURSORSTACK - 1) return StackTrouble();
  m_aposxmlatomStack[m_lCurrentNode] = nullptr;
  m_lCurrentNode--;
  return OS_STS_SUCCESS;
}

inline int COsXmlImpl::GetDepth() {
  if (!HasDocument()) return -1;
  OsXmlAtom* posxmlatom = Current();
  return posxmlatom ? posxmlatom->lDepth : -1;
}

inline EOSSTS COsXmlImpl::GetName(char* a_szName, int a_lName) {
  if (!a_szName || a_lName <= 0) return BadNameBuffer(a_szName, a_lName);
  if (!HasDocument()) return NoDocument();
  OsXmlAtom* posxmlatom = Current();
  if (!posxmlatom) return OS_STS_NOTFOUND;
  if (posxmlatom->lName >= a_lName) return OS_STS_NOMEMORY;
  OsCopySpan(a_szName, m_szDocument + posxmlatom->szName, (size_t)posxmlatom->lName);
  a_szName[posxmlatom->lName] = '\0';
  return OS_STS_SUCCESS;
}

inline EOSSTS COsXmlImpl::GetContentLocation(int* a_plOffset, int* a_plSize) {
  if (!a_plOffset || !a_plSize) return BadLocationArgument(a_plOffset);
  if (!HasDocument()) return NoDocument();
  OsXmlAtom* posxmlatom = Current();
  if (!posxmlatom) return OS_STS_NOTFOUND;
  *a_plOffset = posxmlatom->szData;
  *a_plSize = posxmlatom->lData;
  return OS_STS_SUCCESS;
}

// The attributes of an element follow it directly in the atom array.
inline EOSSTS COsXmlImpl::PropertyOf(const OsXmlAtom* a_posxmlatom, const char* a_szProperty, char* a_szValue,
                                     int a_lValue) const {
  for (int i = a_posxmlatom->lIndex + 1; i < m_lAtomsInUse; i++) {
    const OsXmlAtom& a = m_posxmlatom[i];
    if (a.eosxmltype != OS_XML_TYPE_PROPERTY || a.lDepth != a_posxmlatom->lDepth) break;
    // Matches when the wanted name begins with the attribute's whole name.
    // The loaded text holds no NUL, so a shorter wanted name differs at its
    // end: no need to measure it first.
    const char* const pName = m_szDocument + a.szName;
    int l = 0;
    while (l < a.lName && a_szProperty[l] == pName[l]) l++;
    if (l == a.lName) {
      if (a.lData >= a_lValue) {
        a_szValue[0] = '\0';
        return OS_STS_NOMEMORY;
      }
      OsCopySpan(a_szValue, m_szDocument + a.szData, (size_t)a.lData);
      a_szValue[a.lData] = '\0';
      return OS_STS_SUCCESS;
    }
  }
  return OS_STS_FAIL;
}

inline EOSSTS COsXmlImpl::GetProperty(const char* a_szProperty, char* a_szValue, int a_lValue) {
  if (!a_szProperty || !a_szValue || a_lValue <= 0) return BadPropertyArgument();
  if (!HasDocument()) {
    a_szValue[0] = '\0';
    return OS_STS_FAIL;
  }
  OsXmlAtom* posxmlatom = Current();
  if (!posxmlatom) {
    a_szValue[0] = '\0';
    return OS_STS_NOTFOUND;
  }
  return PropertyOf(posxmlatom, a_szProperty, a_szValue, a_lValue);
}
