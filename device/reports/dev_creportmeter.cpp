// dev_creportmeter.cpp: the usage meters of the device, stored as their rows say.
#include "dev_creportmeter.h"

#include "db_cdatabase.h"

#define DPSOURCE "dp_creportmeter.cpp"

CReportMeter::CReportMeter() = default;
CReportMeter::~CReportMeter() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportMeter, EnterReportmeter)

#define DEV_REPORTMETER_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportMeter, EnterReportmeter, __VA_ARGS__)
DEV_REPORTMETER_CHILDREN(DEV_REPORTMETER_DEFINE)
#undef DEV_REPORTMETER_DEFINE

#undef DPSOURCE
