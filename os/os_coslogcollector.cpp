// os_coslogcollector.cpp: the log collector client (no collection service yet).
#include "os_coslogcollector.h"

COsLogCollector::COsLogCollector(const char*) {}

COsLogCollector::~COsLogCollector() { Stop(); }

EOSSTS COsLogCollector::Start() { return OS_STS_FAIL; }

void COsLogCollector::Stop() {}
