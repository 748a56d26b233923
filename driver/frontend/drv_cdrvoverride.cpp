// drv_cdrvoverride.cpp: the override loader.
#include "drv_cdrvoverride.h"

#include <cstring>
#include <new>

#include "db_cdatabase.h"
#include "db_deviceheaders.h"
#include "drv_cdrvprocesscommands_content.h"
#include "os_coslog.h"

namespace {

// Reads an override document through a parser and turns it into three numbers in the database's
// override record. SetupDispatchTemplate registers the object and loads the template below, which
// ties elements to handlers; it has to succeed before Process can reach them. Process hands the
// database along as the callback's user pointer, so the handlers keep no state in the object and
// write straight into the record. The root handler clears the record first, then each child
// element fills its own field.
const char s_szOverrideTemplate[] =
    "<override enter='override.EnterOverride' exit='override.ExitOverride'>\n"
    "\t<documenttype enter='override.EnterDocumenttype'></documenttype>\n"
    "\t<ecdo enter='override.EnterEcdo'></ecdo>\n"
    "</override>";

// Record fields, in order.
enum { OVERRIDE_DOCUMENTTYPE = 0, OVERRIDE_ECDO = 1, OVERRIDE_ECDOCUSTOM = 2, OVERRIDE_FIELDS = 3 };

CDatabase* DatabaseOf(const OsXmlCallback* a_posxmlcallback) {
  return a_posxmlcallback ? static_cast<CDatabase*>(a_posxmlcallback->pvUser) : nullptr;
}

// The number of the entry of that name in a colour-dropout list (bounded by
// its table and its first 0 entry), 0 for none.
uint32_t FindEcdo(const void* a_pvList, int a_iEntries, const char* a_szName) {
  // A null table skips the loop and gives 0, the same answer as an unknown name. An entry numbered
  // 0 ends the list, so 0 can't be mistaken for a match.
  const DbEcdoHeader* pheader = static_cast<const DbEcdoHeader*>(a_pvList);
  for (int i = 0; pheader && i < a_iEntries && pheader[i].i32Value; i++)
    if (!strncmp(pheader[i].szEcdo, a_szName, sizeof(pheader[i].szEcdo)) &&
        strlen(a_szName) < sizeof(pheader[i].szEcdo))
      return (uint32_t)pheader[i].i32Value;
  return 0;
}

}  // namespace

// A failed parser allocation isn't reported here; SetupDispatchTemplate and Process return
// OS_STS_FAIL while the pointer is null.
COverride::COverride() : m_szTemplate(s_szOverrideTemplate), m_posxml(nullptr), m_blTemplatePending(true) {
  m_posxml = new (std::nothrow) COsXml();
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)m_posxml, (int)sizeof(COsXml), "COsXml");
}

COverride::~COverride() {
  if (m_posxml) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posxml);
  delete m_posxml;
  m_posxml = nullptr;
}

EOSSTS COverride::SetupDispatchTemplate() {
  if (!m_blTemplatePending) return OS_STS_SUCCESS;
  if (!m_posxml) return OS_STS_FAIL;
  EOSSTS eossts = m_posxml->DispatchAddObject("override", "COverride", this);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchAddObject failed...<%d>", (int)eossts);
    return eossts;
  }
  eossts = m_posxml->DispatchLoad(m_szTemplate, (int)strlen(m_szTemplate));
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchLoad failed...<%d>", (int)eossts);
    return eossts;
  }
  // Cleared only after both steps succeed, so a failure in either makes the next call repeat
  // registration and load.
  m_blTemplatePending = false;
  return OS_STS_SUCCESS;
}

EOSSTS COverride::Process(const char* a_szText, void* a_pvDatabase) {
  if (!m_posxml) return OS_STS_FAIL;
  m_posxml->SetAtomIncrement(2048);
  m_posxml->SetDispatchAtomIncrement(2048);
  EOSSTS eossts = m_posxml->DocumentLoadAndDispatch(a_szText ? a_szText : "", a_pvDatabase);
  if (eossts != OS_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "DocumentLoadAndDispatch failed...<%d>", (int)eossts);
  return eossts;
}

