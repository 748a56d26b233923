// sim_multifeed.cpp: an interactive multifeed of the simulated scanner.
//
// With the setting multifeedresponse "interactiveholdpaperatexit" the
// scenario's multifeed sheet (sim_scenario.cpp: "multifeed <sheet>
// [<proposal>]") is settled with the operator. getoutput answers, in order:
// "useraction" with <useraction>show</useraction> and the sheet's
// <reportimage> for each side (shown images: "imageend" gives them back like
// any image); "endofsheet"; "useraction" with <useraction>proposal</useraction>
// and no image (the proposal is "continue" unless the scenario names
// another); then "noimageready" while the paper is held, until the device
// manager's task <userinput><useraction>X</useraction></userinput> arrives
// (answered "success"; "invalidstate" while nothing is held, "fail" for an
// action the scanner does not know). "continue" delivers the held sheet as
// normal images and the scan goes on; "endofjob" ends it with "endofoutput".
// Every task and reply is in the scanner's trace.
#include <cstring>

#include "sim_state.h"

bool SimMultifeedInteractive(SimState& a_s) {
  const char* szResponse = SimSettingValue(a_s, "multifeedresponse");
  return szResponse && strcmp(szResponse, "interactiveholdpaperatexit") == 0;
}

bool SimMultifeedOutput(SimState& a_s, const SimOutput& a_output, peer::Reply& a_reply) {
  if (a_output.m_iKind == SIM_OUTPUT_PROPOSAL) {
    a_reply.Status("useraction");
    a_reply.Append("\t<useraction>%s</useraction>\n", a_output.m_szWord);
    return true;
  }
  if (a_output.m_iKind != SIM_OUTPUT_SHOW) return false;
  SimBlock& block = a_s.m_scan.m_ablocks[a_output.m_iBlock];
  block.m_iState = SIM_BLOCK_DELIVERED;
  a_reply.Status("useraction");
  a_reply.Append("\t<useraction>show</useraction>\n%s", block.m_szReport);
  return true;
}

void SimMultifeedUserInput(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  char szAction[sizeof(a_s.m_scan.m_szUserInput)];
  if (!a_s.m_blScanning || !a_s.m_scan.m_blHolding) {
    a_reply.Status("invalidstate");
    return;
  }
  if (!peer::Element(a_szTask, "useraction", szAction, sizeof(szAction)) ||
      (strcmp(szAction, "continue") != 0 && strcmp(szAction, "endofjob") != 0)) {
    a_reply.Status("fail");
    return;
  }
  memcpy(a_s.m_scan.m_szUserInput, szAction, sizeof(szAction));
  SimScanWake(a_s);
  a_reply.Status("success");
}
