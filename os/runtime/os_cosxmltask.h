// os_cosxmltask.h: the XML task builder (COsXmlTask).
//
// Builds the texts of the task envelope:
//   <task bytes='NNNNNNNNNNNNNNNNNNNN' id='NNNNNNNNNNNNNNNNNNNN' reply='NNNNNNNNNNNNNNNNNNNN'>\n
//   \t<command>\n\t\t<argument>value</argument>\n\t</command>\n</task>\n
// and bare elements (profiles, data files) in the same layout. The head values
// are 20 zero-padded digits; bytes is the length of the whole text.
//
// Building never stops at the first problem: every failure is logged and
// latched in an error flag that the owner reads with IsError. Nothing is ever
// written past the buffer (at least 65536 bytes).
//
// A builder without a name owns one buffer. A named builder keeps the text in
// the calling thread's buffer of that name (COsMem::ThreadSafeAlloc), so each
// thread has its own text; its other state is shared, so a builder is still
// used by one thread at a time. No operation blocks except on the memory
// manager's lock.
//
// Values are written unchanged by AddArgument (no escaping). Text from outside
// (file names, device strings, user text) goes through AddArgumentSafe or
// AddArgumentCheck: a CDATA section in which every "]]>" is split, so the
// value stays one value.
#pragma once

#include "os_def.h"

class COsXmlTaskImpl;

// Room enough for a task's envelope around its commands: the head, a
// reportstatus command and the end (what a text passed through needs
// besides itself).
constexpr unsigned int OS_XMLTASK_FRAMESIZE = 256;

class COsXmlTask {
 public:
  // A builder with a buffer of a_u32Size bytes (65536 when smaller). With a
  // non-empty name (63 characters kept) the text lives in per-thread buffers
  // of that name; otherwise a buffer is taken now (failure latches the error).
  COsXmlTask(const char* a_szName, unsigned int a_u32Size);
  // Releases the own buffer, or the buffers of the name in every thread.
  ~COsXmlTask();

  // ---- Tasks -------------------------------------------------------------------
  // Clears and writes the head; a task id >= 0 and a non-zero reply id (the
  // caller's id, 64 bits) are written; a non-empty status adds AddStatus.
  void StartTask(int a_nTaskId, unsigned long a_u64ReplyId, const char* a_szStatus);
  // Opens a command at a_u32Depth tabs; the depth must be one more than the
  // number of open commands.
  void StartCommand(const char* a_pszName, unsigned int a_u32Depth);
  // Closes the innermost open command with the name given.
  void FinalizeCommand(const char* a_pszName);
  // Appends "</task>\n" (no command may be open) and, unless a_blKeepBytes,
  // writes the text's length as the bytes value.
  void FinalizeTask(bool a_blKeepBytes);
  // A whole reportstatus command (depth 1) holding the argument status.
  void AddStatus(const char* a_szStatus);

  // ---- Arguments (inside the innermost open command; a_blNoIndent writes the
  //      line without tabs and allows it without an open command) -------------
  // The value unchanged: callers pass only text of their own making here.
  void AddArgument(const char* a_pszName, const char* a_pszValue, bool a_blNoIndent);
  void AddArgument(const char* a_pszName, int a_nValue, bool a_blNoIndent);            // "%d"
  void AddArgument(const char* a_pszName, unsigned int a_u32Value, bool a_blNoIndent);  // "%u"
  void AddArgument(const char* a_pszName, long a_lValue, bool a_blNoIndent);            // "%ld"
  void AddArgument(const char* a_pszName, unsigned long a_u64Value, bool a_blNoIndent);  // "%llu"
  void AddArgumentDouble(const char* a_pszName, double a_dValue, bool a_blNoIndent);    // "%f"
  // The pointer as 16 lowercase hexadecimal digits.
  void AddArgumentHexPtr(const char* a_pszName, const void* a_pvValue);
  // The value in a CDATA section ("]]>" split); safe for any outside text.
  void AddArgumentSafe(const char* a_pszName, const char* a_pszValue);
  // As AddArgumentSafe when the value holds '<', '>' or '&', else unchanged.
  void AddArgumentCheck(const char* a_pszName, const char* a_pszValue);
  // A list of argument lines written in one call, each line exactly as the
  // call of its kind (AddArgument without a_blNoIndent, AddArgumentCheck,
  // AddArgumentSafe) writes it, errors included.
  enum EArgumentKind { ARGUMENT_PLAIN, ARGUMENT_CHECK, ARGUMENT_SAFE };
  struct Argument {
    const char* pszName;
    const char* pszValue;
    EArgumentKind ekind;
  };
  void AddArguments(const Argument* a_pargument, size_t a_sizetCount);
  // Appends raw text: a_ulLength characters (0: up to the NUL; never past
  // it); with a_iIndent > 0 each line gets that many tabs (at most 10),
  // otherwise one leading line feed is dropped.
  void AddPassThrough(const char* a_pszText, unsigned long a_ulLength, int a_iIndent);
  // Appends a copy of the text's own characters [a_ulFrom, a_ulTo) (see
  // Size), lines the caller wrote earlier inside the open command; true when
  // written. Writes, logs and latches nothing when no command is open, the
  // range is not within the text or the copy does not fit.
  bool AddOwnText(unsigned long a_ulFrom, unsigned long a_ulTo);

