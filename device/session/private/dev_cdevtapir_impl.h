// dev_cdevtapir_impl.h: the private state of CDevTapir and the helpers its
// files share (not for callers).
#pragma once

#include <cstddef>
#include <cstdint>

#include "db_types.h"
#include "dev_types.h"
#include "os_def.h"

class CDatabase;
class COsFile;
class COsSocket;
class COsThread;
class COsXml;
class COsXmlTask;
class CReportImage;
class CDevTapir;
struct OsMemList;

// How a side's component is reached.
enum EDEVTAPIRCALL : int {
  DEV_TAPIRCALL_NONE = 0,     // not loaded
  DEV_TAPIRCALL_INPROCESS = 1,
  DEV_TAPIRCALL_RIMEXE = 2,   // 2 and 3: hosted by rimexe
  DEV_TAPIRCALL_RIMEXE3 = 3,
};

typedef const char* (*TapEntryProc)(const char* a_szTask);

enum : size_t {
  TAPIR_REPLY_BYTES = 1024 * 1024,  // a hosted component's longest reply
};

struct TapirSide {
  int m_iCall;  // EDEVTAPIRCALL
  TapEntryProc m_pfnEntry;
  COsFile* m_posfile;      // in process: the library
  COsThread* m_posthread;  // hosted: the child
  COsSocket* m_possocket;  // hosted: the link
  char* m_szReply;         // hosted: TAPIR_REPLY_BYTES
};

class CDevTapirImpl {
 public:
  CDevTapir* m_pdevtapir;  // the owner, whose exchange the helpers use
  CDatabase* m_pdatabase;
  CReportImage* m_preportimage;
  COsXml* m_posxml;
  COsXmlTask* m_posxmltask;
  TapirSide m_aside[2];  // firmware 1 and 2
  int m_iTaskNumber;
  bool m_blScanBegun;
  bool m_ablSessionBegun[2];
  bool m_ablResourceBegun[2];
  bool m_blScanning;
  bool m_blHaveAdf;
  bool m_blHaveFlatbed;
  bool m_blUsedToScan;
  char m_aszLibrary[2][512];
  char m_szTagSendAdf[20], m_szTagSendFlatbed[20], m_szTagReplyAdf[20], m_szTagReplyFlatbed[20];
  // What the component's log settings are (TAPIR_LOGDEBUG, TAPIR_LOGPATH).
  char m_szLogDebug[32];
  char m_szLogPath[512];

  // The side record of firmware 1 or 2; null for any other.
  TapirSide* Side(EDBID_FIRMWARE a_edbidfirmware);
  bool HaveSide(EDBID_FIRMWARE a_edbidfirmware);
  // Builds "SystemDirectory/<model folder>/lib/<name>" (model folder of the
  // side); false when the side has none.
  bool LibPath(EDBID_FIRMWARE a_edbidfirmware, const char* a_szName, char* a_szPath, size_t a_sizetPath);
  // Sends the builder's task and parses the reply with CReportImage (the
  // database as context when a_blDatabase): 0, or 1 on any failure.
  long SendParsed(EDBID_FIRMWARE a_edbidfirmware, bool a_blDatabase);
  // Starts the task in the shared builder with one command (empty children
  // follow with the builder's calls).
  void StartCommand(const char* a_szCommand);
  void FinishCommand(const char* a_szCommand);
};

// dev_cdevtapir_rimexe.cpp: starts the host for the side (three attempts
// 1 s apart), taking only the child's connection; 0 or 1.
long TapirRimexeStart(CDevTapirImpl* a_p, EDBID_FIRMWARE a_edbidfirmware, int a_iCall, const char* a_szProgram);
// One task through the host: the reply (in the side's buffer) or the canned
// fail reply (canned success for a failed "interfaceclose").
const char* TapirRimexeExchange(CDevTapirImpl* a_p, EDBID_FIRMWARE a_edbidfirmware, const char* a_szTask);
// Ends the host (1 s for it to leave, then stopped) and frees the side's link.
void TapirRimexeStop(TapirSide* a_pside);
// Frees what a hosted side holds and clears the record.
void TapirRimexeFree(TapirSide* a_pside);

// dev_cdevtapir_freememory.cpp: reads a getfreememory reply with the reader
// into the list (bounded by its capacity): the status of the reply word.
EDEVSTS TapirParseFreeMemory(COsXml* a_posxml, const char* a_szReply, OsMemList* a_posmemlist);

// dev_cdevtapir_db.cpp: what CDevTapir needs of the database.
const char* TapirDbLanguage(CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware);
const char* TapirDbVersionCaller(CDatabase* a_pdatabase);
// The component's inquiry (the reply of querysupport): false when refused.
bool TapirDbProcessInquiry(CDatabase* a_pdatabase, const char* a_szReply, EDBID_FIRMWARE a_edbidfirmware);
// The component's version: a_szNumber (dotted) and a_szText of the side.
void TapirDbSetVersion(CDatabase* a_pdatabase, EDBID_FIRMWARE a_edbidfirmware, const char* a_szNumber,
                       const char* a_szText);
