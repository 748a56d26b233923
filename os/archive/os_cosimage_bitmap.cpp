// The bitmap writer: BMP, DIB and raw rows.
// (Not built yet: every operation fails.)
#include "os_cosimage_impl.h"

EOSSTS COsImageImpl::CreateBitmap(const char*, bool, bool, bool, bool, bool) { return OS_STS_FAIL; }
