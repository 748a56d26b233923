// scanprobe_test.cpp: the scanprobe program: its command line, ids and
// model names in the process; then the program itself installed beside the
// driver with the simulated scanner on a sysfs tree below a temporary root:
// the identity in each layout, the exit codes, and the diagnostic-log
// package through the driver and by its own collection (judged by python3's
// zipfile).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_coscfg_keys.h"
#include "os_coszip.h"
#include "scanprobe.h"
#include "scanprobe_install.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

// The whole usage text, line by line (-saveimages, -simulation= and -full
// are not in it).
const char kUsage[] =
    "Usage: scanprobe [-lsusb | -a | -dzlog [-comment] [-noprogress]]\r\n"
    "\r\n"
    "       -lsusb             Optionally display info in lsub format\r\n"
    "\r\n"
    "       -a                 Optionally display all info in a general format\r\n"
    "\r\n"
    "       -dzlog[=filename]  Create an DZLOG.ZIP file of your driver's log files.\r\n"
    "                          If a filename isn't specified the DZLOG.ZIP is made\r\n"
    "                          on your desktop.\r\n"
    "\r\n"
    "       -comment=\"text\"    A comment to include with the DZLOG.ZIP file\r\n"
    "\r\n"
    "       -noprogress        don't show DZLOG progress as it runs\r\n"
    "\r\n";

std::vector<const char*> Argv(const std::vector<const char*>& a_v) {
  std::vector<const char*> v{"scanprobe"};
  v.insert(v.end(), a_v.begin(), a_v.end());
  v.push_back(nullptr);
  return v;
}

// Runs python3 on a script (from the test itself) with arguments; its
// output, or "exit N" on failure.
std::string Python(const std::string& a_strScript, const std::vector<std::string>& a_vstrArgs) {
  std::vector<std::string> v{"python3", "-c", a_strScript};
  v.insert(v.end(), a_vstrArgs.begin(), a_vstrArgs.end());
  std::string str;
  const int i = testsupport::RunArgv(v, &str);
  return i == 0 ? str : "exit " + std::to_string(i) + ": " + str;
}

}  // namespace

TEST(ScanprobeArguments, EachOptionSetsItsFieldAndHelpEndsAtOnce) {
  struct Case {
    std::vector<const char*> v;
    int iResult;
    bool blLsusb, blGeneral, blDzlog, blProgress;
    const char* szPackage;
    int iSimulation;
  };
  const Case acase[] = {
      {{}, 0, false, false, false, true, "", 0},
      {{"-lsusb"}, 0, true, false, false, true, "", 0},
      {{"-lsusb", "-a"}, 0, false, true, false, true, "", 0},
      {{"-dzlog=x.zip", "-simulation=2"}, 0, false, false, true, true, "x.zip", 2},
      {{"-noprogress", "-simulation="}, 0, false, false, false, false, "", 0},
      {{"-dzlog", "-x", "-h", "-a"}, -1, false, false, false, true, "", 0},
      // Not options: the usage on standard error, nothing taken after them.
      {{"-abc"}, -2, false, false, false, true, "", 0},
      {{"-a", "--lsusb"}, -2, false, true, false, true, "", 0},
      {{"-x", "-a"}, -2, false, false, false, true, "", 0},
      {{"-dzlogx.zip"}, -2, false, false, false, true, "", 0},
      {{"-noprogres"}, -2, false, false, false, true, "", 0},
      {{"lsusb"}, -2, false, false, false, true, "", 0},
  };
  for (const Case& c : acase) {
    CScanprobe scanprobe;
    std::vector<const char*> v = Argv(c.v);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // -2 in the table: -1 with the usage on standard error.
    EXPECT_EQ(scanprobe.ParseArguments((int)v.size() - 1, v.data()), c.iResult == -2 ? -1 : c.iResult);
    const std::string strOut = testing::internal::GetCapturedStdout();
    const std::string strErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(strErr.find(kUsage) !=
                  std::string::npos,
              c.iResult == -2)
        << strErr;
    if (c.iResult == -2) {
      EXPECT_EQ(strErr.rfind(std::string("scanprobe: unknown option <"), 0), 0u) << strErr;
    }
    const ScanprobeState& s = scanprobe.State();
    EXPECT_EQ(s.blLsusb, c.blLsusb);
    EXPECT_EQ(s.blGeneral, c.blGeneral);
    EXPECT_EQ(s.blDzlog, c.blDzlog);
    EXPECT_EQ(s.blProgress, c.blProgress);
    EXPECT_STREQ(s.szPackage, c.szPackage);
    EXPECT_EQ(s.iSimulation, c.iSimulation);
    EXPECT_EQ(strOut.rfind(kUsage, 0) == 0,
              c.iResult == -1);
  }
  CScanprobe scanprobe;
  std::vector<const char*> v = Argv({"-comment=a \"b\"", "-full", "-saveimages"});
  EXPECT_EQ(scanprobe.ParseArguments((int)v.size() - 1, v.data()), 0);
  EXPECT_STREQ(scanprobe.State().szComment, "a \"b\"");
  EXPECT_TRUE(scanprobe.State().blFull);
  EXPECT_TRUE(scanprobe.State().blSaveImages);
}

