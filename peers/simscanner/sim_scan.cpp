// sim_scan.cpp: the scan commands of the simulated scanner.
//
// A scan runs from "scanbegin" to "scanend"; "getoutput" hands out one page
// report per call while pages are left (the scenario's "pages"), then
// "endofoutput". Page images are not generated yet: SimScanWritePage is the
// one place that will write them (a file per side and its "reportimage"),
// and the counters and meters already follow the pages handed out.
#include <cstdio>
#include <cstring>

#include "sim_state.h"

namespace {

enum { METER_PAGECOUNT = 2, METER_TRANSPORT = 5 };

// One page: its report; the image files come with the scan work.
void SimScanWritePage(SimState& a_s, int a_iPage, peer::Reply& a_reply) {
  a_reply.Status("success");
  a_reply.Append("\t<reportimage>\n\t\t<cameraid>front</cameraid>\n\t\t<pagenumber>%d</pagenumber>\n"
                 "\t</reportimage>\n",
                 a_iPage);
  a_s.m_au64Meters[METER_PAGECOUNT]++;
  a_s.m_au64Meters[METER_TRANSPORT]++;
}

}  // namespace

const char* SimScanBegin(SimState& a_s, const char* a_szTask) {
  if (!a_s.m_blSession) return "invalidstate";
  char szNotify[16];
  peer::Element(a_szTask, "notificationonly", szNotify, sizeof(szNotify));
  a_s.m_blScanning = true;
  a_s.m_iPagesLeft = strcmp(szNotify, "true") == 0 ? 0 : a_s.m_iPages;
  return "success";
}

void SimScanOutput(SimState& a_s, peer::Reply& a_reply) {
  if (!a_s.m_blScanning) {
    a_reply.Status("invalidstate");
    return;
  }
  if (a_s.m_iPagesLeft <= 0) {
    a_reply.Status("endofoutput");
    return;
  }
  int iPage = a_s.m_iPages - a_s.m_iPagesLeft + 1;
  a_s.m_iPagesLeft--;
  SimScanWritePage(a_s, iPage, a_reply);
}

void SimScanStop(SimState& a_s) { a_s.m_iPagesLeft = 0; }

void SimScanEnd(SimState& a_s, peer::Reply& a_reply) {
  bool blWas = a_s.m_blScanning;
  a_s.m_blScanning = false;
  a_s.m_iPagesLeft = 0;
  a_reply.Status("success");
  if (blWas)
    a_reply.Append("\t<reportscanend>\n\t\t<multifeedcount>0</multifeedcount>\n\t\t<patchcountfront>0</patchcountfront>\n"
                   "\t\t<patchcountrear>0</patchcountrear>\n\t</reportscanend>\n");
}
