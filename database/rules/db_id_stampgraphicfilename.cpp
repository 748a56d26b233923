// db_id_stampgraphicfilename.cpp: the rules of STAMPGRAPHICFILENAME.
#include "db_id_stampgraphicfilename.h"

#include "db_cdbstamps.h"
#include "db_rules.h"
#include "db_rules_stamp.h"

namespace {

// The two leading entries of the value table before the files.
constexpr int STAMPS_LEADING = 2;

}  // namespace

EOSSTS CSTAMPGRAPHICFILENAME::FixAccess() { return DbRuleStampFixAccess(this); }

EOSSTS CSTAMPGRAPHICFILENAME::FixCurrent() {
  // Changes of other settings go to the shared follow rule; what comes below handles a change of
  // the file name itself.
  if (!DbRuleStampModifiedIs(DB_ID_STAMPGRAPHICFILENAME)) return DbRuleStampFollow(this);
  CDatabase* pdatabase = GetDatabase();
  CDbStamps* pdbstamps = pdatabase ? pdatabase->GetDbStamps() : nullptr;
  const DbLookup2* pdblookup2 = GetLookup();
  if (!pdbstamps || !pdblookup2) return DB_STS_SUCCESS;
  // Only the numbers are compared: with 3 files, a table of 5 entries counts as current and is
  // kept.
  if (pdblookup2->i32EnumCount == pdbstamps->CountFolderContents() + STAMPS_LEADING) return DB_STS_SUCCESS;
  // The access is renewed first because the next line reads it: a setting that is not readwrite
  // keeps its old list.
  FixAccess();
  if (GetAccess() == DB_ACCESS_READWRITE) FixDefault();
  return DB_STS_SUCCESS;
}

EOSSTS CSTAMPGRAPHICFILENAME::FixDefault() {
  if (!DbRuleStampGate(this)) return DB_STS_SUCCESS;
  CDatabase* pdatabase = GetDatabase();
  if (pdatabase && pdatabase->GetDbStamps()) pdatabase->GetDbStamps()->BuildListFromFolderContents(this);
  return DB_STS_SUCCESS;
}
