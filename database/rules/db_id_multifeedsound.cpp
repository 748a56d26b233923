// db_id_multifeedsound.cpp: the rules of MULTIFEEDSOUND.
#include "db_id_multifeedsound.h"

#include <sys/stat.h>

#include <cstring>
#include <initializer_list>

#include "db_rules.h"
#include "db_profilecopy.h"
#include "db_rules_multifeed.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

constexpr size_t SOUND_PATHSIZE = 512;

const char* FileNameOf(const char* a_szPath) {
  const char* sz = strrchr(a_szPath, '/');
  return sz ? sz + 1 : a_szPath;
}

// a_szFolder/"sounds"/a_szName ("" without the folder).
void InSounds(const char* a_szFolder, const char* a_szName, char* a_szOut) {
  a_szOut[0] = 0;
  if (!a_szFolder || !a_szFolder[0]) return;
  COsFile::PathSet(a_szOut, SOUND_PATHSIZE, a_szFolder);
  COsFile::PathAppend(a_szOut, SOUND_PATHSIZE, "sounds");
  if (a_szName) COsFile::PathAppend(a_szOut, SOUND_PATHSIZE, a_szName);
}

const char* UserFolder() {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  return pdatabase ? pdatabase->ProfileGetUserProfileDirectory() : nullptr;
}

// The file a text names: a bare name in the user's "sounds" folder, or an
// absolute path; "" for a relative path with folders (never taken relative
// to the current folder). True when it is a regular, non-empty file.
bool Resolve(const char* a_szText, char* a_szOut) {
  a_szOut[0] = 0;
  if (!a_szText || !a_szText[0]) return false;
  if (!strchr(a_szText, '/'))
    InSounds(UserFolder(), a_szText, a_szOut);
  else if (a_szText[0] == '/')
    COsString::SStrCpy(a_szOut, SOUND_PATHSIZE, a_szText);
  if (!a_szOut[0]) return false;
  struct stat st;
  return DbProfilePathStat(a_szOut, &st) && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Copies the chosen file into the user's "sounds" folder (whole or not at
// all) and points the setting at the copy; empties it when the file is not
// usable or cannot be copied, so it never names a missing file.
void TakeSound(CMULTIFEEDSOUND* a_p) {
  char szText[SOUND_PATHSIZE], szFound[SOUND_PATHSIZE], szTarget[SOUND_PATHSIZE];
  const char* szCurrent = a_p->GetCurrentStringNoCallback();
  COsString::SStrCpy(szText, sizeof szText, szCurrent ? szCurrent : "");
  if (!Resolve(szText, szFound)) {
    a_p->SetCurrentString("");
    return;
  }
  InSounds(UserFolder(), FileNameOf(szFound), szTarget);
  if (!szTarget[0]) {
    a_p->SetCurrentString("");
    return;
  }
  if (strcmp(szFound, szTarget)) {
    InSounds(UserFolder(), nullptr, szText);
    DbProfileMakeSubfolder(szText);
    if (DbProfileCopyFile(szFound, szTarget) != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "multifeed sound could not be copied...%s", szTarget);
      a_p->SetCurrentString("");
      return;
    }
  }
  a_p->SetCurrentString(szTarget);
}

// Whether the text is the default, already the user's own copy: it stands
// as a fresh session has it (a reset back to it takes nothing).
bool IsOwnDefault(CMULTIFEEDSOUND* a_p) {
  const char* szCurrent = a_p->GetCurrentStringNoCallback();
  const char* szDefault = a_p->GetDefaultString();
  if (!szCurrent || !szDefault || !szDefault[0] || strcmp(szCurrent, szDefault)) return false;
  char szOwn[SOUND_PATHSIZE];
  InSounds(UserFolder(), FileNameOf(szDefault), szOwn);
  return !strcmp(szOwn, szDefault);
}

}  // namespace

EOSSTS CMULTIFEEDSOUND::FixAccess() {
  CDatabase* pdatabase = GetDatabase();
  const bool blSound = pdatabase && pdatabase->GetCurrentLongFromId(DB_ID_MULTIFEEDSOUNDENABLED) ==
                                        DB_ID_MULTIFEEDSOUNDENABLED_ENUM_TRUE;
  return DbRuleMultifeedAccess(this, DbRuleMultifeedDetectionOn() && !DbRuleMultifeedFlatbed() && blSound);
}

EOSSTS CMULTIFEEDSOUND::FixCurrent() {
  DbModified m;
  if (!DbRuleModified(&m)) return DB_STS_SUCCESS;
  if (m.iId == DB_ID_MULTIFEEDSOUND) {
    if (!IsOwnDefault(this)) TakeSound(this);
    return DB_STS_SUCCESS;
  }
  for (int iId : {DB_ID_MULTIFEEDLENGTHENABLED, DB_ID_MULTIFEEDSOUNDENABLED, DB_ID_PAPERSOURCE,
                  DB_ID_ULTRASONICSENSITIVITY})
    if (m.iId == iId) return FixAccess();
  return DB_STS_SUCCESS;
}

EOSSTS CMULTIFEEDSOUND::FixDefault() {
  char szFolder[SOUND_PATHSIZE], szDefault[SOUND_PATHSIZE];
  InSounds(UserFolder(), nullptr, szFolder);
  if (!szFolder[0]) return DB_STS_SUCCESS;
  // Made when missing; one there already is only opened.
  DbProfileMakeSubfolder(szFolder);
  // Only the name of the built-in file: it always lands in the folder.
  const char* szBuiltIn = GetDefaultString();
  InSounds(UserFolder(), FileNameOf(szBuiltIn ? szBuiltIn : ""), szDefault);
  SetDefaultString(szDefault);
  struct stat st;
  if (!DbProfilePathStat(szDefault, &st) && GetDatabase()) {
    char szSource[SOUND_PATHSIZE];
    const char* szCurrent = GetCurrentStringNoCallback();
    InSounds(GetDatabase()->ProfileGetCurrentProfileDirectory(), FileNameOf(szCurrent ? szCurrent : ""), szSource);
    if (szSource[0] && DbProfilePathStat(szSource, &st)) DbProfileCopyFile(szSource, szDefault);
  }
  FixDefaultReset();
  return DB_STS_SUCCESS;
}

EOSSTS CMULTIFEEDSOUND::Validate(EDBID_WINDOW, const char* a_szText) {
  if (!IsModifiable()) return DB_STS_NOTMODIFIABLE;
  if (!a_szText) {
    OSLOG(OS_LOG_ERROR, "a_szValue is NULL...");
    return DB_STS_BADARG;
  }
  char szFound[SOUND_PATHSIZE];
  return Resolve(a_szText, szFound) ? DB_STS_SUCCESS : DB_STS_REFUSED;
}
