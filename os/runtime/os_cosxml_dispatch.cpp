// os_cosxml_dispatch.cpp: dispatch templates: the object map, binding of
// handler references at template load, and the walk that calls handlers.
#include <link.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_cosstring.h"
#include "os_cosxml_impl.h"
#include "os_hot.h"

namespace {

// The object map starts with this many entries and grows by the same number, so its size stays a
// multiple of 256.
constexpr int kObjectMapIncrement = 256;
// Template attribute values are read through buffers of this size.
constexpr int kReferenceSize = 128;
// GetTaskPropertyLong accepts a value only when it has exactly this many digits, so shorter
// numbers must be padded with leading zeros.
constexpr int kTaskValueDigits = 20;

// The second character is read only after a '0' in the first, so an empty string is a valid
// argument.
bool StartsWithHex(const char* a_sz) { return a_sz[0] == '0' && (a_sz[1] == 'x' || a_sz[1] == 'X'); }

// The hexadecimal number after "0x", up to the first other character.
uint64_t ParseHex(const char* a_sz) {
  // Stopping at the first other character lets a reference such as "0x1F.0x2A" be passed whole:
  // the dot ends the object part, which gives 31. No digits at all give 0, which
  // CollectCallbackInfo turns down as a null object or function. Past 16 digits the leading ones
  // are shifted out.
  uint64_t u64 = 0;
  for (const char* p = a_sz + 2;; p++) {
    int iDigit;
    if (*p >= '0' && *p <= '9') iDigit = *p - '0';
    else if (*p >= 'a' && *p <= 'f') iDigit = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') iDigit = *p - 'A' + 10;
    else break;
    u64 = (u64 << 4) | (uint64_t)iDigit;
  }
  return u64;
}

// Whether [a_pv, a_pv + a_sizet) lies in a read-only loaded segment of a
// binary of this process: a template compiled into the program, which is the
// only kind of template trusted with raw pointers.
struct ProgramTextQuery {
  uintptr_t uBegin;
  uintptr_t uEnd;
  bool bFound;
};

// Callback of dl_iterate_phdr, which calls it for the loaded binaries in turn. A non-zero result
// ends the iteration, so the search stops at the first segment that holds the range.
int ProgramTextSegment(struct dl_phdr_info* a_pinfo, size_t, void* a_pvQuery) {
  ProgramTextQuery* pquery = (ProgramTextQuery*)a_pvQuery;
  for (int i = 0; i < a_pinfo->dlpi_phnum; i++) {
    const ElfW(Phdr)& phdr = a_pinfo->dlpi_phdr[i];
    // Writable segments do not count, because text in them can change while the program runs.
    if (phdr.p_type != PT_LOAD || (phdr.p_flags & PF_W)) continue;
    // p_vaddr is relative to where the binary was loaded, so dlpi_addr has to be added before it
    // can be compared with a real pointer.
    uintptr_t uStart = (uintptr_t)a_pinfo->dlpi_addr + (uintptr_t)phdr.p_vaddr;
    uintptr_t uStop = uStart + (uintptr_t)phdr.p_memsz;
    // The range must lie in one segment as a whole. uEnd is one past its last byte and may
    // therefore equal uStop.
    if (pquery->uBegin >= uStart && pquery->uEnd <= uStop) {
      pquery->bFound = true;
      return 1;
    }
  }
  return 0;
}

bool IsProgramText(const char* a_sz, int a_lLength) {
  if (!a_sz || a_lLength <= 0) return false;
  // The range runs to the first zero byte or the given length, plus one byte for the terminator:
  // "<a/>" with length 4 gives 5 bytes.
  ProgramTextQuery query{(uintptr_t)a_sz, (uintptr_t)a_sz + strnlen(a_sz, (size_t)a_lLength) + 1, false};
  dl_iterate_phdr(ProgramTextSegment, &query);
  return query.bFound;
}

// Names lie unterminated inside their documents, so the lengths are compared first and then the
// bytes. This keeps "item" from matching "items"; case matters.
inline bool SameName(const char* a_szDoc, const OsXmlAtom* a_posxmlatomDoc, const char* a_szTemplate,
                     const OsXmlAtom* a_posxmlatomTemplate) {
  return a_posxmlatomDoc->lName == a_posxmlatomTemplate->lName &&
         memcmp(a_szDoc + a_posxmlatomDoc->szName, a_szTemplate + a_posxmlatomTemplate->szName,
                (size_t)a_posxmlatomDoc->lName) == 0;
}

}  // namespace


// ============================================================================
// Public forwarders
// ============================================================================

