// dev_csetcontext.h: CSetContext, the handler of <setcontext>: accepted, no effect.
// No state.
#pragma once

#include "dev_reportstore.h"

// The children in template order, rows as dev_reportstore.h describes.
#define DEV_SETCONTEXT_CHILDREN(X) \
  X(Context, "context", ACCEPTED, 0, nullptr)

class CSetContext {
 public:
  CSetContext();
  ~CSetContext();
  CSetContext(const CSetContext&) = delete;
  CSetContext& operator=(const CSetContext&) = delete;

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CSetContext, EnterSetcontext)
  DEV_REPORT_DECLARE_HANDLER(CSetContext, ExitSetcontext)
  // EnterSetcontext<Suffix> and its forwarder: 0, nothing changed.
#define DEV_SETCONTEXT_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CSetContext, EnterSetcontext, __VA_ARGS__)
  DEV_SETCONTEXT_CHILDREN(DEV_SETCONTEXT_DECLARE)
#undef DEV_SETCONTEXT_DECLARE
};
