// Open: mapping an image file and describing it.
// (Not built yet: every operation fails.)
#include "os_cosimage_impl.h"

EOSSTS COsImageImpl::Open(const char*, char*, unsigned long, EOSIMAGEFILEFORMAT*) { return OS_STS_FAIL; }
