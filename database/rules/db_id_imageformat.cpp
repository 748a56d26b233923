// db_id_imageformat.cpp: the rules of IMAGEFORMAT.
#include "db_id_imageformat.h"

#include "db_rules.h"
#include "db_rules_image.h"

namespace {

// The formats a model may lack, and the word its "imageformat" lists them by.
const struct {
  int iValue;
  const char* szWord;
} s_aoptional[] = {{DB_ID_IMAGEFORMAT_ENUM_BW, "bw"}, {DB_ID_IMAGEFORMAT_ENUM_GRAY_8, "gray_8"}};

EOSSTS ImageFormatOnImageFormat(CIMAGEFORMAT* a_p, const DbModified& a_m) {
  if (a_m.pdbdatum == a_p) DbRuleWindowCopyCurrent(a_p);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CIMAGEFORMAT> s_adbreactionimageformat[] = {{DB_ID_IMAGEFORMAT, ImageFormatOnImageFormat}};
static_assert(DbRuleReactsOn(s_adbreactionimageformat, CIMAGEFORMAT::Follows::kaiIds),
              "the Follows list of CIMAGEFORMAT is its reactions' ids");

}  // namespace

// A profile brings each window's own format: while it loads, window 0's
// replay must not copy its format over the windows'.
EOSSTS CIMAGEFORMAT::FixCurrent() {
  return DbRuleLoading() ? DB_STS_SUCCESS : DbRuleReact(this, s_adbreactionimageformat);
}

EOSSTS CIMAGEFORMAT::FixDefault() {
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase) return DB_STS_SUCCESS;
  for (const auto& o : s_aoptional)
    if (!pdatabase->ConfigEnumExists("imageformat", o.szWord, DB_CONFIGTARGET_COMMON)) {
      DeleteDefaultItem(o.iValue);
      FixDefaultReset();
    }
  DbRuleWindowCopyCurrent(this);
  return CDbEnum::FixDefault();
}

EOSSTS CIMAGEFORMAT::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  if (DbRuleLearningUnnamedDropout()) a_lValue = DB_ID_IMAGEFORMAT_ENUM_RGB_24;
  return CDbEnum::MakeXml(a_lValue, a_edbdevicedata);
}
