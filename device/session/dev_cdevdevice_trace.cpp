// dev_cdevdevice_trace.cpp: the scanner's trace archive, which the device
// library leaves in the log folder's sibling "devicemanager" after a scan:
// it is extracted there and removed; one that cannot be extracted stays for
// the next scan end.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "dev_cdevdevice_state.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_coszip.h"
#include "os_fs.h"

void DevDeviceAccess::CollectScannerTrace() {
  if (!g_poscfg) return;
  static const char s_szArchive[] = "scannertrace.dzlog.zip";
  std::string strFolder = g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY);
  while (strFolder.size() > 1 && strFolder.back() == '/') strFolder.pop_back();
  const size_t sizetSlash = strFolder.rfind('/');
  if (strFolder.empty() || sizetSlash == std::string::npos) return;
  strFolder = strFolder.substr(0, sizetSlash) + "/devicemanager";
  // Held through the chain of trust; the archive is removed only while its
  // name still names the archive extracted.
  const int iDir = OsFsOpenDir(OS_FSBASE_CALLER, strFolder.c_str(), 0, 0);
  if (iDir < 0) return;
  struct stat st;
  COsZip* poszip = OsFsStatAt(iDir, s_szArchive, &st) == 0 ? OSMEMNEW(COsZip) : nullptr;
  if (!poszip) {
    close(iDir);
    return;
  }
  const std::string strArchive = strFolder + "/" + s_szArchive;
  char szPassword[128];
  COsString::SStrCpy(szPassword, sizeof(szPassword),
                     COsZip::GetPassword("trace", g_poscfg->Get(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT),
                                         nullptr));
  if (poszip->Decompress(strArchive.c_str(), szPassword, strFolder.c_str(), nullptr, nullptr, true) == OS_STS_SUCCESS)
    OsFsRemoveAt(iDir, s_szArchive, 0, &st);
  else
    OSLOG(OS_LOG_DEBUG, "scanner trace not extracted, kept for the next scan end...<%s>", strArchive.c_str());
  OSMEMDELETE(poszip);
  close(iDir);
}
