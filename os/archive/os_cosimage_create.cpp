// Create (the choice of format), Close and SetMetadata.
// (Not built yet: every operation fails.)
#include "os_cosimage_impl.h"

EOSSTS COsImageImpl::Create(const char*, const char*, bool, bool, EOSIMAGEFILEFORMAT, EOSIMAGEMULTIPAGE, bool, bool,
                            unsigned long, const char*, const char*, const char*, bool) {
  return OS_STS_FAIL;
}

void COsImageImpl::Close(bool, bool, bool) {}

void COsImageImpl::SetMetadata(char*) {}
