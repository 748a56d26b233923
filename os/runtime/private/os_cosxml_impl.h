// os_cosxml_impl.h: private state of COsXml, shared by the parser and the
// dispatcher sources. Not for use outside the OS layer.
#pragma once

#include <atomic>
#include <cstring>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"

class COsFile;

// Every message of the XML document is logged under one source name, whichever
// of its sources writes it.
#define XMLLOG(flag, ...) OSLOGAT("os_cosxml.cpp", __LINE__, flag, __VA_ARGS__)
// The missing-state guard of the public members.
#define XML_NEED_IMPL(ret)                                                                                  \
  do {                                                                                                      \
    if (OsLogStateMissing(m_posxmlimpl, OS_LOG_ASSERT, "os_cosxml.cpp", __LINE__, "xml>>> m_posxmlimpl is null...")) \
      return ret;                                                                                           \
  } while (0)

// Tracked blocks of the document (heap, or page-backed for the dispatch tables).
inline void* OsXmlMemAlloc(size_t a_sizetBytes, int a_iLine, EOSLOGFLAG a_eoslogflag, const char* a_szName) {
  return g_posmem ? g_posmem->Alloc(a_sizetBytes, "os_cosxml.cpp", a_iLine, a_eoslogflag, true, a_szName) : nullptr;
}
inline void OsXmlMemFree(const void* a_pv, int a_iLine, EOSLOGFLAG a_eoslogflag) {
  if (a_pv && g_posmem) g_posmem->Free(a_pv, "os_cosxml.cpp", a_iLine, a_eoslogflag, true);
}

// Zero-filled when created (value-initialised); fields in the documented order,
// implementation-only fields after them.
class COsXmlImpl {
 public:
  // ---- Parser (document and cursor) -------------------------------------------
  // EOSXMLSTATE; the hand-off word between threads: a store publishes the
  // document (or its release) to the thread that reads the state.
  std::atomic<int> m_eosxmlstate;
  int m_lDocumentCapacity;         // characters the copy can hold (buffer has one more)
  char* m_szDocument;              // the loaded text, terminated
  int m_lAllocatedAtoms;           // capacity of the atom array (one spare beyond it)
  int m_lAtomsInUse;               // atoms of the last load
  OsXmlAtom* m_posxmlatom;         // atom array
  OsXmlHandlerSet* m_posxmlhandlerset;  // handler sets of the bound template
  int m_lCurrentNode;              // top of the cursor stack
  OsXmlAtom* m_aposxmlatomStack[OS_XML_CURSORSTACK];  // [m_lCurrentNode] is current
  int m_lAllocatedDeclarations;
  int m_lDeclarationsInUse;
  OsXmlAtom* m_posxmlatomDeclarations;
  int m_lAllocatedObjects;         // capacity of the object map (one entry ends it)
  OsXmlDispatchObject* m_posxmldispatchobject;
  COsXml* m_posxmlTemplate;        // the bound template document
  void* m_pvLibrary;               // where handlers are looked up
  int m_lAtomIncrement;
  int m_lDispatchAtomIncrement;
  COsXml* m_posxmlOwner;           // the public handle handed to handlers
  COsFile* m_posfile;              // symbol look-ups
  // ---- Implementation-only ----------------------------------------------------
  int m_lAtomsDirty;               // atoms written since the array was last all zero
  int m_lDocumentLength;           // characters of the loaded text
  int m_lHandlerSets;              // entries of m_posxmlhandlerset
  bool m_bTemplateTrusted;         // the template text is constant program text

  // ---- Parser (os_cosxml.cpp) -----------------------------------------------
  void Destroy();
  // a_bExact: the text has no NUL before a_lDocumentLength (already measured).
  EOSSTS Load(const char* a_szDocument, int a_lDocumentLength, bool a_bExact = false);
  void Free();
  EOSSTS Rewind();
  EOSSTS Child();
  EOSSTS Sibling();
  EOSSTS Push();
  EOSSTS Pop();
  int GetDepth();
  EOSSTS GetName(char* a_szName, int a_lName);
  EOSSTS GetContent(char* a_szContent, int a_lContent, bool a_bKeepCdata);
  EOSSTS GetContentLocation(int* a_plOffset, int* a_plSize);
  EOSSTS GetProperty(const char* a_szProperty, char* a_szValue, int a_lValue);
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
  // Structure of the atom array (null when there is none).
  OsXmlAtom* FirstChild(const OsXmlAtom* a_posxmlatom) const;
  OsXmlAtom* NextSibling(const OsXmlAtom* a_posxmlatom) const;
  // Value of the attribute of an element matched as NodeGetProperty does.
  EOSSTS PropertyOf(const OsXmlAtom* a_posxmlatom, const char* a_szProperty, char* a_szValue, int a_lValue) const;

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
  bool Parse(char* a_sz, int a_lLength);
  // The steps of the parse loop, one per kind of markup, over the cursor of
  // one parse; each is false after logging the first problem.
  bool ParseClosingTag(struct OsXmlParseRun& a_run, int a_f);
  bool ParseDeclaration(OsXmlParseRun& a_run, int a_f);
  bool ParseCdata(OsXmlParseRun& a_run, int a_f);
  bool ParseStartTag(OsXmlParseRun& a_run, int a_f);
  bool ParseAttributes(OsXmlParseRun& a_run, int a_iElement, int a_i);
  bool GrowDeclarations(int a_lPos);
  bool GrowAtoms(int a_lPos);
  // Takes room for the atoms a text can hold at most before it is parsed,
  // so that a large document costs one allocation; false (nothing logged,
  // the array as it was) when that room cannot be had.
  bool ReserveAtoms(const char* a_sz, int a_lLength);
  void ClearAtoms(int a_lFrom);
};