TEST(ScanprobeIds, AreFourHexDigitsInLowerCase) {
  const struct {
    const char* szIn;
    const char* szOut;
  } acase[] = {{"0x40", "0x0040"}, {"0xABCD", "0xabcd"}, {"0x4B", "0x004b"}, {"0x", "0x0000"}, {"0x12345", "0x12345"}};
  for (const auto& c : acase) {
    char sz[8];
    snprintf(sz, sizeof(sz), "%s", c.szIn);
    EXPECT_EQ(CScanprobe::FixVidPid(sz, sizeof(sz)), 0);
    EXPECT_STREQ(sz, c.szOut) << c.szIn;
  }
}

TEST(ScanprobeModel, ComesFromTheFolderOrTheNameAndNeverLeavesTheSystemFolder) {
  testsupport::TempDir tmp;
  BareCfg barecfg;
  barecfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, "/opt/zunar");
  std::filesystem::create_directories(tmp / "Vendor/M200/lib");
  testsupport::WriteFile(tmp / "Vendor/M200/lib/driver.so", "");
  const struct {
    std::string strPath;
    int iResult;
    const char* szModelName;
    const char* szDriver;
  } acase[] = {
      {"/x/scanprobe.Vendor.M100", 0, "vendor.m100", "/opt/zunar/m100/lib/driver.so"},
      {"/x/scanprobe.a.b.C", 0, "a.b.c", "/opt/zunar/b.c/lib/driver.so"},
      {tmp / "Vendor/M200/lib/scanprobe", 0, "vendor.m200", "/opt/zunar/m200/lib/driver.so"},
      {"/x/scanprobe.vendor", 2, "", ""},
      {"/x/scanprobe", 2, "", ""},
      {"/x/scanprobe.x...", 2, "", ""},
      {"/x/scanprobe.x..", 2, "", ""},
  };
  for (const auto& c : acase) {
    CScanprobe scanprobe;
    scanprobe.SetOwnPath(c.strPath.c_str());
    EXPECT_EQ(scanprobe.GetDlls(), c.iResult) << c.strPath;
    EXPECT_STREQ(scanprobe.State().szModelName, c.szModelName) << c.strPath;
    EXPECT_STREQ(scanprobe.State().szDriverPath, c.szDriver) << c.strPath;
  }
}

// ---- The program beside the driver ----

class ScanprobeRun : public testing::Test {
 protected:
  testsupport::TempDir m_tmp;
};

TEST_F(ScanprobeRun, PrintsTheIdentityInEachLayout) {
  ScanprobeInstall install(m_tmp.path());
  const struct {
    std::vector<std::string> v;
    const char* szOut;
  } acase[] = {
      {{}, "ProductID: 0x5d01\r\niSerialNumber: SIM1-000042\r\n"},
      {{"-a"},
       "Company: Zunar Pelmit Inc.\r\nName: Simulated Duplex Scanner 1\r\nVID: 0x7a50\r\nPID: 0x5d01\r\n"
       "Manufacturer: Simulated\r\nModel: SIMDUPLEX1\r\nSerial: SIM1-000042\r\n"},
      {{"-lsusb"},
       "  idVendor           0x7a50 Zunar Pelmit Inc.\r\n  idProduct          0x5d01\r\n"
       "  iManufacturer          10 Simulated\r\n  iProduct               11 SIMDUPLEX1\r\n"
       "  iSerial                12 SIM1-000042\r\n"},
  };
  for (const auto& c : acase) {
    std::string strOut;
    EXPECT_EQ(install.Run(c.v, &strOut), 0);
    EXPECT_EQ(strOut, c.szOut);
  }
}

TEST_F(ScanprobeRun, PrintsTheWholeSerialNumberTheDriverRead) {
  ScanprobeInstall install(m_tmp.path());
  testsupport::WriteFile(m_tmp / "sim.scenario", "online\nserialnumber SIM1-0000000000000042\n");
  std::string strOut;
  EXPECT_EQ(install.Run({}, &strOut), 0);
  EXPECT_EQ(strOut, "ProductID: 0x5d01\r\niSerialNumber: SIM1-0000000000000042\r\n");
}