EOSSTS COverride::EnterOverride(OsXmlCallback* a_posxmlcallback) {
  CDatabase* pdatabase = DatabaseOf(a_posxmlcallback);
  uint32_t* pu32 = pdatabase ? pdatabase->GetOverride() : nullptr;
  if (!pu32) return OS_STS_FAIL;
  // Clears all three fields (12 bytes), so an element absent from this document reads as 0 rather
  // than keeping the previous document's value.
  memset(pu32, 0, OVERRIDE_FIELDS * sizeof(uint32_t));
  return OS_STS_SUCCESS;
}

EOSSTS COverride::ExitOverride(OsXmlCallback*) { return OS_STS_SUCCESS; }

EOSSTS COverride::EnterDocumenttype(OsXmlCallback* a_posxmlcallback) {
  CDatabase* pdatabase = DatabaseOf(a_posxmlcallback);
  const DbLookup2* pdblookup2 = pdatabase ? pdatabase->LookupEdbid(DB_ID_DOCUMENTTYPE) : nullptr;
  if (!pdblookup2) {
    OSLOG(OS_LOG_ERROR, "Unable to find lookup for DB_ID_DOCUMENTTYPE");
    return OS_STS_FAIL;
  }
  const DbLookup2Enum* pdblookup2enum = pdatabase->LookupLexiconEnum(pdblookup2, DrvContent(a_posxmlcallback));
  if (!pdblookup2enum) {
    OSLOG(OS_LOG_ERROR, "Unable to find LookupLexiconEnum for %s", DrvContent(a_posxmlcallback));
    return OS_STS_FAIL;
  }
  // Relies on EnterOverride having run first, since that handler fails when there is no record.
  pdatabase->GetOverride()[OVERRIDE_DOCUMENTTYPE] = pdblookup2enum->u32Value;
  return OS_STS_SUCCESS;
}

EOSSTS COverride::EnterEcdo(OsXmlCallback* a_posxmlcallback) {
  CDatabase* pdatabase = DatabaseOf(a_posxmlcallback);
  if (!pdatabase || !pdatabase->GetOverride()) return OS_STS_FAIL;
  const char* szName = DrvContent(a_posxmlcallback);
  // A name in both lists sets only the custom field: found as custom entry 5, it leaves a freshly
  // cleared record with ecdo 0 and ecdocustom 5.
  uint32_t u32 = FindEcdo(pdatabase->DeviceGetEcdoCustomHeader(), DB_ECDOCUSTOM_HEADERS, szName);
  if (u32) {
    pdatabase->GetOverride()[OVERRIDE_ECDOCUSTOM] = u32;
    return OS_STS_SUCCESS;
  }
  u32 = FindEcdo(pdatabase->DeviceGetEcdoHeader(), DB_ECDO_HEADERS, szName);
  if (u32) {
    pdatabase->GetOverride()[OVERRIDE_ECDO] = u32;
    return OS_STS_SUCCESS;
  }
  OSLOG(OS_LOG_ERROR, "Unable to find ecdo for %s", szName);
  return OS_STS_FAIL;
}

// Static entry points recover the object from the callback's pvObject, the one given to
// DispatchAddObject. A new element needs a template line, a handler and a forwarder with matching
// names.
#define DRV_OVERRIDE_FORWARDER(name)                                                    \
  EOSSTS COverride::COverride_##name(OsXmlCallback* a_posxmlcallback) {                 \
    COverride* p = a_posxmlcallback ? static_cast<COverride*>(a_posxmlcallback->pvObject) : nullptr; \
    return p ? p->name(a_posxmlcallback) : OS_STS_FAIL;                                 \
  }
DRV_OVERRIDE_FORWARDER(EnterOverride)
DRV_OVERRIDE_FORWARDER(ExitOverride)
DRV_OVERRIDE_FORWARDER(EnterDocumenttype)
DRV_OVERRIDE_FORWARDER(EnterEcdo)
#undef DRV_OVERRIDE_FORWARDER
