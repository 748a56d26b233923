// db_id_language.cpp: the rules of LANGUAGE.
#include "db_id_language.h"

#include "db_rules.h"
#include "os_coslocale.h"

namespace {

// The list is built by the first database of the process only (the
// locale's table is the process's); later databases keep the built-in list.
bool s_blLanguageFixDefaultRun = false;
// The first pass of the process applies the stored language to the locale.
bool s_blFirstPass = true;

constexpr EOSLANGREGISTER kRegister = (EOSLANGREGISTER)(OS_LANGREGISTER_LANGUAGE | OS_LANGREGISTER_SUBLANGS);

}  // namespace

EOSSTS CLANGUAGE::FixDefault() {
  if (s_blLanguageFixDefaultRun || !g_poslocale) return DB_STS_SUCCESS;
  s_blLanguageFixDefaultRun = true;
  const int iCount = GetDefaultItemCount();
  for (int i = 0; i < iCount; i++) g_poslocale->RegisterLanguage((EOSLANGUAGE)GetDefaultItem(i), kRegister, i == 0);
  DeleteAllDefaultItems();
  for (EOSLANGUAGE e = g_poslocale->GetRegisteredLanguage(OS_LANGUAGE_UNDEFINED); e != OS_LANGUAGE_UNDEFINED;
       e = g_poslocale->GetRegisteredLanguage(e)) {
    AddDefaultItem((int)e);
  }
  return FixDefaultReset();
}

EOSSTS CLANGUAGE::Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) {
  FixDefault();
  return CDbEnum::Validate(a_edbidwindow, a_iValue);
}

EOSSTS CLANGUAGE::FixCurrent() {
  FixDefault();
  CDatabase* pdatabase = GetDatabase();
  if (!pdatabase || !g_poslocale) return DB_STS_SUCCESS;
  const int iValue = GetCurrentLongNoCallback();
  if (!WasModified() && !s_blFirstPass) return DB_STS_SUCCESS;
  const bool blFirst = s_blFirstPass;
  s_blFirstPass = false;
  const EOSLANGUAGE eoslanguageBefore = g_poslocale->GetLanguageId(nullptr);
  if (g_poslocale->SetLanguage((EOSLANGUAGE)iValue) != OS_STS_SUCCESS) return DB_STS_SUCCESS;
  const EOSLANGUAGE eoslanguage = g_poslocale->GetLanguageId(nullptr);
  if (iValue == DB_ID_LANGUAGE_ENUM_AUTO) SetCurrentLong((int)eoslanguage);
  // A profile's replay stores the language it already has: the labels are
  // in it, and reloading them would cost each replay a label load.
  if (!blFirst && eoslanguage == eoslanguageBefore) return DB_STS_SUCCESS;
  return pdatabase->UpdateLabels();
}

EOSSTS CLANGUAGE::MakeXml(long, EDBDEVICEDATA a_edbdevicedata) {
  return DbRuleOwnElement(this, "language", g_poslocale ? g_poslocale->GetLanguageLexicon(OS_LANGUAGE_UNDEFINED) : "en_usa",
                          a_edbdevicedata);
}
