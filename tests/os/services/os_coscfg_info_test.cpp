// Tests of the system information (distribution from fixture release files,
// item queries and their range checks) and of the configuration dump (layout,
// file naming, secrets kept out of it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Release files written into a temporary folder are parsed by OsCfgLoadDistribution, machine facts
// are checked against sysconf, fixed values or one another, and dumps are written to disk and read
// back as text. InfoQueryTest supplies the folder and the log capture, and DumpTest builds on it
// with a COsCfgImpl created before each test body and destroyed after it. A refused query shows up
// as a neutral result (0, false or "(nodata)"), and the checks that also look for its log line
// pass true as the last argument.
OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

// One row: up to two release files to create, then the expected result. A null file name means
// that file is not written.
struct DistCase {
  const char* file1;
  const char* text1;
  const char* file2;
  const char* text2;
  // The lower-case name followed by two digits each for major and minor version: "20.04.6" gives
  // 2004, "7.9.2009" gives 0709 and "2.14" gives 0214. Further parts are dropped, and a missing
  // minor counts as 00.
  const char* name;
  // Several names may share a number, as both SUSE rows do with 11. The fallback "LINUX" has 1.
  int distribution;
};

// The rows cover ID with VERSION_ID, NAME with VERSION when there is no ID, and the free text of
// the older files. Where the first file names a system that is not recognised (Arch, Amazon), the
// second file must decide. Malformed lines and an empty folder both end in the fallback.
TEST(SystemInfoTest, DistributionFromReleaseFiles) {
  static const DistCase cases[] = {
      {"os-release",
       "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
       "VERSION=\"12 (bookworm)\"\nID=debian\n",
       nullptr, nullptr, "debian1200", 3},
      {"os-release", "NAME=\"Ubuntu\"\nVERSION=\"20.04.6 LTS (Focal Fossa)\"\n", nullptr, nullptr, "ubuntu2004", 12},
      {"os-release", "ID=ubuntu\nVERSION_ID=\"22.04\"\n", nullptr, nullptr, "ubuntu2204", 12},
      {"os-release", "ID=\"opensuse-leap\"\nVERSION_ID=\"15.5\"\n", nullptr, nullptr, "opensuse-leap1505", 11},
      {"os-release", "NAME=\"Fedora Linux\"\nID=fedora\nVERSION_ID=39\n", nullptr, nullptr, "fedora3900", 4},
      {"os-release", "NAME=Arch\nID=arch\n", "lsb-release", "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=18.04\n",
       "ubuntu1804", 12},
      {"centos-release", "CentOS Linux release 7.9.2009 (Core)\n", nullptr, nullptr, "centos0709", 2},
      {"SuSE-release", "SUSE Linux Enterprise Server 11 (x86_64)\nVERSION = 11\nPATCHLEVEL = 4\n", nullptr, nullptr,
       "suse1100", 11},
      {"system-release", "NeoKylin Linux Server release 7.0 (Core)\n", nullptr, nullptr, "neokylin0700", 8},
      {"system-release", "Amazon Linux release 2\n", "gentoo-release", "Gentoo Base System release 2.14\n",
       "gentoo0214", 5},
      {"os-release", "\x01\x02=\n=\nID=\nVERSION_ID=\n\"\"\"\n", nullptr, nullptr, "LINUX", 1},
      {nullptr, nullptr, nullptr, nullptr, "LINUX", 1},
  };
  for (const DistCase& c : cases) {
    // A new folder for each row, so that no release file of an earlier row can influence the next
    // one.
    TempDir tmp;
    if (c.file1) WriteFile(tmp / c.file1, c.text1);
    if (c.file2) WriteFile(tmp / c.file2, c.text2);
    std::unique_ptr<OsCfgDistribution> d(new OsCfgDistribution());
    OsCfgLoadDistribution(tmp.path().c_str(), d.get());
    EXPECT_STREQ(d->szName, c.name) << (c.text1 ? c.text1 : "(none)");
    EXPECT_EQ(d->iDistribution, c.distribution) << (c.text1 ? c.text1 : "(none)");
    // Holds for every row, the malformed one included: no line feed survives in the raw text.
    EXPECT_EQ(strchr(d->szRaw, '\n'), nullptr);
    if (!c.file1) {
      EXPECT_STREQ(d->szRaw, "LINUX");
    }
  }
  // The raw text is the release file with its line ends as tabs.
  TempDir tmp;
  WriteFile(tmp / "os-release", "ID=debian\nVERSION_ID=\"12\"\n");
  OsCfgDistribution d;
  OsCfgLoadDistribution(tmp.path().c_str(), &d);
  EXPECT_STREQ(d.szRaw, "ID=debian\tVERSION_ID=\"12\"\t");
}

