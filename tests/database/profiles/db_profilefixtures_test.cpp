// The profiles supplied with the simulated model: installed by the test
// helper, well-formed (xmllint), and apart in image format, resolution and
// contrast only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "drv_siminstall.h"
#include "testpaths.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

TEST(DbProfileFixtures, TwoInstalledProfilesDifferInFormatResolutionAndContrast) {
  TempDir tmp;
  ASSERT_TRUE(DrvInstallSimProfiles(testsupport::SourceDir(), tmp / "lib"));
  const std::string a = tmp / "lib/profiles/20240301090000000.profile";
  const std::string b = tmp / "lib/profiles/20240301090000001.profile";
  for (const std::string& f : {a, b}) EXPECT_EQ(0, system(("xmllint --noout " + f).c_str())) << f;
  // python3 reads both: the settings whose values differ, by name.
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "def d(f): return {e.get('i'): [(c.tag, c.text) for c in e] for e in ET.parse(f).getroot().find('database')}\n"
      "a, b = d(sys.argv[1]), d(sys.argv[2])\n"
      "print(' '.join(sorted(k for k in set(a) | set(b) if a.get(k) != b.get(k))))\n";
  testsupport::WriteFile(tmp / "diff.py", script);
  ASSERT_EQ(0, system(("python3 " + (tmp / "diff.py") + " " + a + " " + b + " > " + (tmp / "diff.txt")).c_str()));
  EXPECT_EQ("contrast imageformat imageresolutionx\n", ReadFile(tmp / "diff.txt"));
}

}  // namespace
