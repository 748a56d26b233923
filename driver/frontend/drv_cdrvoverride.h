// drv_cdrvoverride.h: the override loader. An override document
// ("<override><documenttype>photo</documenttype><ecdo>name</ecdo></override>")
// names what the device is told regardless of the settings; the loader writes
// it into the database's override record (document type, colour-dropout
// entry, custom colour-dropout entry; 0 each for none). The template binds
// the handlers through the exported forwarders COverride_<handler>.
#pragma once

#include "os_cosxml.h"
#include "os_def.h"

class COverride {
 public:
  // Takes the template and a parser of its own ("mem>>>" traced).
  COverride();
  ~COverride();
  COverride(const COverride&) = delete;
  COverride& operator=(const COverride&) = delete;

  // Registers this object and loads the template the first time: 0, or the
  // parser's status (logged; tried again at the next call).
  EOSSTS SetupDispatchTemplate();
  // Loads the document into the record of a_pvDatabase (a CDatabase): 0, or
  // the parser's status (logged; what was set before the failure stays).
  EOSSTS Process(const char* a_szText, void* a_pvDatabase);

  // The element handlers: the record cleared at the root, the document type
  // by its value word, the colour-dropout entry by name (custom list first).
  EOSSTS EnterOverride(OsXmlCallback* a_posxmlcallback);
  EOSSTS ExitOverride(OsXmlCallback* a_posxmlcallback);
  EOSSTS EnterDocumenttype(OsXmlCallback* a_posxmlcallback);
  EOSSTS EnterEcdo(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS COverride_EnterOverride(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS COverride_ExitOverride(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS COverride_EnterDocumenttype(OsXmlCallback* a_posxmlcallback);
  OS_EXPORT static EOSSTS COverride_EnterEcdo(OsXmlCallback* a_posxmlcallback);

 private:
  const char* m_szTemplate;
  COsXml* m_posxml;
  bool m_blTemplatePending;
};
