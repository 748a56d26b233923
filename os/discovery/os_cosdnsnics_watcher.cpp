// os_cosdnsnics_watcher.cpp: the NIC watcher of the NIC layer, the udevadm
// network-interface watcher that keeps nic.list.
#include "os_cosdnsnics.h"

#include "os_coslog.h"
#include "os_cosdnsnics_state.h"

bool COsDnsNics::NetworkMonitorStart() {
  if (!m_p || m_p->pvWatcher) return true;
  m_p->pvWatcher = OsDnsNicsWatcherStart(m_p->posdevicelist);
  return true;
}

void COsDnsNics::NetworkMonitorStop(COsThread*) {
  if (!m_p || !m_p->pvWatcher) return;
  OsDnsNicsWatcherStop(m_p->pvWatcher);
  m_p->pvWatcher = nullptr;
}

void* OsDnsNicsWatcherStart(COsDeviceList*) {
  // The udevadm interface watcher is not part of this tree yet: the layer
  // works without it (nic.list is then not updated).
  OSLOG(OS_LOG_ERROR, "usbpnp>>> MonitorStart failed...");
  return nullptr;
}

void OsDnsNicsWatcherStop(void*) {}
