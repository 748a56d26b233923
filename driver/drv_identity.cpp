// drv_identity.cpp: the identity block that services start reads to know
// which deliverable it runs in (name, kind and version of driver.so).
#include "os_osservices.h"

const char* g_szOsXml = OS_OSXML_DRIVER;