EOSSTS COsXml::DispatchAddObject(const char* a_szObjectName, const char* a_szClassName, void* a_pvDispatchObj) {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->DispatchAddObject(a_szObjectName, a_szClassName, a_pvDispatchObj);
}

EOSSTS COsXml::DispatchLoad(const char* a_szTemplate) {
  XML_NEED_IMPL(OS_STS_FAIL);
  if (!a_szTemplate) {
    XMLLOG(OS_LOG_ASSERT, "a_szTemplate is null...");
    return OS_STS_FAIL;
  }
  size_t sizet = strlen(a_szTemplate);
  // Lengths are int from here on, so a longer text is cut to INT_MAX instead of turning negative.
  // Without a library argument, handler names are looked up in the module from COsCfg::GetHmodule.
  return m_posxmlimpl->DispatchLoad(a_szTemplate, sizet > (size_t)INT_MAX ? INT_MAX : (int)sizet,
                                    COsCfg::GetHmodule());
}

EOSSTS COsXml::DispatchLoad(const char* a_szTemplate, int a_lTemplate) {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->DispatchLoad(a_szTemplate, a_lTemplate, COsCfg::GetHmodule());
}

EOSSTS COsXml::DispatchLoad(const char* a_szTemplate, void* a_pvLibrary) {
  XML_NEED_IMPL(OS_STS_FAIL);
  if (!a_szTemplate) {
    XMLLOG(OS_LOG_ASSERT, "a_szTemplate is null...");
    return OS_STS_FAIL;
  }
  size_t sizet = strlen(a_szTemplate);
  return m_posxmlimpl->DispatchLoad(a_szTemplate, sizet > (size_t)INT_MAX ? INT_MAX : (int)sizet, a_pvLibrary);
}

EOSSTS COsXml::DispatchLoad(const char* a_szTemplate, int a_lTemplate, void* a_pvLibrary) {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->DispatchLoad(a_szTemplate, a_lTemplate, a_pvLibrary);
}

// Returns the increment in force before the call. A value below 256 changes nothing, so passing 0
// just reads it. DispatchLoad applies the increment when it creates the template object, so a
// change takes effect only before the first load or after DispatchFree.
int COsXml::SetDispatchAtomIncrement(int a_lIncrement) {
  XML_NEED_IMPL(0);
  int lOld = m_posxmlimpl->m_lDispatchAtomIncrement;
  if (a_lIncrement >= 256) m_posxmlimpl->m_lDispatchAtomIncrement = a_lIncrement;
  return lOld;
}

EOSSTS COsXml::Dispatch(void* a_pvUser) {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->Dispatch(a_pvUser);
}

EOSSTS COsXml::DocumentLoadAndDispatch(const char* a_szDocument, void* a_pvUser) {
  XML_NEED_IMPL(OS_STS_FAIL);
  // A null document gives the same result as one that fails to load, so callers can handle both
  // alike.
  if (!a_szDocument) {
    XMLLOG(OS_LOG_ASSERT, "a_szDocument is null...");
    return OS_STS_XMLNOTLOADED;
  }
  size_t sizet = strlen(a_szDocument);
  return m_posxmlimpl->DocumentLoadAndDispatch(a_szDocument, sizet > (size_t)INT_MAX ? INT_MAX : (int)sizet,
                                               a_pvUser);
}

EOSSTS COsXml::DocumentLoadAndDispatch(const char* a_szDocument, int a_lDocumentLength, void* a_pvUser) {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->DocumentLoadAndDispatch(a_szDocument, a_lDocumentLength, a_pvUser);
}

EOSSTS COsXml::DispatchFree() {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->DispatchFree();
}

int COsXml::GetTaskPropertyLong(const char* a_szProperty, int a_lIndex) {
  XML_NEED_IMPL(-999);
  return m_posxmlimpl->GetTaskPropertyLong(a_szProperty, a_lIndex);
}

// ============================================================================
// Object map
// ============================================================================

