// The header and data accessors and Save.
// (Not built yet: every operation fails.)
#include "os_cosimage_impl.h"

EOSSTS COsImageImpl::GetHeaderData(void*, unsigned long, unsigned long*) { return OS_STS_FAIL; }

EOSSTS COsImageImpl::GetImageData(void*, unsigned long, unsigned long, unsigned long*) { return OS_STS_FAIL; }

EOSSTS COsImageImpl::Save(const char*) { return OS_STS_FAIL; }
