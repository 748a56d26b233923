// os_taskcommand.h: the command element of a task, read as markup once:
// comments, CDATA sections, processing instructions and quoted attribute
// values are stepped over, so a tag inside a value, a comment or a second
// task is never taken for the command.
#pragma once

#include <cstddef>

// A task holds a command when the command's start tag ends within this many
// characters of the text.
constexpr size_t OS_TASKCOMMAND_SPAN = 256;

struct OsTaskCommand {
  int iCount;            // command elements (the top level of the task's content)
  char szName[64];       // the first one's name ("" when longer)
  size_t sizetTagEnd;    // offset, in the text read, just past the first one's start tag
  bool blHasSetChild;    // the first one holds a "set" element
  int iIdCount;          // the first one's "id" children
  char szLastId[64];     // the last one's text, when plain (no markup, no entity, shorter)
  bool blLastIdPlain;    // it was
  bool blUnreadable;     // markup that never ends
};

// Reads the content of a task element (the text between its tags); reading
// stops at an end tag that closes more than the content opened.
void OsTaskCommandReadContent(const char* a_szContent, OsTaskCommand* a_postaskcommand);
// Reads a whole task text, whose first element must be "task" (a prolog and
// comments may come before it); false, with nothing read, otherwise.
bool OsTaskCommandReadTask(const char* a_szTask, OsTaskCommand* a_postaskcommand);
// Reads a task text as OsTaskCommandReadTask; a text that is no task is read
// as a bare command (its own first element is the command).
void OsTaskCommandRead(const char* a_szText, OsTaskCommand* a_postaskcommand);
// True when the first command is named a_szName and its start tag ends
// within the first a_sizetSpan characters of the text read.
bool OsTaskCommandIs(const OsTaskCommand& a_ostaskcommand, const char* a_szName, size_t a_sizetSpan);
// True when the command of a_szText (read as OsTaskCommandRead) is a_szName
// and the task holds it (OS_TASKCOMMAND_SPAN); false for a null text.
bool OsTaskCommandHolds(const char* a_szText, const char* a_szName);
// True when the last "id" child of the first command is plainly a_szId.
bool OsTaskCommandIdIs(const OsTaskCommand& a_ostaskcommand, const char* a_szId);
