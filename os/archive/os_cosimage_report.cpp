// Reading the <reportimage> description at the start of Create.
// (Not built yet: every operation fails.)
#include "os_cosimage_impl.h"

EOSSTS COsImageImpl::ParseReportImage(const char*) { return OS_STS_FAIL; }
