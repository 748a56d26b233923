// drv_cdrvtwaindirect_encryption.cpp: the encryption profiles an action may
// choose or list: the configuration keys EncryptionProfile00 to 03, each an
// XML fragment with a <name> and a <profile> (and the secrets of the
// profile, which are never logged or written into the reply).
#include <strings.h>

#include <cstring>

#include "dev_cfgkeys.h"
#include "drv_cdrvtwaindirect.h"
#include "drv_cdrvtwaindirect_response.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosxml.h"

namespace {

constexpr int kStoredProfiles = 4;

// The stored profile n ("" without one).
const char* Stored(int a_n) {
  if (!g_poscfg || a_n < 0 || a_n >= kStoredProfiles) return "";
  const char* sz = g_poscfg->Get(DEV_CFGSECTION_ENCRYPTIONPROFILES, DEV_CFGTAG_ENCRYPTIONPROFILE00 + (unsigned)a_n);
  return sz ? sz : "";
}

// An element of a stored profile (64 bytes; a longer one reads as empty).
void Element(const char* a_szXml, const char* a_szTag, char* a_sz, size_t a_sizet) {
  char szStart[32], szEnd[32];
  snprintf(szStart, sizeof(szStart), "<%s>", a_szTag);
  snprintf(szEnd, sizeof(szEnd), "</%s>", a_szTag);
  a_sz[0] = 0;
  if (!a_szXml[0] || !COsXml::GetContent(a_szXml, szStart, szEnd, a_sz, a_sizet, true, false)) a_sz[0] = 0;
}

}  // namespace

int CProcessSwordTask::RunEncryptionProfiles(CSwordAction* a_paction, char* a_szProfile, size_t a_sizetProfile) {
  int iResult = SWORD_STATUS_SUCCESS;
  for (CSwordEncryptionProfile* p = a_paction->GetFirstEncryptionProfile(); p; p = p->GetNextEncryptionProfile()) {
    if (p->GetSwordStatus() != SWORD_STATUS_READY) continue;
    for (int n = 0; n < kStoredProfiles; n++) {
      const char* szStored = Stored(n);
      char szName[SWORD_TEXTSIZE];
      Element(szStored, "name", szName, sizeof(szName));
      if (!szName[0]) break;
      if (strcasecmp(p->GetName(), szName)) continue;
      // A profile that does not fit the caller's buffer is not chosen at
      // all (a cut one would turn encryption on without its secrets).
      if (!a_szProfile || strlen(szStored) >= a_sizetProfile) {
        OSLOG(OS_LOG_ERROR, "td> encryption profile too long...<%s>", szName);
        break;
      }
      memcpy(a_szProfile, szStored, strlen(szStored) + 1);
      p->SetSwordStatus(SWORD_STATUS_SUCCESS);
      SetEncryptionProfileName(szName);
      OSLOG(OS_LOG_DEBUG, "td> encryption profile: %s", szName);
      a_paction->SetSwordStatus(SWORD_STATUS_SUCCESS);
      return SWORD_STATUS_SUCCESS;
    }
    const char* szException = p->GetException();
    if (!strcmp(szException, "fail") || !strcmp(szException, "nextAction")) {
      const int i = szException[0] == 'f' ? SWORD_STATUS_FAIL : SWORD_STATUS_NEXTACTION;
      // The action reports the profile it could not choose.
      if (i == SWORD_STATUS_FAIL) a_paction->SetError(szException, p->GetJsonKey(), "invalidValue", -1);
      p->SetSwordStatus(i);
      a_paction->SetSwordStatus(i);
      return i;
    }
    if (!strcmp(szException, "nextEncryptionProfile")) iResult = SWORD_STATUS_NEXTENCRYPTIONPROFILE;
  }
  a_paction->SetSwordStatus(iResult);
  return SWORD_STATUS_SUCCESS;
}

int CProcessSwordTask::RunEncryptionReport(CSwordAction* a_paction) {
  OSLOG(OS_LOG_DEBUG, " ");
  OSLOG(OS_LOG_DEBUG, "CreateEncryptionReport: begin...");
  // The report is the action's own entry of the reply (names and profiles only).
  CSwordTaskResponse* p = a_paction->GetResponse();
  if (!p) return SWORD_STATUS_SUCCESS;
  p->JSON_OBJ_BGN(2, "");
  p->JSON_TXT_SET(3, "action", ",", "encryptionReport");
  p->JSON_OBJ_BGN(3, "encryptionReport");
  char szName[SWORD_TEXTSIZE], szProfile[SWORD_TEXTSIZE];
  Element(Stored(0), "name", szName, sizeof(szName));
  if (szName[0]) {
    p->JSON_ARR_BGN(4, "encryptionProfiles");
    for (int n = 0; n < kStoredProfiles; n++) {
      Element(Stored(n), "name", szName, sizeof(szName));
      Element(Stored(n), "profile", szProfile, sizeof(szProfile));
      if (!szName[0] || !szProfile[0]) break;
      p->JSON_OBJ_BGN(5, "");
      p->JSON_TXT_SET(6, "name", ",", szName);
      p->JSON_TXT_SET(6, "profile", "", szProfile);
      p->JSON_OBJ_END(5, ",");
    }
    p->JSON_ARR_END(4, ",");
  }
  p->JSON_ARR_BGN(4, "encryptionPublicKeys");
  p->JSON_ARR_END(4, "");
  p->JSON_OBJ_END(3, "");
  p->JSON_OBJ_END(2, ",");
  return SWORD_STATUS_SUCCESS;
}
