// os_cosdnsnics_watcher.cpp: the NIC watcher of the NIC layer, the udevadm
// network-interface watcher that keeps nic.list, with the Wi-Fi networks of
// each Wi-Fi interface from iwlist.
#include "os_cosdnsnics.h"

#include <new>

#include "os_coslinuxiwlist.h"
#include "os_coslinuxudevadm.h"
#include "os_coslog.h"
#include "os_cosdnsnics_state.h"

namespace {

void SsidScan(COsXmlTask* a_posxmltask, const char* a_szInterface) {
  COsLinuxIwlist::LinuxIwlistSsidScan(a_szInterface, a_posxmltask);
}

}  // namespace

bool COsDnsNics::NetworkMonitorStart() {
  if (!m_p || m_p->poslinuxudevadm) return true;
  COsLinuxUdevadm::SetSsidScan(SsidScan);
  m_p->poslinuxudevadm = new (std::nothrow) COsLinuxUdevadm(m_p->posdevicelist);
  if (!m_p->poslinuxudevadm) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> OsMemNew failed...");
    return true;
  }
  // The layer works without it (nic.list is then not kept).
  if (!m_p->poslinuxudevadm->MonitorStart(OS_USBWIRE_WIFI, nullptr, nullptr, nullptr)) {
    OSLOG(OS_LOG_ERROR, "usbpnp>>> MonitorStart failed...");
    delete m_p->poslinuxudevadm;
    m_p->poslinuxudevadm = nullptr;
  }
  return true;
}

void COsDnsNics::NetworkMonitorStop(COsThread*) {
  if (!m_p || !m_p->poslinuxudevadm) return;
  delete m_p->poslinuxudevadm;
  m_p->poslinuxudevadm = nullptr;
}
