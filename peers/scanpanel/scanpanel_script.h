// scanpanel_script.h: the script that tells the UI stand-in what its
// operator does (format at the top of scanpanel_script.cpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace scanpanel {

// One thing the operator does.
struct Action {
  enum EKIND {
    KIND_COMMAND,   // a task holding strText as command, with vchildren
    KIND_RAW,       // a task whose content is strText
    KIND_BYTES,     // exactly the bytes of strText (no envelope)
    KIND_BADFRAME,  // a preset bad frame named by strText
    KIND_STATE,     // a state record into the trace
    KIND_EXIT,      // leave as after uiexit
    KIND_DIE,       // end at once, as if killed
    KIND_CLOSE,     // close the link the stand-in writes to
  };
  EKIND ekind;
  std::string strText;
  std::vector<std::pair<std::string, std::string>> vchildren;
  unsigned uDelayMs;
};

// A rule: on a received task holding strTrigger (an element name, or
// "reply:<command>"), do the action; once, or every time.
struct Rule {
  std::string strTrigger;
  bool blEvery;
  bool blFired;
  Action action;
};

// How dialogs whose messagetype or dialogtype is strMatch ("*" any) are
// answered: strButton ("none" leaves them unanswered) after uDelayMs.
struct Answer {
  std::string strMatch;
  std::string strButton;
  unsigned uDelayMs;
};

struct Script {
  bool blSilent;
  bool blIgnoreUiExit;
  bool blHoldPreview;
  unsigned long ulDieAfter;     // 0: never
  unsigned long long u64NextId;  // 0: keep counting
  std::vector<Action> vstart;
  std::vector<Rule> vrules;
  std::vector<Answer> vanswers;
  std::vector<std::string> verrors;  // lines not understood ("<line number>: <line>")
};

// Reads a script text; lines not understood are listed in verrors and left out.
Script ScriptParse(const std::string& a_strText);

// The answer for a dialog of these types: the first matching line, else
// "ok" at once.
Answer ScriptAnswerFor(const Script& a_script, const std::string& a_strMessageType,
                       const std::string& a_strDialogType);

// Text with \n, \t, \r, \\ and \xHH escapes resolved.
std::string ScriptUnescape(const std::string& a_str);

}  // namespace scanpanel
