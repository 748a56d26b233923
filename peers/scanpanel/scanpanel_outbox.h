// scanpanel_outbox.h: what a UI program stand-in sends to the driver and
// the replies it gets back: its task ids, the command of each task sent,
// the status of each command's last reply and the task counts. Shared by
// the stand-ins that speak the driver's UI link (scanpanel, guidepost).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scanpanel_frame.h"
#include "scanpanel_script.h"

namespace scanpanel {

struct Outbox {
  unsigned long long u64NextId;
  std::map<unsigned long long, std::string> mapSent;  // our task ids -> their command
  std::map<std::string, std::string> mapReplies;      // command -> the status of its last reply
  unsigned long ulTasksIn, ulTasksOut;
};

// A fresh outbox: ids from 1.
Outbox OutboxNew();

// An action sending a command with these children.
Action PanelCommand(const std::string& a_strCommand,
                    const std::vector<std::pair<std::string, std::string>>& a_vchildren = {}, unsigned a_uDelayMs = 0);

// The bytes an action sends ("" for an action that sends nothing); a task
// gets the next id, and its command is remembered for the reply.
std::string OutboxBuild(Outbox& a_outbox, const Action& a_action);

// A received task (its <task> element) whose reply attribute is
// a_u64Reply: when it answers one of ours, the status of its reportstatus
// is kept for that command, noted, and the command is returned ("" for
// none).
std::string OutboxReply(Outbox& a_outbox, const Element& a_task, unsigned long long a_u64Reply, Reaction* a_preaction);

// The rules of the script that a received task fires (a_strReplied: the
// command of ours it answers, or "") are marked and their actions added.
void OutboxRules(Script& a_script, const char* a_pch, size_t a_sizet, const std::string& a_strReplied,
                 Reaction* a_preaction);

// The text with <, > and & written as entities.
std::string XmlEscaped(const std::string& a_str);

// Appends the line "key value" to a state record (line ends inside the
// value written as \n).
void DumpLine(std::string& a_str, const std::string& a_strKey, const std::string& a_strValue);

// The outbox's lines of the state record (reply, tasksin, tasksout, nextid).
std::string OutboxDump(const Outbox& a_outbox);

// Calls a_fn for each child element of the body, in order, with its text.
typedef std::function<void(const std::string& a_strName, const std::string& a_strText, const Element& a_element)>
    ChildFn;
void ForChildren(const char* a_pch, size_t a_sizet, const ChildFn& a_fn);

// The text of the first child of a_element named a_szName, "" without one.
std::string Child(const Element& a_element, const char* a_szName);

}  // namespace scanpanel
