// dev_creportserialnumber.cpp: the scanner's serial number.
#include "dev_creportserialnumber.h"

// The serial number's row expands here into a handler that cleans the content before it becomes a
// configuration entry; entering the element changes nothing.
#define DPSOURCE "dp_creportserialnumber.cpp"

CReportSerialNumber::CReportSerialNumber() = default;
CReportSerialNumber::~CReportSerialNumber() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportSerialNumber, EnterReportserialnumber)

#define DEV_REPORTSERIALNUMBER_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportSerialNumber, EnterReportserialnumber, __VA_ARGS__)
DEV_REPORTSERIALNUMBER_CHILDREN(DEV_REPORTSERIALNUMBER_DEFINE)
#undef DEV_REPORTSERIALNUMBER_DEFINE

#undef DPSOURCE
