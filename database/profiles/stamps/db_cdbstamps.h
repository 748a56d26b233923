// db_cdbstamps.h: the stamp graphics (CDbStamps) as the settings database
// uses them: a handle over its implementation, made once by the database.
//
// Without an implementation IsStampGraphicSizeValid and StampGraphicRestore
// answer 0 and the others 1, each after "m_pdbstampsimpl is null" at level
// 64 (OS_LOG_ASSERT); that is what the database has while the stamps are not
// part of this library. No lock: callers hold the driver's interface lock.
#pragma once

#include "db_types.h"

class CDatabase;
struct CDbStampsImpl;

class CDbStamps {
 public:
  explicit CDbStamps(CDatabase* a_pdatabase);
  ~CDbStamps();
  CDbStamps(const CDbStamps&) = delete;
  CDbStamps& operator=(const CDbStamps&) = delete;

  // 1 when the file is a PNG graphic within the model's size limit, else 0.
  int IsStampGraphicSizeValid(const char* a_szPath);
  // Adds / deletes the graphic named in the task's <stampgraphicfilename>: 0, else 1.
  EOSSTS StampGraphicAdd(const char* a_szTask);
  EOSSTS StampGraphicDelete(const char* a_szTask);
  // Brings the installed graphics back: true when user copies or markers were found.
  bool StampGraphicRestore(bool a_blCheckOnly, bool a_blRegardless, bool a_blNoRebuild);

 private:
  CDbStampsImpl* m_pdbstampsimpl;
};
