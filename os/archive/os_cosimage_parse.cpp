// The header parsers of the reader.
// (Not built yet: every operation fails.)
#include "os_cosimage_impl.h"

EOSSTS COsImageImpl::ParseTiffHeader() { return OS_STS_FAIL; }

EOSSTS COsImageImpl::ParseJfifHeader() { return OS_STS_FAIL; }

EOSSTS COsImageImpl::ParsePdfrasterHeader() { return OS_STS_FAIL; }

EOSSTS COsImageImpl::ParseBmpHeader() { return OS_STS_FAIL; }
