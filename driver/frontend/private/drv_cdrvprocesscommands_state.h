// drv_cdrvprocesscommands_state.h: the argument buffers of the command
// handlers. The Enter handlers fill them from a task; the Exit handlers act
// on them. One zero-filled block per session.
#pragma once

#include <cstdint>

#include "drv_cdrvprocesscommands.h"

class CDbDatum;
class COverride;
class COsXml;
struct DbDebug;
struct DbDeviceSimulation;

// The values of a set's sub-element; a set carries one kind at a time.
struct DrvArgDatafile {
  char m_szDataFilename[1024];
  int32_t m_lDatasize;
  int32_t m_lDataoffset;
};
struct DrvArgEnum {
  int32_t m_lUnused;
  int32_t m_alEnum[1024];
  uint32_t m_u32EnumCount;
};
struct DrvArgList {
  char m_aszList[1024][255];
  uint32_t m_u32ListCount;
};
struct DrvRegionRange {
  uint64_t m_u64Given;  // 2 rangemin, 4 rangemax, 8 rangestep
  DrvRange m_drvrange;
};
struct DrvArgRegion {
  int32_t m_lImageoffsetx, m_lImageoffsety, m_lImagewidth, m_lImageheight, m_lImageskewangle;
  DrvRegionRange m_arange[6];  // by EDRIVERREGIONRANGE; 0 unused
};

// Kinds of a set (EDRIVERSETTYPE), kept in DrvArgGetSet::m_u64Set: which of
// its parts were given.
enum : uint64_t {
  SETKIND_VALUE = 3,
  SETKIND_ENUM = 7,
  SETKIND_RANGE = 11,
  SETKIND_DATAFILE = 17,
  SETKIND_REGION = 33,
  SETKIND_REGIONRANGES = 97,
  SETKIND_LIST = 129,
  SETKIND_PROFILEITEM = 257,
};

// Zero at the start of every get, reset, set and setmany/set: ClearGetSet
// clears what the last one wrote (the list's rows up to m_u32ListRows).
struct DrvArgGetSet {
  uint64_t m_u64Set;
  uint32_t m_u32ListRows;  // list rows written since the last clear (a high-water mark)
  char m_szId[1024];
  char* m_pszValue;
  char m_szCameratype[1024];
  char m_szWindowtype[1024];
  uint64_t m_u64Arguments;
  union {
    DrvArgDatafile datafile;
    DrvRange range;
    DrvArgEnum enumeration;
    DrvArgList list;
    DrvArgRegion region;
  } m_uArguments;
};

// The create/destroy record, cleared by their Enter handlers.
struct DrvArgCreate {
  char m_szCreateId[255];
  char m_szWindowtag[255];
  char m_szWindowtag2[255];
  char m_szCreateCameratype[64];
  char m_szImageformat[64];
  char m_szLink[255];
  char m_szOverride[64];
  char m_szProfileText[1024];
  bool m_blProfileTextRefused;  // the create's profile name did not fit m_szProfileText
};

// What a set changed beyond values: each noted object's value with its
// current list or range, and the override record at the begin.
struct DrvUndoEntry {
  CDbDatum* pdbdatum;
  int iContainer;
  int iValue;
  int iMin, iMax, iStep;
  uint32_t u32Items;
  int32_t alItem[1024];
};
struct DrvUndo {
  uint32_t u32Entries;
  bool blOverflow;  // an object could not be noted (logged once)
  uint32_t au32Override[3];
  DrvUndoEntry aentry[48];
};

struct DrvProcessCommandsState {
  COverride* m_poverride;
  COsXml* m_posxml;
  CDrvCommandFsm* m_pdrvcommandfsm;
  CDatabase* m_pdatabase;
  CDev* m_pdev;
  CDrvGui* m_pdrvgui;
  CDriver* m_pdriver;

  DrvArgGetSet getset;

  char m_szItemId[1024];
  // The application's <ui> of the sessionbegin being processed: applied
  // again after the model's configuration, which may name its own UI.
  bool m_blAppUi;
  char m_szAppUi[512];
  char m_szDiagnostictype[1024];
  char m_szDiagnosticvalue[1024];
  EDRIVERREGIONRANGE m_edriverregionrange;
  DrvArgCreate create;
  bool m_blModal;
  uint32_t m_u32Uimode;
  uint32_t m_u32Simflag;
  DbDebug* m_pdbdebug;                // the database's, taken by Init
  DbDeviceSimulation* m_pdbsimulate;  // the simulation asked of the device library
  uint64_t m_u64Setmany;
  char m_szAction[128];
  char m_szFilename[1024];
  char m_szText[1024];
  bool m_blOption;  // export saveimages, reset sharedsettings, setupbegin setupscan, setupend cancel
  char m_szModeldir[128];
  bool m_blSkipcreation;
  char* m_pszEcdoCustom;
  bool m_blDeviceonline;
  char m_szOutput[65536];
  // The JSON text of the twaindirect command's task: its content in the
  // command's document, read there while the command is dispatched (null
  // for none).
  const char* m_pcTwaindirectTask;
  size_t m_sizetTwaindirectTask;
  DrvUndo undo;
};
