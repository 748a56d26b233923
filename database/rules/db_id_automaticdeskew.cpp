// db_id_automaticdeskew.cpp: the rules of AUTOMATICDESKEW.
#include "db_id_automaticdeskew.h"

#include "db_rules_edge.h"
#include "os_coslog.h"

namespace {

constexpr int DESKEW_OFF = DB_ID_AUTOMATICDESKEW_ENUM_FALSE;
constexpr int DESKEW_ON = DB_ID_AUTOMATICDESKEW_ENUM_TRUE;

// Value and access under each cropping mode (value 0: left as it is).
struct Under {
  int iCropping;
  int iValue;
  EDBACCESS edbaccess;
};
// Automatic is the only mode that leaves the user a choice; the others set a value and close
// access. A cropping mode without a row here is logged, and both the reaction and FixAccess then
// change nothing.
const Under s_aunder[] = {
    {DB_ID_CROPPINGMODE_ENUM_AUTOMATIC, DESKEW_ON, DB_ACCESS_READWRITE},
    {DB_ID_CROPPINGMODE_ENUM_FIXED, DESKEW_OFF, DB_ACCESS_DISABLED},
    {DB_ID_CROPPINGMODE_ENUM_RELATIVE, DESKEW_ON, DB_ACCESS_DISABLED},
    {DB_ID_CROPPINGMODE_ENUM_AGGRESSIVE, DESKEW_ON, DB_ACCESS_DISABLED},
    {DB_ID_CROPPINGMODE_ENUM_LONGPAPER, DESKEW_OFF, DB_ACCESS_DISABLED},
    {DB_ID_CROPPINGMODE_ENUM_PHOTO, DESKEW_ON, DB_ACCESS_DISABLED},
    {DB_ID_CROPPINGMODE_ENUM_PHOTOINROI, DESKEW_ON, DB_ACCESS_DISABLED},
};

// The result points into the static table, so it stays valid and is not to be freed. It is null
// for an unknown mode, which callers must test for.
const Under* UnderCropping(int a_iCropping) {
  for (const Under& u : s_aunder)
    if (u.iCropping == a_iCropping) return &u;
  OSLOG(OS_LOG_ERROR, "Unrecognized cropping mode...%d", a_iCropping);
  return nullptr;
}

EOSSTS DeskewOnCropping(CAUTOMATICDESKEW* a_p, const DbModified& a_m) {
  if (!DbRuleCroppingReaches(a_m, a_p->GetBin())) return DB_STS_SUCCESS;
  const Under* punder = UnderCropping(a_m.iValue);
  if (!punder) return DB_STS_SUCCESS;
  // The mode's value replaces the user's choice. Changing to automatic turns deskew on even if it
  // was turned off under automatic before, and changing to fixed turns it off and disables it.
  DbRuleStoreItem(a_p, punder->iValue);
  a_p->SetAccess(punder->edbaccess);
  return DB_STS_SUCCESS;
}

// An automatic fill needs deskew.
EOSSTS DeskewOnFill(CAUTOMATICDESKEW* a_p, const DbModified& a_m) {
  if (a_m.iBin != a_p->GetBin()) return DB_STS_SUCCESS;
  if (a_m.iValue != DB_ID_IMAGEEDGEFILL_ENUM_AUTOMATIC && a_m.iValue != DB_ID_IMAGEEDGEFILL_ENUM_AUTOMATICWITHTEAR)
    return DB_STS_SUCCESS;
  // Opens access even where the cropping mode had closed it: a bin with deskew off and disabled
  // becomes readwrite and on. Other fills return above and undo nothing.
  a_p->SetAccess(DB_ACCESS_READWRITE);
  if (a_p->GetCurrentLong() != DESKEW_ON) DbRuleStoreItem(a_p, DESKEW_ON);
  return DB_STS_SUCCESS;
}

constexpr DbReaction<CAUTOMATICDESKEW> s_adbreactionautomaticdeskew[] = {
    {DB_ID_CROPPINGMODE, DeskewOnCropping},
    {DB_ID_IMAGEEDGEFILL, DeskewOnFill},
};
static_assert(DbRuleReactsOn(s_adbreactionautomaticdeskew, CAUTOMATICDESKEW::Follows::kaiIds),
              "the Follows list of CAUTOMATICDESKEW is its reactions' ids");

}  // namespace

// Sets access alone and leaves the value, unlike the cropping reaction. With an unknown mode the
// access stays as it was.
EOSSTS CAUTOMATICDESKEW::FixAccess() {
  const Under* punder = UnderCropping(DbRuleCropping(GetBin()));
  if (punder) SetAccess(punder->edbaccess);
  return DB_STS_SUCCESS;
}

EOSSTS CAUTOMATICDESKEW::FixCurrent() {
  // Without this, loading a cropping mode would overwrite a loaded deskew value. An "off" saved
  // under automatic cropping would come back as on.
  if (DbRuleLoading()) return DB_STS_SUCCESS;
  return DbRuleReact(this, s_adbreactionautomaticdeskew);
}

EOSSTS CAUTOMATICDESKEW::MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) {
  CDatabase* pdatabase = GetDatabase();
  CDbDatum* pPreview = DbRulePresent(DB_ID_PREVIEWMODE, DB_BIN_MACHINE);
  long lValue = a_lValue;
  // The test is on the mode the preview would crop with, not on the one that is set, so a bin set
  // to another mode is also sent "off" when its preview crops as fixed. Only the value sent
  // changes; the stored one stays.
  if (pdatabase && DbRuleValue(pPreview, 0) == DB_ID_PREVIEWMODE_ENUM_TRUE &&
      pdatabase->GetCroppingForPreview(DbRuleCropping(GetBin())) == DB_ID_CROPPINGMODE_ENUM_FIXED)
    lValue = DESKEW_OFF;
  return CDbEnum::MakeXml(lValue, a_edbdevicedata);
}
