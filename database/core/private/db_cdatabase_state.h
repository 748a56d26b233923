// db_cdatabase_state.h: the state block of a CDatabase, shared by the
// database's own sources only.
#pragma once

#include <cstdint>

#include "db_deviceheaders.h"
#include "db_devicesimulation.h"
#include "db_types.h"

class CDbLookup;
class CDbLabel;
class CDbConfig;
class CDbNotify;
class COsXmlTask;
class CDbIa;
class CDbVersion;
class CDbFrame;
class CDbProfileList;
class CDbSorter;
class CDbStamps;
class CDbSnapshot;

constexpr int DB_SLOTTEXTSIZE = 32;

struct CDatabaseState {
  CDbLookup* pdblookup;
  CDbLabel* pdblabel;
  CDbNotify* pdbnotify;  // the table's notifier
  CDbConfig* pdbconfig;
  COsXmlTask* posxmltask;
  bool blOwnsTable;  // false for a database refused because another lives
  int iTaskId;
  unsigned long u64ReplyId;
  char szLastImageAddressError[1024];
  char szLastPrinterError[1024];
  EDBSCANSOURCE edbscansource;
  int iCopyImages;
  bool blForceSetAlwaysSets;
  uint32_t au32Override[3];
  int iFirmwareForce;
  unsigned char auchEcdoCustomSettings[1024];
  char* aszData[2];
  uint32_t au32Data[2];
  char aszModelName[DB_FIRMWARES][DB_SLOTTEXTSIZE];
  char aszWire[DB_FIRMWARES][DB_SLOTTEXTSIZE];
  char szEncryptionProfile[2048];
  DbColorTableHeader adbcolortableheader[DB_COLORTABLE_HEADERS];
  DbEcdoHeader adbecdoheader[DB_ECDO_HEADERS];
  DbEcdoHeader adbecdocustomheader[DB_ECDOCUSTOM_HEADERS];
  // Model defaults: the image-address rules (owned; null until FixDefaultAll).
  CDbIa* pdbia;
  // Version texts.
  CDbVersion* pdbversion;
  // ---- Device simulation records ----
  DbDeviceSimulation dbdevicesimulationRequested;
  DbDeviceSimulation dbdevicesimulationOffered;
  DbDebug dbdebug;
  // Frame geometry and the profiles, sort manager and stamp graphics.
  CDbFrame* pdbframe;
  CDbProfileList* pdbprofilelist;
  CDbSorter* pdbsorter;
  CDbStamps* pdbstamps;
  // The copy a setmany takes (owned; null until the first setmany).
  CDbSnapshot* pdbsnapshot;
};
