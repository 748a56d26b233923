// db_cdbprofilelist_select.cpp: choosing the current profile by name, right
// after loading or again, applying data files handed in by the application,
// and resetting.
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbprofilelist_impl.h"
#include "os_coslog.h"

namespace {

// Applies one profile with the Default profile's shared settings.
EOSSTS Apply(CDbProfileListImpl* a_p, CDbProfileItem* a_pItem) {
  EOSSTS eossts = a_pItem->SetCurrent(a_p->GetDatabaseResourceProfile(), nullptr, nullptr, 0, false);
  if (eossts != DB_STS_SUCCESS) OSLOG(OS_LOG_ASSERT, "SetCurrent failed...");
  return eossts;
}

// What follows every choice: the window bin, the images-different setting
// and the sheet height limit follow the applied values.
EOSSTS Finish(CDbProfileListImpl* a_p) {
  if (a_p->m_pdatabase) {
    a_p->m_pdatabase->SetCurrentWindowBin();
    a_p->m_pdatabase->FixImagesDifferent(true);
  }
  a_p->FixCurrentValueRange(DB_ID_PHYSICALHEIGHTADJUST);
  return DB_STS_SUCCESS;
}

// Applies the item and finishes; the item's failure is returned unfinished.
EOSSTS ApplyAndFinish(CDbProfileListImpl* a_p, CDbProfileItem* a_pItem) {
  EOSSTS eossts = Apply(a_p, a_pItem);
  return eossts != DB_STS_SUCCESS ? eossts : Finish(a_p);
}

}  // namespace

// Right after loading: the chosen profile is applied, unless it is the
// Default itself, whose values the load left in the database.
static EOSSTS SettleAfterLoad(CDbProfileListImpl* a_p) {
  CDbProfileItem* pCurrent = a_p->GetCurrentProfile();
  const bool blResource = pCurrent && pCurrent->IsProfileDatabaseResource() && !pCurrent->IsProfileHidden();
  if (blResource && !pCurrent->IsProfileUser()) return Finish(a_p);
  if (blResource) {
    if (a_p->FindVisible(nullptr) == DB_PROFILELIST_SLOTS) return Finish(a_p);
    return ApplyAndFinish(a_p, pCurrent);
  }
  const unsigned uSlot = a_p->FindVisible(nullptr);
  if (uSlot == DB_PROFILELIST_SLOTS) {
    OSLOG(OS_LOG_ASSERT, "dragons are here...");
    return DB_STS_FAIL;
  }
  a_p->m_u32Current = uSlot;
  return ApplyAndFinish(a_p, a_p->m_apdbprofilelist[uSlot]);
}

EOSSTS CDbProfileListImpl::SetCurrent(const char* a_szName) {
  const bool blNamed = a_szName && a_szName[0];
  if (m_blLoadedButNotSet) {
    m_blLoadedButNotSet = false;
    if (blNamed) {
      OSLOG(OS_LOG_ASSERT, "m_blLoadedButNotSet error...");
      return DB_STS_FAIL;
    }
    return SettleAfterLoad(this);
  }
  if (!blNamed) {
    CDbProfileItem* pCurrent = GetCurrentProfile();
    if (!pCurrent) return DB_STS_FAIL;
    return ApplyAndFinish(this, pCurrent);
  }
  const unsigned uSlot = FindVisible(a_szName);
  if (uSlot == DB_PROFILELIST_SLOTS) {
    OSLOG(OS_LOG_ERROR, "name not found...<%s>", a_szName);
    return DB_STS_FAIL;
  }
  if (uSlot == m_u32Current && !IsProfileModified()) return Finish(this);
  m_u32Current = uSlot;
  return ApplyAndFinish(this, m_apdbprofilelist[uSlot]);
}

EOSSTS CDbProfileListImpl::SetCurrent(const char* a_szGroup, const char* a_szFile, unsigned a_uSize) {
  CDbProfileItem* pCurrent = GetCurrentProfile();
  if (!pCurrent) return DB_STS_FAIL;
  EOSSTS eossts = pCurrent->SetCurrent(GetDatabaseResourceProfile(), a_szGroup, a_szFile, a_uSize, false);
  if (eossts != DB_STS_SUCCESS) OSLOG(OS_LOG_ASSERT, "SetCurrent failed...");
  return eossts;
}

EOSSTS CDbProfileListImpl::Reset(bool a_blAll) {
  if (!a_blAll) return SetCurrent(nullptr);
  CDbProfileItem* pDefault = GetDatabaseResourceProfile();
  if (!pDefault) return DB_STS_FAIL;
  EOSSTS eossts = pDefault->ResetToDatabaseResource(true);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "ResetToDatabaseResource failed...");
    return eossts;
  }
  if (m_u32Current == 0 && m_pdatabase) m_pdatabase->NotifyResetProfiles();
  m_blChanged = true;
  return DB_STS_SUCCESS;
}
