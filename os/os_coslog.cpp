// os_coslog.cpp: the log writer. Until services start creates g_poslog,
// every OSLOG call is dropped by the guard in os_coslog.h.
#include "os_coslog.h"

COsLog* g_poslog = nullptr;

COsLog::COsLog() : m_poslogimpl(nullptr) {}

COsLog::~COsLog() {}

void COsLog::Message(const char*, int, int, const char*, ...) {
  if (!m_poslogimpl) return;
}

int COsLog::GetDebugLevel() {
  if (!m_poslogimpl) return 0;
  return 0;
}
