// db_cdbstamps.h: the stamp graphic files (CDbStamps): the PNG graphics a
// digital stamp can carry, kept in the model's installed stamps folder and
// in the user's stamps folder, listed into STAMPGRAPHICFILENAME's values.
//
// A handle over its implementation, made once by the database. Without an
// implementation IsStampGraphicSizeValid, CountFolderContents and
// StampGraphicRestore answer 0 and the others 1. No lock: callers hold the
// driver's interface lock.
#pragma once

#include "db_types.h"

class CDatabase;
class CDbEnum;
struct CDbStampsImpl;

class CDbStamps {
 public:
  explicit CDbStamps(CDatabase* a_pdatabase);
  ~CDbStamps();
  CDbStamps(const CDbStamps&) = delete;
  CDbStamps& operator=(const CDbStamps&) = delete;

  // 1 when the file is a PNG graphic within the model's size limit
  // ("stampgraphicsize" maximum, in pixels), else 0 with the cause logged.
  int IsStampGraphicSizeValid(const char* a_szPath);
  // Rebuilds the setting's lists and run-time value table from the graphic
  // files (values 2, 3, ... with full paths as words) and keeps the selected
  // file when it is still there: DB_STS_SUCCESS, else DB_STS_FAIL.
  EOSSTS BuildListFromFolderContents(CDbEnum* a_pdbenum);
  // The number of graphic files the list would hold (0 without stamps).
  int CountFolderContents();
  // Copies the graphic named in the task's <stampgraphicfilename> into the
  // user folder (a free "_copy" name) and selects it: DB_STS_SUCCESS, else
  // DB_STS_FAIL with the cause logged.
  EOSSTS StampGraphicAdd(const char* a_szTask);
  // Deletes the named user graphic, or hides an installed one behind a
  // marker. Only a listed graphic or a file inside the stamps folders is
  // touched: DB_STS_FAIL without stamps or for any other name.
  EOSSTS StampGraphicDelete(const char* a_szTask);
  // Brings the installed graphics back (removes their markers and the user
  // files of the same names): true when any were found. a_blCheckOnly only
  // tells; a_blRegardless runs without the model's "stamp" key;
  // a_blNoRebuild leaves the list alone.
  bool StampGraphicRestore(bool a_blCheckOnly, bool a_blRegardless, bool a_blNoRebuild);

 private:
  CDbStampsImpl* m_pdbstampsimpl;
};
