// dev_creportconfig.h: CReportConfig, the handler of <reportconfig>: the
// configuration values a scanner reports about itself (model, connection,
// serial number, feeder, multifeed, imprinter, patches, power time-outs,
// meters, magnification, clock), stored into the settings database or its
// model configuration. The context is the CDatabase. No state.
//
// Every handler returns 0: a child the model lacks, a word outside the
// child's list or a value the setting refuses changes nothing, and the reply
// goes on. The children and how each is stored are listed in
// dev_creportconfig_children.h.
#pragma once

#include "dev_creportconfig_children.h"
#include "dev_reportstore.h"

class CReportConfig {
 public:
  CReportConfig();
  ~CReportConfig();
  CReportConfig(const CReportConfig&) = delete;
  CReportConfig& operator=(const CReportConfig&) = delete;

  // <reportconfig> itself: 0, nothing changed.
  DEV_REPORT_DECLARE_HANDLER(CReportConfig, EnterReportconfig)
  DEV_REPORT_DECLARE_HANDLER(CReportConfig, ExitReportconfig)

  // One handler per child, EnterReportconfig<Suffix>, each storing its
  // child's content as its row says, and its forwarder.
#define DEV_REPORTCONFIG_DECLARE(...) DEV_REPORT_DECLARE_CHILD(CReportConfig, EnterReportconfig, __VA_ARGS__)
  DEV_REPORTCONFIG_CHILDREN(DEV_REPORTCONFIG_DECLARE)
#undef DEV_REPORTCONFIG_DECLARE
};
