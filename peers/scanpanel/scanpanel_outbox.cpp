// scanpanel_outbox.cpp: the tasks a UI program stand-in sends, the replies
// it matches to them, and the rules of its script that received tasks fire.
#include "scanpanel_outbox.h"

#include <cstdio>
#include <cstring>

namespace scanpanel {

namespace {

// Looks for the start tag as text, at any depth. The character after the name must end it, so
// "value" is found in "<value>" and "<value/>" but not in "<values>".
bool Holds(const char* a_pch, size_t a_sizet, const std::string& a_strName) {
  for (const char* szAfter : {">", " ", "/>", "\n", "\t"})
    if (FrameSearch(a_pch, a_sizet, ("<" + a_strName + szAfter).c_str())) return true;
  return false;
}

}  // namespace

// Quotes stay as they are, so the result suits element text but not attribute values. Each input
// character is replaced once, so "a<b&c" gives "a&lt;b&amp;c" and the new ampersands are not
// escaped again.
std::string XmlEscaped(const std::string& a_str) {
  std::string str;
  for (char ch : a_str) {
    if (ch == '<')
      str += "&lt;";
    else if (ch == '>')
      str += "&gt;";
    else if (ch == '&')
      str += "&amp;";
    else
      str.push_back(ch);
  }
  return str;
}

namespace {

// A task with its length filled in.
std::string Envelope(unsigned long long a_u64Id, unsigned long long a_u64Reply, const std::string& a_strContent,
                     const char* a_szBytes = nullptr) {
  char szHead[128];
  // The numbers are padded to 20 digits, the most a 64-bit value needs, so the head has a fixed 91
  // bytes and the zeros hold the place of the length.
  snprintf(szHead, sizeof(szHead), "<task bytes='%s' id='%020llu' reply='%020llu'>\n",
           a_szBytes ? a_szBytes : "00000000000000000000", a_u64Id, a_u64Reply);
  std::string str = szHead + a_strContent + "</task>";
  if (!a_szBytes) {
    char szBytes[24];
    snprintf(szBytes, sizeof(szBytes), "%020zu", str.size());
    // 13 is the length of "<task bytes='" and 20 the width of the zeros, so the text keeps its
    // size and the length just measured stays true. An empty uiready command gives 91 + 23 + 7 =
    // 121 bytes, written as 00000000000000000121. A change to the head must keep this offset
    // right.
    str.replace(13, 20, szBytes);
  }
  return str;
}

std::string BadFrame(unsigned long long a_u64Id, const std::string& a_strKind) {
  const std::string strReady = "\t<uiready>\n\t</uiready>\n";
  // Written by hand because Envelope puts a bytes attribute into each head it makes.
  if (a_strKind == "nobytes") {
    char szHead[96];
    snprintf(szHead, sizeof(szHead), "<task id='%020llu' reply='00000000000000000000'>\n", a_u64Id);
    return szHead + strReady + "</task>";
  }
  // Twelve bytes end inside the start tag, just before the opening quote of the length.
  if (a_strKind == "short") return Envelope(a_u64Id, 0, strReady, "00000000000000000012");
  if (a_strKind == "huge") return Envelope(a_u64Id, 0, strReady, "00000000000000999999");
  // The remaining kind, "unparsable": its length is correct, so the frame can be cut out and the
  // fault lies in the XML alone.
  return Envelope(a_u64Id, 0, "\t<uiready>\n\t</uiready\n\t<<<&&&\n");
}

// Backslashes are doubled so that a real line end (\n) and a backslash followed by n (\\n) stay
// distinct, while each record keeps to one line.
std::string Escape(const std::string& a_str) {
  std::string str;
  for (char ch : a_str) {
    if (ch == '\n')
      str += "\\n";
    else if (ch == '\\')
      str += "\\\\";
    else
      str.push_back(ch);
  }
  return str;
}

}  // namespace

Outbox OutboxNew() {
  Outbox outbox{};
  // Ids start at 1 because a reply attribute of 0 means that a task answers nothing.
  outbox.u64NextId = 1;
  return outbox;
}

// Stops at the first place where ElementNext finds no further element, so whatever follows that
// place is not visited.
void ForChildren(const char* a_pch, size_t a_sizet, const ChildFn& a_fn) {
  const char* pch = a_pch;
  Element element;
  while (ElementNext(&pch, a_pch + a_sizet, &element))
    a_fn(element.strName, ElementText(element.pchBody, element.sizetBody), element);
}

std::string Child(const Element& a_element, const char* a_szName) {
  std::string str;
  // A flag rather than a test for empty text: the first match may itself be empty, and ForChildren
  // cannot be stopped early, so later matches must be passed over.
  bool blFound = false;
  ForChildren(a_element.pchBody, a_element.sizetBody,
              [&](const std::string& a_strName, const std::string& a_strText, const Element&) {
                if (!blFound && a_strName == a_szName) {
                  str = a_strText;
                  blFound = true;
                }
              });
  return str;
}

Action PanelCommand(const std::string& a_strCommand, const std::vector<std::pair<std::string, std::string>>& a_vchildren,
                    unsigned a_uDelayMs) {
  Action action{};
  action.ekind = Action::KIND_COMMAND;
  action.strText = a_strCommand;
  action.vchildren = a_vchildren;
  action.uDelayMs = a_uDelayMs;
  return action;
}

std::string OutboxBuild(Outbox& a_outbox, const Action& a_action) {
  const unsigned long long u64Id = a_outbox.u64NextId;
  std::string strCommand;
  std::string str;
  switch (a_action.ekind) {
    case Action::KIND_COMMAND: {
      strCommand = a_action.strText;
      std::string strContent = "\t<" + strCommand + ">\n";
      // Values are escaped but names are written as given, so callers must pass valid element
      // names. For script lines ParseAction admits lower-case letters, digits and underscores.
      for (const auto& child : a_action.vchildren)
        strContent += "\t\t<" + child.first + ">" + XmlEscaped(child.second) + "</" + child.first + ">\n";
      str = Envelope(u64Id, a_action.u64Reply, strContent + "\t</" + strCommand + ">\n");
      break;
    }
    case Action::KIND_RAW: {
      const char* pch = a_action.strText.data();
      Element element;
      // The first element in the raw text names the command for matching replies. Without one the
      // task is still sent and uses up an id, but a reply to it is noted as unknown.
      if (ElementNext(&pch, a_action.strText.data() + a_action.strText.size(), &element)) strCommand = element.strName;
      str = Envelope(u64Id, a_action.u64Reply, a_action.strText + "\n");
      break;
    }
    case Action::KIND_BADFRAME:
      str = BadFrame(u64Id, a_action.strText);
      break;
    // Counts as a task sent but takes no id, so the next enveloped task continues the numbering
    // without a gap.
    case Action::KIND_BYTES:
      a_outbox.ulTasksOut++;
      return a_action.strText;
    default:
      return "";
  }
  a_outbox.u64NextId++;
  a_outbox.ulTasksOut++;
  // Entries are not removed when answered, so a second reply to the same id still finds its
  // command.
  if (!strCommand.empty()) a_outbox.mapSent[u64Id] = strCommand;
  return str;
}

std::string OutboxReply(Outbox& a_outbox, const Element& a_task, unsigned long long a_u64Reply, Reaction* a_preaction) {
  if (!a_u64Reply) return "";
  auto it = a_outbox.mapSent.find(a_u64Reply);
  if (it == a_outbox.mapSent.end()) {
    a_preaction->vnotes.push_back("reply to unknown id " + std::to_string(a_u64Reply));
    return "";
  }
  std::string strStatus;
  ForChildren(a_task.pchBody, a_task.sizetBody, [&](const std::string& a_strName, const std::string&, const Element& a_e) {
    // The first reportstatus with a non-empty status counts.
    if (a_strName == "reportstatus" && strStatus.empty()) strStatus = Child(a_e, "status");
  });
  // Kept per command, not per id: if two tasks sent the same command, the later reply replaces the
  // earlier status, even with an empty one when it carries no reportstatus.
  a_outbox.mapReplies[it->second] = strStatus;
  a_preaction->vnotes.push_back("reply " + std::to_string(a_u64Reply) + " " + it->second + " " + strStatus);
  return it->second;
}

void OutboxRules(Script& a_script, const char* a_pch, size_t a_sizet, const std::string& a_strReplied,
                 Reaction* a_preaction) {
  if (a_script.blSilent) return;
  for (Rule& rule : a_script.vrules) {
    if (rule.blFired && !rule.blEvery) continue;
    // "reply:" has six characters, so "reply:uiready" is compared as "uiready" with the command
    // answered. Other triggers are searched for in the task's text.
    const bool blReplyRule = rule.strTrigger.compare(0, 6, "reply:") == 0;
    const bool blMatch = blReplyRule ? !a_strReplied.empty() && rule.strTrigger.substr(6) == a_strReplied
                                     : Holds(a_pch, a_sizet, rule.strTrigger);
    if (!blMatch) continue;
    // The mark lives in the script itself, so an "on" rule fires once per parsed script; an
    // "every" rule is marked too but passes the check above.
    rule.blFired = true;
    a_preaction->vactions.push_back(rule.action);
  }
}

void DumpLine(std::string& a_str, const std::string& a_strKey, const std::string& a_strValue) {
  a_str += a_strKey + " " + Escape(a_strValue) + "\n";
}

std::string OutboxDump(const Outbox& a_outbox) {
  std::string str;
  for (const auto& reply : a_outbox.mapReplies) DumpLine(str, "reply", reply.first + " " + reply.second);
  DumpLine(str, "tasksin", std::to_string(a_outbox.ulTasksIn));
  DumpLine(str, "tasksout", std::to_string(a_outbox.ulTasksOut));
  DumpLine(str, "nextid", std::to_string(a_outbox.u64NextId));
  return str;
}

}  // namespace scanpanel
