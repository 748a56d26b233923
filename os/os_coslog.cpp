// os_coslog.cpp: the log writer's interface; lines are not written yet.
#include "os_coslog.h"

// Holds the process-wide log pointer and a log object that keeps no state: messages and settings
// are dropped, and queries give fixed answers. The constructor does not set g_poslog, so whoever
// creates the object must assign it. The OSLOG macros test that pointer before each call.
COsLog* g_poslog = nullptr;

const char* const OSLOGTXT_ALLOC_FAILED = "allocation failed...";
const char* const OSLOGTXT_NULL_IMPL_PTR = "null impl...";

COsLog::COsLog(const char*, const char*, int, const char*) : m_poslogimpl(nullptr) {}
COsLog::~COsLog() {
  // Cleared only when it points at this object, so destroying another instance leaves the active
  // log in place.
  if (g_poslog == this) g_poslog = nullptr;
}
void COsLog::Setup(const char*, int, const char*, int*) {}
void COsLog::Message(const char*, int, int, const char*, ...) {}
void COsLog::MessageV(const char*, int, int, const char*, va_list) {}
// With 0 here, OSLOGAT passes on only error and assertion levels, and OSLOGDEBUG() is false.
int COsLog::GetDebugLevel() { return 0; }
void COsLog::SetDebugLevel(int) {}
int COsLog::GetDebugFind() { return 0; }
int COsLog::GetIsDump() { return 0; }
bool COsLog::GetIsMdns() { return false; }
bool COsLog::GetIsNetXfer() { return false; }
void COsLog::SetNetXfer(bool) {}
int COsLog::GetIsPreserve() { return 0; }
int COsLog::IsFlushing() { return 0; }
int COsLog::GetDsState() { return 0; }
void COsLog::SetDsState(int) {}
int COsLog::GetIsTWAIN() { return 0; }
void COsLog::EnableAssert(int) {}
void COsLog::GetFilename(char* a_szFile, size_t a_sizetFile) {
  if (a_szFile && a_sizetFile) a_szFile[0] = '\0';
}
EOSSTS COsLog::GetLogFile(char*, size_t) { return OS_STS_FAIL; }
void COsLog::Flush() {}
int COsLog::DisplayLength() { return 0; }
long COsLog::GetHopeless() { return 1; }
long COsLog::SetHopeless(long) { return 1; }
void COsLog::Assert() {}
int COsLog::GetStackUsage() { return 0; }
void COsLog::LogMemoryUsage() {}
int COsLog::LogSStrCatf(char*, size_t, const char*, ...) { return -1; }
// The buffer is not touched, so after -1 its content is whatever the caller had there.
int COsLog::LogSStrPrintf(char*, size_t, const char*, ...) { return -1; }
void COsLog::LogSStrCat(char*, size_t, const char*) {}
