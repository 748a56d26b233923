// testpin.h: a text a test makes, pinned by a file of the source tree. A
// difference fails with the first lines that part, the pinned file and the
// switch that re-records it; with that switch set in the environment the test
// writes what it made into the file instead (after a change the code is meant
// to make; review the file's diff before committing it).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "testpaths.h"
#include "testsupport.h"

namespace testpin {

// a_strActual against a_strPinned (a path below the source tree); a_szSwitch
// names the variable that re-records the file.
inline ::testing::AssertionResult Matches(const std::string& a_strPinned, const std::string& a_strActual,
                                          const char* a_szSwitch) {
  const std::string strPath = std::string(testsupport::SourceDir()) + "/" + a_strPinned;
  if (getenv(a_szSwitch)) testsupport::WriteFile(strPath, a_strActual);
  const std::string strExpected = testsupport::ReadFile(strPath);
  if (strExpected == a_strActual) return ::testing::AssertionSuccess();
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  if (strExpected.empty()) result << a_strPinned << " is missing or empty.\n";
  std::istringstream ssExpected(strExpected), ssActual(a_strActual);
  int iShown = 0;
  for (int iLine = 1; iShown < 5; iLine++) {
    std::string strLineExpected, strLineActual;
    const bool blExpected = (bool)std::getline(ssExpected, strLineExpected);
    const bool blActual = (bool)std::getline(ssActual, strLineActual);
    if (!blExpected && !blActual) break;
    if (blExpected == blActual && strLineExpected == strLineActual) continue;
    result << "line " << iLine << ": expected <" << strLineExpected << ">, got <" << strLineActual << ">\n";
    iShown++;
  }
  return result << a_strPinned << " no longer matches. If the change is meant, re-record it: run this test with "
                << a_szSwitch << "=1 (it writes the file), then review the file's diff.";
}

}  // namespace testpin
