// os_cosusb_installer.cpp: whether an installer process runs.
#include <cstring>

#include "os_coscfg.h"
#include "os_cosmonitoronline.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_cosusb.h"

namespace {

// The installer's processes, by kind bit, as FindProcessByName names them.
struct InstallerProcess {
  int iKind;
  const char* szNames;
  bool blConfiguredUser;  // looked for among the configured user's processes
};
const InstallerProcess s_ainstallerprocess[] = {
    {2, "unwise.exe", false},
    {1, "set_up_wizard.exe|set_up~1.exe", true},
};

}  // namespace

bool COsUsb::IsInstallerRunning(int a_iKinds, uint64_t* a_pu64Pid) {
  if (a_pu64Pid) *a_pu64Pid = 0;
  for (const InstallerProcess& ip : s_ainstallerprocess) {
    if (!(a_iKinds & ip.iKind)) continue;
    char szUser[256] = "";
    if (ip.blConfiguredUser && COsCfg::UseUsersFolder(false) && g_poscfg) {
      const char* sz = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_USERNAME);
      if (sz) COsString::SStrCpy(szUser, sizeof(szUser), sz);
    }
    uint64_t u64Pid = 0;
    if (COsThread::FindProcessByName(ip.szNames, false, &u64Pid, 1, szUser, false) == OS_STS_SUCCESS) {
      if (a_pu64Pid) *a_pu64Pid = u64Pid;
      return true;
    }
  }
  return false;
}

// ---- Service stand-in ----
bool COsUsb::IsRimTstAsZpScannerService() { return COsMonitorOnline::IsRimTstAsZpScannerService(); }
// ---- end of service stand-in ----
