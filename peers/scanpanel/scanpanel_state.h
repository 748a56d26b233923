// scanpanel_state.h: what the UI stand-in knows of the driver's side, kept
// from the tasks it receives, and how it reacts to each task.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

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
  unsigned long long u64NextId;
  std::map<unsigned long long, std::string> mapSent;  // our task ids -> their command
  std::map<std::string, std::string> mapReplies;      // command -> the status of its last reply
  unsigned long ulTasksIn, ulTasksOut;
};

// What a received task makes the stand-in do.
struct Reaction {
  std::vector<Action> vactions;
  std::vector<std::string> vnotes;  // lines for the trace
  bool blExit;                      // uiexit, honoured
};

// A fresh state: ids from 1.
PanelState PanelNew();

// Takes in one received task (a_sizet bytes, framed) and fills a_preaction;
// rules of the script that fire are marked.
void PanelReceive(PanelState& a_s, Script& a_script, const char* a_pch, size_t a_sizet, Reaction* a_preaction);

// The bytes an action sends ("" for an action that sends nothing); a task
// gets the next id, and its command is remembered for the reply.
std::string PanelBuild(PanelState& a_s, const Action& a_action);

// An action sending a command with these children.
Action PanelCommand(const std::string& a_strCommand,
                    const std::vector<std::pair<std::string, std::string>>& a_vchildren = {}, unsigned a_uDelayMs = 0);

// The state as "key value" lines (line ends inside values written as \n).
std::string PanelDump(const PanelState& a_s);

}  // namespace scanpanel
