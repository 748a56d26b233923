// os_cosusb_pnplist.cpp: the transport's forwarders to its pnp.list entry.
#include "os_coslog.h"
#include "os_cosusb_impl.h"
#include "os_cosusbpnplist.h"

namespace {

// The object's list, made (without an entry) when it has none; null on failure.
COsUsbPnpList* ListOf(COsUsbImpl* a_posusbimpl, COsUsb* a_posusb) {
  // Null comes back both for an object without state and for a failed Create; the two query
  // forwarders below turn either into OS_STS_BUSY.
  if (!a_posusbimpl || !a_posusbimpl->m_p) return nullptr;
  if (!a_posusbimpl->m_p->posusbpnplist) {
    a_posusbimpl->m_p->posusbpnplist = COsUsbPnpList::Create(a_posusb, nullptr, nullptr);
    if (!a_posusbimpl->m_p->posusbpnplist) OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
  }
  return a_posusbimpl->m_p->posusbpnplist;
}

}  // namespace

// Unlike the queries below, this makes no list of its own: until one is stored in the state the
// call fails, and the entry is not kept for later.
EOSSTS COsUsb::PnpAdd(const char* a_szEntry) {
  COsUsbPnpList* p = m_posusbimpl && m_posusbimpl->m_p ? m_posusbimpl->m_p->posusbpnplist : nullptr;
  if (!p) {
    OSLOG(OS_LOG_ERROR, "PnpAdd called at a bad time...");
    return OS_STS_FAIL;
  }
  return p->Add(a_szEntry, nullptr, false);
}

void COsUsb::PnpRemove() {
  COsUsbPnpList* p = m_posusbimpl && m_posusbimpl->m_p ? m_posusbimpl->m_p->posusbpnplist : nullptr;
  if (!p) {
    OSLOG(OS_LOG_ERROR, "Remove called at a bad time...");
    return;
  }
  p->Remove();
}

// May create the list on first use. When there is none to ask, the caller's buffer is left
// untouched, so its text counts only after a success.
EOSSTS COsUsb::PnpGetSerialNumbers(char* a_szText, unsigned a_uSize) {
  COsUsbPnpList* p = ListOf(m_posusbimpl, this);
  return p ? p->PnpGetSerialNumbers(a_szText, a_uSize) : OS_STS_BUSY;
}

EOSSTS COsUsb::IsResourceAvailable(const char* a_szDeviceFileName) {
  COsUsbPnpList* p = ListOf(m_posusbimpl, this);
  return p ? p->IsResourceAvailable(a_szDeviceFileName) : OS_STS_BUSY;
}

// The text belongs to the object's state and is not copied for the caller.
const char* COsUsb::PnpGetChange() {
  if (!m_posusbimpl || !m_posusbimpl->m_p) return "";
  return m_posusbimpl->m_p->szPnpChange;
}
