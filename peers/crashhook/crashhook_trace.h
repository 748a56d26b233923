// The stand-in's trace: one line per call appended to the file that
// QVM_CRASHHOOK_TRACE names (nothing when it is not set).
#pragma once

void CrashhookTrace(const char* a_szLine);
