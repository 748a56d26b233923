// merged_fuzz_main.cpp: the entry points of a merged fuzz program. CI
// compiles the fuzz targets into one program (QVM_TEST_MERGED in
// tests/CMakeLists.txt); QVM_FUZZ_TARGET names the target a run fuzzes, and
// a run without it, or with a name the program does not hold, fails before
// its first input.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "merged_fuzz.h"

namespace {

const QvmFuzzTarget* FindTarget(const char* a_szName) {
  for (const QvmFuzzTarget* p = qvm_fuzz_targets; a_szName && p->szName; p++) {
    if (strcmp(p->szName, a_szName) == 0) return p;
  }
  return nullptr;
}

[[noreturn]] void FailUnknown(const char* a_szName) {
  if (a_szName) {
    fprintf(stderr, "QVM_FUZZ_TARGET=%s names no fuzz target of this program; it holds:\n", a_szName);
  } else {
    fprintf(stderr, "QVM_FUZZ_TARGET is not set; it names one of this program's fuzz targets:\n");
  }
  for (const QvmFuzzTarget* p = qvm_fuzz_targets; p->szName; p++) fprintf(stderr, "  %s\n", p->szName);
  exit(1);
}

const QvmFuzzTarget& Chosen() {
  static const QvmFuzzTarget* s_p = [] {
    const char* szName = getenv("QVM_FUZZ_TARGET");
    const QvmFuzzTarget* p = FindTarget(szName);
    if (!p) FailUnknown(szName);
    return p;
  }();
  return *s_p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* a_piArgc, char*** a_pppszArgv) {
  const QvmFuzzTarget& target = Chosen();
  return target.pfnInitialize ? target.pfnInitialize(a_piArgc, a_pppszArgv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  return Chosen().pfnTestOneInput(a_pu8Data, a_sizetData);
}