class InfoQueryTest : public ::testing::Test {
 protected:
  TempDir m_tmp;
  OsLogCapture m_logcapture;
};

TEST_F(InfoQueryTest, ItemsAndRanges) {
  long lCpus = sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(COsCfg::NumberOfProcessors(), (unsigned long)lCpus);
  EXPECT_STREQ(COsCfg::InfoGetString(OS_CFGINFO_OS_BUILDSTRING, 0, true), "0");
  EXPECT_STREQ(COsCfg::InfoGetString((EOSCFGINFO)50, 0, true), "(nodata)");
  EXPECT_TRUE(m_logcapture.Has("COsCfg::InfoGetString: Unsupported...50"));
  const char* szKernel = COsCfg::InfoGetString(OS_CFGINFO_OS_KERNELVERSIONSTRING, 0, false);
  // Eight characters, read below with base 10, because leading zeros would make base 0 take the
  // number as octal.
  EXPECT_EQ(strlen(szKernel), 8u);
  EXPECT_EQ(COsCfg::InfoGetLong(OS_CFGINFO_OS_KERNELVERSIONSTRING, 0, false), strtoul(szKernel, nullptr, 10));
  EXPECT_STREQ(COsCfg::InfoGetString(OS_CFGINFO_OS_VERSIONSTRING, 0, false), szKernel);
  EXPECT_EQ(COsCfg::InfoGetLong(OS_CFGINFO_OS_PLATFORM, 0, false), 3u);
  EXPECT_EQ(COsCfg::InfoGetLong(OS_CFGINFO_CPU_PROCESSBITS, 0, false), 64u);
  EXPECT_EQ(COsCfg::InfoGetLongLong(OS_CFGINFO_CPU_MACHINEBITS, 0, false), 64);
  EXPECT_GT(COsCfg::InfoGetLongLong(OS_CFGINFO_MEM_TOTALPHYSICAL, 0, false), 0);
  EXPECT_LE(COsCfg::InfoGetLong(OS_CFGINFO_MEM_LOAD, 0, false), 100u);
  EXPECT_EQ(COsCfg::InfoGetLongLong(OS_CFGINFO_MEM_TOTALPAGEFILE, 0, false), 0);
  // A 64-bit item asked for as a long yields 0 and a log line with the item's number, not a
  // truncated size.
  EXPECT_EQ(COsCfg::InfoGetLong(OS_CFGINFO_MEM_TOTALPHYSICAL, 0, true), 0u);  // LL only
  EXPECT_TRUE(m_logcapture.Has("COsCfg::InfoGetLong: Unsupported...10"));
  EXPECT_STREQ(COsCfg::InfoGetString(OS_CFGINFO_VOLUME_DEVICEID, 0, false), "/");
  // The host name is expected in its short form, without a domain part.
  EXPECT_EQ(strchr(COsCfg::InfoGetString(OS_CFGINFO_NETWORK_HOSTNAME, 0, false), '.'), nullptr);
#if defined(__x86_64__)
  EXPECT_TRUE(COsCfg::InfoGetBool(OS_CFGINFO_CPU_IS_SSE2, 0, false));  // every x86-64 has it
  // CPUID delivers the vendor as three registers of four bytes, hence 12 characters.
  EXPECT_EQ(strlen(COsCfg::InfoGetString(OS_CFGINFO_CPU_VENDORSTRING, 0, false)), 12u);
#endif
  // The processor index is checked for every item.
  EXPECT_EQ(COsCfg::InfoGetLong(OS_CFGINFO_OS_PLATFORM, (int)lCpus, true), 0u);
  EXPECT_TRUE(m_logcapture.Has("COsCfg::InfoGetLong: Unsupported..." + std::to_string(lCpus) + " >= " + std::to_string(lCpus)));
  EXPECT_STREQ(COsCfg::InfoGetString(OS_CFGINFO_OS_BUILDSTRING, -1, true), "(nodata)");
  // The match stops after ">= " because the processor count that follows differs between machines.
  EXPECT_TRUE(m_logcapture.Has("COsCfg::InfoGetString: Unsupported...1 -1 >= "));
  EXPECT_FALSE(COsCfg::InfoGetBool(OS_CFGINFO_CPU_IS_FPU, (int)lCpus, false));
  // An item that exists but is not a yes/no value is refused as well.
  EXPECT_FALSE(COsCfg::InfoGetBool(OS_CFGINFO_CPU_TOTAL, 0, true));
  EXPECT_TRUE(m_logcapture.Has("COsCfg::InfoGetBool: Unsupported...35"));
}

