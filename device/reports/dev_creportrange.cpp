// dev_creportrange.cpp: <reportrange>, accepted without effect.
#include "dev_creportrange.h"

// Expands the header's four child rows, beside the element's enter and exit, into handlers that
// return 0 and store nothing from the reply.
#define DPSOURCE "dp_creportrange.cpp"

CReportRange::CReportRange() = default;
CReportRange::~CReportRange() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportRange, EnterReportrange)
DEV_REPORT_DEFINE_ACCEPT(CReportRange, ExitReportrange)

#define DEV_REPORTRANGE_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportRange, EnterReportrange, __VA_ARGS__)
DEV_REPORTRANGE_CHILDREN(DEV_REPORTRANGE_DEFINE)
#undef DEV_REPORTRANGE_DEFINE

#undef DPSOURCE