EOSSTS COsXmlImpl::DispatchAddObject(const char* a_szObjectName, const char* a_szClassName, void* a_pvDispatchObj) {
  if (!a_szObjectName || !a_szObjectName[0]) {
    XMLLOG(OS_LOG_ASSERT, "a_szObjectName is null or empty...");
    return OS_STS_FAIL;
  }
  if (!a_szClassName || !a_szClassName[0]) {
    XMLLOG(OS_LOG_ASSERT, "a_szClassName is null or empty...");
    return OS_STS_FAIL;
  }
  if (!a_pvDispatchObj) {
    XMLLOG(OS_LOG_ASSERT, "a_pvDispatchObj is null...");
    return OS_STS_FAIL;
  }
  // The map is created at the first registration. The slot search below reads entries that nothing
  // has filled yet, so it relies on the memory arriving zeroed.
  if (!m_posxmldispatchobject) {
    m_posxmldispatchobject = (OsXmlDispatchObject*)OsXmlMemAlloc(
        sizeof(OsXmlDispatchObject) * (kObjectMapIncrement + 1), __LINE__, OS_LOG_MEM, "OsXmlDispatchObject");
    if (!m_posxmldispatchobject) {
      XMLLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
      return OS_STS_FAIL;
    }
    m_lAllocatedObjects = kObjectMapIncrement;
  }
  // An entry with a null object ends the list, so one entry always stays free.
  int lSlot = -1;
  for (int i = 0; i < m_lAllocatedObjects - 1; i++) {
    if (!m_posxmldispatchobject[i].pvObject) {
      lSlot = i;
      break;
    }
  }
  if (lSlot < 0) {
    const int lNew = m_lAllocatedObjects + kObjectMapIncrement;
    XMLLOG(OS_LOG_DEBUG, "xml>>> growing the dispatch object map...%d -> %d", m_lAllocatedObjects, lNew);
    OsXmlDispatchObject* posNew = (OsXmlDispatchObject*)OsXmlMemAlloc(
        sizeof(OsXmlDispatchObject) * (size_t)(lNew + 1), __LINE__, OS_LOG_MEM, "OsXmlDispatchObject");
    if (!posNew) {
      XMLLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
      return OS_STS_FAIL;
    }
    memcpy(posNew, m_posxmldispatchobject, sizeof(OsXmlDispatchObject) * (size_t)m_lAllocatedObjects);
    OsXmlMemFree(m_posxmldispatchobject, __LINE__, OS_LOG_MEM);
    m_posxmldispatchobject = posNew;
    // With 256 entries, 255 can be filled. The 256th object grows the map to 512 and takes index
    // 255, the old end entry, which the copy brought over as null.
    lSlot = m_lAllocatedObjects - 1;
    m_lAllocatedObjects = lNew;
    if (m_posxmldispatchobject[lSlot].pvObject) {
      XMLLOG(OS_LOG_ASSERT, "xml>>> DispatchAddObject failed...");
      return OS_STS_FAIL;
    }
  }
  // Only pointers are stored. Both names must stay valid until DispatchLoad has bound the
  // references, and the object for as long as Dispatch may call its handlers.
  m_posxmldispatchobject[lSlot].szObjectName = a_szObjectName;
  m_posxmldispatchobject[lSlot].szClassName = a_szClassName;
  m_posxmldispatchobject[lSlot].pvObject = a_pvDispatchObj;
  return OS_STS_SUCCESS;
}

// ============================================================================
// Template loading and binding
// ============================================================================

void* COsXmlImpl::SharedLibraryGetProc(const char* a_szName) {
  // The file object is created at the first lookup and reused afterwards. The lookup uses
  // m_pvLibrary, which DispatchLoad sets before it binds a reference.
  if (!m_posfile) {
    m_posfile = new (std::nothrow) COsFile();
    if (!m_posfile) {
      XMLLOG(OS_LOG_ASSERT, "OsMemNew failed...%s", a_szName);
      return nullptr;
    }
    XMLLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_posfile, (int)sizeof(COsFile), "COsFile");
  }
  return m_posfile->SharedLibraryGetProc(a_szName, m_pvLibrary, OS_FILEMANGLE_XMLCALLBACK);
}