class DumpTest : public InfoQueryTest {
 protected:
  void SetUp() override {
    InfoQueryTest::SetUp();
    m_p = COsCfgImpl::Create(OS_CFGENTITY_APPLICATION, "dumptest");
    ASSERT_NE(m_p, nullptr);
  }
  // GoogleTest calls this even when the assertion in SetUp failed, so m_p starts as null and is
  // never indeterminate here.
  void TearDown() override {
    COsCfgImpl::Destroy(m_p);
    InfoQueryTest::TearDown();
  }
  COsCfgImpl* m_p = nullptr;
  // Given no value, so that a setting in the caller's environment cannot redirect the dumps away
  // from the folder passed to Dump.
  ScopedEnv m_dir{"QVM_OSCFGDIR", nullptr};
};

TEST_F(DumpTest, LayoutAndNoSecrets) {
  // Secrets in the main table, the caller's table and the const.ini buffer.
  static const char pfx[] = "pfx-secret-1";
  for (unsigned t = OS_CFGTAG_PDFRASTERPFXPASSWORD00; t <= OS_CFGTAG_PDFRASTERPFXPASSWORD03; t++)
    ASSERT_EQ(OS_STS_SUCCESS, m_p->Set(1, t, pfx));
  ASSERT_EQ(OS_STS_SUCCESS, m_p->Set(1, OS_CFGTAG_LOGDIRECTORY, "/shown/log/"));
  OsCfgLookup sections[] = {{"Profiles", 1001}, {nullptr, 1000}};
  OsCfgLookup tags[] = {{"PfxFile", 1001}, {"PfxPassword", 1002}, {nullptr, 1000}};
  // Row 0 and column 0 are unused, as numbers count from 1000. The index is (section - 1000) * 3 +
  // (tag - 1000), so PfxFile lies at 1 * 3 + 1 = 4 and PfxPassword at 5.
  const char* data[2 * 3] = {nullptr, nullptr, nullptr, nullptr, "/shown/file.pfx", "local-secret-2"};
  m_p->SetLocalTable(sections, tags, data);
  // Written straight into the buffer, since the dump prints the buffer's own text apart from the
  // parsed keys.
  snprintf(m_p->m_szFileData, 64, "PdfrasterPfxPassword00=file-secret-3");

  std::string folder = m_tmp / "dump";
  ASSERT_EQ(OS_STS_SUCCESS, m_p->Dump(folder.c_str()));
  std::string text = ReadFile(folder + "/qvmoscfg.txt");
  // Must stop the test here: an empty text would pass all the "not found" checks below.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find("pfx-secret-1"), std::string::npos);
  EXPECT_EQ(text.find("local-secret-2"), std::string::npos);
  EXPECT_EQ(text.find("file-secret-3"), std::string::npos);
  // The mask is eight asterisks although the secret has 14 characters, so its length is not shown
  // either.
  EXPECT_NE(text.find("PfxPassword                                      <********>\r\n"), std::string::npos);
  EXPECT_NE(text.find("PfxFile                                          </shown/file.pfx>\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n[Profiles]\r\n"), std::string::npos);
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(text.rfind("\r\n*** Environmentals ***************************************\r\n\r\n", 0), 0u);
  EXPECT_NE(text.find("OS_CFGINFO_OS_BUILDSTRING.............0\r\n"), std::string::npos);
  EXPECT_NE(text.find("OS_CFGINFO_CPU_HYPERVENDORSTRING......"), std::string::npos);
  EXPECT_NE(text.find("\r\nOS_CFGSECTION_MAIN\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nOS_CFGSECTION_SUPPORTEDSIZES\r\nN00 "), std::string::npos);
  EXPECT_NE(text.find("\r\nOS_CFGTAG_JPEGQUANTIZATION_CBCR_100 "), std::string::npos);
  // Dump labels pad the number to two digits, unlike the key name JpegQuantization_Y_5 used in
  // const.ini.
  EXPECT_NE(text.find("\r\nOS_CFGTAG_JPEGQUANTIZATION_Y_05 "), std::string::npos);
  EXPECT_NE(text.find("</shown/log/>\r\n"), std::string::npos);
  EXPECT_NE(text.find("m_szSystemDirectory                 = <>\r\n"), std::string::npos);
  // The name handed to Create in SetUp.
  EXPECT_NE(text.find("m_szFudge                           = <dumptest>\r\n"), std::string::npos);
  EXPECT_NE(text.find("= <PdfrasterPfxPassword00=********>\r\n"), std::string::npos);
  // Every line ends with CR LF.
  for (size_t u = text.find('\n'); u != std::string::npos; u = text.find('\n', u + 1)) ASSERT_EQ(text[u - 1], '\r');
}

