// tap_state.h: the image-processing stand-in's state, shared by its files.
// One TapState per loaded library; every member is guarded by m_mutex,
// which TapEntry holds around each task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "peer_blocks.h"
#include "peer_task.h"

enum : size_t {
  TAP_NAME = 64,
  TAP_PATH = 512,
  TAP_REPORT = 4096,
  TAP_MAX_OUTPUTS = 32,  // outputs of one input (a split into at most 32 images)
  TAP_MAX_BLOCKS = 128,  // outputs handed out and not yet ended
  TAP_MAX_ECDO = 16,     // custom colour-dropout entries
};

// One output image: its block (a file the component owns until "imageend"
// names it) and its report.
struct TapBlock {
  bool m_blUsed;
  bool m_blDelivered;
  char m_szName[TAP_PATH];
  char m_szReport[TAP_REPORT];
};

// The scenario file's "split" as last read, and the file it was read from.
struct TapScenario {
  bool m_blKnown;
  uint64_t m_u64Dev, m_u64Ino;
  int64_t m_i64Size, m_i64MtimeSec, m_i64MtimeNsec;
  char m_szPath[TAP_PATH];
  int m_iSplit;
};

struct TapState {
  std::mutex m_mutex;
  bool m_blOpen;
  bool m_blSession;
  bool m_blSetup;
  bool m_blScanning;
  unsigned long long m_u64ReplyId;
  char m_szLogPath[1024];  // empty: no log
  // "splitdocumentcount" as the driver sent it (1: none).
  int m_iSplit;
  // The outputs of the current input, waiting for getoutput (block indexes).
  int m_aiOutputs[TAP_MAX_OUTPUTS];
  size_t m_sizetOutputs, m_sizetNext;
  TapBlock m_ablocks[TAP_MAX_BLOCKS];
  unsigned long long m_u64Images;  // outputs made since the library was loaded
  char m_szBlockDir[TAP_PATH];
  bool m_blOwnBlockDir;
  // The custom colour-dropout entries by name.
  char m_aszEcdo[TAP_MAX_ECDO][TAP_NAME];
  size_t m_sizetEcdo;
  TapScenario m_scenario;
  // The buffer an image passes through piece by piece (kept between images).
  std::vector<uint8_t> m_vecPiece;
};

// tap_images.cpp: the image tasks, and the blocks freed (all, or the ones
// not handed out) when a scan or the library ends.
void TapSetConfig(TapState& a_s, const char* a_szTask);
void TapSetInput(TapState& a_s, const char* a_szTask, peer::Reply& a_reply);
void TapGetOutput(TapState& a_s, peer::Reply& a_reply);
void TapImageEnd(TapState& a_s, const char* a_szTask, peer::Reply& a_reply);
void TapFreeBlocks(TapState& a_s, bool a_blDelivered);
void TapUnloadBlocks(TapState& a_s);

// tap_ecdo.cpp: the custom colour-dropout commands ("ecdocustom*",
// "getecdocustom"); false for a command that is none of them.
bool TapEcdoCustom(TapState& a_s, const char* a_szTask, const char* a_szCommand, peer::Reply& a_reply);

// tap_logs.cpp (lock held): getdebuglog names the log file; clearlog
// "debug" empties it.
void TapGetDebugLog(TapState& a_s, const char* a_szTask, peer::Reply& a_reply);
void TapClearLog(TapState& a_s, const char* a_szTask, peer::Reply& a_reply);
