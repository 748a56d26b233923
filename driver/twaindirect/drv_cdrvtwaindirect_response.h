// drv_cdrvtwaindirect_response.h: the JSON reply writer of a TWAIN Direct
// task (CSwordTaskResponse). The processor owns one for the task as a
// whole and each action one for itself; a writer keeps only the first
// error given to it. Texts are always written as valid JSON strings: a text
// read from the task (undecoded JSON string content) keeps its valid escape
// sequences and has only its bare quotes, control characters and stray
// backslashes escaped; any other text is escaped whole.
//
// One thread at a time; no lock of its own.
#pragma once

#include <cstddef>

class CDatabase;
class CProcessSwordTask;

// The first text a writer takes (at its first write), in bytes.
constexpr size_t SWORD_RESPONSE_FIRST = 1024;

class CSwordTaskResponse {
 public:
  // Takes the form (the text is taken at the first write): compact unless the
  // configuration key ForceTwainDirectPackJson (read with its base prefix)
  // is 0; pretty without a configuration store. a_pprocess may be null.
  explicit CSwordTaskResponse(CProcessSwordTask* a_pprocess);
  // The same in the form of a_pform (an action's writer takes its task's:
  // the key is read once a task, not once an action); as above when null.
  CSwordTaskResponse(CProcessSwordTask* a_pprocess, const CSwordTaskResponse* a_pform);
  ~CSwordTaskResponse();
  CSwordTaskResponse(const CSwordTaskResponse&) = delete;
  CSwordTaskResponse& operator=(const CSwordTaskResponse&) = delete;

  // Empties the text and accepts an error again.
  void Clear();
  // The text ("" without a buffer), its length and the buffer's capacity
  // (0 until the first write takes the text).
  const char* GetTaskResponse() const;
  int GetTaskLength() const;
  int GetTaskSize() const;
  bool IsCompact() const;
  // True once an error has been taken.
  bool HasError() const;

  // Appends a piece; the buffer grows (at least doubling) when it does not
  // fit; a failed growth ("OsMemAlloc failed...", level 64) drops the piece.
  void AppendTaskResponse(const char* a_szText);

  // The first error only: empties the text and writes the error object
  // ("action" read from the task document, "results" with "success" false
  // and the code's members), inside the root object and the "actions" array
  // with a_blWholeReply. Later calls do nothing.
  void SetError(const char* a_szException, const char* a_szJsonKey, const char* a_szCode, long a_lCharacterOffset,
                bool a_blWholeReply);

  // The JSON pieces. a_iDepth is the nesting level (the pretty form's
  // indentation); a_szSuffix "," for a member that may be followed by
  // another, else "". A member without a name logs "missing name..."
  // (level 64) and writes nothing. The closing pieces first drop the comma
  // that ends the text.
  void JSON_OBJ_BGN(int a_iDepth, const char* a_szName);
  void JSON_OBJ_END(int a_iDepth, const char* a_szSuffix);
  void JSON_ARR_BGN(int a_iDepth, const char* a_szName);
  void JSON_ARR_END(int a_iDepth, const char* a_szSuffix);
  // A text read from the task document (its escapes kept, see above).
  void JSON_STR_SET(int a_iDepth, const char* a_szName, const char* a_szSuffix, const char* a_szValue);
  // Any other text (configuration, built texts): escaped whole.
  void JSON_TXT_SET(int a_iDepth, const char* a_szName, const char* a_szSuffix, const char* a_szValue);
  // A token written as it is (true, false, null, a number's digits).
  void JSON_TOK_SET(int a_iDepth, const char* a_szName, const char* a_szSuffix, const char* a_szToken);
  void JSON_NUM_SET(int a_iDepth, const char* a_szName, const char* a_szSuffix, long a_lNumber);

  // Publishes the text: writes it as twaindirect.json in the log folder
  // (through a fresh temporary name, then renamed; only into a folder of
  // this user that others cannot write) and answers the database's reply
  // task with "success" and a reportdatafile (id "twaindirect", the file
  // name, the text's length). A file that cannot be made answers "fail".
  void BuildLexiconTaskReply(CDatabase* a_pdatabase);

 private:
  CSwordTaskResponse(CProcessSwordTask* a_pprocess, bool a_blCompact);
  // The form the configuration asks for (compact or not).
  static bool IsCompactConfigured();
  // Appends the texts as one piece at a_iDepth (at most eight).
  void Piece(int a_iDepth, const char* const* a_asz, int a_iCount);
  void Open(int a_iDepth, const char* a_szName, const char* a_szBracket);
  void Member(int a_iDepth, const char* a_szName, const char* a_szValue, const char* a_szSuffix, int a_iEscape);
  void Close(int a_iDepth, char a_c, const char* a_szSuffix);
  void Grow(size_t a_sizetNeed);

  CProcessSwordTask* m_pprocess;
  bool m_blAcceptError;
  long m_lCharacterOffset;
  char* m_szText;
  int m_iLength;
  int m_iSize;
  bool m_blInRegion;  // the text lies in the nodes' region (else the heap)
  bool m_blCompact;
  int m_iLineEnd;
};
