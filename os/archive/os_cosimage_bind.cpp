// Construction: the configuration values and the PDF/raster library bindings.
// (Not built yet: every operation fails.)
#include "os_cosimage_impl.h"

void COsImageImpl::Construct() {}

void COsImageImpl::Destruct() {}
