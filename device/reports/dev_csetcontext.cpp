// dev_csetcontext.cpp: <setcontext>, accepted without effect.
#include "dev_csetcontext.h"

#include "dev_reporthandler.h"

CSetContext::CSetContext() = default;
CSetContext::~CSetContext() = default;

long CSetContext::EnterSetcontext(OsXmlCallback*) { return 0; }
long CSetContext::ExitSetcontext(OsXmlCallback*) { return 0; }
long CSetContext::EnterSetcontextContext(OsXmlCallback*) { return 0; }

DEV_REPORT_FORWARDER(CSetContext, EnterSetcontext)
DEV_REPORT_FORWARDER(CSetContext, ExitSetcontext)
DEV_REPORT_FORWARDER(CSetContext, EnterSetcontextContext)