// Binds one "object.function" reference.
EOSSTS COsXmlImpl::CollectCallbackInfo(const char* a_szProperty, void** a_pvObject,
                                       OsXmlCallbackFunction* a_pvCallbackFunction) {
  if (!a_szProperty) {
    XMLLOG(OS_LOG_ASSERT, "a_szProperty is null");
    return OS_STS_FAIL;
  }
  if (!a_pvObject) {
    XMLLOG(OS_LOG_ASSERT, "a_pvObject is null");
    return OS_STS_FAIL;
  }
  if (!a_pvCallbackFunction) {
    XMLLOG(OS_LOG_ASSERT, "a_pvCallbackFunction is null");
    return OS_STS_FAIL;
  }
  // The first dot splits the reference, so an object name in it cannot hold a dot. The object part
  // stays unterminated and is compared and logged by length: "app.OnEnter" gives lObject 3 and the
  // function part "OnEnter".
  const char* szDot = strchr(a_szProperty, '.');
  if (!szDot) {
    XMLLOG(OS_LOG_ASSERT, "callback property must be 'object.function'...");
    return OS_STS_FAIL;
  }
  const int lObject = (int)(szDot - a_szProperty);
  const char* szFunction = szDot + 1;

  // A raw address can only be trusted in a template that is part of the
  // program; text from outside could otherwise make the walk call anything.
  if ((StartsWithHex(a_szProperty) || StartsWithHex(szFunction)) && !m_bTemplateTrusted) {
    XMLLOG(OS_LOG_ASSERT, "xml>>> raw pointer reference <%s> refused: the template is not program text...",
           a_szProperty);
    return OS_STS_FAIL;
  }

  // A raw object address leaves szClassName null, and the function name is then looked up without
  // a class prefix.
  void* pvObject = nullptr;
  const char* szClassName = nullptr;
  if (StartsWithHex(a_szProperty)) {
    pvObject = (void*)(uintptr_t)ParseHex(a_szProperty);
  } else {
    if (!m_posxmldispatchobject) {
      XMLLOG(OS_LOG_ASSERT, "Must call DispatchAddObject first (null list)...");
      return OS_STS_FAIL;
    }
    const OsXmlDispatchObject* posFound = nullptr;
    // The search takes the first match, so among registered names with the same beginning the one
    // added earliest wins.
    for (int i = 0; i < m_lAllocatedObjects && m_posxmldispatchobject[i].pvObject; i++) {
      // The registered name need only begin with the object part.
      if (strncmp(m_posxmldispatchobject[i].szObjectName, a_szProperty, (size_t)lObject) == 0) {
        posFound = &m_posxmldispatchobject[i];
        break;
      }
    }
    if (!posFound) {
      XMLLOG(OS_LOG_ASSERT,
             "could not find <%.*s> in object list. Declare objects in DispatchAddObject() before calling "
             "DispatchLoad()",
             lObject, a_szProperty);
      return OS_STS_FAIL;
    }
    pvObject = posFound->pvObject;
    szClassName = posFound->szClassName;
  }
  // DispatchAddObject refuses null objects, so this catches a raw address that parses to zero.
  if (!pvObject) {
    XMLLOG(OS_LOG_ASSERT, "object <%.*s> evaluates to NULL ", lObject, a_szProperty);
    return OS_STS_FAIL;
  }

  void* pvFunction = nullptr;
  char szName[512];
  if (StartsWithHex(szFunction)) {
    pvFunction = (void*)(uintptr_t)ParseHex(szFunction);
    COsString::SStrCpy(szName, sizeof szName, szFunction);
  } else {
    // An object registered with class "CApp" and the reference "app.OnEnter" lead to a lookup of
    // "CApp_OnEnter".
    szName[0] = '\0';
    if (szClassName) {
      COsString::SStrCat(szName, sizeof szName, szClassName);
      COsString::SStrCat(szName, sizeof szName, "_");
    }
    COsString::SStrCat(szName, sizeof szName, szFunction);
    pvFunction = SharedLibraryGetProc(szName);
  }
  // The outputs are written only past this check, so a reference that fails leaves the caller's
  // handler set as it was.
  if (!pvFunction) {
    XMLLOG(OS_LOG_ASSERT, "callback function <%s> evaluates to NULL", szName);
    return OS_STS_FAIL;
  }
  *a_pvObject = pvObject;
  *a_pvCallbackFunction = (OsXmlCallbackFunction)pvFunction;
  return OS_STS_SUCCESS;
}

