// db_rules_image.cpp: the scan and model questions of the image rules.
#include "db_rules_image.h"

#include <cstdlib>
#include <cstring>

#include "db_rules.h"
#include "os_coscfg.h"

// Answers yes-or-no questions about compression, preview and dropout learning, and finds the
// partner bin and the window of the current device task.
bool DbRuleCompressionAllowed() {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  if (pdatabase && pdatabase->ConfigEnumExists("compressionallowed", "false", DB_CONFIGTARGET_COMMON)) return false;
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SCANBRIDGEVERSION) : nullptr;
  return !(sz && strtol(sz, nullptr, 0) >= 1);
}

bool DbRuleInPreview() {
  CDbDatum* p = DbRulePresent(DB_ID_PREVIEWMODE, DB_BIN_MACHINE);
  return p && p->GetCurrentLong() == DB_ID_PREVIEWMODE_ENUM_TRUE;
}

bool DbRuleLearningDropout() { return CDbDatum::TestDbState(DB_STATE_ECDOLEARN); }

bool DbRuleLearningUnnamedDropout() {
  CDatabase* pdatabase = CDbDatum::GetDatabase();
  const char* p = pdatabase ? (const char*)pdatabase->GetEcdoCustomSettings() : nullptr;
  // The comparison starts at byte 40 and covers at most 1024 - 40 = 984 bytes, which keeps it
  // inside the record.
  return DbRuleLearningDropout() && p &&
         strncmp(p + kEcdoCustomNameOffset, "(none)", kEcdoCustomSize - kEcdoCustomNameOffset) == 0;
}

CDbDatum* DbRulePartner(int a_iId, int a_iBin) {
  // Bins other than 2 to 5 are turned away before the partner is looked up.
  if (!DbRuleBitonalBin(a_iBin) && !DbRuleColourBin(a_iBin)) return nullptr;
  return DbRulePresent(a_iId, CDatabase::GetBinSameSide(a_iBin));
}

int DbRuleMakeXmlWindow() {
  CDbMakeXml* pdbmakexml = CDbDatum::GetDbMakeXml();
  // A window number that DbIsWindow rejects gives 0, the same as having no task.
  return pdbmakexml && DbIsWindow(pdbmakexml->GetWindow()) ? pdbmakexml->GetWindow() : 0;
}