TEST_F(DumpTest, FileNamesAndFailures) {
  // Without a local table; with QVM_OSCFGDIR each dump gets a timed name.
  std::string envdir = m_tmp / "envdir";
  ASSERT_EQ(0, mkdir(envdir.c_str(), 0700));
  {
    // The variable outranks the folder argument. The block ends its effect before the later dumps,
    // which must land in the folders they are given.
    ScopedEnv dir("QVM_OSCFGDIR", envdir.c_str());
    ASSERT_EQ(OS_STS_SUCCESS, m_p->Dump((m_tmp / "unused").c_str()));
  }
  std::string name;
  // The time in the name cannot be predicted, so the file is found by its prefix and extension.
  for (const auto& entry : std::filesystem::directory_iterator(envdir)) {
    const std::string str = entry.path().filename();
    if (str.rfind("qvmoscfg_", 0) == 0 && str.size() > 4 && str.compare(str.size() - 4, 4, ".txt") == 0) name = str;
  }
  ASSERT_FALSE(name.empty());
  // 9 characters of prefix, 17 of time and 4 of extension make 30.
  EXPECT_EQ(name.size(), strlen("qvmoscfg_") + 17 + 4) << name;
  EXPECT_NE(ReadFile(envdir + "/" + name).find("*** There are no local items"), std::string::npos);

  // Utilities name the file after the real model folder.
  m_p->m_eoscfgentity = OS_CFGENTITY_UTILITY;
  snprintf(m_p->m_szModelDirectoryReal, sizeof(m_p->m_szModelDirectoryReal), "model9");
  ASSERT_EQ(OS_STS_SUCCESS, m_p->Dump(m_tmp.path().c_str()));
  EXPECT_FALSE(ReadFile(m_tmp / "qvmoscfg_model9.txt").empty());

  // A folder that cannot be made.
  WriteFile(m_tmp / "plain", "x");
  // A regular file as parent makes creating the folder fail for every user, root included, which a
  // permission bit would not.
  EXPECT_EQ(OS_STS_IOERROR, m_p->Dump((m_tmp / "plain/sub").c_str()));
  EXPECT_TRUE(m_logcapture.Has("Error creating...<"));
}

}  // namespace
