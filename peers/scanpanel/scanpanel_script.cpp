// scanpanel_script.cpp: the operator script of the UI stand-in.
//
// One directive per line; '#' at the start of a line makes a comment;
// words are separated by blanks. A program may add lines of its own
// (ScriptOwnFn); the common ones:
//   silent                        send nothing at all (not even uiready);
//                                 only read and trace
//   ignoreuiexit                  stay after uiexit, until the link closes
//   holdpreview                   keep a reported preview without sending
//                                 imageend
//   dieafter <n>                  end as if killed when the n-th task
//                                 arrives, before it is handled
//   nextid <n>                    the id of the next task sent (then one
//                                 more for each; set again by each read of
//                                 the file)
//   answer <match> <button> [<ms>]
//                                 answer dialogs whose messagetype or
//                                 dialogtype is <match> ("*": any) with
//                                 <button> ("none": no answer) after <ms>;
//                                 the first matching line counts; without
//                                 one a dialog with buttons gets "ok" at once
//   start [+<ms>] <action>        once connected and after uiready, in file
//                                 order (a new read of the file does its
//                                 start lines again)
//   on <trigger> [+<ms>] <action> the first time a task arrives that holds
//                                 the element <trigger> (at any depth), or,
//                                 for "reply:<command>", the reply to that
//                                 command of ours
//   every <trigger> [+<ms>] <action>
//                                 the same, every time
// Actions:
//   <command> [<child>=<value> ...]
//                                 a task holding <command> with one child
//                                 element per pair, in order (%XX in a value
//                                 stands for that byte; values are escaped)
//   raw <text>                    a task whose content is <text> (the rest
//                                 of the line; \n \t \r \\ \xHH escapes)
//   bytes <text>                  exactly these bytes, no envelope (escapes
//                                 as raw)
//   badframe <nobytes|short|huge|unparsable>
//                                 a task without bytes, one whose bytes do
//                                 not cover its start tag, one above the
//                                 driver's limit, one that is no XML
//   state                         a "state" record into the trace
//   exit                          leave as after uiexit
//   die                           end as if killed
//   close                         close the link to the driver (keep
//                                 reading)
#include "scanpanel_script.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace scanpanel {

