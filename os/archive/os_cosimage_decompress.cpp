// Decoding Group 4 and JPEG images for the bitmap writer.
// (Not built yet: every operation fails.)
#include "os_cosimage_impl.h"

EOSSTS COsImageImpl::Decompress(char*, unsigned long) { return OS_STS_FAIL; }
