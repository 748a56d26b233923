// dev_csetcontext.h: CSetContext, the handler of <setcontext>: accepted, no effect.
// No state.
#pragma once

#include "os_cosxml.h"

class CSetContext {
 public:
  CSetContext();
  ~CSetContext();
  CSetContext(const CSetContext&) = delete;
  CSetContext& operator=(const CSetContext&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  long EnterSetcontext(OsXmlCallback* a_p);
  long ExitSetcontext(OsXmlCallback* a_p);
  long EnterSetcontextContext(OsXmlCallback* a_p);

  OS_EXPORT static EOSSTS CSetContext_EnterSetcontext(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CSetContext_ExitSetcontext(OsXmlCallback* a_p);
  OS_EXPORT static EOSSTS CSetContext_EnterSetcontextContext(OsXmlCallback* a_p);
};
