// drv_cdrvtwaindirect_nodes.h: the tree of a TWAIN Direct task: the task,
// its actions, streams, sources, pixel formats, attributes and values, and
// the encryption profiles of an action. Every level is a singly linked list
// in task order; the first node of a list (its head) owns and deletes the
// rest of the list, and a node owns its first child. Texts are fixed
// arrays (the JSON key 256 bytes, every other text 64): a text that does
// not fit stays empty. Nodes of a foreign vendor are never linked: their
// append operation deletes them again and answers null.
//
// One task at a time per process (the processor's shared block); no locks.
#pragma once

#include <cstddef>

#include "db_types.h"
#include "drv_cdrvtwaindirect_response.h"
#include "drv_cdrvtwaindirect_tables.h"

class CProcessSwordTask;
class CSwordTaskResponse;
class COsJson;
class CSwordAttribute;

// The attributes of a pixel format that stand for a setting, one for each
// setting id (the first of the pixel format's attributes with that id), in
// the order a configure action applies the settings. A few entries linked
// through the attributes themselves: nothing of the table's own is kept
// per id.
class CSwordAttributeTable {
 public:
  // The entry of a_iEdbid; null for none.
  CSwordAttribute* Find(int a_iEdbid) const;
  // Enters a_pattribute for a_iEdbid (1 to DB_ID_MAX) unless the id has an
  // entry; false when it was not entered.
  bool Enter(int a_iEdbid, CSwordAttribute* a_pattribute);
  // The entries in the order of application (s_adbidcapabilityordering).
  CSwordAttribute* First() const { return m_pfirst; }
  static CSwordAttribute* Next(const CSwordAttribute* a_pattribute);

 private:
  CSwordAttribute* m_pfirst = nullptr;
};

// The status of a node.
enum ESWORDSTATUS : int {
  SWORD_STATUS_UNDEFINED = 0,
  SWORD_STATUS_SUCCESS = 1,               // kept; applied
  SWORD_STATUS_IGNORE = 2,                // rejected, the task goes on without it
  SWORD_STATUS_FAIL = 3,                  // the task stops
  SWORD_STATUS_UNKNOWNVALUE = 4,          // a resolution not recognised (turned by the exception)
  SWORD_STATUS_NEXTACTION = 5,
  SWORD_STATUS_NEXTENCRYPTIONPROFILE = 6,
  SWORD_STATUS_NEXTSTREAM = 7,
  SWORD_STATUS_CHECKED = 8,               // read and its topology checked
  SWORD_STATUS_READY = 9,                 // processed and mapped
  SWORD_STATUS_UNSUPPORTED = 10,          // unknown attribute name (turned by the exception)
  SWORD_STATUS_FOREIGNVENDOR = 11,        // dropped
};

// Vendor kinds (CProcessSwordTask::GetGuidOwner).
enum ESWORDVENDOR : int { SWORD_VENDOR_STANDARD = 0, SWORD_VENDOR_MAKER = 1, SWORD_VENDOR_FOREIGN = 2 };

constexpr size_t SWORD_JSONKEYSIZE = 256;
constexpr size_t SWORD_TEXTSIZE = 64;
// Setting ids an attribute table holds (0 to DB_ID_MAX).
constexpr int SWORD_TABLESIZE = DB_IDS_NOENDMARK;

// What every node holds. The constructor classifies the vendor first; a
// foreign node keeps SWORD_STATUS_FOREIGNVENDOR and nothing else.
class CSwordNode {
 public:
  virtual ~CSwordNode();
  CSwordNode(const CSwordNode&) = delete;
  CSwordNode& operator=(const CSwordNode&) = delete;

  int GetSwordStatus() const { return m_iStatus; }
  void SetSwordStatus(int a_iStatus) { m_iStatus = a_iStatus; }
  int GetVendorKind() const { return m_iVendorKind; }
  const char* GetJsonKey() const { return m_szJsonKey; }
  const char* GetException() const { return m_szException; }
  // Bounded; a text that does not fit leaves the exception empty.
  void SetException(const char* a_szException);
  const char* GetVendor() const { return m_szVendor; }
  const char* GetName() const { return m_szName; }
  CSwordTaskResponse* GetResponse() const { return m_presponse; }
  CProcessSwordTask* GetProcess() const { return m_pprocess; }

