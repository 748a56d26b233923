// dev_creportstring.cpp: <reportstring>, accepted without effect.
#include "dev_creportstring.h"

// Generates the handlers for reportstring and its children from macros: the accept macro covers
// the element's enter and exit, the child macro each row of the list.
#define DPSOURCE "dp_creportstring.cpp"

CReportString::CReportString() = default;
CReportString::~CReportString() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportString, EnterReportstring)
DEV_REPORT_DEFINE_ACCEPT(CReportString, ExitReportstring)

#define DEV_REPORTSTRING_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportString, EnterReportstring, __VA_ARGS__)
DEV_REPORTSTRING_CHILDREN(DEV_REPORTSTRING_DEFINE)
#undef DEV_REPORTSTRING_DEFINE

#undef DPSOURCE