namespace {

std::vector<std::string> Words(const std::string& a_strLine) {
  std::vector<std::string> vstr;
  std::istringstream iss(a_strLine);
  std::string str;
  while (iss >> str) vstr.push_back(str);
  return vstr;
}

int HexDigit(char a_ch) {
  if (a_ch >= '0' && a_ch <= '9') return a_ch - '0';
  if (a_ch >= 'a' && a_ch <= 'f') return a_ch - 'a' + 10;
  if (a_ch >= 'A' && a_ch <= 'F') return a_ch - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& a_str) {
  std::string str;
  for (size_t i = 0; i < a_str.size(); i++) {
    if (a_str[i] == '%' && i + 2 < a_str.size() && HexDigit(a_str[i + 1]) >= 0 && HexDigit(a_str[i + 2]) >= 0) {
      str.push_back((char)(HexDigit(a_str[i + 1]) * 16 + HexDigit(a_str[i + 2])));
      i += 2;
    } else {
      str.push_back(a_str[i]);
    }
  }
  return str;
}

bool Number(const std::string& a_str, unsigned long long* a_pu64) {
  if (a_str.empty() || a_str.size() > 20 || a_str.find_first_not_of("0123456789") != std::string::npos) return false;
  *a_pu64 = strtoull(a_str.c_str(), nullptr, 10);
  return true;
}

// The rest of a line after its first a_iWords words.
std::string RestAfter(const std::string& a_strLine, size_t a_sizetWords) {
  size_t i = 0;
  for (size_t n = 0; n < a_sizetWords; n++) {
    i = a_strLine.find_first_not_of(" \t", i);
    i = a_strLine.find_first_of(" \t", i == std::string::npos ? a_strLine.size() : i);
    if (i == std::string::npos) return "";
  }
  i = a_strLine.find_first_not_of(" \t", i);
  return i == std::string::npos ? "" : a_strLine.substr(i);
}

// An action from the words (and the raw line) starting at word a_sizetFirst.
bool ParseAction(const std::string& a_strLine, const std::vector<std::string>& a_vstr, size_t a_sizetFirst,
                 Action* a_paction) {
  size_t i = a_sizetFirst;
  a_paction->uDelayMs = 0;
  unsigned long long u64 = 0;
  if (i < a_vstr.size() && a_vstr[i][0] == '+') {
    if (!Number(a_vstr[i].substr(1), &u64) || u64 > 3600000) return false;
    a_paction->uDelayMs = (unsigned)u64;
    i++;
  }
  if (i >= a_vstr.size()) return false;
  const std::string& strVerb = a_vstr[i];
  static const struct {
    const char* szVerb;
    Action::EKIND ekind;
  } s_asimple[] = {{"state", Action::KIND_STATE},
                   {"exit", Action::KIND_EXIT},
                   {"die", Action::KIND_DIE},
                   {"close", Action::KIND_CLOSE}};
  for (const auto& simple : s_asimple)
    if (strVerb == simple.szVerb) {
      a_paction->ekind = simple.ekind;
      return i + 1 == a_vstr.size();
    }
  if (strVerb == "raw" || strVerb == "bytes") {
    a_paction->ekind = strVerb == "raw" ? Action::KIND_RAW : Action::KIND_BYTES;
    a_paction->strText = ScriptUnescape(RestAfter(a_strLine, i + 1));
    return !a_paction->strText.empty();
  }
  if (strVerb == "badframe") {
    a_paction->ekind = Action::KIND_BADFRAME;
    if (i + 2 != a_vstr.size()) return false;
    a_paction->strText = a_vstr[i + 1];
    for (const char* sz : {"nobytes", "short", "huge", "unparsable"})
      if (a_paction->strText == sz) return true;
    return false;
  }
  if (strVerb.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) return false;
  a_paction->ekind = Action::KIND_COMMAND;
  a_paction->strText = strVerb;
  for (i++; i < a_vstr.size(); i++) {
    const size_t sizetEq = a_vstr[i].find('=');
    if (sizetEq == 0 || sizetEq == std::string::npos) return false;
    const std::string strName = a_vstr[i].substr(0, sizetEq);
    if (strName.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) return false;
    a_paction->vchildren.emplace_back(strName, PercentDecode(a_vstr[i].substr(sizetEq + 1)));
  }
  return true;
}

bool ParseLine(const std::string& a_strLine, Script* a_pscript, const ScriptOwnFn& a_fnOwn) {
  const std::vector<std::string> vstr = Words(a_strLine);
  if (vstr.empty() || vstr[0][0] == '#') return true;
  const EOWN eown = a_fnOwn ? a_fnOwn(vstr) : OWN_NOT;
  if (eown == OWN_TAKEN) a_pscript->vvstrOwn.push_back(vstr);
  if (eown != OWN_NOT) return eown == OWN_TAKEN;
  const std::string& strDirective = vstr[0];
  unsigned long long u64 = 0;
  if (strDirective == "silent" || strDirective == "ignoreuiexit" || strDirective == "holdpreview") {
    bool& bl = strDirective == "silent"         ? a_pscript->blSilent
               : strDirective == "ignoreuiexit" ? a_pscript->blIgnoreUiExit
                                                : a_pscript->blHoldPreview;
    bl = true;
    return vstr.size() == 1;
  }
  if (strDirective == "dieafter" || strDirective == "nextid") {
    if (vstr.size() != 2 || !Number(vstr[1], &u64) || u64 == 0) return false;
    if (strDirective == "dieafter")
      a_pscript->ulDieAfter = (unsigned long)u64;
    else
      a_pscript->u64NextId = u64;
    return true;
  }
  if (strDirective == "answer") {
    if (vstr.size() < 3 || vstr.size() > 4) return false;
    Answer answer{vstr[1], vstr[2], 0};
    if (vstr.size() == 4) {
      if (!Number(vstr[3], &u64) || u64 > 3600000) return false;
      answer.uDelayMs = (unsigned)u64;
    }
    a_pscript->vanswers.push_back(answer);
    return true;
  }
  if (strDirective == "start") {
    Action action{};
    if (!ParseAction(a_strLine, vstr, 1, &action)) return false;
    a_pscript->vstart.push_back(action);
    return true;
  }
  if (strDirective == "on" || strDirective == "every") {
    Rule rule{};
    if (vstr.size() < 3 || !ParseAction(a_strLine, vstr, 2, &rule.action)) return false;
    rule.strTrigger = vstr[1];
    rule.blEvery = strDirective == "every";
    a_pscript->vrules.push_back(rule);
    return true;
  }
  return false;
}

}  // namespace

std::string ScriptUnescape(const std::string& a_str) {
  std::string str;
  for (size_t i = 0; i < a_str.size(); i++) {
    if (a_str[i] != '\\' || i + 1 >= a_str.size()) {
      str.push_back(a_str[i]);
      continue;
    }
    const char ch = a_str[++i];
    if (ch == 'n') {
      str.push_back('\n');
    } else if (ch == 't') {
      str.push_back('\t');
    } else if (ch == 'r') {
      str.push_back('\r');
    } else if (ch == 'x' && i + 2 < a_str.size() && HexDigit(a_str[i + 1]) >= 0 && HexDigit(a_str[i + 2]) >= 0) {
      str.push_back((char)(HexDigit(a_str[i + 1]) * 16 + HexDigit(a_str[i + 2])));
      i += 2;
    } else {
      str.push_back(ch);
    }
  }
  return str;
}

Script ScriptParse(const std::string& a_strText, const ScriptOwnFn& a_fnOwn) {
  Script script{};
  std::istringstream iss(a_strText);
  std::string strLine;
  for (int iLine = 1; std::getline(iss, strLine); iLine++) {
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    if (!ParseLine(strLine, &script, a_fnOwn)) script.verrors.push_back(std::to_string(iLine) + ": " + strLine);
  }
  return script;
}

const std::vector<std::string>* ScriptOwnLast(const Script& a_script, const char* a_szDirective) {
  for (auto it = a_script.vvstrOwn.rbegin(); it != a_script.vvstrOwn.rend(); ++it)
    if ((*it)[0] == a_szDirective) return &*it;
  return nullptr;
}

Answer ScriptAnswerFor(const Script& a_script, const std::string& a_strMessageType,
                       const std::string& a_strDialogType) {
  for (const Answer& answer : a_script.vanswers)
    if (answer.strMatch == "*" || answer.strMatch == a_strMessageType || answer.strMatch == a_strDialogType)
      return answer;
  return Answer{"*", "ok", 0};
}

}  // namespace scanpanel
