// dev_creportocpbutton.cpp: the operator-panel button pressed.
#include "dev_creportocpbutton.h"

// The button row of the header's child list becomes a handler here that stores a configuration
// number; entering and leaving the element has no effect of its own.
#define DPSOURCE "dp_creportocpbutton.cpp"

CReportOcpButton::CReportOcpButton() = default;
CReportOcpButton::~CReportOcpButton() = default;

DEV_REPORT_DEFINE_ACCEPT(CReportOcpButton, EnterReportOcpButton)
DEV_REPORT_DEFINE_ACCEPT(CReportOcpButton, ExitReportOcpButton)

#define DEV_REPORTOCPBUTTON_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportOcpButton, EnterReportOcpButton, __VA_ARGS__)
DEV_REPORTOCPBUTTON_CHILDREN(DEV_REPORTOCPBUTTON_DEFINE)
#undef DEV_REPORTOCPBUTTON_DEFINE

#undef DPSOURCE
