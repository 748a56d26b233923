// scanpanel_trace.cpp: records into the UI stand-in's trace file.
#include "scanpanel_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace scanpanel {

namespace {

std::mutex s_mutex;
FILE* s_pfile;
const std::chrono::steady_clock::time_point s_start = std::chrono::steady_clock::now();

}  // namespace

void TraceOpen(const char* a_szEnv) {
  const char* szPath = getenv(a_szEnv);
  if (!szPath || !*szPath) return;
  std::lock_guard<std::mutex> lock(s_mutex);
  // A second call keeps the file already open.
  if (!s_pfile) s_pfile = fopen(szPath, "a");
}

void TraceRecord(const char* a_szKind, const char* a_pch, size_t a_sizet) {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (!s_pfile) return;
  // Read under the lock, so within one run times never go backwards from one record to the next.
  const long long llMs =
      (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s_start)
          .count();
  fprintf(s_pfile, "%s %lld %zu\n", a_szKind, llMs, a_sizet);
  if (a_sizet) fwrite(a_pch, 1, a_sizet, s_pfile);
  fputc('\n', s_pfile);
  // Flushed per record because the program may be killed right after one: the "die" note comes
  // just before SIGKILL, which would discard buffered output.
  fflush(s_pfile);
}

void TraceRecord(const char* a_szKind, const std::string& a_str) { TraceRecord(a_szKind, a_str.data(), a_str.size()); }

}  // namespace scanpanel
