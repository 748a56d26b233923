// The driver's configuration keys as the store serves them once the entry
// points' count has started the services: every key reads its default by
// number and by name (the tag numbers leave 1015 out and list 1032 early),
// the first open puts the defaults in, a later open while the services run
// leaves the keys as they are, and the password key is never shown.
#include <gtest/gtest.h>
#include <glob.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "dev_cfgkeys.h"
#include "drv_entryservices.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_osservices.h"
#include "testsupport.h"

// The identity block of this program, as in driver.so.
const char* g_szOsXml = OS_OSXML_DRIVER;

namespace {

struct Key {
  unsigned int uSection;
  const char* szSection;
  unsigned int uTag;
  const char* szName;
  const char* szDefault;
};

#define DEV_CFGKEYS_ROW(section, number, name, text, value) {DEV_CFGSECTION_##section, #section, number, text, value},
const Key s_akey[] = {DEV_CFGKEYS(DEV_CFGKEYS_ROW)};
#undef DEV_CFGKEYS_ROW

const char* SectionName(unsigned int a_uSection) {
  return a_uSection == 1001 ? "dsIdentity" : a_uSection == 1002 ? "Images" : "EncryptionProfiles";
}

TEST(DriverConfigurationKeys, ServedByNumberAndNameAndKeptByALaterOpen) {
  testsupport::TempDir tmp;
  const std::string strRoot = tmp / "root";
  mkdir(strRoot.c_str(), 0755);
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
  for (const char* psz : {"QVM_DEBUG", "QVM_NOLOGGING", "QVM_LOGDIR", "QVM_OVERRIDEINI", "QVM_OSSERVICESARGUMENTS",
                          "QVM_OSSERVICESARGUMENTSUNICODE", "QVM_OSSERVICESARGUMENTSDISABLED"})
    env.emplace_back(new testsupport::ScopedEnv(psz, nullptr));
  for (const char* psz : {"QVM_SHGETFOLDERPATH", "HOME", "XDG_CONFIG_HOME"})
    env.emplace_back(new testsupport::ScopedEnv(psz, strRoot.c_str()));
  env.emplace_back(new testsupport::ScopedEnv("QVM_USEUSERSFOLDER", "1"));

  const char* szOpen = "<task><interfaceopen><callername>keytest</callername></interfaceopen></task>";
  ASSERT_TRUE(DrvOsServicesStart(szOpen));
  ASSERT_NE(g_poscfg, nullptr);
  // The tag list handed to the store names every key of the list.
  size_t sizetTags = 0;
  while (s_oscfglookuplocalTag[sizetTags].szName) sizetTags++;
  ASSERT_EQ(sizetTags, sizeof(s_akey) / sizeof(s_akey[0]));
  EXPECT_STREQ(s_oscfglookuplocalTag[3].szName, "ForceHistoryOff");
  for (const Key& k : s_akey) {
    EXPECT_STREQ(g_poscfg->Get(k.uSection, k.uTag), k.szDefault) << k.szName;
    EXPECT_STREQ(g_poscfg->Get(SectionName(k.uSection), k.szName), k.szDefault) << k.szName;
  }
  EXPECT_STREQ(g_poscfg->Get(1001, 1035), "90");
  EXPECT_STREQ(g_poscfg->Get(1002, 1038), "false");
  EXPECT_STREQ(g_poscfg->Get(1001, 1026), "-1");
  // A key the table does not name, and numbers beyond it, read empty.
  EXPECT_STREQ(g_poscfg->Get(1001, 1015), "");
  EXPECT_STREQ(g_poscfg->Get(1004, 1001), "");
  EXPECT_STREQ(g_poscfg->Get(1003, OS_CFG_LOCALBASE + DEV_CFG_TAGS), "");

  // An open that joins the running services (another entry point's) keeps
  // what the store holds, as the configuration files set it.
  static const char s_szChanged[] = "5";
  ASSERT_EQ(g_poscfg->Set(1001, 1035, s_szChanged), OS_STS_SUCCESS);
  ASSERT_EQ(g_poscfg->Set(1003, 1045, s_szChanged), OS_STS_SUCCESS);
  EXPECT_STREQ(g_poscfg->Get("EncryptionProfiles", "EncryptionProfile03"), "5");
  ASSERT_TRUE(DrvOsServicesStart(szOpen));
  EXPECT_STREQ(g_poscfg->Get(1001, 1035), "5");
  EXPECT_STREQ(g_poscfg->Get(1003, 1045), "5");

  // The password key is masked in the configuration dump.
  static const char s_szSecret[] = "pfx-password-value";
  ASSERT_EQ(g_poscfg->Set(DEV_CFGSECTION_ENCRYPTIONPROFILES, DEV_CFGTAG_PFXPASSWORD, s_szSecret), OS_STS_SUCCESS);
  // So are the passwords inside a stored encryption profile; its name stays.
  ASSERT_EQ(g_poscfg->Set(DEV_CFGSECTION_ENCRYPTIONPROFILES, DEV_CFGTAG_ENCRYPTIONPROFILE01,
                          "<name>Kept</name><passwordUser>UserPw9</passwordUser><passwordOwner>OwnerPw8</passwordOwner>"),
            OS_STS_SUCCESS);
  const std::string strDump = tmp / "dump";
  ASSERT_EQ(g_poscfg->Dump(strDump.c_str()), OS_STS_SUCCESS);
  // The dump's file name carries the model for a utility.
  glob_t globt;
  ASSERT_EQ(glob((strDump + "/qvmoscfg*.txt").c_str(), 0, nullptr, &globt), 0);
  const std::string strText = testsupport::ReadFile(globt.gl_pathv[0]);
  globfree(&globt);
  EXPECT_NE(strText.find("\r\n[EncryptionProfiles]\r\n"), std::string::npos);
  EXPECT_NE(strText.find("PfxPassword "), std::string::npos);
  EXPECT_EQ(strText.find(s_szSecret), std::string::npos);
  EXPECT_NE(strText.find("<name>Kept</name><passwordUser>********</passwordUser>"), std::string::npos);
  for (const char* sz : {"UserPw9", "OwnerPw8"}) EXPECT_EQ(strText.find(sz), std::string::npos) << sz;

  EXPECT_FALSE(DrvOsServicesStop());
  EXPECT_NE(g_poscfg, nullptr);
  EXPECT_TRUE(DrvOsServicesStop());
  EXPECT_EQ(g_poscfg, nullptr);
  EXPECT_FALSE(DrvOsServicesStart(szOpen)) << "started once per process";
  EXPECT_EQ(g_poscfg, nullptr);
}

}  // namespace