// Loads the template into a COsXml of its own and resolves its handler references once, so that
// Dispatch can find them by atom without looking up names. One reference that cannot be bound
// fails the whole load. A later call reuses the template object and replaces the handler sets.
EOSSTS COsXmlImpl::DispatchLoad(const char* a_szTemplate, int a_lTemplate, void* a_pvLibrary) {
  if (!a_szTemplate) {
    XMLLOG(OS_LOG_ASSERT, "a_szTemplate is NULL...");
    return OS_STS_FAIL;
  }
  if (!m_posxmlTemplate) {
    m_posxmlTemplate = new (std::nothrow) COsXml();
    if (!m_posxmlTemplate) {
      XMLLOG(OS_LOG_ASSERT, "new failed...");
      return OS_STS_FAIL;
    }
    XMLLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_posxmlTemplate, (int)sizeof(COsXml), "COsXml");
    m_posxmlTemplate->SetAtomIncrement(m_lDispatchAtomIncrement);
    if (m_posxmlTemplate->m_posxmlimpl) m_posxmlTemplate->m_posxmlimpl->m_posxmlimplBinder = this;
  }
  // Must be set before the binding loop, since SharedLibraryGetProc looks the handlers up there.
  m_pvLibrary = a_pvLibrary;
  if (m_posxmlTemplate->DocumentLoad(a_szTemplate, a_lTemplate) != OS_STS_SUCCESS) {
    XMLLOG(OS_LOG_ASSERT, "DocumentLoad failed...");
    return OS_STS_FAIL;
  }
  COsXmlImpl* posxmlimplT = m_posxmlTemplate->m_posxmlimpl;
  // The caller's own pointer is tested, because the place of that text tells whether it is part of
  // the program. The result has to be known before the loop, where CollectCallbackInfo reads it
  // for raw addresses.
  m_bTemplateTrusted = IsProgramText(a_szTemplate, a_lTemplate);

  // The old sets are indexed by the atoms of the template loaded before, so they cannot be carried
  // over.
  OsXmlMemFree(m_posxmlhandlerset, __LINE__, OS_LOG_MEM);
  // There is one set per atom, attributes included, so that an atom's index is enough to find its
  // set. The extra one keeps the size above zero for a template without atoms.
  m_lHandlerSets = posxmlimplT->m_lAtomsInUse + 1;
  m_posxmlhandlerset = (OsXmlHandlerSet*)OsXmlMemAlloc(sizeof(OsXmlHandlerSet) * (size_t)m_lHandlerSets, __LINE__,
                                                       OS_LOG_MEM, "OsXmlHandlerSet");
  if (!m_posxmlhandlerset) {
    m_lHandlerSets = 0;
    XMLLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return OS_STS_FAIL;
  }

  // Elements in document order; parents come before their children, so each
  // child can take its parent's unknown and unordered handlers. An element's
  // set is the one at its atom's index (HandlerSetOf).
  OsXmlHandlerSet* aposParent[OS_XML_MAXDEPTH] = {};
  char szValue[kReferenceSize];
  static const char* const s_aszKinds[] = {"enter", "exit", "unknown", "unordered", "user"};
  for (int i = 0; i < posxmlimplT->m_lAtomsInUse; i++) {
    OsXmlAtom* posxmlatom = &posxmlimplT->m_posxmlatom[i];
    if (posxmlatom->eosxmltype != OS_XML_TYPE_TAG) continue;
    OsXmlHandlerSet* pset = &m_posxmlhandlerset[i];
    // Each element overwrites the entry of its depth, so the entry one level up is the latest
    // element there, which in document order is the parent. For a(0), b(1), c(2), d(1), element d
    // replaces b and finds a at depth 0.
    aposParent[posxmlatom->lDepth] = pset;
    OsXmlHandlerSet* psetParent = posxmlatom->lDepth > 0 ? aposParent[posxmlatom->lDepth - 1] : nullptr;
    for (int k = 0; k < 5; k++) {
      EOSSTS eossts = posxmlimplT->PropertyOf(posxmlatom, s_aszKinds[k], szValue, (int)sizeof szValue);
      if (eossts == OS_STS_NOMEMORY) {
        // A reference cut short would bind the wrong handler or none.
        XMLLOG(OS_LOG_ASSERT, "xml>>> template attribute '%s' is longer than %d characters...", s_aszKinds[k],
               kReferenceSize - 1);
        return OS_STS_FAIL;
      }
      const bool bPresent = eossts == OS_STS_SUCCESS;
      switch (k) {
        case 0:
          // Enter and exit handlers belong to their own element and are not taken from the parent.
          // A non-zero result from CollectCallbackInfo means failure.
          if (bPresent && CollectCallbackInfo(szValue, &pset->pvObjectEnter, &pset->osxmlcallbackfunctionEnter))
            return OS_STS_FAIL;
          break;
        case 1:
          if (bPresent && CollectCallbackInfo(szValue, &pset->pvObjectExit, &pset->osxmlcallbackfunctionExit))
            return OS_STS_FAIL;
          break;
        case 2:
          // The parent's set already holds what it took from its own parent, so looking one level
          // up is enough. A handler named at the top reaches down until an element names its own.
          if (bPresent) {
            if (CollectCallbackInfo(szValue, &pset->pvObjectUnknown, &pset->osxmlcallbackfunctionUnknown))
              return OS_STS_FAIL;
          } else if (psetParent) {
            pset->pvObjectUnknown = psetParent->pvObjectUnknown;
            pset->osxmlcallbackfunctionUnknown = psetParent->osxmlcallbackfunctionUnknown;
          }
          break;
        case 3:
          if (bPresent) {
            if (CollectCallbackInfo(szValue, &pset->pvObjectUnordered, &pset->osxmlcallbackfunctionUnordered))
              return OS_STS_FAIL;
          } else if (psetParent) {
            pset->pvObjectUnordered = psetParent->pvObjectUnordered;
            pset->osxmlcallbackfunctionUnordered = psetParent->osxmlcallbackfunctionUnordered;
          }
          break;
        default:
          if (!bPresent) break;
          // The user value is handed to the handlers as a number; the walk does not call it. Hex
          // is taken as it stands, anything else is a symbol whose address is looked up without a
          // class prefix.
          if (StartsWithHex(szValue)) {
            pset->pvNameArg = ParseHex(szValue);
          } else {
            void* pv = SharedLibraryGetProc(szValue);
            if (!pv) {
              XMLLOG(OS_LOG_ASSERT, "callback function <%s> evaluates to NULL", szValue);
              return OS_STS_FAIL;
            }
            pset->pvNameArg = (uint64_t)(uintptr_t)pv;
          }
          break;
      }
    }
  }
  posxmlimplT->Rewind();
  return OS_STS_SUCCESS;
}

