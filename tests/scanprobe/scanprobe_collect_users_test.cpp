// scanprobe_collect_users_test.cpp: scanprobe's own collection (-dzlog -full) run by
// root beside folders another user (uid 65534, through setpriv) may write
// in: a log folder left 01777 in the data root, and the temporary folder
// whose qvm_* install logs are copied. What he plants there (links to a
// root-only file or folder, files and folders of his) is neither packed nor
// copied; root's own files are. Judged by python3's zipfile, the inner zips
// opened with their password.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_coszip.h"
#include "scanprobe_install.h"
#include "testsupport.h"

namespace {

constexpr char kSecret[] = "ROOT-ONLY-SECRET-51c9";

int AsOther(const std::vector<std::string>& a_args) {
  std::vector<std::string> args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  args.insert(args.end(), a_args.begin(), a_args.end());
  return testsupport::RunArgv(args);
}

// Every entry of every inner zip ("inner!entry"); exits 1 when one holds the
// secret. The secret comes from its file, never a command line: the
// collection lists the machine's processes, another run's among them.
const char kLister[] = R"(import io, sys, zipfile
pw, secret = open(sys.argv[2], 'rb').read(), open(sys.argv[3], 'rb').read()
bad = False
z = zipfile.ZipFile(sys.argv[1])
for outer in z.namelist():
    inner = zipfile.ZipFile(io.BytesIO(z.read(outer)))
    for name in inner.namelist():
        data = inner.read(name, pwd=pw)
        print(outer + '!' + name)
        if secret in data: bad = True; print('SECRET IN ' + outer + '!' + name)
sys.exit(1 if bad else 0)
)";

class ScanprobeCollectUsers : public testing::Test {
 protected:
  testsupport::TempDir m_tmp;
};

TEST_F(ScanprobeCollectUsers, ItsOwnCollectionTakesNothingAnotherUserPlanted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant files as uid 65534 (setpriv)";
  ScanprobeInstall install(m_tmp.path());
  std::string strOut;
  ASSERT_EQ(install.Run({"-dzlog", "-full", "-noprogress"}, &strOut), 0) << strOut;
  // The other user reaches the shared folders, not the secret.
  for (const std::string& str : {m_tmp.path(), m_tmp / "var", m_tmp / "var/zunar"}) chmod(str.c_str(), 0755);
  mkdir((m_tmp / "secret").c_str(), 0700);
  testsupport::WriteFile(m_tmp / "secret/install.log", kSecret);
  const std::string strLog = m_tmp / "var/zunar/shared";
  const std::string strTemp = m_tmp / "tmp";
  for (const std::string& str : {strLog, strTemp}) {
    mkdir(str.c_str(), 0700);
    chmod(str.c_str(), 01777);
  }
  testsupport::WriteFile(strLog + "/own.log", "root's own log");
  mkdir((strTemp + "/qvm_root").c_str(), 0700);
  testsupport::WriteFile(strTemp + "/qvm_root/install.log", "root's own install log");
  const std::vector<std::vector<std::string>> aplant = {
      {"ln", "-s", m_tmp / "secret/install.log", strLog + "/leak.log"},
      {"ln", "-s", m_tmp / "secret", strLog + "/leakdir"},
      {"sh", "-c", "echo his > " + strLog + "/his.log && mkdir " + strLog + "/hisdir && echo his > " + strLog +
                       "/hisdir/his.log"},
      {"ln", "-s", m_tmp / "secret", strTemp + "/qvm_leak"},
      {"sh", "-c", "mkdir " + strTemp + "/qvm_his && ln -s " + m_tmp / "secret/install.log" + " " + strTemp +
                       "/qvm_his/install.log"},
      {"sh", "-c", "mkdir " + strTemp + "/qvm_his2 && echo his > " + strTemp + "/qvm_his2/install.log"},
  };
  for (const std::vector<std::string>& plant : aplant) ASSERT_EQ(0, AsOther(plant)) << plant.back();

  ASSERT_EQ(install.Run({"-dzlog", "-full", "-noprogress"}, &strOut), 0) << strOut;
  {
    BareCfg barecfg;
    barecfg.SetBrand("<brand><companynameshort>Zunar</companynameshort></brand>");
    testsupport::WriteFile(m_tmp / "pw", COsZip::GetPassword("service", nullptr, nullptr));
  }
  testsupport::WriteFile(m_tmp / "list.py", kLister);
  std::string strEntries;
  EXPECT_EQ(0, testsupport::RunArgv({"python3", m_tmp / "list.py", m_tmp / "var/zunar/scanprobe/userfiles/zunar.full.dzlog.zip",
                                     m_tmp / "pw", m_tmp / "secret/install.log"},
                                    &strEntries))
      << strEntries;
  EXPECT_NE(strEntries.find("zunar/shared/own.log"), std::string::npos) << strEntries;
  EXPECT_NE(strEntries.find("files/" + strTemp.substr(1) + "/qvm_root/install.log"), std::string::npos) << strEntries;
  for (const char* sz : {"leak", "his"}) EXPECT_EQ(strEntries.find(sz), std::string::npos) << sz << "\n" << strEntries;
}

}  // namespace
