// scanpanel_script.h: the script that tells the UI stand-in what its
// operator does (format at the top of scanpanel_script.cpp). The driver's
// other UI program stand-in (guidepost) reads the same script, with lines
// of its own beside the common ones.
#pragma once

#include <functional>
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
  unsigned long long u64Reply;  // a task answering the driver's task of this id (0: none)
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

// What a received task makes the program do.
struct Reaction {
  std::vector<Action> vactions;
  std::vector<std::string> vnotes;  // lines for the trace
  std::string strExit;              // the driver said goodbye (and it is honoured): the reason traced
};

// A program's own script lines: OWN_TAKEN for one of its lines that it
// understands, OWN_BAD for one of its lines that it does not, OWN_NOT for
// a line it leaves to the common grammar.
enum EOWN { OWN_NOT = 0, OWN_TAKEN, OWN_BAD };
typedef std::function<EOWN(const std::vector<std::string>& a_vstrWords)> ScriptOwnFn;

struct Script {
  bool blSilent;
  bool blIgnoreUiExit;
  bool blHoldPreview;
  unsigned long ulDieAfter;     // 0: never
  unsigned long long u64NextId;  // 0: keep counting
  std::vector<Action> vstart;
  std::vector<Rule> vrules;
  std::vector<Answer> vanswers;
  std::vector<std::vector<std::string>> vvstrOwn;  // the program's own lines, as words, in file order
  std::vector<std::string> verrors;  // lines not understood ("<line number>: <line>")
};

// Reads a script text; lines not understood are listed in verrors and left
// out. a_fnOwn (when given) is asked first about every line.
Script ScriptParse(const std::string& a_strText, const ScriptOwnFn& a_fnOwn = nullptr);

// The words of the program's own last line that starts with a_szDirective
// (null when there is none).
const std::vector<std::string>* ScriptOwnLast(const Script& a_script, const char* a_szDirective);

// The answer for a dialog of these types: the first matching line, else
// "ok" at once.
Answer ScriptAnswerFor(const Script& a_script, const std::string& a_strMessageType,
                       const std::string& a_strDialogType);

// Text with \n, \t, \r, \\ and \xHH escapes resolved.
std::string ScriptUnescape(const std::string& a_str);

}  // namespace scanpanel