// ============================================================================
// Dispatching
// ============================================================================

EOSSTS COsXmlImpl::CallHandler(void* a_pvObject, OsXmlCallbackFunction a_pfn, OsXmlAtom* a_posxmlatom, int a_lDepth,
                               uint64_t a_u64User, void* a_pvUser) {
  // A missing handler counts as success, so the walk goes on and callers need not test for one.
  if (!a_pvObject || !a_pfn) return OS_STS_SUCCESS;
  // Name and content are terminated in place for the call and put back after.
  char* szName = m_szDocument + a_posxmlatom->szName;
  char* szContent = m_szDocument + a_posxmlatom->szData;
  char* pcNameEnd = szName + a_posxmlatom->lName;
  char* pcContentEnd = szContent + a_posxmlatom->lData;
  // Both bytes are saved before either is overwritten, so the text is restored correctly even if
  // the two ends fall on the same byte.
  const char cNameEnd = *pcNameEnd;
  const char cContentEnd = *pcContentEnd;
  *pcNameEnd = '\0';
  *pcContentEnd = '\0';
  // The strings point into the document and are terminated only while the handler runs, so a
  // handler that needs them later must copy them. In <id>42</id>, the '>' after the first id and
  // the '<' after 42 are zero during the call.
  OsXmlCallback osxmlcallback{a_pvObject, m_posxmlOwner, a_lDepth, szName, szContent, a_u64User, a_pvUser};
  EOSSTS eossts = a_pfn(&osxmlcallback);
  *pcContentEnd = cContentEnd;
  *pcNameEnd = cNameEnd;
  return eossts;
}

