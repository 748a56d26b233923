// scanpanel_state.cpp: the UI stand-in's knowledge of the driver's side and
// its reactions to the tasks it receives.
#include "scanpanel_state.h"

#include <cstdio>
#include <cstring>

#include "scanpanel_outbox.h"

namespace scanpanel {

namespace {

// Pairs of an "id" line and the lines after it: each child not named "id"
// is handed over with the id before it.
void ForIdLines(const Element& a_element,
                const std::function<void(const std::string& a_strId, const std::string& a_strName,
                                         const std::string& a_strText, const Element& a_child)>& a_fn) {
  // An id stays in force until the next "id" line, so id a, value 1, value 2, id b, value 3 gives
  // (a,1), (a,2), (b,3). Children ahead of the first id come with an empty id.
  std::string strId;
  ForChildren(a_element.pchBody, a_element.sizetBody,
              [&](const std::string& a_strName, const std::string& a_strText, const Element& a_child) {
                if (a_strName == "id")
                  strId = a_strText;
                else
                  a_fn(strId, a_strName, a_strText, a_child);
              });
}

// The comma depends on the text so far, not on a count, so a leading empty item vanishes: "" then
// "a" gives "a", while "a" then "" gives "a,".
void AddToList(std::string& a_str, const std::string& a_strItem) {
  if (!a_str.empty()) a_str += ",";
  a_str += a_strItem;
}

// Overwrites only the ids the report names; the others keep what an earlier report gave. An enum's
// items are folded into one text, such as "on,off".
void OnValues(PanelState& a_s, const Element& a_element) {
  ForIdLines(a_element, [&](const std::string& a_strId, const std::string& a_strName, const std::string& a_strText,
                            const Element& a_child) {
    if (a_strName == "value") {
      a_s.mapValues[a_strId] = a_strText;
    } else if (a_strName == "enum") {
      std::string strList;
      ForChildren(a_child.pchBody, a_child.sizetBody,
                  [&](const std::string&, const std::string& a_strItem, const Element&) { AddToList(strList, a_strItem); });
      a_s.mapValues[a_strId] = strList;
    }
  });
}

// Stores one text per id, kind first: a range of 1 to 100 in steps of 5 becomes "range 1 100 5". A
// later report for the id replaces it, even with another kind.
void OnContainer(PanelState& a_s, const std::string& a_strKind, const Element& a_element) {
  const std::string strId = Child(a_element, "id");
  std::string str = a_strKind;
  if (a_strKind == "enum") {
    std::string strList;
    ForIdLines(a_element, [&](const std::string&, const std::string& a_strName, const std::string& a_strText,
                              const Element&) {
      if (a_strName == "value") AddToList(strList, a_strText);
    });
    str += " " + strList;
  } else if (a_strKind == "range") {
    str += " " + Child(a_element, "rangemin") + " " + Child(a_element, "rangemax") + " " + Child(a_element, "rangestep");
  } else {
    str += " " + Child(a_element, "stringmaxlength");
  }
  a_s.mapContainers[strId] = str;
}

void OnHealthCheck(PanelState& a_s, const Element& a_element) {
  a_s.ulHealthChecks++;
  // The four scan fields are emptied first, so that one the check leaves out reads as "" and not
  // as the last check's value. strDeviceOnline is not emptied and survives a check that does not
  // mention it.
  a_s.strScanSource.clear();
  a_s.strImagesTransferred.clear();
  a_s.strPageTransferred.clear();
  a_s.strSheetTransferred.clear();
  const struct {
    const char* szId;
    std::string PanelState::*pstr;
  } s_afields[] = {{"deviceonline", &PanelState::strDeviceOnline},
                   {"scansource", &PanelState::strScanSource},
                   {"imagestransferred", &PanelState::strImagesTransferred},
                   {"pagetransferred", &PanelState::strPageTransferred},
                   {"sheettransferred", &PanelState::strSheetTransferred}};
  ForIdLines(a_element, [&](const std::string& a_strId, const std::string& a_strName, const std::string& a_strText,
                            const Element&) {
    if (a_strName != "value") return;
    for (const auto& field : s_afields)
      if (a_strId == field.szId) a_s.*field.pstr = a_strText;
  });
}

// A dialog shown or updated: kept open, and answered when it has buttons.
void OnDialog(PanelState& a_s, const Script& a_script, const Element& a_element, Reaction* a_preaction) {
  const std::string strDialog = Child(a_element, "dialogtype");
  const std::string strMessage = Child(a_element, "messagetype");
  const std::string strButtons = Child(a_element, "buttons");
  // Recorded before the returns below, so a dialog that is left unanswered (silent script, no
  // buttons, or "none") stays in the dump as open.
  a_s.mapDialogs[strDialog] = strMessage;
  if (a_script.blSilent || strButtons.empty()) return;
  const Answer answer = ScriptAnswerFor(a_script, strMessage, strDialog);
  if (answer.strButton == "none") return;
  // Forgotten when the answer is decided, not when it is sent: with a delay of 500 ms the dialog
  // is already gone from the state while its answer still waits.
  a_s.mapDialogs.erase(strDialog);
  // A message box is answered as such; every other dialog by its type.
  if (strDialog == "message")
    a_preaction->vactions.push_back(PanelCommand("messagecleared", {{"button", answer.strButton}}, answer.uDelayMs));
  else
    a_preaction->vactions.push_back(
        PanelCommand("dialogcleared", {{"dialogtype", strDialog}, {"button", answer.strButton}}, answer.uDelayMs));
}

void OnImage(PanelState& a_s, const Script& a_script, const Element& a_element, Reaction* a_preaction) {
  const std::string strSize = Child(a_element, "imagesize");
  // An empty body or a size of exactly "0" drops the preview held so far. The size is compared as
  // text, so "00" would count as an image.
  if (a_element.sizetBody == 0 || strSize == "0") {
    a_s.strPreview.clear();
    a_preaction->vnotes.push_back("preview none");
    return;
  }
  a_s.strPreview.assign(a_element.pchBody, a_element.sizetBody);
  a_preaction->vnotes.push_back("preview held");
  // Answering with imageend does not clear strPreview: it stays held until an empty report comes.
  // blHoldPreview withholds only this command.
  if (!a_script.blSilent && !a_script.blHoldPreview) a_preaction->vactions.push_back(PanelCommand("imageend"));
}

// One element of the received task.
void OnElement(PanelState& a_s, const Script& a_script, const Element& a_element, Reaction* a_preaction) {
  // A name not listed below falls through without a note or a reaction. blSilent stops the replies
  // but not the bookkeeping, so the state stays current.
  const std::string& strName = a_element.strName;
  if (strName == "uicreate") {
    a_s.strUiMode = Child(a_element, "uimode");
    a_s.strModal = Child(a_element, "modal");
    if (!a_script.blSilent) a_preaction->vactions.push_back(PanelCommand("uivisible"));
  } else if (strName == "uidestroy") {
    a_s.strUiMode.clear();
  } else if (strName == "dialogshow" || strName == "dialogupdate") {
    OnDialog(a_s, a_script, a_element, a_preaction);
  } else if (strName == "dialogclear") {
    a_s.mapDialogs.erase(Child(a_element, "dialogtype"));
  } else if (strName == "reportlabels") {
    // A "text" is filed under the last "label" before it, so the label must come first in each
    // pair; a text with no label ahead lands under the empty key.
    std::string strLabel;
    ForChildren(a_element.pchBody, a_element.sizetBody,
                [&](const std::string& a_strName, const std::string& a_strText, const Element&) {
                  if (a_strName == "label") strLabel = a_strText;
                  if (a_strName == "text") a_s.mapLabels[strLabel] = a_strText;
                });
  } else if (strName == "notifydevicestatus") {
    OnHealthCheck(a_s, a_element);
  } else if (strName == "reportvalues") {
    OnValues(a_s, a_element);
  } else if (strName == "reportenum" || strName == "reportrange" || strName == "reportstring") {
    // Drops the six letters of "report": "reportrange" becomes "range", the kind OnContainer tests
    // for.
    OnContainer(a_s, strName.substr(6), a_element);
  } else if (strName == "reportaccesses") {
    ForIdLines(a_element, [&](const std::string& a_strId, const std::string& a_strName, const std::string& a_strText,
                              const Element&) {
      if (a_strName == "access") a_s.mapAccesses[a_strId] = a_strText;
    });
  } else if (strName == "reportundefines" || strName == "reportwindows") {
    std::vector<std::string>& vstr = strName == "reportundefines" ? a_s.vstrUndefined : a_s.vstrWindows;
    // These reports replace the whole list, unlike the maps, where entries add up; a report
    // without entries therefore empties it.
    vstr.clear();
    ForChildren(a_element.pchBody, a_element.sizetBody,
                [&](const std::string& a_strName, const std::string& a_strText, const Element&) {
                  if (a_strName == "id" || a_strName == "windowid") vstr.push_back(a_strText);
                });
  } else if (strName == "reportimage") {
    OnImage(a_s, a_script, a_element, a_preaction);
  } else if (strName == "uiexit") {
    // Only sets the reason; leaving is up to the caller, and elements after this one in the same
    // task are still taken in.
    if (a_script.blIgnoreUiExit)
      a_preaction->vnotes.push_back("uiexit ignored");
    else
      a_preaction->strExit = "uiexit";
  }
}

}  // namespace

// The braces matter: they set ulHealthChecks to 0, which a plain local PanelState would leave
// indeterminate.
PanelState PanelNew() { return PanelState{}; }

// Adds to a_preaction without clearing it, so a reused one would still hold the last task's
// actions. Elements are handled, and their actions added, in document order.
void PanelReceive(PanelState& a_s, const Script& a_script, const Element& a_task, Reaction* a_preaction) {
  ForChildren(a_task.pchBody, a_task.sizetBody, [&](const std::string&, const std::string&, const Element& a_element) {
    OnElement(a_s, a_script, a_element, a_preaction);
  });
}

// Maps come out sorted by key, so their lines do not depend on arrival order; the undefined and
// window lists keep the order reported.
std::string PanelDump(const PanelState& a_s) {
  std::string str;
  auto line = [&](const std::string& a_strKey, const std::string& a_strValue) { DumpLine(str, a_strKey, a_strValue); };
  line("uimode", a_s.strUiMode);
  line("modal", a_s.strModal);
  for (const auto& dialog : a_s.mapDialogs) line("dialog", dialog.first + " " + dialog.second);
  line("deviceonline", a_s.strDeviceOnline);
  line("scansource", a_s.strScanSource);
  line("imagestransferred", a_s.strImagesTransferred);
  line("pagetransferred", a_s.strPageTransferred);
  line("sheettransferred", a_s.strSheetTransferred);
  line("healthchecks", std::to_string(a_s.ulHealthChecks));
  line("preview", a_s.strPreview.empty() ? "none" : "held");
  for (const auto& value : a_s.mapValues) line("value", value.first + " " + value.second);
  for (const auto& container : a_s.mapContainers) line("container", container.first + " " + container.second);
  for (const auto& access : a_s.mapAccesses) line("access", access.first + " " + access.second);
  for (const auto& label : a_s.mapLabels) line("label", label.first + " " + label.second);
  for (const auto& strId : a_s.vstrUndefined) line("undefined", strId);
  for (const auto& strWindow : a_s.vstrWindows) line("window", strWindow);
  return str;
}

}  // namespace scanpanel
