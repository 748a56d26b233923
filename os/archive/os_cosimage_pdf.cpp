// The PDF/raster writer through the outside writer library.
// (Not built yet: every operation fails.)
#include "os_cosimage_impl.h"

EOSSTS COsImageImpl::CreatePdfraster(const char*, bool, bool, bool, unsigned long, const char*, const char*,
                                     const char*, bool) {
  return OS_STS_FAIL;
}

unsigned int COsImageImpl::OutputWriter(const unsigned char*, unsigned int, unsigned int a_uLength) { return a_uLength; }