// Walks the document and the template side by side. kMatch finds the template element for D and
// calls its enter handler, kExit calls the exit handler, and kNext moves to a sibling or back up
// to the parent. Both cursors are pushed and popped together, and n counts the levels below the
// start element. A handler ends the walk by returning non-zero, which becomes the result.
EOSSTS COsXmlImpl::Dispatch(void* a_pvUser) {
  COsXmlImpl* t = m_posxmlTemplate ? m_posxmlTemplate->m_posxmlimpl : nullptr;
  if (!t || !t->HasDocument() || !m_posxmlhandlerset) {
    XMLLOG(OS_LOG_ASSERT, "Must call DispatchLoad first...");
    return OS_STS_FAIL;
  }
  if (m_eosxmlstate.load(std::memory_order_acquire) != OS_XML_STATE_LOADED) {
    XMLLOG(OS_LOG_ASSERT, "Must call DispatchLoad first...");
    return OS_STS_FAIL;
  }
  if (!HasDocument()) {
    XMLLOG(OS_LOG_ASSERT, "Must call COsXmlImpl::DocumentLoad first...");
    return OS_STS_FAIL;
  }
  if (!Current()) return OS_STS_NOTFOUND;
  EOSSTS eossts = Push();
  if (eossts != OS_STS_SUCCESS) {
    XMLLOG(OS_LOG_ASSERT, "XML error...%d", (int)eossts);
    return OS_STS_SUCCESS;
  }
  // The walk starts at the first template element, wherever an earlier one stopped.
  t->Rewind();
  const char* szT = t->m_szDocument;
  const char* szD = m_szDocument;

  enum { kMatch, kExit, kNext } step = kMatch;
  int n = 0;
  OsXmlAtom* D = Current();
  for (;;) {
    if (step == kMatch) {
      // Search the current template level for D, from T forward, wrapping
      // to the parent's first child below the top level.
      OsXmlAtom* T = t->Current();
      // P is the template element whose children form the level being searched. The top level has
      // none, so there the search only moves forward.
      OsXmlAtom* P = n > 0 ? t->NodeLastPushed() : nullptr;
      OsXmlAtom* M = nullptr;
      OsXmlAtom* posCand = T;
      while (posCand) {
        if (SameName(szD, D, szT, posCand)) {
          M = posCand;
          break;
        }
        // With template children a, b, c and T on b, a document element a is compared with b, c
        // and then a. Coming back to T ends the search, so an unknown name cannot loop forever.
        OsXmlAtom* posNext = t->NextSibling(posCand);
        if (!posNext) posNext = P ? t->FirstChild(P) : nullptr;
        if (!posNext || posNext == T) break;
        posCand = posNext;
      }
      if (!M) {
        // Unknown: the template parent's (or top element's) handler, subtree skipped.
        OsXmlAtom* posxmlatomSet = P ? P : T;  // null for a template without elements
        OsXmlHandlerSet* pset = HandlerSetOf(posxmlatomSet);
        if (pset) {
          eossts = CallHandler(pset->pvObjectUnknown, pset->osxmlcallbackfunctionUnknown, D, n, pset->pvNameArg,
                               a_pvUser);
          if (eossts) break;
        }
        step = kNext;
        continue;
      }
      // The template cursor is left on the match because kExit reads the exit handler from there.
      t->SetCurrent(M);
      OsXmlHandlerSet* psetM = HandlerSetOf(M);
      if (M != T) {
        // The element came out of order. The handler in the parent's set is called before the
        // element's own enter handler; at the top level the match's own set is used.
        OsXmlHandlerSet* pset = HandlerSetOf(P ? P : M);
        if (pset) {
          eossts = CallHandler(pset->pvObjectUnordered, pset->osxmlcallbackfunctionUnordered, D, n,
                               pset->pvNameArg, a_pvUser);
          if (eossts) break;
        }
      }
      if (psetM) {
        eossts = CallHandler(psetM->pvObjectEnter, psetM->osxmlcallbackfunctionEnter, D, n, psetM->pvNameArg,
                             a_pvUser);
        if (eossts) break;
      }
      OsXmlAtom* posChild = FirstChild(D);
      if (!posChild) {
        step = kExit;
        continue;
      }
      // The document position is pushed first, and n and the template follow only once that has
      // worked. This keeps the levels of both cursors equal.
      eossts = Push();
      if (eossts != OS_STS_SUCCESS) {
        // The cursor stack is full: D is handled as a leaf.
        XMLLOG(OS_LOG_ASSERT, "XML error...%d", (int)eossts);
        eossts = OS_STS_SUCCESS;
        step = kExit;
        continue;
      }
      n++;
      t->Push();
      // Handlers are given m_posxmlOwner, so the document cursor should be on the element they are
      // called for.
      SetCurrent(posChild);
      OsXmlAtom* posTemplateChild = t->FirstChild(M);
      if (posTemplateChild) {
        t->SetCurrent(posTemplateChild);
        D = posChild;
        step = kMatch;
        continue;
      }
      // A template leaf: every child of D goes to M's unknown handler.
      for (OsXmlAtom* c = posChild; c; c = NextSibling(c)) {
        SetCurrent(c);
        // Nothing below c is visited, and c gets neither an enter nor an exit call.
        if (psetM) {
          eossts = CallHandler(psetM->pvObjectUnknown, psetM->osxmlcallbackfunctionUnknown, c, n, psetM->pvNameArg,
                               a_pvUser);
          if (eossts) break;
        }
      }
      // The break above leaves only the loop over the children, so the stop has to be passed on to
      // the walk here.
      if (eossts) break;
      // Undoes the descent: the cursors return to M and D, whose exit handler is called next.
      n--;
      t->Pop();
      Pop();
      step = kExit;
      continue;
    }
    if (step == kExit) {
      // The template cursor is on D's match here, either unmoved since kMatch or put back by Pop.
      OsXmlAtom* M = t->Current();
      OsXmlHandlerSet* pset = HandlerSetOf(M);
      if (pset) {
        eossts = CallHandler(pset->pvObjectExit, pset->osxmlcallbackfunctionExit, D, n, pset->pvNameArg, a_pvUser);
        if (eossts) break;
      }
      step = kNext;
      continue;
    }
    // kNext
    if (n == 0) break;
    // This is reached only below the start element, so the start element's own siblings are not
    // walked.
    OsXmlAtom* S = NextSibling(D);
    if (S) {
      SetCurrent(S);
      // The template moves on with the document and wraps to the first child after the last.
      // Template children a, b thus follow a document's a, b, a, b without a call for wrong order.
      OsXmlAtom* posTemplateNext = t->NextSibling(t->Current());
      if (!posTemplateNext) posTemplateNext = t->FirstChild(t->NodeLastPushed());
      if (posTemplateNext) t->SetCurrent(posTemplateNext);
      D = S;
      step = kMatch;
      continue;
    }
    // No sibling is left, so the parent gets its exit call now, after its children and with the
    // depth it was entered with.
    n--;
    t->Pop();
    Pop();
    D = Current();
    step = kExit;
  }
  // At the end, or stopped by a handler: the document cursor takes back one
  // saved position (the start element, or the stopping element's parent).
  t->Rewind();
  Pop();
  return eossts;
}

