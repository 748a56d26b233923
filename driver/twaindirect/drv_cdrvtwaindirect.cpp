// drv_cdrvtwaindirect.cpp: the processor's life, its shared block and the
// vendor kinds.
#include "drv_cdrvtwaindirect.h"

#include <strings.h>

#include <cstring>

#include "db_cdbsnapshot.h"
#include "drv_cdrvtwaindirect_arena.h"
#include "drv_cdrvtwaindirect_response.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

namespace {

// Shared by every processor: one task at a time per process.
struct SwordShared {
  // Each constructor overwrites this pointer, so the static GetDatabase hands the converters the
  // database of the processor made last.
  CDatabase* pdatabase;
  char szGuidStandard[SWORD_TEXTSIZE];
  // No constructor touches this one: it keeps the last SetGuidScanner value from one processor to
  // the next.
  char szGuidScanner[SWORD_TEXTSIZE];
} spod;

// An empty a_szB matches nothing, so an identifier that was not set cannot claim a vendor. a_szA
// must not be null; GetGuidOwner tests that first.
bool Same(const char* a_szA, const char* a_szB) { return a_szB[0] && !strcasecmp(a_szA, a_szB); }

}  // namespace

CProcessSwordTask::CProcessSwordTask(CDatabase* a_pdatabase)
    : m_ptask(nullptr),
      m_posjson(nullptr),
      m_presponse(nullptr),
      m_szEncryptionProfileName(),
      m_aszLastChecked(),
      m_iBlocks(0),
      m_pdbsnapshotReset(nullptr),
      m_blResetCopyValid(false) {
  COsString::SStrCpy(spod.szGuidStandard, sizeof(spod.szGuidStandard), DRV_TD_VENDOR_STANDARD_GUID);
  spod.pdatabase = a_pdatabase;
  m_presponse = OSMEMNEW(CSwordTaskResponse, this);
}

CProcessSwordTask::~CProcessSwordTask() {
  // The tree's nodes lie in the swordarena region and must end through SWORDDELETE; the writer
  // comes from OSMEMNEW and needs OSMEMDELETE.
  SWORDDELETE(m_ptask);
  OSMEMDELETE(m_presponse);
  OSMEMDELETE(m_pdbsnapshotReset);
}

int CProcessSwordTask::GetGuidOwner(const char* a_szVendor) {
  if (!a_szVendor || !a_szVendor[0] || Same(a_szVendor, spod.szGuidStandard) ||
      Same(a_szVendor, DRV_TD_VENDOR_STANDARD_DOMAIN))
    return SWORD_VENDOR_STANDARD;
  // With no scanner identifier set, just the two maker domains can match here; other vendors fall
  // through to foreign.
  if (Same(a_szVendor, spod.szGuidScanner) || Same(a_szVendor, DRV_TD_VENDOR_MAKER_DOMAIN) ||
      Same(a_szVendor, DRV_TD_VENDOR_MAKER_DOMAIN_DRIVER))
    return SWORD_VENDOR_MAKER;
  return SWORD_VENDOR_FOREIGN;
}

void CProcessSwordTask::SetGuidScanner(const char* a_szVendor) {
  // Emptied first, so a null vendor forgets the previous maker's identifier.
  spod.szGuidScanner[0] = 0;
  if (a_szVendor) COsString::SStrCpy(spod.szGuidScanner, sizeof(spod.szGuidScanner), a_szVendor);
}

const char* CProcessSwordTask::GetGuidScanner() { return spod.szGuidScanner; }
CDatabase* CProcessSwordTask::GetDatabase() { return spod.pdatabase; }
CSwordTask* CProcessSwordTask::GetTask() const { return m_ptask; }
COsJson* CProcessSwordTask::GetJsonTask() const { return m_posjson; }
CSwordTaskResponse* CProcessSwordTask::GetSwordTaskResponse() const { return m_presponse; }
const char* CProcessSwordTask::GetTaskReply() const { return m_presponse ? m_presponse->GetTaskResponse() : ""; }
const char* CProcessSwordTask::GetEncryptionProfileName() const { return m_szEncryptionProfileName; }

void CProcessSwordTask::SetEncryptionProfileName(const char* a_szName) {
  m_szEncryptionProfileName[0] = 0;
  if (a_szName) COsString::SStrCpy(m_szEncryptionProfileName, sizeof(m_szEncryptionProfileName), a_szName);
}

// Replaces the tree of an earlier task. The result, like m_ptask, is null when the region has no
// room, so the caller has to test it.
CSwordTask* CProcessSwordTask::NewTask() {
  SWORDDELETE(m_ptask);
  // A new tree: nothing of it is checked or counted yet.
  memset(m_aszLastChecked, 0, sizeof(m_aszLastChecked));
  // The count is held against SWORD_TASKBLOCKS; carried over from an earlier tree it would use up
  // part of the new task's allowance.
  m_iBlocks = 0;
  m_ptask = SWORDNEW(CSwordTask, this);
  return m_ptask;
}

void CProcessSwordTask::Publish() {
  if (m_presponse) m_presponse->BuildLexiconTaskReply(spod.pdatabase);
}