  // ---- Bare elements ---------------------------------------------------------------
  // Clears and opens <name> at a_u32Depth tabs; arguments may follow directly
  // when the depth is not 0, commands use depth + 1.
  void StartNonTask(const char* a_pszName, unsigned int a_u32Depth);
  // Closes it; the terminating NUL is counted in Size().
  void FinalizeNonTask(const char* a_pszName);

  // ---- The text and its head ---------------------------------------------------------
  // Rewrite one 20-digit head value in place, any 64-bit value whole (a text
  // whose value position is unknown is left unchanged).
  void SetId(unsigned long a_u64TaskId);
  void SetReplyId(unsigned long a_u64ReplyId);
  void SetBytes();
  // The text (the calling thread's for a named builder); null without buffer.
  // Nothing of an earlier, longer text follows its terminator.
  char* GetTaskBuffer();
  // Replaces the text by a complete one (shorter than the buffer) and finds its
  // head values; afterwards head values can be rewritten, nothing appended.
  // OS_STS_SUCCESS, or OS_STS_FAIL without a buffer or for a text too long.
  EOSSTS SetTaskBuffer(const char* a_szTask);
  // Characters written so far.
  unsigned long Size();
  // Makes room for a_sizetMore more characters after the text: when they
  // would not fit, the own buffer grows by at least that much and to at
  // least twice its size, keeping the text and the state. True when they
  // fit. A named builder's buffers never grow; a failed allocation leaves
  // the builder as it was and latches nothing.
  bool Reserve(size_t a_sizetMore);
  // Empties the text and resets the state (error flag included). What was
  // written since the last clear is zeroed (for the builder's own buffer:
  // by the time the next text is handed out, past that text's end).
  void Clear();
  // The latched error flag; cleared when a_blClear.
  bool IsError(bool a_blClear);
  // The id of a task text (0 when it has none); reads no builder state.
  int GetTaskId(const char* a_szTask);

  // ---- Canned replies (constant texts; bytes equals their length) ---------------------
  static const char* ReportStatusSuccess();
  static const char* ReportStatusFail();
  static const char* ReportStatusBusy();
  static const char* ReportStatusDisconnected();
  static const char* ReportStatusNotavailable();
  static const char* ReportStatusNotowner();

  // Rebuilds a_szReply in a_posxmltask as the answer to a_szRequest: a new id
  // (*a_pnCounter raised under a process-wide lock), the request's id as
  // reply id, the reply's body. Returns the builder's text; the canned fail
  // reply for an empty reply; a_szReply itself without builder or when it is
  // not a task.
  static const char* FixReplyTaskAttributes(const char* a_szRequest, const char* a_szReply,
                                            COsXmlTask* a_posxmltask, int* a_pnCounter);
  // Rewrites the head of a_szReply in place: its length, a new id from
  // *a_pnCounter and the request's id. The reply must start with a head of
  // the envelope's layout; anything else is left unchanged.
  static void FixDestroyReplyTaskAttributes(const char* a_szRequest, char* a_szReply, int* a_pnCounter);

 private:
  COsXmlTask(const COsXmlTask&) = delete;
  COsXmlTask& operator=(const COsXmlTask&) = delete;
  // The common form of every argument: wrapped in CDATA when a_blCdata.
  void AddArgument(const char* a_pszName, const char* a_pszValue, bool a_blCdata, bool a_blNoIndent);

  COsXmlTaskImpl* m_posxmltaskimpl;
};
