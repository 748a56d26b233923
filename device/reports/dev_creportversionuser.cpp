// dev_creportversionuser.cpp: the component versions of the answering side.
#include "dev_creportversionuser.h"

// Generates a storing handler for each row of the component list, so a further plain component
// needs a row there and no code here; the element's own enter and exit only accept.
#define DPSOURCE "dp_creportversionuser.cpp"

CReportVersionUser::CReportVersionUser() = default;
CReportVersionUser::~CReportVersionUser() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportVersionUser, EnterReportversionuser)
DEV_REPORT_DEFINE_ACCEPT(CReportVersionUser, ExitReportversionuser)

#define DEV_REPORTVERSIONUSER_DEFINE(...) \
  DEV_REPORT_DEFINE_CHILD(CReportVersionUser, EnterReportversionuser, __VA_ARGS__)
DEV_REPORTVERSIONUSER_CHILDREN(DEV_REPORTVERSIONUSER_DEFINE)
#undef DEV_REPORTVERSIONUSER_DEFINE

#undef DPSOURCE