EOSSTS COsXmlImpl::DocumentLoadAndDispatch(const char* a_szDocument, int a_lDocumentLength, void* a_pvUser) {
  if (Load(a_szDocument, a_lDocumentLength) != OS_STS_SUCCESS) return OS_STS_XMLNOTLOADED;
  // This check of a task element runs only with debug logging on. It writes log lines and does not
  // change the result: the document is dispatched in either case.
  if (g_poslog && g_poslog->GetDebugLevel() > 0 && m_lAtomsInUse > 0 && m_posxmlatom[0].lDepth == 0 &&
      m_posxmlatom[0].eosxmltype == OS_XML_TYPE_TAG && m_posxmlatom[0].lName == 4 &&
      memcmp(m_szDocument + m_posxmlatom[0].szName, "task", 4) == 0) {
    // Atom 0 is the task element and its attributes follow, so bytes, id and reply are expected at
    // atoms 1, 2 and 3 in that order. The calls for id and reply are made just for their log
    // messages.
    int lBytes = GetTaskPropertyLong("bytes", 1);
    GetTaskPropertyLong("id", 2);
    GetTaskPropertyLong("reply", 3);
    if (lBytes >= 0 && lBytes != a_lDocumentLength)
      XMLLOG(OS_LOG_DEBUG, "***INVALID XML TASK - 'bytes' does not match length %ld", (long)a_lDocumentLength);
  }
  return Dispatch(a_pvUser);
}

// The attribute must stand at exactly this atom index, on the top level, with this name and a
// value of 20 digits. Anything else is logged and gives -1.
int COsXmlImpl::GetTaskPropertyLong(const char* a_szProperty, int a_lIndex) {
  if (a_szProperty && a_lIndex >= 0 && a_lIndex < m_lAtomsInUse) {
    const OsXmlAtom& a = m_posxmlatom[a_lIndex];
    if (a.eosxmltype == OS_XML_TYPE_PROPERTY && a.lDepth == 0 && (size_t)a.lName == strlen(a_szProperty) &&
        memcmp(m_szDocument + a.szName, a_szProperty, (size_t)a.lName) == 0 && a.lData == kTaskValueDigits) {
      uint64_t u64 = 0;
      const char* sz = m_szDocument + a.szData;
      for (int i = 0; i < kTaskValueDigits; i++) {
        if (sz[i] < '0' || sz[i] > '9') {
          XMLLOG(OS_LOG_DEBUG, "***INVALID XML TASK - '%s' must contain only digits (%d)", a_szProperty, i);
          return -1;
        }
        u64 = u64 * 10 + (uint64_t)(sz[i] - '0');
      }
      // Only the low 32 bits are returned: "00000000000000001234" gives 1234.
      return (int)(uint32_t)u64;
    }
  }
  XMLLOG(OS_LOG_DEBUG, "***INVALID XML TASK - '%s' attrib missing, invalid or not element %d",
         a_szProperty ? a_szProperty : "", a_lIndex);
  return -1;
}

// The handler sets are indexed by the template's atoms, so both are freed together. When there is
// a template the object map goes too, and objects must be added again before another DispatchLoad
// can bind them by name.
OS_HOT EOSSTS COsXmlImpl::DispatchFree() {
  OsXmlMemFree(m_posxmlhandlerset, __LINE__, OS_LOG_MEM);
  m_posxmlhandlerset = nullptr;
  m_lHandlerSets = 0;
  if (m_posxmlTemplate) {
    XMLLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posxmlTemplate);
    delete m_posxmlTemplate;
    m_posxmlTemplate = nullptr;
    OsXmlMemFree(m_posxmldispatchobject, __LINE__, OS_LOG_MEM);
    m_posxmldispatchobject = nullptr;
    m_lAllocatedObjects = 0;
  }
  return OS_STS_SUCCESS;
}
