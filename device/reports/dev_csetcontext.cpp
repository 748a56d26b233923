// dev_csetcontext.cpp: <setcontext>, accepted without effect.
#include "dev_csetcontext.h"

// Generates the handlers of setcontext from macros: enter and exit by the accept macro, the
// context child by its ACCEPTED row in the list.
#define DPSOURCE "dp_csetcontext.cpp"

CSetContext::CSetContext() = default;
CSetContext::~CSetContext() = default;

DEV_REPORT_DEFINE_ACCEPT(CSetContext, EnterSetcontext)
DEV_REPORT_DEFINE_ACCEPT(CSetContext, ExitSetcontext)

#define DEV_SETCONTEXT_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CSetContext, EnterSetcontext, __VA_ARGS__)
DEV_SETCONTEXT_CHILDREN(DEV_SETCONTEXT_DEFINE)
#undef DEV_SETCONTEXT_DEFINE

#undef DPSOURCE
