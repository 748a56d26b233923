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

// Whether a file as the compiler named it (a __FILE__) is the test source
// a_szSource (a path below tests/): the same path, or one ending in "/" and it.
inline bool IsFileOfSource(const char* a_szFile, const char* a_szSource) {
  const size_t uFile = strlen(a_szFile), uSource = strlen(a_szSource);
  return uFile >= uSource && strcmp(a_szFile + uFile - uSource, a_szSource) == 0 &&
         (uFile == uSource || a_szFile[uFile - uSource - 1] == '/');
}

// a_szFile: the source's __FILE__.
inline bool RunsTestsOf(const char* a_szFile) {
  const char* szSource = getenv("QVM_TEST_SOURCE");
  return !szSource || !*szSource || IsFileOfSource(a_szFile, szSource);
}

}  // namespace testsupport
