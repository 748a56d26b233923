// drv_cdrvtwaindirect.h: the TWAIN Direct task processor (CProcessSwordTask):
// reads a JSON task into its tree, maps every node onto the settings
// database, applies the result and publishes the JSON reply as
// twaindirect.json in the log folder, answering the database's reply task
// with a reportdatafile that names it. One processor per twaindirect
// command; the database pointer and the vendor identifiers live in a
// process-wide block shared by every processor, so only one task may be
// read or run at a time (the caller holds the driver's interface lock).
#pragma once

#include <cstddef>

#include "drv_cdrvtwaindirect_nodes.h"
#include "drv_cdrvtwaindirect_vendor.h"

class CDatabase;
class CDbDatum;
class CDbSnapshot;
class COsJson;
class CSwordTaskResponse;
struct OsJsonNode;

// The largest encryption profile a task may choose (the caller's buffer).
constexpr size_t SWORD_PROFILESIZE = 2048;
// The level names whose checks are remembered (the twelve of the chain and
// "encryptionProfiles").
constexpr int SWORD_CHECKEDLEVELS = 13;
// The most memory blocks the tree of one task may take, counted as they
// were when every node was a block of the process-wide table (an action
// also takes its reply writer, which still is, and its text, a pixel format
// its four internal attributes). A larger task is refused before it is read
// further; the nodes' region (drv_cdrvtwaindirect_arena.h) holds no more.
constexpr int SWORD_TASKBLOCKS = 512;

class CProcessSwordTask {
 public:
  // Stores the database and the standard body's identifier in the shared
  // block and creates the task-level writer ("OsMemNew failed..." at level 1
  // leaves it null).
  explicit CProcessSwordTask(CDatabase* a_pdatabase);
  // Deletes the tree and the task-level writer (not the JSON document).
  ~CProcessSwordTask();
  CProcessSwordTask(const CProcessSwordTask&) = delete;
  CProcessSwordTask& operator=(const CProcessSwordTask&) = delete;

  // Reads the task a_szJson with the document a_posjson (kept, not owned),
  // a_szScannerVendor being the maker's identifier. True: the tree is
  // complete and ProcessAndRun may follow. False: an error was found; its
  // reply has been built and published.
  bool Deserialize(const char* a_szJson, const char* a_szScannerVendor, COsJson* a_posjson);
  // The same for the a_sizetBytes of a_pcJson (no NUL among them), read
  // where they lie: the text must stay as it is while a_posjson holds it.
  bool Deserialize(const char* a_pcJson, size_t a_sizetBytes, const char* a_szScannerVendor, COsJson* a_posjson);
  // Processes every action, runs them and publishes the reply. a_szProfile
  // (a_sizetProfile bytes, zero-filled first) receives the encryption
  // profile an action chose (empty for none). True when every action ran.
  bool ProcessAndRun(char* a_szProfile, size_t a_sizetProfile);

  // Guards a level against keys of another level in the object a_pnode
  // (whose path is a_szPath); false (the action failed, invalidTask
  // reported) for a violation.
  bool CheckTopology(CSwordAction* a_paction, const char* a_szName, const char* a_szPath, const OsJsonNode* a_pnode);
  CSwordTask* NewTask();

  // 0 standard (null, empty, the standard body's identifiers), 1 the
  // maker's (the scanner's identifier or the maker's domains), 2 foreign;
  // case is ignored.
  static int GetGuidOwner(const char* a_szVendor);
  static void SetGuidScanner(const char* a_szVendor);
  static const char* GetGuidScanner();
  static CDatabase* GetDatabase();

  CSwordTask* GetTask() const;
  COsJson* GetJsonTask() const;
  CSwordTaskResponse* GetSwordTaskResponse() const;
  // The task-level writer's text ("" without a writer).
  const char* GetTaskReply() const;
  const char* GetEncryptionProfileName() const;
  void SetEncryptionProfileName(const char* a_szName);

  // Running (drv_cdrvtwaindirect_run.cpp, _encryption.cpp).
  int Run(CSwordAction* a_paction, char* a_szProfile, size_t a_sizetProfile);
  int RunConfigure(CSwordAction* a_paction);
  int RunConfigureStream(CSwordStream* a_pstream);
  int RunEncryptionProfiles(CSwordAction* a_paction, char* a_szProfile, size_t a_sizetProfile);
  int RunEncryptionReport(CSwordAction* a_paction);

 private:
  // Deserialize after the load (a_blLoaded false: it failed at character
  // a_u32Offset).
  bool ReadLoaded(bool a_blLoaded, uint32_t a_u32Offset, const char* a_szScannerVendor, COsJson* a_posjson);
  // Each level is read from its parent's object node.
  bool ReadActions(const OsJsonNode* a_pnodeRoot);
  bool ReadEncryptionProfiles(CSwordAction* a_paction, const OsJsonNode* a_pnodeAction);
  bool ReadStreams(CSwordAction* a_paction, const OsJsonNode* a_pnodeAction);
  bool ReadSources(CSwordAction* a_paction, CSwordStream* a_pstream, const OsJsonNode* a_pnodeStream);
  bool ReadPixelFormats(CSwordAction* a_paction, CSwordSource* a_psource, const OsJsonNode* a_pnodeSource);
  bool ReadAttributes(CSwordAction* a_paction, CSwordPixelFormat* a_ppixelformat, const OsJsonNode* a_pnodePixelFormat);
  bool ReadValues(CSwordAction* a_paction, CSwordAttribute* a_pattribute, const OsJsonNode* a_pnodeAttribute);
  bool LevelIsArray(CSwordAction* a_paction, const OsJsonNode* a_pnodeParent, const char* a_szParent,
                    const char* a_szLevel);
  bool Admit(const char* a_szPath, int a_iBlocks);
  bool Fail();
  void Publish();
  void ResetDatabase();
  void ApplyAttributes(CSwordPixelFormat* a_ppixelformat, int a_iInputDocument);
  // Whether a set of the setting a_iId leaves the state a reset reaches
  // unchanged, so the copy of the task's first reset stands for later ones.
  static bool KeepsResetCopy(int a_iId);

  CSwordTask* m_ptask;
  COsJson* m_posjson;
  CSwordTaskResponse* m_presponse;
  char m_szEncryptionProfileName[SWORD_TEXTSIZE];
  // The last path that passed the check of each level name: every child of
  // a level checks its parent's object again.
  char m_aszLastChecked[SWORD_CHECKEDLEVELS][SWORD_JSONKEYSIZE + 64];
  // The memory blocks the tree read so far takes (bounded, see Admit).
  int m_iBlocks;
  // The state the task's first reset reached, put back by the later resets
  // while nothing a reset leaves alone has changed (null until then).
  CDbSnapshot* m_pdbsnapshotReset;
  bool m_blResetCopyValid;
};