  // The exception rule of a node whose own step ended with a_iStatus (not
  // READY): "nextAction" reports invalidValue (JSON key + a_szLevelKey) and
  // gives 5, "nextStream" 7, "fail" reports and gives 3, anything else 2.
  // Stored and answered.
  int ApplyException(const char* a_szLevelKey);
  // An empty name becomes a_szPrefix and the number after the last "[" of
  // the JSON key.
  void DefaultName(const char* a_szPrefix);
  // An exception "@nextStreamOrIgnore" becomes a_szWord.
  void Resolve(const char* a_szWord);

 protected:
  CSwordNode(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse, const char* a_szJsonKey,
             const char* a_szException, const char* a_szVendor);
  bool IsForeign() const { return m_iStatus == SWORD_STATUS_FOREIGNVENDOR; }
  void SetName(const char* a_szName);
  void SetWord(const char* a_szWord);
  // Links a_pnode (of a list whose first and last nodes are given) at the
  // end; the first node linked becomes the head.
  static void Link(CSwordNode** a_ppfirst, CSwordNode** a_pplast, CSwordNode* a_pnode);
  // Deletes a node just made that must not be linked (foreign or failed);
  // true when it was deleted.
  static bool Drop(CSwordNode* a_pnode);

  CSwordNode* m_pnext;
  bool m_blHead;
  CProcessSwordTask* m_pprocess;
  CSwordTaskResponse* m_presponse;
  int m_iVendorKind;
  int m_iStatus;
  char m_szJsonKey[SWORD_JSONKEYSIZE];
  char m_szException[SWORD_TEXTSIZE];
  char m_szVendor[SWORD_TEXTSIZE];
  char m_szName[SWORD_TEXTSIZE];
  // The level's own word: action name, source, pixel format, attribute
  // name, value text or profile text.
  char m_szWord[SWORD_TEXTSIZE];

  template <class T>
  friend T* SwordAppend(T** a_ppfirst, T** a_pplast, T* a_pnode);
};

class CSwordValue : public CSwordNode {
 public:
  CSwordValue(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse, const char* a_szJsonKey,
              const char* a_szValue, const char* a_szException, const char* a_szVendor);
  CSwordValue* GetNextValue() const { return static_cast<CSwordValue*>(m_pnext); }
  const char* GetValue() const { return m_szWord; }
  // The converted value: a number, or the value text itself (IsText).
  bool IsText() const { return m_blText; }
  int GetNumber() const { return m_iNumber; }

  // Converts the text for its setting (maker's vocabulary: by the record;
  // standard: by the row); the status (READY, or the exception's result).
  int Process(CSwordValue* a_pfirst, ETDBIN a_etdbin, const DbLookup2* a_pdblookup2, const TwainDirectLookup* a_prow);
  void BuildTaskReply();

  // Converter results (drv_cdrvtwaindirect_convert.cpp).
  void SetNumber(int a_i) { m_iNumber = a_i, m_blText = false; }
  void SetText() { m_blText = true; }
  void ReplaceText(const char* a_szText) { SetWord(a_szText); }

 private:
  int m_iNumber;
  bool m_blText;
};

class CSwordAttribute : public CSwordNode {
 public:
  CSwordAttribute(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse, const char* a_szJsonKey,
                  const char* a_szAttribute, const char* a_szException, const char* a_szVendor);
  ~CSwordAttribute() override;
  CSwordAttribute* GetNextAttribute() const { return static_cast<CSwordAttribute*>(m_pnext); }
  CSwordValue* GetFirstValue() const { return m_pfirstValue; }
  const char* GetAttribute() const { return m_szWord; }
  // The setting id it maps to (0 for none or before processing).
  int GetEdbid() const;
  // Appends a value; null for a foreign one (deleted again) or no memory.
  CSwordValue* AppendValue(const char* a_szJsonKey, const char* a_szValue, const char* a_szException,
                           const char* a_szVendor);
  // Finds the setting, takes its id's entry of a_ptable when free, converts
  // the values: READY, or the exception's result.
  int Process(ETDBIN a_etdbin, CSwordAttributeTable* a_ptable);
  void BuildTaskReply();

