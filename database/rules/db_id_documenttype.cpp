// db_id_documenttype.cpp: the rules of DOCUMENTTYPE and MEDIATYPE.
#include "db_id_documenttype.h"

#include "db_rules.h"
#include "db_rules_image.h"

namespace {

// What each colour table makes of the document and media type.
const struct {
  int iColorTable;
  int iDocumentType;
  int iMediaType;
} s_afollow[] = {
    {3, DB_ID_DOCUMENTTYPE_ENUM_PHOTO, DB_ID_MEDIATYPE_ENUM_GLOSSYPAPER},
    {4, DB_ID_DOCUMENTTYPE_ENUM_TEXT, DB_ID_MEDIATYPE_ENUM_PLAINPAPER},
    {5, DB_ID_DOCUMENTTYPE_ENUM_TEXTWITHGRAPHICS, DB_ID_MEDIATYPE_ENUM_PLAINPAPER},
};

// The reaction both settings share: a_blDocument picks the column.
EOSSTS FollowColourTable(CDbEnum* a_p, bool a_blDocument) {
  DbModified m;
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  // The setting's own change is left out, so that a bin does not react to the value it has just
  // been given.
  if (DbRuleLoading() || !pdatabase || !DbRuleModified(&m) || m.pdbdatum == a_p) return DB_STS_SUCCESS;
  if (m.iId == DB_ID_COLORTABLE) {
    if (m.iBin != a_p->GetBin() || !pdatabase->IsIdSupported(DB_ID_DEVICEDLL)) return DB_STS_SUCCESS;
    // Table 4 gives text in the document column and plain paper in the media column. A table
    // without a row here leaves the value as it is.
    for (const auto& f : s_afollow)
      if (f.iColorTable == m.iValue) a_p->SetCurrentLong(a_blDocument ? f.iDocumentType : f.iMediaType);
    return DB_STS_SUCCESS;
  }
  // From here on only a change of the same setting in another bin of the same window counts.
  if (m.iId != a_p->GetId() || m.iBin == a_p->GetBin() || m.iWindow != a_p->GetWindow()) return DB_STS_SUCCESS;
  const bool blPerSide = pdatabase->ConfigExists("documentmediatypeperside", DB_CONFIGTARGET_COMMON);
  // With the key, the two bins of one side share a value and the sides may differ; without it the
  // value spreads to the other bins of the window.
  if (blPerSide && m.iBin != CDatabase::GetBinSameSide(a_p->GetBin())) return DB_STS_SUCCESS;
  a_p->SetCurrentLong(m.iValue);
  return DB_STS_SUCCESS;
}

}  // namespace

EOSSTS CDOCUMENTTYPE::FixDefault() {
  // The list is cut to the model first, so the base rules already see the shorter list.
  DbRuleListFilter(this, DB_CONFIGTARGET_COMMON, nullptr);
  return CDbEnum::FixDefault();
}

EOSSTS CDOCUMENTTYPE::FixCurrent() { return FollowColourTable(this, true); }

EOSSTS CDOCUMENTTYPE::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  CDatabase* pdatabase = GetDatabase();
  const uint32_t* pu32Override = pdatabase ? pdatabase->GetOverride() : nullptr;
  // A first word of 0 means no override of the document type. Only the value sent is replaced, not
  // the stored one.
  if (pu32Override && pu32Override[0] != 0) a_lValue = (long)pu32Override[0];
  return CDbEnum::MakeXml(a_lValue, a_edbdevicedata);
}

EOSSTS CMEDIATYPE::FixCurrent() { return FollowColourTable(this, false); }
