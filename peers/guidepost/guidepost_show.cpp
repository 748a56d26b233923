// guidepost_show.cpp: the driver-assistant stand-in's knowledge of the
// driver's side and its reactions.
//
// Its own script lines (beside the common ones of scanpanel_script.cpp:
// silent, dieafter, nextid, start, on, every with their actions):
//   answer <useraction>|none      what the operator chooses when asked
//                                 (default: the driver's proposal; none:
//                                 the operator never answers)
//   delay <ms>                    the operator thinks this long before the
//                                 imageends and the answer go out
//   labels none|all|<key> ...     what reportinterfaceopen asks for: no
//                                 getlabels (the default), every label, or
//                                 these keys
//   neverready                    no reportsessionbegin: the driver never
//                                 hears that the program is ready
//   ignoreinterfaceclose          stay after interfaceclose, until the link
//                                 closes
// "Exit at a point", "userinput during a show" and bad frames are common
// rules, e.g. "on showimage exit", "on showbegin userinput
// useraction=continue", "on sessionbegin badframe short".
#include "guidepost_show.h"

#include <cstdlib>

#include "scanpanel_outbox.h"

namespace guidepost {

namespace {

using scanpanel::Child;
using scanpanel::DumpLine;
using scanpanel::ForChildren;
using scanpanel::PanelCommand;
using scanpanel::ScriptOwnLast;

bool Number(const std::string& a_str, unsigned long long a_u64Max) {
  return !a_str.empty() && a_str.size() <= 10 && a_str.find_first_not_of("0123456789") == std::string::npos &&
         strtoull(a_str.c_str(), nullptr, 10) <= a_u64Max;
}

// The reply to interfaceopen: getlabels as the script says.
scanpanel::Action ReportInterfaceOpen(const Script& a_script, unsigned long long a_u64Id) {
  const std::vector<std::string>* pvstr = ScriptOwnLast(a_script, "labels");
  std::string str = "\t<reportinterfaceopen>\n";
  if (pvstr && (*pvstr)[1] != "none") {
    str += "\t\t<getlabels>\n";
    if ((*pvstr)[1] != "all")
      for (size_t i = 1; i < pvstr->size(); i++) str += "\t\t\t<labels>" + scanpanel::XmlEscaped((*pvstr)[i]) + "</labels>\n";
    str += "\t\t</getlabels>\n";
  }
  scanpanel::Action action{};
  action.ekind = scanpanel::Action::KIND_RAW;
  action.strText = str + "\t</reportinterfaceopen>";
  action.u64Reply = a_u64Id;
  return action;
}

void OnInterfaceOpen(GuideState& a_s, const Element& a_element) {
  a_s.strSupported.clear();
  ForChildren(a_element.pchBody, a_element.sizetBody, [&](const std::string&, const std::string&, const Element& a_inquiry) {
    ForChildren(a_inquiry.pchBody, a_inquiry.sizetBody,
                [&](const std::string&, const std::string&, const Element& a_supported) {
                  ForChildren(a_supported.pchBody, a_supported.sizetBody,
                              [&](const std::string& a_strName, const std::string& a_strText, const Element&) {
                                if (a_strName != "id") return;
                                if (!a_s.strSupported.empty()) a_s.strSupported += ",";
                                a_s.strSupported += a_strText;
                              });
                });
  });
}

// sessionbegin: the language, forms and labels (label/text pairs, or one
// element per label named after its key).
void OnSessionBegin(GuideState& a_s, const Element& a_element) {
  a_s.ulSessions++;
  a_s.strMainform = Child(a_element, "mainform");
  a_s.strModel = Child(a_element, "model");
  a_s.mapLabels.clear();
  ForChildren(a_element.pchBody, a_element.sizetBody, [&](const std::string& a_strName, const std::string&, const Element& a_e) {
    if (a_strName == "languageinfo") a_s.strLanguage = Child(a_e, "language");
    if (a_strName != "reportlabels") return;
    std::string strLabel;
    ForChildren(a_e.pchBody, a_e.sizetBody, [&](const std::string& a_strKey, const std::string& a_strText, const Element&) {
      if (a_strKey == "label")
        strLabel = a_strText;
      else if (a_strKey == "text")
        a_s.mapLabels[strLabel] = a_strText;
      else
        a_s.mapLabels[a_strKey] = a_strText;
    });
  });
}

// The driver asks the operator: the shown images are ended, then the
// answer goes out (both after the script's delay).
void OnUserInput(GuideState& a_s, const Script& a_script, const Element& a_element, Reaction* a_preaction) {
  a_s.strProposal = Child(a_element, "useraction");
  const std::vector<std::string>* pvstrAnswer = ScriptOwnLast(a_script, "answer");
  const std::vector<std::string>* pvstrDelay = ScriptOwnLast(a_script, "delay");
  const unsigned uDelayMs = pvstrDelay ? (unsigned)strtoul((*pvstrDelay)[1].c_str(), nullptr, 10) : 0;
  const std::string strChoice = pvstrAnswer ? (*pvstrAnswer)[1] : a_s.strProposal;
  if (strChoice == "none") {
    a_preaction->vnotes.push_back("no answer to " + a_s.strProposal);
    return;
  }
  for (const std::string& strName : a_s.vstrShown)
    a_preaction->vactions.push_back(PanelCommand("imageend", {{"imagefilename", strName}}, uDelayMs));
  a_s.vstrShown.clear();
  a_preaction->vactions.push_back(PanelCommand("userinput", {{"useraction", strChoice}}, uDelayMs));
  a_s.vstrAnswered.push_back(strChoice);
}

// One element of the received task.
void OnElement(GuideState& a_s, const Script& a_script, const Element& a_element, unsigned long long a_u64Id,
               Reaction* a_preaction) {
  const std::string& strName = a_element.strName;
  if (strName == "interfaceopen") {
    OnInterfaceOpen(a_s, a_element);
    if (!a_script.blSilent) a_preaction->vactions.push_back(ReportInterfaceOpen(a_script, a_u64Id));
  } else if (strName == "sessionbegin") {
    OnSessionBegin(a_s, a_element);
    if (a_script.blSilent) return;
    if (ScriptOwnLast(a_script, "neverready")) {
      a_preaction->vnotes.push_back("never ready");
      return;
    }
    scanpanel::Action action = PanelCommand("reportsessionbegin");
    action.u64Reply = a_u64Id;
    a_preaction->vactions.push_back(action);
    a_s.blReady = true;
  } else if (strName == "notifydevicestatus") {
    a_s.ulHealthChecks++;
    a_s.strDeviceOnline = Child(a_element, "value");
  } else if (strName == "showbegin") {
    a_s.blShowOpen = true;
    a_s.strUserAction = Child(a_element, "useraction");
    a_s.ulShows++;
  } else if (strName == "showimage") {
    a_s.vstrShown.push_back(Child(a_element, "imagefilename"));
    a_s.ulImagesShown++;
  } else if (strName == "showend") {
    a_s.blShowOpen = false;
  } else if (strName == "userinput") {
    if (!a_script.blSilent) OnUserInput(a_s, a_script, a_element, a_preaction);
  } else if (strName == "interfaceclose") {
    if (ScriptOwnLast(a_script, "ignoreinterfaceclose"))
      a_preaction->vnotes.push_back("interfaceclose ignored");
    else
      a_preaction->strExit = "interfaceclose";
  }
}

}  // namespace

void GuideReceive(GuideState& a_s, const Script& a_script, const Element& a_task, unsigned long long a_u64Id,
                  Reaction* a_preaction) {
  ForChildren(a_task.pchBody, a_task.sizetBody, [&](const std::string&, const std::string&, const Element& a_element) {
    OnElement(a_s, a_script, a_element, a_u64Id, a_preaction);
  });
}

scanpanel::EOWN GuideOwn(const std::vector<std::string>& a_vstrWords) {
  const std::string& strDirective = a_vstrWords[0];
  const size_t sizet = a_vstrWords.size();
  bool blGood;
  if (strDirective == "answer")
    blGood = sizet == 2;
  else if (strDirective == "delay")
    blGood = sizet == 2 && Number(a_vstrWords[1], 3600000);
  else if (strDirective == "labels")
    blGood = sizet >= 2 && ((a_vstrWords[1] != "none" && a_vstrWords[1] != "all") || sizet == 2);
  else if (strDirective == "neverready" || strDirective == "ignoreinterfaceclose")
    blGood = sizet == 1;
  else
    return scanpanel::OWN_NOT;
  return blGood ? scanpanel::OWN_TAKEN : scanpanel::OWN_BAD;
}

std::string GuideDump(const GuideState& a_s) {
  std::string str;
  auto line = [&](const std::string& a_strKey, const std::string& a_strValue) { DumpLine(str, a_strKey, a_strValue); };
  line("supported", a_s.strSupported);
  line("language", a_s.strLanguage);
  line("mainform", a_s.strMainform);
  line("model", a_s.strModel);
  for (const auto& label : a_s.mapLabels) line("label", label.first + " " + label.second);
  line("sessions", std::to_string(a_s.ulSessions));
  line("ready", a_s.blReady ? "true" : "false");
  line("healthchecks", std::to_string(a_s.ulHealthChecks));
  line("deviceonline", a_s.strDeviceOnline);
  line("show", a_s.blShowOpen ? "open" : "closed");
  line("useraction", a_s.strUserAction);
  line("shows", std::to_string(a_s.ulShows));
  line("imagesshown", std::to_string(a_s.ulImagesShown));
  for (const std::string& strName : a_s.vstrShown) line("shown", strName);
  line("proposal", a_s.strProposal);
  std::string strAnswered;
  for (const std::string& strAnswer : a_s.vstrAnswered) strAnswered += (strAnswered.empty() ? "" : ",") + strAnswer;
  line("answered", strAnswered);
  return str;
}

}  // namespace guidepost