 private:
  friend class CSwordAttributeTable;
  CSwordValue* m_pfirstValue;
  CSwordValue* m_plastValue;
  ETDBIN m_etdbin;
  const DbLookup2* m_pdblookup2;
  const TwainDirectLookup* m_prow;
  // The next entry of the table this attribute holds an entry of.
  CSwordAttribute* m_pnextEntry;
};

class CSwordPixelFormat : public CSwordNode {
 public:
  CSwordPixelFormat(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse, const char* a_szJsonKey,
                    const char* a_szName, const char* a_szPixelFormat, const char* a_szException,
                    const char* a_szVendor);
  ~CSwordPixelFormat() override;
  CSwordPixelFormat* GetNextPixelFormat() const { return static_cast<CSwordPixelFormat*>(m_pnext); }
  CSwordAttribute* GetFirstAttribute() const { return m_pfirstAttribute; }
  const char* GetPixelFormatWord() const { return m_szWord; }
  void GetPixelFormat(char* a_sz, size_t a_sizet) const;
  ETDBIN GetBin() const { return m_etdbin; }
  CSwordAttribute* AddAttribute(const char* a_szJsonKey, const char* a_szAttribute, const char* a_szException,
                                const char* a_szVendor);
  // With a_blFromTable false, the ids PAPERSOURCE, INPUTDOCUMENT and
  // IMAGEFORMAT give the internal attributes; otherwise the table's entry
  // for the id, or null.
  CSwordAttribute* GetAttribute(int a_iEdbid, bool a_blFromTable) const;
  // The table: every setting an attribute of the pixel format stands for.
  const CSwordAttributeTable& GetTable() const { return m_table; }
  int Process(ETDBIN a_etdbinSource, const char* a_szException, int a_iPaperSource, int a_iInputDocument);
  void BuildTaskReply();
  // Replaces "@nextStreamOrIgnore" here and in every node below.
  void ResolveException(const char* a_szWord);

 private:
  int MakeInternalValues(bool a_blAutomatic, int a_iPaperSource, int a_iInputDocument, const char* a_szException);

  ETDBIN m_etdbin;
  int m_iImageFormat;
  // papersource, inputdocument, imageformat, autocolorcontent
  CSwordAttribute* m_apinternal[4];
  CSwordAttribute* m_pfirstAttribute;
  CSwordAttribute* m_plastAttribute;
  CSwordAttributeTable m_table;
};

class CSwordSource : public CSwordNode {
 public:
  CSwordSource(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse, const char* a_szJsonKey,
               const char* a_szName, const char* a_szSource, const char* a_szException, const char* a_szVendor);
  ~CSwordSource() override;
  CSwordSource* GetNextSource() const { return static_cast<CSwordSource*>(m_pnext); }
  CSwordPixelFormat* GetFirstPixelFormat() const { return m_pfirstPixelFormat; }
  void GetSource(char* a_sz, size_t a_sizet) const;
  const char* GetSourceWord() const { return m_szWord; }
  ETDBIN GetBin() const { return m_etdbin; }
  int GetPaperSource() const { return m_iPaperSource; }
  int GetInputDocument() const { return m_iInputDocument; }
  CSwordPixelFormat* AppendPixelFormat(const char* a_szJsonKey, const char* a_szName, const char* a_szPixelFormat,
                                       const char* a_szException, const char* a_szVendor);
  int Process();
  void BuildTaskReply();

 private:
  int ProcessPixelFormats();