TEST_F(ScanprobeRun, ExitCodesTellWhatWasMissing) {
  {
    // No scanner of the model on the bus: nothing printed.
    ScanprobeInstall install(m_tmp / "a", false);
    std::string strOut;
    EXPECT_EQ(install.Run({}, &strOut), 1);
    EXPECT_EQ(strOut, "");
  }
  {
    // Found by its name; the model's folder has no driver: the identity
    // without a serial number.
    ScanprobeInstall install(m_tmp / "b");
    std::filesystem::create_directories(m_tmp / "b/bin");
    install.Place(m_tmp / "b/bin/scanprobe.zunar.simduplex1");
    unlink((install.Lib() + "/driver.so").c_str());
    std::string strOut;
    EXPECT_EQ(install.Run({}, &strOut, m_tmp / "b/bin/scanprobe.zunar.simduplex1"), 11);
    EXPECT_EQ(strOut, "ProductID: 0x5d01\r\niSerialNumber: \r\n");
  }
  {
    // A driver failing the serial number's get: the lines all the same.
    ScanprobeInstall install(m_tmp / "d");
    unlink((install.Lib() + "/driver.so").c_str());
    ASSERT_EQ(symlink(testsupport::ScriptedDriver(), (install.Lib() + "/driver.so").c_str()), 0);
    testsupport::WriteFile(m_tmp / "d/script", "get fail\n");
    testsupport::ScopedEnv env("QVM_SCRIPTEDDRIVER", (m_tmp / "d/script").c_str());
    std::string strOut;
    EXPECT_EQ(install.Run({"-a"}, &strOut), 12);
    EXPECT_NE(strOut.find("\r\nModel: SIMDUPLEX1\r\nSerial: \r\n"), std::string::npos) << strOut;
  }
  {
    // Help: the usage text, and the services never started (no folder made).
    ScanprobeInstall install(m_tmp / "c");
    std::string strOut;
    EXPECT_EQ(install.Run({"-a", "-h"}, &strOut), 255);
    EXPECT_EQ(strOut, kUsage);
    // The options the usage leaves out are each described in a row of the
    // documentation's table of options.
    std::ifstream doc(std::string(testsupport::SourceDir()) + "/docs/scanprobe.md");
    std::string strLine, strRows;
    const std::regex re("^\\| `(-[a-z]+)[=`]");
    while (std::getline(doc, strLine)) {
      std::smatch m;
      if (std::regex_search(strLine, m, re)) strRows += m[1].str() + " ";
    }
    EXPECT_EQ(strRows, "-saveimages -simulation -full ");
    EXPECT_FALSE(std::filesystem::exists(m_tmp / "c/var"));
  }
}

// Each failure says what is missing, on standard error; the codes stay.
TEST_F(ScanprobeRun, EachFailureSaysWhatIsMissing) {
  {
    // In the model's lib folder without driver.so: the model is not known.
    ScanprobeInstall install(m_tmp / "e");
    unlink((install.Lib() + "/driver.so").c_str());
    std::string strOut;
    EXPECT_EQ(install.Run({}, &strOut, "", true), 2);
    EXPECT_NE(strOut.find("scanprobe: the model is not known: no driver.so beside the program"), std::string::npos)
        << strOut;
  }
  {
    // Named for a model that is not installed: its device library is missing.
    ScanprobeInstall install(m_tmp / "f");
    std::filesystem::create_directories(m_tmp / "f/bin");
    install.Place(m_tmp / "f/bin/scanprobe.zunar.nosuchmodel");
    std::string strOut;
    EXPECT_EQ(install.Run({}, &strOut, m_tmp / "f/bin/scanprobe.zunar.nosuchmodel", true), 1);
    EXPECT_NE(strOut.find("scanprobe: the device library of the model zunar.nosuchmodel is missing: "),
              std::string::npos)
        << strOut;
  }
  {
    // Installed, no scanner on the bus.
    ScanprobeInstall install(m_tmp / "g", false);
    std::string strOut;
    EXPECT_EQ(install.Run({}, &strOut, "", true), 1);
    EXPECT_EQ(strOut, "scanprobe: no attached scanner of the model zunar.simduplex1\n");
  }
  {
    // The driver does not load: the identity, then the line.
    ScanprobeInstall install(m_tmp / "h");
    std::filesystem::create_directories(m_tmp / "h/bin");
    install.Place(m_tmp / "h/bin/scanprobe.zunar.simduplex1");
    unlink((install.Lib() + "/driver.so").c_str());  // a link to the built driver
    testsupport::WriteFile(install.Lib() + "/driver.so", "not a library");
    std::string strOut;
    EXPECT_EQ(install.Run({}, &strOut, m_tmp / "h/bin/scanprobe.zunar.simduplex1", true), 11);
    EXPECT_NE(strOut.find("scanprobe: the driver library did not load: "), std::string::npos) << strOut;
  }
}

