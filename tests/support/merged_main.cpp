// merged_main.cpp: the main of a merged test program. CI compiles the test
// sources of one folder into one program (QVM_TEST_MERGED in
// tests/CMakeLists.txt) and still runs each source's tests in a process of
// their own: QVM_TEST_SOURCE names the source (its path below tests/), and a
// --gtest_filter given as well narrows its tests further. Without
// QVM_TEST_SOURCE every test of the program runs. A test that comes from none
// of the program's sources fails the program, so that none is left unrun.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testsource.h"

// The program's sources, relative to tests/, ended by nullptr (generated).
extern const char* const qvm_merged_sources[];

namespace {

// One pattern of gtest's filter: '*' any text, '?' any one character.
bool GlobMatches(const char* a_szPattern, const char* a_szName) {
  for (;;) {
    if (*a_szPattern == '\0') return *a_szName == '\0';
    if (*a_szPattern == '*') {
      for (const char* sz = a_szName;; sz++) {
        if (GlobMatches(a_szPattern + 1, sz)) return true;
        if (*sz == '\0') return false;
      }
    }
    if (*a_szName == '\0' || (*a_szPattern != '?' && *a_szPattern != *a_szName)) return false;
    a_szPattern++;
    a_szName++;
  }
}

bool AnyPatternMatches(const std::string& a_strPatterns, const std::string& a_strName) {
  size_t uStart = 0;
  for (;;) {
    const size_t uEnd = a_strPatterns.find(':', uStart);
    const std::string strOne = a_strPatterns.substr(uStart, uEnd - uStart);
    if (!strOne.empty() && GlobMatches(strOne.c_str(), a_strName.c_str())) return true;
    if (uEnd == std::string::npos) return false;
    uStart = uEnd + 1;
  }
}

// gtest's filter: positive patterns (all when none), then '-' and negative ones.
bool FilterMatches(const std::string& a_strFilter, const std::string& a_strName) {
  const size_t uDash = a_strFilter.find('-');
  std::string strPositive = a_strFilter.substr(0, uDash);
  if (strPositive.empty()) strPositive = "*";
  if (!AnyPatternMatches(strPositive, a_strName)) return false;
  return uDash == std::string::npos || !AnyPatternMatches(a_strFilter.substr(uDash + 1), a_strName);
}

// The program's source a test was written in (its file as the compiler saw
// it ends with the source's path below tests/), or nullptr.
const char* SourceOf(const char* a_szFile) {
  for (const char* const* psz = qvm_merged_sources; *psz; psz++)
    if (testsupport::IsFileOfSource(a_szFile, *psz)) return *psz;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* szSource = getenv("QVM_TEST_SOURCE");
  const std::string strFilter = GTEST_FLAG_GET(filter);
  std::string strChosen;
  int iUnowned = 0;
  testing::UnitTest* punit = testing::UnitTest::GetInstance();
  for (int i = 0; i < punit->total_test_suite_count(); i++) {
    const testing::TestSuite* psuite = punit->GetTestSuite(i);
    for (int j = 0; j < psuite->total_test_count(); j++) {
      const testing::TestInfo* pinfo = psuite->GetTestInfo(j);
      const char* szOwner = SourceOf(pinfo->file());
      if (!szOwner) {
        fprintf(stderr, "%s.%s (%s:%d) comes from none of this program's sources\n", psuite->name(), pinfo->name(),
                pinfo->file(), pinfo->line());
        iUnowned++;
        continue;
      }
      const std::string strName = std::string(psuite->name()) + "." + pinfo->name();
      if (szSource && strcmp(szOwner, szSource) == 0 && FilterMatches(strFilter, strName))
        strChosen += (strChosen.empty() ? "" : ":") + strName;
    }
  }
  if (iUnowned) return 1;
  if (szSource) {
    if (!SourceOf(szSource)) {
      fprintf(stderr, "QVM_TEST_SOURCE=%s is none of this program's sources\n", szSource);
      return 1;
    }
    // a source none of whose tests pass the filter runs none, as its own program did
    GTEST_FLAG_SET(filter, strChosen.empty() ? std::string("-*") : strChosen);
  }
  return RUN_ALL_TESTS();
}
