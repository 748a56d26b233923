// guidepost_show.h: what the driver-assistant stand-in knows of the
// driver's side, kept from the tasks it receives (the conversation and the
// show of an interactive multifeed), how it reacts to each task, and its
// own script lines.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "scanpanel_frame.h"
#include "scanpanel_script.h"

namespace guidepost {

using scanpanel::Element;
using scanpanel::Reaction;
using scanpanel::Script;

struct GuideState {
  std::string strSupported;  // the ids interfaceopen asked about (comma separated)
  std::string strLanguage, strMainform, strModel;
  std::map<std::string, std::string> mapLabels;  // of sessionbegin: key -> text
  unsigned long ulSessions;                      // sessionbegin received
  bool blReady;                                  // reportsessionbegin sent
  unsigned long ulHealthChecks;
  std::string strDeviceOnline;  // of the last health check
  // The show: open from showbegin to showend; the images shown and not yet
  // ended (their file names); the driver's proposal and the answers sent.
  bool blShowOpen;
  std::string strUserAction;
  std::vector<std::string> vstrShown;
  unsigned long ulShows, ulImagesShown;
  std::string strProposal;
  std::vector<std::string> vstrAnswered;
};

// Takes in one received task (its <task> element and id) and fills
// a_preaction.
void GuideReceive(GuideState& a_s, const Script& a_script, const Element& a_task, unsigned long long a_u64Id,
                  Reaction* a_preaction);

// The stand-in's own script lines (format at the top of guidepost_show.cpp).
scanpanel::EOWN GuideOwn(const std::vector<std::string>& a_vstrWords);

// The state as "key value" lines.
std::string GuideDump(const GuideState& a_s);

}  // namespace guidepost