// A package the driver cannot write fails the same way with and without the
// progress display: exit 12, a line saying so, and no package of the own
// collection instead.
TEST_F(ScanprobeRun, APackageThatCannotBeWrittenFailsTheSameWithAndWithoutProgress) {
  for (bool blProgress : {true, false}) {
    const std::string strRoot = m_tmp / (blProgress ? "p" : "n");
    ScanprobeInstall install(strRoot);
    std::vector<std::string> v{"-dzlog=" + strRoot + "/no/such/folder/diag"};
    if (!blProgress) v.push_back("-noprogress");
    std::string strOut;
    EXPECT_EQ(install.Run(v, &strOut, "", true), 12) << blProgress << strOut;
    EXPECT_NE(strOut.find("scanprobe: the driver did not build the package"), std::string::npos) << strOut;
    EXPECT_FALSE(std::filesystem::exists(strRoot + "/no/such/folder/diag.dzlog.zip"));
    EXPECT_FALSE(std::filesystem::exists(strRoot + "/var/zunar/scanprobe/userfiles/zunar.full.dzlog.zip"));
    EXPECT_EQ(strOut.find("alternate collection"), std::string::npos) << strOut;
  }
}

TEST_F(ScanprobeRun, BuildsThePackageThroughTheDriver) {
  ScanprobeInstall install(m_tmp.path());
  const std::string strPackage = m_tmp / "out/diag";
  std::filesystem::create_directories(m_tmp / "out");
  std::string strOut;
  EXPECT_EQ(install.Run({"-dzlog=" + strPackage, "-comment=from scanprobe"}, &strOut), 0);
  const std::string strTail = "DZLOG completed...success";
  EXPECT_NE(strOut.find(strTail), std::string::npos) << strOut;
  EXPECT_NE(strOut.find("\nFile is: " + strPackage + ".dzlog.zip\n"), std::string::npos) << strOut;
  EXPECT_EQ(Python("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nprint(z.testzip(), len(z.namelist()) > 0)",
                   {strPackage + ".dzlog.zip"}),
            "None True\n");
}

TEST_F(ScanprobeRun, BuildsItsOwnPackageWithFull) {
  ScanprobeInstall install(m_tmp.path());
  std::string strOut;
  EXPECT_EQ(install.Run({"-dzlog", "-full", "-comment=hello"}, &strOut), 0);
  const std::string strPackage = m_tmp / "var/zunar/scanprobe/userfiles/zunar.full.dzlog.zip";
  EXPECT_EQ(strOut,
            "Using alternate collection method...\nstep 1 of 5: please wait...\nstep 2 of 5: please wait...\n"
            "step 3 of 5: please wait...\nstep 4 of 5: please wait...\nstep 5 of 5: please wait...\nFile is: " +
                strPackage + "\n");
  // The work folder is gone.
  EXPECT_TRUE(std::filesystem::is_empty(m_tmp / "tmp"));
  // The inner zips are of type 5 and take the service password; the
  // collection's text.log starts with the simulation mark.
  std::string strPassword;
  {
    BareCfg barecfg;
    barecfg.SetBrand("<brand><companynameshort>Zunar</companynameshort></brand>");
    strPassword = COsZip::GetPassword("service", nullptr, nullptr);
  }
  ASSERT_FALSE(strPassword.empty());
  testsupport::WriteFile(m_tmp / "pw", strPassword);
  const char* szScript =
      "import io, sys, zipfile\n"
      "pw = open(sys.argv[2], 'rb').read()\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(z.comment.decode())\n"
      "for i in z.infolist():\n"
      "  print(i.filename, b\"'type':'5'\" in i.comment)\n"
      "inner = zipfile.ZipFile(io.BytesIO(z.read('zunar.full/dzlog_data.dzlog.zip')))\n"
      "names = inner.namelist()\n"
      "print(all(i.flag_bits & 1 for i in inner.infolist() if not i.is_dir()))\n"
      "print([n for n in ('text.log', 'env.txt', 'pc.txt') if any(x.endswith(n) for x in names)])\n"
      "log = [x for x in names if x.endswith('text.log')][0]\n"
      "print(repr(inner.read(log, pwd=pw)))\n";
  EXPECT_EQ(Python(szScript, {strPackage, m_tmp / "pw"}),
            "hello\n"
            "zunar.full/dzlog_data.dzlog.zip True\n"
            "zunar.full/scannerlegacy/scannerlegacy.dzlog.zip True\n"
            "zunar.full/scanneruser/scanneruser.dzlog.zip True\n"
            "True\n"
            "['text.log', 'env.txt', 'pc.txt']\n"
            "b'***SIMULATION***\\r\\nhello'\n");
}
