// dev_cdevdevice_trace.cpp: the scanner's trace archive, which the device
// library leaves in the log folder's sibling "devicemanager" after a scan:
// it is extracted there and removed; one that cannot be extracted stays for
// the next scan end.
#include "dev_cdevdevice_state.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_coszip.h"

void DevDeviceAccess::CollectScannerTrace() {
  if (!g_poscfg) return;
  char szFolder[512], szAbsolute[512], szArchive[512];
  COsFile::PathSet(szFolder, sizeof(szFolder), g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY));
  if (!szFolder[0]) return;
  COsFile::PathAppend(szFolder, sizeof(szFolder), "..");
  COsFile::PathAppend(szFolder, sizeof(szFolder), "devicemanager");
  if (COsFile::PathAbsolute(szAbsolute, sizeof(szAbsolute), szFolder) != OS_STS_SUCCESS) return;
  COsFile::PathSet(szArchive, sizeof(szArchive), szAbsolute);
  COsFile::PathAppend(szArchive, sizeof(szArchive), "scannertrace.dzlog.zip");
  if (!szArchive[0] || !COsFile::Exists(szArchive)) return;
  COsZip* poszip = OSMEMNEW(COsZip);
  if (!poszip) return;
  char szPassword[128];
  COsString::SStrCpy(szPassword, sizeof(szPassword),
                     COsZip::GetPassword("trace", g_poscfg->Get(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT),
                                         nullptr));
  if (poszip->Decompress(szArchive, szPassword, szAbsolute, nullptr, nullptr, true) == OS_STS_SUCCESS)
    COsFile::Delete(szArchive, OS_FILETYPE_FILE, 0, false);
  else
    OSLOG(OS_LOG_DEBUG, "scanner trace not extracted, kept for the next scan end...<%s>", szArchive);
  OSMEMDELETE(poszip);
}
