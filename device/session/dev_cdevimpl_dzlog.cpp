// dev_cdevimpl_dzlog.cpp: the diagnostic-log package of the device object,
// forwarded to its package object (device/data/dev_cdevdzlog.h).
#include "dev_cdevdzlog.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxmltask.h"

namespace {

// The package object, made at the first call (calls come one at a time,
// under the caller's task lock).
CDevDzlog* DzlogOf(DevImplState* a_p, CDevImpl* a_pdevimpl) {
  if (!a_p->pdevdzlog) {
    a_p->pdevdzlog = OSMEMNEW(CDevDzlog, a_pdevimpl, a_p->pdatabase, a_p->pdevdata);
    if (a_p->pdevdzlog && !a_p->pdevdzlog->IsValid()) OSMEMDELETE(a_p->pdevdzlog);
  }
  return a_p->pdevdzlog;
}

}  // namespace

EDEVSTS CDevImpl::SaveLog(const DevDzlogArgs& a_args) {
  CDevDzlog* pdevdzlog = DzlogOf(m_p, this);
  return pdevdzlog ? pdevdzlog->SaveLog(a_args) : DEV_STS_FAIL;
}

EDEVSTS CDevImpl::SaveLogProgress(const char* a_szAction, COsXmlTask* a_posxmltask, const DevDzlogArgs& a_args) {
  CDevDzlog* pdevdzlog = DzlogOf(m_p, this);
  if (pdevdzlog) return pdevdzlog->SaveLogProgress(a_szAction, a_posxmltask, a_args);
  if (a_posxmltask) a_posxmltask->AddStatus("fail");
  return DEV_STS_FAIL;
}
