// The JFIF writer: the stream copied as it is, its header read back.
// (Not built yet: every operation fails.)
#include "os_cosimage_impl.h"

EOSSTS COsImageImpl::CreateJfif(const char*, bool, bool, bool, unsigned long) { return OS_STS_FAIL; }
