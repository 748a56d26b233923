// driverdll_progress.cpp: the one-line console progress display: CR, a
// spinner that moves at most every half second, the text, and spaces over
// what a longer previous line left.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "driverdll.h"
#include "driverdll_impl.h"
#include "os_costime.h"

namespace {

constexpr double kSpinnerSeconds = 0.5;
constexpr size_t kTextMax = 124;

char NextSpinner(char a_c) {
  switch (a_c) {
    case '|':
      return '/';
    case '/':
      return '-';
    case '-':
      return '\\';
    default:
      return '|';
  }
}

}  // namespace

void CDriverDll::DisplayProgress(const char* a_szFormat, ...) {
  if (!m_pimpl) return;
  CDriverDllImpl& impl = *m_pimpl;
  char* szLine = impl.szProgressLine;
  const size_t sizetPrevious = strlen(szLine);
  char cSpinner = sizetPrevious >= 2 ? szLine[1] : '\\';
  if (!impl.i64SpinnerTick || OsTimeGetPerformanceDiff(impl.i64SpinnerTick) >= kSpinnerSeconds) {
    impl.i64SpinnerTick = OsTimeGetPerformanceTick();
    cSpinner = NextSpinner(cSpinner);
  }
  char szText[kTextMax + 1];
  va_list args;
  va_start(args, a_szFormat);
  vsnprintf(szText, sizeof(szText), a_szFormat, args);
  va_end(args);
  snprintf(szLine, sizeof(impl.szProgressLine), "\r%c %s", cSpinner, szText);
  const size_t sizetNew = strlen(szLine);
  if (sizetNew < sizetPrevious) {
    const int iPad = (int)(sizetPrevious - sizetNew);
    snprintf(szLine + sizetNew, sizeof(impl.szProgressLine) - sizetNew, "%*.*s", iPad, iPad, impl.szBlankLine);
  }
  fputs(szLine, stdout);
  fflush(stdout);
}
