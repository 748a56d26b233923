// db_id_pixelflavor.cpp: the rules of PIXELFLAVOR.
#include "db_id_pixelflavor.h"

#include "db_rules.h"
#include "db_rules_image.h"

namespace {

constexpr int PLAIN = DB_ID_PIXELFLAVOR_ENUM_FALSE;
constexpr int INVERTED = DB_ID_PIXELFLAVOR_ENUM_TRUE;

// The polarity sent under group4, by value and code convention.
const struct {
  int iFlavor;
  int iCodes;
  int iSent;
} s_aexclusiveor[] = {
    {PLAIN, DB_ID_PIXELFLAVORCODES_ENUM_CHOCOLATE, PLAIN},
    {PLAIN, DB_ID_PIXELFLAVORCODES_ENUM_VANILLA, INVERTED},
    {INVERTED, DB_ID_PIXELFLAVORCODES_ENUM_CHOCOLATE, INVERTED},
    {INVERTED, DB_ID_PIXELFLAVORCODES_ENUM_VANILLA, PLAIN},
};

}  // namespace

// Chooses the polarity while writing and leaves the stored value as it is, so a later change of
// compression or code convention needs no correction here.
EOSSTS CPIXELFLAVOR::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  // Compression and codes are read from the window being written and this object's own bin, so the
  // pair belongs to the same image.
  const int iWindow = DbRuleMakeXmlWindow();
  CDbDatum* pCompression = DbRuleInWindow(iWindow, DB_ID_COMPRESSION, GetBin());
  if (!DbRuleAccessible(pCompression) || pCompression->GetCurrentLong() != DB_ID_COMPRESSION_ENUM_GROUP4)
    return CDbEnum::MakeXml(a_lValue, a_edbdevicedata);
  // The fallback 0 matches no row of the table. Inverted (2) with vanilla finds the last row and
  // sends plain (1).
  const int iCodes = DbRuleValue(DbRuleInWindow(iWindow, DB_ID_PIXELFLAVORCODES, GetBin()), 0);
  for (const auto& x : s_aexclusiveor)
    if (x.iFlavor == a_lValue && x.iCodes == iCodes) return CDbEnum::MakeXml(x.iSent, a_edbdevicedata);
  return DB_STS_SUCCESS;
}
