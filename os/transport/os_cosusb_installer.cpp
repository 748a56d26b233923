// os_cosusb_installer.cpp: whether an installer runs, and whether this
// process stands in for the scanner service.
#include "os_coscfg.h"
#include "os_cosmonitoronline.h"
#include "os_costhread.h"
#include "os_cosusb.h"
#include "os_cosusb_folders.h"

namespace {

// The installer's programs, by the kind bit that asks for them.
const struct {
  int iKind;
  const char* szNames;
  bool blPerUser;
} s_ainstallers[] = {
    {2, "UNWISE.EXE", false},
    {1, "set_up_wizard.exe|SET_UP~1.EXE", true},
};

}  // namespace

bool COsUsb::IsInstallerRunning(int a_iKinds, uint64_t* a_pu64Pid) {
  if (a_pu64Pid) *a_pu64Pid = 0;
  char szUser[256];
  OsUsbCfgCopy(OS_CFGTAG_USERNAME, szUser, sizeof(szUser));
  for (const auto& installer : s_ainstallers) {
    if (!(a_iKinds & installer.iKind)) continue;
    uint64_t u64Pid = 0;
    if (COsThread::FindProcessByName(installer.szNames, false, &u64Pid, 1, installer.blPerUser ? szUser : nullptr,
                                     false) == OS_STS_SUCCESS &&
        u64Pid) {
      if (a_pu64Pid) *a_pu64Pid = u64Pid;
      return true;
    }
  }
  return false;
}

bool COsUsb::IsRimTstAsZpScannerService() { return COsMonitorOnline::IsRimTstAsZpScannerService(); }
