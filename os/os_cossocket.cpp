// os_cossocket.cpp: the socket layer's services hooks.
#include "os_cossocket.h"

void OsSocketOsServicesStart() {}

void OsSocketCleanupStatic() {}