  ETDBIN m_etdbin;
  int m_iPaperSource;
  int m_iInputDocument;
  int m_iImageFormat;
  CSwordPixelFormat* m_pfirstPixelFormat;
  CSwordPixelFormat* m_plastPixelFormat;
};

class CSwordStream : public CSwordNode {
 public:
  CSwordStream(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse, const char* a_szJsonKey,
               const char* a_szName, const char* a_szException, const char* a_szVendor);
  ~CSwordStream() override;
  CSwordStream* GetNextStream() const { return static_cast<CSwordStream*>(m_pnext); }
  CSwordSource* GetFirstSource() const { return m_pfirstSource; }
  CSwordSource* AppendSource(const char* a_szJsonKey, const char* a_szName, const char* a_szSource,
                             const char* a_szException, const char* a_szVendor);
  int Process();
  void BuildTaskReply();
  // Replaces "@nextStreamOrIgnore" by a_szWord here and in every node below.
  void ResolveException(const char* a_szWord);

 private:
  CSwordSource* m_pfirstSource;
  CSwordSource* m_plastSource;
};

class CSwordEncryptionProfile : public CSwordNode {
 public:
  CSwordEncryptionProfile(CProcessSwordTask* a_pprocess, CSwordTaskResponse* a_presponse, const char* a_szJsonKey,
                          const char* a_szName, const char* a_szException, const char* a_szVendor,
                          const char* a_szProfile);
  CSwordEncryptionProfile* GetNextEncryptionProfile() const {
    return static_cast<CSwordEncryptionProfile*>(m_pnext);
  }
  const char* GetProfile() const { return m_szWord; }
  int Process();
};

class CSwordAction : public CSwordNode {
 public:
  CSwordAction(CProcessSwordTask* a_pprocess, const char* a_szJsonKey, const char* a_szAction,
               const char* a_szException, const char* a_szVendor);
  ~CSwordAction() override;
  CSwordAction* GetNextAction() const { return static_cast<CSwordAction*>(m_pnext); }
  CSwordStream* GetFirstStream() const { return m_pfirstStream; }
  CSwordEncryptionProfile* GetFirstEncryptionProfile() const { return m_pfirstProfile; }
  const char* GetAction() const { return m_szWord; }
  CSwordStream* AppendStream(const char* a_szJsonKey, const char* a_szName, const char* a_szException,
                             const char* a_szVendor);
  CSwordEncryptionProfile* AppendEncryptionProfile(const char* a_szJsonKey, const char* a_szName,
                                                   const char* a_szException, const char* a_szVendor,
                                                   const char* a_szProfile);
  // Forwards to the action's own writer (not the whole reply).
  void SetError(const char* a_szException, const char* a_szJsonKey, const char* a_szCode, long a_lCharacterOffset);
  int Process();
  // Writes the action's object into its own writer when it succeeded and
  // appends whatever that writer holds to a_presponse.
  void BuildTaskReply(CSwordTaskResponse* a_presponse);

 private:
  // The action's own writer, in its node: a heap block and a configuration
  // lookup each action cost more than its reading.
  CSwordTaskResponse m_ownResponse;
  CSwordStream* m_pfirstStream;
  CSwordStream* m_plastStream;
  CSwordEncryptionProfile* m_pfirstProfile;
  CSwordEncryptionProfile* m_plastProfile;
};

class CSwordTask : public CSwordNode {
 public:
  explicit CSwordTask(CProcessSwordTask* a_pprocess);
  ~CSwordTask() override;
  CSwordAction* GetFirstAction() const { return m_pfirstAction; }
  CSwordAction* AppendAction(const char* a_szJsonKey, const char* a_szAction, const char* a_szException,
                             const char* a_szVendor);
  // Turns the default exceptions into the words they stand for.
  void ResolveExceptions();
  // The reply of the tree into the processor's writer (nothing when that
  // writer already holds a task-level error).
  void BuildTaskReply();

 private:
  CSwordAction* m_pfirstAction;
  CSwordAction* m_plastAction;
};
