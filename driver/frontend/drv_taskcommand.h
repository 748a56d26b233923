// drv_taskcommand.h: the command element of a task, read as markup once:
// comments, CDATA sections, processing instructions and quoted attribute
// values are stepped over, so a tag inside a value, a comment or a second
// task is never taken for the command.
#pragma once

#include <cstddef>

struct DrvTaskCommand {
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
void DrvReadTaskContent(const char* a_szContent, DrvTaskCommand* a_pdrvtaskcommand);
// Reads a whole task text, whose first element must be "task" (a prolog and
// comments may come before it); false, with nothing read, otherwise.
bool DrvReadTask(const char* a_szTask, DrvTaskCommand* a_pdrvtaskcommand);
// True when the first command is named a_szName and its start tag ends
// within the first a_sizetSpan characters of the text read.
bool DrvTaskCommandIs(const DrvTaskCommand& a_drvtaskcommand, const char* a_szName, size_t a_sizetSpan);
// True when the last "id" child of the first command is plainly a_szId.
bool DrvTaskCommandIdIs(const DrvTaskCommand& a_drvtaskcommand, const char* a_szId);
