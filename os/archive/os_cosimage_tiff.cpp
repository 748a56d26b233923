// The TIFF and multi-page TIFF writers and their header templates.
// (Not built yet: every operation fails.)
#include "os_cosimage_impl.h"

EOSSTS COsImageImpl::CreateTiff(const char*, bool, bool, bool, bool, unsigned long) { return OS_STS_FAIL; }

EOSSTS COsImageImpl::CreateMultipageTiff(const char*, EOSIMAGEMULTIPAGE, bool, bool) { return OS_STS_FAIL; }
