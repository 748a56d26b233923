// scanpanel_state.h: what the UI stand-in knows of the driver's side, kept
// from the tasks it receives, and how it reacts to each task.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "scanpanel_frame.h"
#include "scanpanel_script.h"

namespace scanpanel {

struct PanelState {
  std::string strUiMode;  // "" while no main form is shown
  std::string strModal;
  std::map<std::string, std::string> mapDialogs;  // open dialog type -> its last messagetype
  std::string strDeviceOnline;                    // of the last health check
  std::string strScanSource;                      // "" while not scanning
  std::string strImagesTransferred, strPageTransferred, strSheetTransferred;
  unsigned long ulHealthChecks;
  std::map<std::string, std::string> mapValues, mapContainers, mapAccesses, mapLabels;
  std::vector<std::string> vstrUndefined, vstrWindows;
  std::string strPreview;  // the held preview's report, "" without one
};

// A fresh state.
PanelState PanelNew();

// Takes in one received task (its <task> element) and fills a_preaction.
void PanelReceive(PanelState& a_s, const Script& a_script, const Element& a_task, Reaction* a_preaction);

// The state as "key value" lines (line ends inside values written as \n);
// the outbox's lines follow them in the trace.
std::string PanelDump(const PanelState& a_s);

}  // namespace scanpanel
