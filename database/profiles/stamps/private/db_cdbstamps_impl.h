// db_cdbstamps_impl.h: the stamp graphic files' implementation and the
// helpers its sources share: the three folders, the folder walk and the
// size check. Private to database/profiles/stamps/.
#pragma once

#include <cstddef>

class CDatabase;

// The path buffers of the stamp folders and files.
constexpr size_t DB_STAMPS_PATHSIZE = 512;
// The entries of a stamp folder looked at: a folder of graphics a user
// picks from holds some dozens; more are another user's flood.
constexpr size_t DB_STAMPS_MAXENTRIES = 4096;

struct CDbStampsImpl {
  CDatabase* pdatabase;
};

// True when the model has the common "stamp" key; else "stamp not
// supported..." is logged at error level.
bool DbStampsSupported(CDatabase* a_pdatabase);

// The model's installed stamps: SystemDirectory/ModelDirectory/lib/profiles/
// stamps ("" when either key is unknown).
void DbStampsInstalledFolder(char* a_szOut, size_t a_sizetOut);
// The user's stamps: the user profile folder + "stamps", made when missing
// ("" without a profile folder).
void DbStampsUserFolder(CDatabase* a_pdatabase, char* a_szOut, size_t a_sizetOut);
// Where deletion markers are written and looked for: RootModelDirectoryShared/
// profiles/stamps, the user stamps folder when that key is unknown.
void DbStampsMarkerFolder(CDatabase* a_pdatabase, char* a_szOut, size_t a_sizetOut);
// The marker path of an installed graphic's file name.
void DbStampsMarkerPath(CDatabase* a_pdatabase, const char* a_szName, char* a_szOut, size_t a_sizetOut);

// The size check of IsStampGraphicSizeValid.
bool DbStampsSizeValid(CDatabase* a_pdatabase, const char* a_szPath);

// Calls a_pfn with the full path of each graphic file, installed folder
// first (less the hidden ones), then the user folder; the number of calls.
// Each folder is listed through its held descriptor (the user's below the
// held profile folder, the installed one through the chain of trust) and
// only regular files of root or this user, opened there without following
// a link, are graphics. Does not block but for file I/O.
typedef void (*PFNDBSTAMPSFILE)(const char* a_szPath, void* a_pv);
int DbStampsWalk(CDatabase* a_pdatabase, PFNDBSTAMPSFILE a_pfn, void* a_pv);
