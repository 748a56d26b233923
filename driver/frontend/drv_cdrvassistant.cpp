// drv_cdrvassistant.cpp: the driver-assistant link of a session.
#include "drv_cdrvassistant.h"

CDrvAssistant::CDrvAssistant(CDatabase*, CDriver*) {}

int CDrvAssistant::Action(EDRVASSISTANTACTION, void*) { return 0; }
