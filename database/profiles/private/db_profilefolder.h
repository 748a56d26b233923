// db_profilefolder.h: the folders profiles are read from and written to,
// shared by the profile sources only. Folders are reached through the chain
// of trust (os_fs.h: every folder from "/" down belongs to root or
// this user, and only sticky ones are open to others' writes). The user's
// own profile folder is held by descriptor for the list's life, and every
// profile file below it is listed, read, replaced, moved and removed
// through that descriptor: a folder someone renames or exchanges into its
// name is never written into.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "db_types.h"

// The entries of a profile folder looked at: a folder of profiles holds
// some dozens; more are another user's flood.
constexpr size_t kDbProfileFolderEntriesMax = 4096;

// How a folder is held: the user's own (with the places beside it below),
// one the user named himself (QVM_PROFILESDIR: used only as it is, made when
// missing), a shared one (used only as it is, never made).
enum EDbProfileHold { DB_PROFILEHOLD_USER, DB_PROFILEHOLD_NAMED, DB_PROFILEHOLD_SHARED };

// The user's profile folder, held. The configured folder (the model
// folder's "profiles") is his when it is a folder of his that group and
// others cannot write in a trusted chain (made 0700 when missing); when
// something else holds that name, his ".user.<uid>/profiles" beside it is
// (OsFsOpenUserDir, os_fs.h: never taken back, a place of his own beside a
// squatted name, and his home place where the chain fails). Each place
// passed over is logged.
class DbProfileFolder {
 public:
  DbProfileFolder() = default;
  ~DbProfileFolder() { Release(); }
  DbProfileFolder(const DbProfileFolder&) = delete;
  DbProfileFolder& operator=(const DbProfileFolder&) = delete;

  // Finds and holds the folder for a_szConfigured as a_ehold says; a user
  // folder whose parent is missing is not made (false, nothing logged). A
  // folder held before that its name no longer reaches (renamed away or
  // replaced) is logged at error level. True when held; its name in Path().
  bool Hold(const char* a_szConfigured, EDbProfileHold a_ehold);
  // Gives the folder back (it stays on disk).
  void Release();
  bool IsHeld() const { return m_iFd >= 0; }
  const char* Path() const { return m_szPath; }
  // Whether Path() still names the held folder; logged at error level when
  // not (the folder vanished or was replaced). Does not block.
  bool StillNamed() const;

 private:
  bool HoldAt(int a_iFd, const char* a_szPath);
  bool HoldInHome();
  int m_iFd = -1;
  EDbProfileHold m_ehold = DB_PROFILEHOLD_USER;
  dev_t m_dev = 0;
  ino_t m_ino = 0;
  char m_szPath[512] = "";
};

// A duplicate of the descriptor of the held folder a_szPath names or lies
// below, or -1; *a_pszRest gets the part of a_szPath below it ("" for the
// folder itself), and *a_pblUsers (when given) whether it is held as the
// user's own (his folder or one he named) rather than as a shared one.
int DbProfileHeldFolderOf(const char* a_szPath, const char** a_pszRest, bool* a_pblUsers = nullptr);

// True when every entry of the held folder a_iDir (a link as itself) is
// this user's: something planted while it was open to others passes it
// over. False past kDbProfileFolderEntriesMax entries or when it cannot be
// listed.
bool DbProfileFolderHoldsOnlyOwn(int a_iDir);

// The subfolder a_szName (a plain name: "stamps", "sounds", "graphics") of
// the held folder a_iHeld, the user's own: its descriptor, made 0700 when
// missing and a_blCreate. In a folder held as the user's own (a_blUsers),
// a folder of his left wider by an older version (01777) is narrowed to
// 0700 on its descriptor and kept only when everything in it is then his;
// one holding another user's entry gets its mode back and is passed over
// (logged once, a_szPath naming it). -1 with errno: ENOENT missing, EACCES
// a link, a file, another user's folder or one passed over. Does not block.
int DbProfileSubfolderAt(int a_iHeld, bool a_blUsers, const char* a_szName, bool a_blCreate, const char* a_szPath);

// ---- Profile files by path ---------------------------------------------------------
// A path below a held profile folder (its files and "graphics" subfolder)
// goes through the held descriptor; any other folder must be trusted. Only a
// regular file of root or this user is read, never through a link.

// Opens the profile file for reading: the descriptor, or -1 (errno).
int DbProfileOpenFile(const char* a_szPath);
// Whether a_szPath is a regular file DbProfileOpenFile would read.
bool DbProfileIsFile(const char* a_szPath);
// The full paths of a_szFolder's "*.profile" files DbProfileOpenFile would
// read, by name; empty when the folder is missing or not trusted.
std::vector<std::string> DbProfileListFiles(const char* a_szFolder);
// Replaces (or makes) the file in a held folder: a new owner-only file under
// a fresh name, written, flushed and renamed over it relative to the held
// descriptor. DB_STS_SUCCESS; DB_STS_FAIL (logged) outside a held folder or
// on any failure, the old file left as it was.
EOSSTS DbProfileReplaceFile(const char* a_szPath, const void* a_pv, size_t a_sizet);
// Removes a file of a held folder; true when it is gone.
bool DbProfileRemoveFile(const char* a_szPath);
// Renames a file of a held folder to a_szTo in the same folder; true when moved.
bool DbProfileMoveFile(const char* a_szFrom, const char* a_szTo);
