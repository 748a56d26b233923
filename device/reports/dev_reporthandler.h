// dev_reporthandler.h: what the report classes share: the forwarder body
// that turns a template binding into a method call, the checked context of a
// dispatch, and the rules by which device content is read and stored.
//
// A handler's context is the user pointer of CDispatch::Process: the live
// CDatabase for most reports, a DeviceLog for the log and file reports. The
// device decides which elements a reply holds, so each handler checks that
// the context is of its kind and skips the element (logged at level 64) when
// it is not, instead of writing into an object of another type.
#pragma once

#include "os_cosxml.h"

class CDatabase;
class CDbDatum;
struct DeviceLog;

// Calls a_pmethod on the object the binding names; OS_STS_FAIL without one.
template <class T>
inline EOSSTS DevReportForward(OsXmlCallback* a_posxmlcallback, long (T::*a_pmethod)(OsXmlCallback*)) {
  if (!a_posxmlcallback || !a_posxmlcallback->pvObject) return OS_STS_FAIL;
  return (EOSSTS)((static_cast<T*>(a_posxmlcallback->pvObject)->*a_pmethod)(a_posxmlcallback));
}
// Declares, inside class Class, the handler method Method and its exported
// static forwarder Class_Method, which the dispatcher binds by name.
#define DEV_REPORT_DECLARE_HANDLER(Class, Method) \
  long Method(OsXmlCallback* a_p);                \
  OS_EXPORT static EOSSTS Class##_##Method(OsXmlCallback* a_p);
// Defines the static forwarder Class::Class_Method of a handler method.
#define DEV_REPORT_FORWARDER(Class, Method) \
  EOSSTS Class::Class##_##Method(OsXmlCallback* a_p) { return DevReportForward(a_p, &Class::Method); }
// Defines a handler that only accepts its element (0, nothing changed), and
// its forwarder.
#define DEV_REPORT_DEFINE_ACCEPT(Class, Method)    \
  long Class::Method(OsXmlCallback*) { return 0; } \
  DEV_REPORT_FORWARDER(Class, Method)

// The context as the live database, or null (logged under a_szSource with the
// element's name) when it is none or something else.
CDatabase* DevReportDatabase(const OsXmlCallback* a_posxmlcallback, const char* a_szSource);
// The context as a log record, or null (logged) when it is none or the database.
DeviceLog* DevReportDeviceLog(const OsXmlCallback* a_posxmlcallback, const char* a_szSource);
// The element's content; "" when the record has none.
const char* DevReportContent(const OsXmlCallback* a_posxmlcallback);
// The content read as atoi reads it (blanks, sign, digits; 0 without digits),
// held to the range of int instead of overflowing.
int DevReportNumber(const char* a_szContent);
// Forced stores of device values: only when the model has the setting, with
// database state 1 held during the store (the setting callbacks then send
// nothing back); the state is left as the caller had it.
void DevReportForceLong(CDatabase* a_pdatabase, int a_iId, int a_iValue);
void DevReportForceString(CDatabase* a_pdatabase, int a_iId, const char* a_szText);
// The first-scan meter: stored as forced text into setting 166 when exactly
// 23 characters long; otherwise logged under a_szSource and dropped.
void DevReportFirstScanMeter(CDatabase* a_pdatabase, const char* a_szContent, const char* a_szSource);
// A validated store of a device value (SetCurrentLong) with database state 1
// held during the store, left as the caller had it afterwards.
void DevReportDeviceStoreLong(CDatabase* a_pdatabase, CDbDatum* a_pdbdatum, int a_iValue);
// Configuration entry a_szName of the common target := the content as text,
// or as a number; nothing (logged) when the context is not the database.
void DevReportConfigText(const OsXmlCallback* a_posxmlcallback, const char* a_szName, const char* a_szSource);
void DevReportConfigNumber(const OsXmlCallback* a_posxmlcallback, const char* a_szName, const char* a_szSource);
// Stores a serial number as configuration entry "serialnumber": "00000000"
// when it starts with a character other than a letter, digit, "-" or "_";
// otherwise cut at the first such character (and at 127 characters), the cut
// logged under a_szSource.
void DevReportSerialNumber(CDatabase* a_pdatabase, const char* a_szContent, const char* a_szSource);
