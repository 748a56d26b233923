// db_id_compression.cpp: the rules of COMPRESSION.
#include "db_id_compression.h"

#include "db_rules.h"
#include "db_rules_image.h"

namespace {

// Treats group4 and jpeg as counterparts: Compare sees no difference between them, and Copy swaps
// one for the other to suit the bin.
constexpr int COMPRESSION_NONE = DB_ID_COMPRESSION_ENUM_NONE;
constexpr int GROUP4 = DB_ID_COMPRESSION_ENUM_GROUP4;
constexpr int JPEG = DB_ID_COMPRESSION_ENUM_JPEG;

}  // namespace

int CCOMPRESSION::Compare(long a_lA, long a_lB) {
  if (a_lA == a_lB) return 0;
  // Group4 against jpeg gives 0, none against jpeg gives 1.
  return (a_lA == GROUP4 && a_lB == JPEG) || (a_lA == JPEG && a_lB == GROUP4) ? 0 : 1;
}

int CCOMPRESSION::Copy(long a_lValue) {
  if (a_lValue == GROUP4 && DbRuleColourBin(GetBin()))
    a_lValue = JPEG;
  else if (a_lValue == JPEG && DbRuleBitonalBin(GetBin()))
    a_lValue = GROUP4;
  // Other values, none included, reach the base unchanged.
  return CDbEnum::Copy(a_lValue);
}

EOSSTS CCOMPRESSION::FixDefault() {
  if (!DbRuleCompressionAllowed()) {
    DeleteAllDefaultItems();
    AddDefaultItem(COMPRESSION_NONE);
    SetDefaultLong(COMPRESSION_NONE);
    FixDefaultReset();
  }
  return CDbEnum::FixDefault();
}

EOSSTS CCOMPRESSION::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  // During preview only the written value becomes none; the stored setting is not touched here.
  return CDbEnum::MakeXml(DbRuleInPreview() ? COMPRESSION_NONE : a_lValue, a_edbdevicedata);
}
