// dev_dispatch_template.cpp: the report and output templates of the report
// parser. Each element stands on a line of its own, indented by one tab per
// level; "enter" and "exit" name the registered report object and the
// handler method, which the dispatcher binds to the forwarder
// Class_Method. The plain children of a report come from its list; nested
// elements and the children of handlers with logic of their own are written
// out here.
#include "dev_dispatch_template.h"

#include "dev_creportcalibrate.h"
#include "dev_creportcalibrateend.h"
#include "dev_creportcommands.h"
#include "dev_creportconfig_children.h"
#include "dev_creportdebuglog.h"
#include "dev_creportdiagnostic.h"
#include "dev_creportenum.h"
#include "dev_creportlampstatus.h"
#include "dev_creportlog.h"
#include "dev_creportocpbutton.h"
#include "dev_creportmeter.h"
#include "dev_creportrange.h"
#include "dev_creportscanend.h"
#include "dev_creportserialnumber.h"
#include "dev_creportsimulationflatbed.h"
#include "dev_creportstatus.h"
#include "dev_creportstring.h"
#include "dev_creportversion.h"
#include "dev_creportversionuser.h"
#include "dev_csetcontext.h"

namespace {

// Each report's children, bound to its handlers.
#define DEV_TEMPLATE_CALIBRATE(...) DEV_REPORT_TEMPLATE_CHILD(reportcalibrate, EnterReportcalibrate, __VA_ARGS__)
// Each of these macros is handed to a report's child list, which calls it once per row. The macro
// adds the registered object name and the start of the handler name; the row adds the suffix and
// the tag. For setcontext, the row with suffix Context and tag "context" thus names
// setcontext.EnterSetcontextContext. The result must be string literals only, because it stands
// between the literals of the template. The same list declares and defines the handlers in the
// class, so a row added there reaches the template without a change here.
#define DEV_TEMPLATE_CALIBRATEEND(...) DEV_REPORT_TEMPLATE_CHILD(reportcalibrateend, EnterReportcalibrateend, __VA_ARGS__)
#define DEV_TEMPLATE_COMMANDS(...) DEV_REPORT_TEMPLATE_CHILD(reportcommands, EnterReportcommands, __VA_ARGS__)
// This list comes from dev_creportconfig_children.h, a header apart from that of the class.
#define DEV_TEMPLATE_CONFIG(...) DEV_REPORT_TEMPLATE_CHILD(reportconfig, EnterReportconfig, __VA_ARGS__)
#define DEV_TEMPLATE_DEBUGLOG(...) DEV_REPORT_TEMPLATE_CHILD(reportdebuglog, EnterReportdebuglog, __VA_ARGS__)
// Covers only the plain children directly under reportdiagnostic. Its diagnostictype and
// diagnosticvalue elements are written out in the template after the list, and its datafile
// children have the macro below.
#define DEV_TEMPLATE_DIAGNOSTIC(...) DEV_REPORT_TEMPLATE_CHILD(reportdiagnostic, EnterReportdiagnostic, __VA_ARGS__)
// For rows that stand inside datafile, one level deeper than the plain children, so they need the
// grandchild form. The handlers still belong to the reportdiagnostic object, since datafile has no
// object of its own.
#define DEV_TEMPLATE_DIAGNOSTIC_DATAFILE(...) \
  DEV_REPORT_TEMPLATE_GRANDCHILD(reportdiagnostic, EnterReportdiagnostic, __VA_ARGS__)
// Used for the children directly under reportlog; what stands inside its datafile goes through the
// next macro.
#define DEV_TEMPLATE_LOG(...) DEV_REPORT_TEMPLATE_CHILD(reportlog, EnterReportlog, __VA_ARGS__)
// Binds the plain children of a log's datafile. The filename element there is written out by hand
// ahead of them.
#define DEV_TEMPLATE_LOG_DATAFILE(...) DEV_REPORT_TEMPLATE_GRANDCHILD(reportlog, EnterReportlog, __VA_ARGS__)
#define DEV_TEMPLATE_ENUM(...) DEV_REPORT_TEMPLATE_CHILD(reportenum, EnterReportenum, __VA_ARGS__)
#define DEV_TEMPLATE_LAMPSTATUS(...) DEV_REPORT_TEMPLATE_CHILD(reportlampstatus, EnterReportlampstatus, __VA_ARGS__)
#define DEV_TEMPLATE_METER(...) DEV_REPORT_TEMPLATE_CHILD(reportmeter, EnterReportmeter, __VA_ARGS__)
// The method names of this report are spelled with capitals, EnterReportOcpButton, while its tag
// and object name are all lower case. The prefix has to match the methods exactly, or the name in
// the template would fit no forwarder.
#define DEV_TEMPLATE_OCPBUTTON(...) DEV_REPORT_TEMPLATE_CHILD(reportocpbutton, EnterReportOcpButton, __VA_ARGS__)
#define DEV_TEMPLATE_RANGE(...) DEV_REPORT_TEMPLATE_CHILD(reportrange, EnterReportrange, __VA_ARGS__)
#define DEV_TEMPLATE_SCANEND(...) DEV_REPORT_TEMPLATE_CHILD(reportscanend, EnterReportscanend, __VA_ARGS__)
#define DEV_TEMPLATE_SERIALNUMBER(...) DEV_REPORT_TEMPLATE_CHILD(reportserialnumber, EnterReportserialnumber, __VA_ARGS__)
// Object name and prefix lack the word "report" here, matching the "setcontext" row of the
// registration table.
#define DEV_TEMPLATE_SETCONTEXT(...) DEV_REPORT_TEMPLATE_CHILD(setcontext, EnterSetcontext, __VA_ARGS__)
#define DEV_TEMPLATE_SIMULATIONFLATBED(...) DEV_REPORT_TEMPLATE_CHILD(reportsimulationflatbed, EnterReportsimulationflatbed, __VA_ARGS__)
// Used by both templates, so it stays defined until after the output template, while the other
// macros end after the report template.
#define DEV_TEMPLATE_STATUS(...) DEV_REPORT_TEMPLATE_CHILD(reportstatus, EnterReportstatus, __VA_ARGS__)
// Both rows of this list are of the ACCEPTED kind; they are in the template so that the elements
// have handlers, not to store anything.
#define DEV_TEMPLATE_STRING(...) DEV_REPORT_TEMPLATE_CHILD(reportstring, EnterReportstring, __VA_ARGS__)
// Supplies versiontext alone. The versionnumber element is written out because its handler formats
// the content before storing it.
#define DEV_TEMPLATE_VERSION(...) DEV_REPORT_TEMPLATE_CHILD(reportversion, EnterReportversion, __VA_ARGS__)
#define DEV_TEMPLATE_VERSIONUSER(...) DEV_REPORT_TEMPLATE_CHILD(reportversionuser, EnterReportversionuser, __VA_ARGS__)

// Mirrors the nesting of a reply. Adjacent literals and macro results join into one string, so
// each line needs its own tabs and newline. Every object named here must be registered by
// SetupDispatchTemplate before the load. Elements such as simulate and resource name no handler
// and only give their children a place. The simflag element and the log's datafile have an exit
// but no enter: their work is done at the closing tag, after the child elements have been seen.
// Several reports, among them reportinquiry, reportmessage and reportmeter, have an enter handler
// and no exit.
const char s_szReportTemplate[] =
    "<task enter='task.EnterTask' exit='task.ExitTask'>\n"
    "\t<reportstatus enter='reportstatus.EnterReportstatus' exit='reportstatus.ExitReportstatus'>\n"
    DEV_REPORTSTATUS_CHILDREN(DEV_TEMPLATE_STATUS)
    "\t</reportstatus>\n"
    "\t<reportcalibrate enter='reportcalibrate.EnterReportcalibrate' exit='reportcalibrate.ExitReportcalibrate'>\n"
    DEV_REPORTCALIBRATE_CHILDREN(DEV_TEMPLATE_CALIBRATE)
    "\t</reportcalibrate>\n"
    "\t<reportcalibrateend enter='reportcalibrateend.EnterReportcalibrateend' exit='reportcalibrateend.ExitReportcalibrateend'>\n"
    DEV_REPORTCALIBRATEEND_CHILDREN(DEV_TEMPLATE_CALIBRATEEND)
    "\t</reportcalibrateend>\n"
    "\t<reportcartridgedetected enter='reportcartridgedetected.EnterReportcartridgedetected' exit='reportcartridgedetected.ExitReportcartridgedetected'>\n"
    "\t\t<printer enter='reportcartridgedetected.EnterReportcartridgedetectedPrinter'>\n"
    "\t\t\t<value enter='reportcartridgedetected.EnterReportcartridgedetectedPrinterValue'></value>\n"
    "\t\t</printer>\n"
    "\t</reportcartridgedetected>\n"
    "\t<reportcommands enter='reportcommands.EnterReportcommands' exit='reportcommands.ExitReportcommands'>\n"
    DEV_REPORTCOMMANDS_CHILDREN(DEV_TEMPLATE_COMMANDS)
    "\t</reportcommands>\n"
    "\t<reportconfig enter='reportconfig.EnterReportconfig' exit='reportconfig.ExitReportconfig'>\n"
    DEV_REPORTCONFIG_CHILDREN(DEV_TEMPLATE_CONFIG)
    "\t</reportconfig>\n"
    "\t<reportdebuglog enter='reportdebuglog.EnterReportdebuglog' exit='reportdebuglog.ExitReportdebuglog'>\n"
    DEV_REPORTDEBUGLOG_CHILDREN(DEV_TEMPLATE_DEBUGLOG)
    "\t</reportdebuglog>\n"
    "\t<reportdiagnostic enter='reportdiagnostic.EnterReportdiagnostic' exit='reportdiagnostic.ExitReportdiagnostic'>\n"
    DEV_REPORTDIAGNOSTIC_CHILDREN(DEV_TEMPLATE_DIAGNOSTIC)
    "\t\t<diagnostictype enter='reportdiagnostic.EnterReportdiagnosticDiagnostictype'></diagnostictype>\n"
    "\t\t<diagnosticvalue enter='reportdiagnostic.EnterReportdiagnosticDiagnosticvalue'></diagnosticvalue>\n"
    "\t\t<datafile>\n"
    DEV_REPORTDIAGNOSTIC_DATAFILE_CHILDREN(DEV_TEMPLATE_DIAGNOSTIC_DATAFILE)
    "\t\t</datafile>\n"
    "\t</reportdiagnostic>\n"
    "\t<reportenum enter='reportenum.EnterReportenum' exit='reportenum.ExitReportenum'>\n"
    DEV_REPORTENUM_CHILDREN(DEV_TEMPLATE_ENUM)
    "\t</reportenum>\n"
    "\t<reportinquiry enter='reportinquiry.EnterReportinquiry'></reportinquiry>\n"
    "\t<reportinterfaceopen enter='reportinterfaceopen.EnterReportinterfaceopen' exit='reportinterfaceopen.ExitReportinterfaceopen'>\n"
    "\t\t<simulate>\n"
    "\t\t\t<simulation enter='reportinterfaceopen.EnterReportinterfaceopenSimulateSimulation'></simulation>\n"
    "\t\t\t<simmodel enter='reportinterfaceopen.EnterReportinterfaceopenSimulateSimmodel'></simmodel>\n"
    "\t\t\t<simflatbed enter='reportinterfaceopen.EnterReportinterfaceopenSimulateSimflatbed'></simflatbed>\n"
    "\t\t\t<simflatbedintegrated enter='reportinterfaceopen.EnterReportinterfaceopenSimulateSimflatbedIntegrated'></simflatbedintegrated>\n"
    "\t\t\t<simflag exit='reportinterfaceopen.ExitReportinterfaceopenSimulateSimflag'>\n"
    "\t\t\t\t<id enter='reportinterfaceopen.EnterReportinterfaceopenSimulateSimflagId'></id>\n"
    "\t\t\t\t<value enter='reportinterfaceopen.EnterReportinterfaceopenSimulateSimflagValue'></value>\n"
    "\t\t\t\t<text enter='reportinterfaceopen.EnterReportinterfaceopenSimulateSimflagText'></text>\n"
    "\t\t\t</simflag>\n"
    "\t\t</simulate>\n"
    "\t</reportinterfaceopen>\n"
    "\t<reportlampstatus enter='reportlampstatus.EnterReportlampstatus' exit='reportlampstatus.ExitReportlampstatus'>\n"
    DEV_REPORTLAMPSTATUS_CHILDREN(DEV_TEMPLATE_LAMPSTATUS)
    "\t</reportlampstatus>\n"
    "\t<reportlog enter='reportlog.EnterReportlog' exit='reportlog.ExitReportlog'>\n"
    DEV_REPORTLOG_CHILDREN(DEV_TEMPLATE_LOG)
    "\t\t<datafile exit='reportlog.ExitReportlogDatafile'>\n"
    "\t\t\t<filename enter='reportlog.EnterReportlogDatafileFilename'></filename>\n"
    DEV_REPORTLOG_DATAFILE_CHILDREN(DEV_TEMPLATE_LOG_DATAFILE)
    "\t\t</datafile>\n"
    "\t</reportlog>\n"
    "\t<reportmessage enter='reportmessage.EnterReportMessage'></reportmessage>\n"
    "\t<reportocpbutton enter='reportocpbutton.EnterReportOcpButton' exit='reportocpbutton.ExitReportOcpButton'>\n"
    DEV_REPORTOCPBUTTON_CHILDREN(DEV_TEMPLATE_OCPBUTTON)
    "\t</reportocpbutton>\n"
    "\t<reportrange enter='reportrange.EnterReportrange' exit='reportrange.ExitReportrange'>\n"
    DEV_REPORTRANGE_CHILDREN(DEV_TEMPLATE_RANGE)
    "\t</reportrange>\n"
    "\t<reportscanend enter='reportscanend.EnterReportscanend' exit='reportscanend.ExitReportscanend'>\n"
    DEV_REPORTSCANEND_CHILDREN(DEV_TEMPLATE_SCANEND)
    "\t</reportscanend>\n"
    "\t<reportsimulationflatbed enter='reportsimulationflatbed.EnterReportsimulationflatbed' exit='reportsimulationflatbed.ExitReportsimulationflatbed'>\n"
    DEV_REPORTSIMULATIONFLATBED_CHILDREN(DEV_TEMPLATE_SIMULATIONFLATBED)
    "\t</reportsimulationflatbed>\n"
    "\t<reportstring enter='reportstring.EnterReportstring' exit='reportstring.ExitReportstring'>\n"
    DEV_REPORTSTRING_CHILDREN(DEV_TEMPLATE_STRING)
    "\t</reportstring>\n"
    "\t<reportversion enter='reportversion.EnterReportversion' exit='reportversion.ExitReportversion'>\n"
    "\t\t<versionnumber enter='reportversion.EnterReportversionVersionnumber'></versionnumber>\n"
    DEV_REPORTVERSION_CHILDREN(DEV_TEMPLATE_VERSION)
    "\t</reportversion>\n"
    "\t<reportversionuser enter='reportversionuser.EnterReportversionuser' exit='reportversionuser.ExitReportversionuser'>\n"
    DEV_REPORTVERSIONUSER_CHILDREN(DEV_TEMPLATE_VERSIONUSER)
    "\t</reportversionuser>\n"
    "\t<setcontext enter='setcontext.EnterSetcontext' exit='setcontext.ExitSetcontext'>\n"
    DEV_SETCONTEXT_CHILDREN(DEV_TEMPLATE_SETCONTEXT)
    "\t</setcontext>\n"
    "\t<reportresource enter='reportresource.EnterReportresource' exit='reportresource.ExitReportresource'>\n"
    "\t\t<flatbed enter='reportresource.EnterReportresourceFlatbed'></flatbed>\n"
    "\t\t<resource>\n"
    "\t\t\t<devicetype enter='reportresource.EnterReportresourceResourceDevicetype'></devicetype>\n"
    "\t\t\t<devicefilename enter='reportresource.EnterReportresourceResourceDevicefilename'></devicefilename>\n"
    "\t\t</resource>\n"
    "\t</reportresource>\n"
    "\t<reportsetupend enter='reportsetupend.EnterReportsetupend'></reportsetupend>\n"
    "\t<reportmeter enter='reportmeter.EnterReportmeter'>\n"
    DEV_REPORTMETER_CHILDREN(DEV_TEMPLATE_METER)
    "\t</reportmeter>\n"
    "\t<reportserialnumber enter='reportserialnumber.EnterReportserialnumber'>\n"
    DEV_REPORTSERIALNUMBER_CHILDREN(DEV_TEMPLATE_SERIALNUMBER)
    "\t</reportserialnumber>\n"
    "</task>\n";

#undef DEV_TEMPLATE_CALIBRATE
#undef DEV_TEMPLATE_CALIBRATEEND
#undef DEV_TEMPLATE_COMMANDS
#undef DEV_TEMPLATE_CONFIG
#undef DEV_TEMPLATE_DEBUGLOG
#undef DEV_TEMPLATE_DIAGNOSTIC
#undef DEV_TEMPLATE_DIAGNOSTIC_DATAFILE
#undef DEV_TEMPLATE_LOG
#undef DEV_TEMPLATE_LOG_DATAFILE
#undef DEV_TEMPLATE_ENUM
#undef DEV_TEMPLATE_LAMPSTATUS
#undef DEV_TEMPLATE_METER
#undef DEV_TEMPLATE_OCPBUTTON
#undef DEV_TEMPLATE_RANGE
#undef DEV_TEMPLATE_SCANEND
#undef DEV_TEMPLATE_SERIALNUMBER
#undef DEV_TEMPLATE_SETCONTEXT
#undef DEV_TEMPLATE_SIMULATIONFLATBED
#undef DEV_TEMPLATE_STRING
#undef DEV_TEMPLATE_VERSION
#undef DEV_TEMPLATE_VERSIONUSER

// A cut-down form of the report template holding the task and its status. The status children come
// from the same list as above, so both templates take the same status elements. The names are the
// same too; which status object receives the result is decided by the registration in
// SetupDispatchOutput, not by this text.
const char s_szOutputTemplate[] =
    "<task enter='task.EnterTask' exit='task.ExitTask'>\n"
    "\t<reportstatus enter='reportstatus.EnterReportstatus' exit='reportstatus.ExitReportstatus'>\n"
    DEV_REPORTSTATUS_CHILDREN(DEV_TEMPLATE_STATUS)
    "\t</reportstatus>\n"
    "</task>\n";

#undef DEV_TEMPLATE_STATUS

}  // namespace

// sizeof counts the terminating zero, so one is taken off to give the length of the text: "abc"
// would have size 4 and length 3. This works only while the template is declared as an array; for
// a pointer, sizeof would give the pointer's size. The text has static storage, so the result
// stays valid for the whole run and the caller must not free it. A caller that does not need the
// length may pass null.
const char* DevDispatchReportTemplate(int* a_piLength) {
  if (a_piLength) *a_piLength = (int)sizeof(s_szReportTemplate) - 1;
  return s_szReportTemplate;
}

// Same contract as DevDispatchReportTemplate: static text that the caller does not own, and a
// length without the terminating zero, written only when a_piLength is not null.
const char* DevDispatchOutputTemplate(int* a_piLength) {
  if (a_piLength) *a_piLength = (int)sizeof(s_szOutputTemplate) - 1;
  return s_szOutputTemplate;
}
