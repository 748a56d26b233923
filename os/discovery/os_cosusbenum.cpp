// os_cosusbenum.cpp: static clean-up of the USB enumeration.
#include "os_cosusbenum.h"

void COsUsbEnum::CleanStatic() {}
