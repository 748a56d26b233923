// dev_creportlampstatus.cpp: the lamp warm-up time.
#include "dev_creportlampstatus.h"

// The one row of the header's child list expands here into the handler that stores the
// configuration number; the enter and exit handlers of the element itself change nothing.
#define DPSOURCE "dp_creportlampstatus.cpp"

CReportLampStatus::CReportLampStatus() = default;
CReportLampStatus::~CReportLampStatus() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportLampStatus, EnterReportlampstatus)
DEV_REPORT_DEFINE_ACCEPT(CReportLampStatus, ExitReportlampstatus)

#define DEV_REPORTLAMPSTATUS_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportLampStatus, EnterReportlampstatus, __VA_ARGS__)
DEV_REPORTLAMPSTATUS_CHILDREN(DEV_REPORTLAMPSTATUS_DEFINE)
#undef DEV_REPORTLAMPSTATUS_DEFINE

#undef DPSOURCE
