// dev_creportversion.h: CReportVersion, the handler of <reportversion>: the version text and
// number of the answering side (the flatbed when setting 106 FIRMWARE is 2,
// the scanner otherwise), for the database's version store. The context is
// the CDatabase. No state.
#pragma once

#include "dev_reportstore.h"
#include "dev_versionstore.h"

// The children stored as they stand, in template order, rows as
// dev_reportstore.h describes (<versionnumber>, formatted first, is
// hand-written).
#define DEV_REPORTVERSION_CHILDREN(X) X(Versiontext, "versiontext", VERSION, DEV_VERSION_TEXT, nullptr)

class CReportVersion {
 public:
  CReportVersion();
  ~CReportVersion();
  CReportVersion(const CReportVersion&) = delete;
  CReportVersion& operator=(const CReportVersion&) = delete;

  // A version number as it is kept: a text holding "." as it stands; any
  // other read as an integer V and written "V/1000000.(V%1000000)/10000",
  // followed by ".(V%10000)/100.(V%100)" when V%100 is not 0, else by
  // ".(V%10000)/100" when that is not 0 (15110000 gives "15.11", 15110002
  // "15.11.0.2"). False (logged, a_szVersion empty) for a text of
  // DEV_VERSION_NUMBERSIZE characters or more, or an a_sizetVersion too small.
  static bool FormatVersionNumber(const char* a_szContent, char* a_szVersion, size_t a_sizetVersion);

  // Accepted so that a reply holding them dispatches cleanly: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportVersion, EnterReportversion)
  DEV_REPORT_DECLARE_HANDLER(CReportVersion, ExitReportversion)
  // EnterReportversionVersiontext and its forwarder: the answering side's
  // version text := content; 0.
#define DEV_REPORTVERSION_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportVersion, EnterReportversion, __VA_ARGS__)
  DEV_REPORTVERSION_CHILDREN(DEV_REPORTVERSION_DECLARE)
#undef DEV_REPORTVERSION_DECLARE
  // The answering side's version number and firmware version := the content
  // as FormatVersionNumber writes it; 0.
  DEV_REPORT_DECLARE_HANDLER(CReportVersion, EnterReportversionVersionnumber)
};
