// dev_cdevimpl_tapir.cpp: the image-processing side of opening and closing
// the interface. The image-processing front is not part of this library yet;
// the open then goes on as for a model without the component.
#include "dev_cdevimpl.h"
#include "os_coslog.h"

EDEVSTS CDevImpl::TapirInterfaceOpen() {
  OSLOG(OS_LOG_DEBUG, "Skip loading tapir");
  return DEV_STS_SUCCESS;
}

void CDevImpl::TapirInterfaceClose() {}
