// db_everysetting.h: a database for the model default pass at its widest:
// the ranges, enumerations and supported ids of a shipped DBCONFIG model's
// inquiry in the configuration, and every window-0 object with a lookup
// record present with its whole value list, a 0-40800 range or a
// 63-character text. The default-pass bench times this state and the
// default-pass test pins its result.
#pragma once

#include <cstdlib>
#include <string>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "db_idbounds.h"
#include "os_cosresource.h"

namespace everysetting {

// The text between a_strStart and a_strEnd from *a_psizetAt on ("" when
// absent before a_sizetLimit); *a_psizetAt moves behind a_strEnd.
inline std::string Between(const std::string& a_str, const std::string& a_strStart, const std::string& a_strEnd,
                           size_t* a_psizetAt, size_t a_sizetLimit) {
  const size_t sizetFrom = a_str.find(a_strStart, *a_psizetAt);
  if (sizetFrom == std::string::npos || sizetFrom >= a_sizetLimit) return "";
  const size_t sizetTo = a_str.find(a_strEnd, sizetFrom + a_strStart.size());
  if (sizetTo == std::string::npos || sizetTo >= a_sizetLimit) return "";
  *a_psizetAt = sizetTo + a_strEnd.size();
  return a_str.substr(sizetFrom + a_strStart.size(), sizetTo - sizetFrom - a_strStart.size());
}

}  // namespace everysetting

// Puts the ranges, enumerations and supported ids of a_szModel's block of
// the DBCONFIG resource of a_szDriver into the configuration, the derived
// items beside them and the dropout count a session's open records; false
// when the resource or the block is missing.
inline bool EverySettingLoadModel(CDatabase& a_db, const char* a_szDriver, const char* a_szModel) {
  using everysetting::Between;
  COsResource r;
  if (r.Open(a_szDriver, "DBCONFIG", OS_RESOURCETYPE_DATA) != OS_STS_SUCCESS) return false;
  const std::string strAll(static_cast<const char*>(r.GetPointer()), (size_t)r.GetSize());
  r.Close();
  size_t sizetAt = 0;
  const std::string strBlock =
      Between(strAll, std::string("<") + a_szModel + ">", std::string("</") + a_szModel + ">", &sizetAt, strAll.size());
  if (strBlock.empty()) return false;
  for (const std::string strKind : {"enum", "range", "supported"}) {
    size_t sizet = 0;
    for (std::string strItem;
         !(strItem = Between(strBlock, "<" + strKind + ">", "</" + strKind + ">", &sizet, strBlock.size())).empty();) {
      size_t sizetItem = 0;
      std::string strId = Between(strItem, "<id>", "</id>", &sizetItem, strItem.size());
      if (strKind == "supported") {
        for (size_t sizetId = 0; !(strId = Between(strItem, "<id>", "</id>", &sizetId, strItem.size())).empty();)
          a_db.ConfigAdd(strId.c_str(), DB_CONFIGTARGET_COMMON);
      } else if (strKind == "enum") {
        for (std::string strValue;
             !(strValue = Between(strItem, "<value>", "</value>", &sizetItem, strItem.size())).empty();)
          a_db.ConfigEnumAdd(strId.c_str(), strValue.c_str(), DB_CONFIGTARGET_COMMON);
      } else {
        const std::string strMin = Between(strItem, "<rangemin>", "</rangemin>", &sizetItem, strItem.size());
        const std::string strMax = Between(strItem, "<rangemax>", "</rangemax>", &sizetItem, strItem.size());
        for (EDBCONFIGTARGET e : {DB_CONFIGTARGET_COMMON, DB_CONFIGTARGET_ADF}) {
          a_db.ConfigRangeSetMin(strId.c_str(), strtoull(strMin.c_str(), nullptr, 10), e);
          a_db.ConfigRangeSetMax(strId.c_str(), strtoull(strMax.c_str(), nullptr, 10), e);
        }
      }
    }
  }
  a_db.ConfigAdd("model", DB_CONFIGTARGET_ADF);
  a_db.ConfigAdd("duplex", DB_CONFIGTARGET_COMMON);
  // A session's open asks the scanner for its colour dropouts before the
  // default pass and records whether it reported any (this model: none).
  a_db.ConfigSetNumber("gotecdovalues", 0, DB_CONFIGTARGET_COMMON);
  return true;
}

// Every window-0 object with a lookup record gets its container's state:
// the whole value list, a 0-40800 range or a 63-character text.
inline void EverySettingMakePresent() {
  for (int i : DB_SETTING_IDS) {
    for (int b = 1; b <= 5; b++) {
      CDbDatum* p = CDbDatum::Slot(0, i, b);
      const DbLookup2* pdblookup2 = p ? p->GetLookup() : nullptr;
      if (!pdblookup2) continue;
      if (CDbEnum* pdbenum = dynamic_cast<CDbEnum*>(p)) {
        const int iFirst = pdblookup2->i32EnumCount > 0 ? (int)pdblookup2->pdblookup2enum[0].u32Value : 1;
        pdbenum->InitEnumLong((EDBID)i, (EDBBIN)b, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, iFirst, iFirst);
        for (int k = 0; k < pdblookup2->i32EnumCount; k++) {
          pdbenum->AddDefaultItem((int)pdblookup2->pdblookup2enum[k].u32Value);
          pdbenum->AddCurrentItem((int)pdblookup2->pdblookup2enum[k].u32Value);
        }
      } else if (CDbRange* pdbrange = dynamic_cast<CDbRange*>(p)) {
        pdbrange->InitRangeLong((EDBID)i, (EDBBIN)b, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 0, 0, 40800, 12,
                                0, 0, 40800, 12);
      } else if (CDbString* pdbstring = dynamic_cast<CDbString*>(p)) {
        pdbstring->InitString((EDBID)i, (EDBBIN)b, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 63, "", "", "", "");
      }
    }
  }
}
