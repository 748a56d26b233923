// Zip archive reader (placeholder until the extractor lands).
#include "os_coslog.h"
#include "os_coszip.h"

EOSSTS COsZip::Decompress(const char*, const char*, const char*, EOSSTS (*)(OsFilePackageProgress*),
                          OsFilePackageProgress*, bool) {
  OSLOG(OS_LOG_ERROR, "Decompress failed...");
  return OS_STS_FAIL;
}
