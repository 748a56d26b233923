// testsource.h: whether this process runs the tests of a given test source.
// A merged test program (CI compiles the test sources of one folder into one
// program, tests/support/merged_main.cpp) runs the tests of one source a
// process, named by QVM_TEST_SOURCE (its path below tests/); the process-wide
// set-up a source registers is then made only for that source's run. A
// program of its own runs its own tests.
#pragma once

#include <cstdlib>
#include <cstring>

namespace testsupport {

// a_szFile: the source's __FILE__.
inline bool RunsTestsOf(const char* a_szFile) {
  const char* szSource = getenv("QVM_TEST_SOURCE");
  if (!szSource || !*szSource) return true;
  const size_t uFile = strlen(a_szFile), uSource = strlen(szSource);
  return uFile > uSource && strcmp(a_szFile + uFile - uSource, szSource) == 0 &&
         a_szFile[uFile - uSource - 1] == '/';
}

}  // namespace testsupport
