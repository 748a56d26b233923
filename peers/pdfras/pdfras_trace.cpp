// pdfras_trace.cpp: the call trace of the PDF/raster libraries. Each line is
// appended with one write to the file named by QVM_PDFRAS_TRACE, so lines of
// several encoders (or both libraries) never mix.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "pdfras_state.h"

void PdfrTrace(const char* a_szFormat, ...) {
  const char* szPath = getenv("QVM_PDFRAS_TRACE");
  if (!szPath || !*szPath) return;
  char szLine[2048];
  va_list args;
  va_start(args, a_szFormat);
  int iLen = vsnprintf(szLine, sizeof(szLine) - 1, a_szFormat, args);
  va_end(args);
  if (iLen < 0) return;
  if ((size_t)iLen > sizeof(szLine) - 2) iLen = (int)sizeof(szLine) - 2;
  szLine[iLen++] = '\n';
  int fd = open(szPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t iWritten = write(fd, szLine, (size_t)iLen);
  (void)iWritten;
  close(fd);
}
