// Tests of the database's profile, sort-manager and stamp forwarders: every
// call reaches its neighbour; the neighbours not built yet answer the way
// their handles do, and a sort manager without features keeps nothing.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "db_cdbprofilelist.h"
#include "db_cdbsorter.h"
#include "db_cdbstamps.h"
#include "db_testdb.h"
#include "os_cosmem.h"

namespace {

size_t Count(const std::string& a_strText, const std::string& a_strWhat) {
  size_t n = 0;
  for (size_t i = a_strText.find(a_strWhat); i != std::string::npos; i = a_strText.find(a_strWhat, i + 1)) n++;
  return n;
}

// A returned sort text as a string, the block given back.
std::string TakeText(char* a_sz) {
  std::string str = a_sz ? a_sz : "";
  OSMEMFREE(a_sz);
  return str;
}

}  // namespace

TEST(DbNeighbours, ProfileForwardersReachTheList) {
  testsupport::ScopedEnv env("QVM_PROFILESDIR", nullptr);  // no user folder either
  DbTestDatabase db;
  EXPECT_EQ(db.LoadStatus(), OS_STS_SUCCESS);
  CDatabase& d = db.Db();
  // The Default profile is applied; no other profile exists.
  EXPECT_EQ(d.ProfileSetCurrent(nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(d.ProfileSetCurrent("Default"), OS_STS_SUCCESS);
  EXPECT_EQ(d.ProfileReset(true), OS_STS_SUCCESS);
  EXPECT_EQ(d.ProfileSetCurrent("Mine"), OS_STS_FAIL);
  EXPECT_TRUE(db.Services().Log().Has("name not found...<Mine>"));
  // A data file that is not there is not applied.
  const std::string strMissing = db.Services().LogFolder() + "/missing.dat";
  EXPECT_EQ(d.ProfileSetCurrent("profileall", strMissing.c_str(), 12u), OS_STS_FAIL);
  EXPECT_TRUE(db.Services().Log().Has("Failed to open profile...<" + strMissing + ">"));
  // Built: without a user folder nothing is created or saved (no name: a save).
  EXPECT_EQ(d.ProfileUpdateShare(DB_ID_TRANSPORTTIMEOUTRESPONSE), DB_STS_SUCCESS);
  EXPECT_EQ(d.ProfileCreate("", nullptr), DB_STS_FAIL);
  EXPECT_EQ(d.ProfileCreate(nullptr, nullptr), DB_STS_FAIL);
  EXPECT_EQ(d.ProfileCreate("Mine", ""), DB_STS_FAIL);
  EXPECT_EQ(d.ProfileImport("/tmp/no such package.pkg", false, ""), DB_STS_REFUSED);
  EXPECT_NE(d.ProfileReportProfileList(), nullptr);
  EXPECT_NE(d.ProfileItem(2), nullptr);
  EXPECT_NE(d.ProfileReportProfileItem(1), nullptr);
  // Every operation is built: none answers "not available".
  EXPECT_EQ(Count(db.Services().Log().Text(), "Profile operation not available..."), 0u);
  // Without a configured root no folder is known: never one relative to the current folder.
  for (const char* sz : {d.ProfileGetUserProfileGraphicsDirectory(), d.ProfileGetUserProfileDirectory(),
                         d.ProfileGetInstalledProfileGraphicsDirectory(), d.ProfileGetCurrentProfileDirectory()})
    EXPECT_EQ(sz, nullptr);
  d.ProfileFree();
  // Filtering: the Default profile has no type, so nothing is hidden; an
  // empty type is refused.
  d.FilterProfilesByType("supplied");
  EXPECT_FALSE(db.Services().Log().Has("FilterProfilesByType"));
  d.FilterProfilesByType("");
  EXPECT_TRUE(db.Services().Log().Has("FilterProfilesByType(): a_szProfileType cannot be empty!"));
  // Every call reached the list.
  EXPECT_EQ(Count(db.Services().Log().Text(), "profiles not available..."), 0u);
}

TEST(DbNeighbours, TheUserProfileFolderComesFromTheConfiguration) {
  DbTestServices services;
  testsupport::ScopedEnv env("QVM_PROFILESDIR", nullptr);
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTMODELDIRECTORY, "/home/u/.brand/model1");
  {
    CDatabase db;
    EXPECT_STREQ(db.ProfileGetUserProfileDirectory(), "/home/u/.brand/model1/profiles");
  }
  testsupport::ScopedEnv override("QVM_PROFILESDIR", "/srv/profiles");
  CDatabase db;
  EXPECT_STREQ(db.ProfileGetUserProfileDirectory(), "/srv/profiles");
}

TEST(DbNeighbours, SorterWithoutAnnouncedFeaturesKeepsNothing) {
  DbTestDatabase db;
  CDbSorter* pdbsorter = db->GetDbSorter();
  ASSERT_NE(pdbsorter, nullptr);
  // An inquiry without sorting blocks makes no feature; texts then have
  // nothing to go to, and clearing, saving and loading nothing to do.
  EXPECT_EQ(pdbsorter->Set(DB_SORTER_SELECT_ALL, DB_SORTER_DATATYPE_INQUIRY, "<reportinquiry/>"), DB_STS_SUCCESS);
  EXPECT_EQ(db->SorterSetXml(DB_SORTER_SELECT_BARCODE, "<sortbarcodeconfig/>", true), 1);
  EXPECT_EQ(db->SorterSetXml(DB_SORTER_SELECT_BARCODE, nullptr, true), 1);
  EXPECT_EQ(db->SorterResetXml(DB_SORTER_SELECT_ALL), 1);
  EXPECT_EQ(db->SorterSaveProfile(), OS_STS_SUCCESS);
  EXPECT_EQ(pdbsorter->LoadSorterDbConfig(), OS_STS_SUCCESS);
  EXPECT_FALSE(db->SorterIsProfileModified());
  EXPECT_EQ(Count(TakeText(db->SorterGetXml(DB_SORTER_SELECT_BARCODE, false)), "<"), 0u);
  EXPECT_EQ(Count(TakeText(db->SorterGetXml(0, false)), "<"), 0u);
  EXPECT_EQ(CDatabase::SorterGetMaxBufferSize(), 0x60000);
  EXPECT_EQ(pdbsorter->GetAll(DB_SORTER_DATATYPE_PROFILE, false), nullptr);
  EXPECT_TRUE(db.Services().Log().Has("GetAll() is only supported for 'current'. You asked for <4>..."));

  const char* aszName[] = {"barcode", "multifeed", "patch", "size"};
  for (int i = 1; i <= 4; i++) {
    EXPECT_FALSE(pdbsorter->FeatureExists((EDB_SORTER_FEATURE)i));
    EXPECT_EQ(pdbsorter->ReconstructXML((EDB_SORTER_FEATURE)i, false), nullptr);
    EXPECT_STREQ(CDbSorter::GetFeatureName((EDB_SORTER_FEATURE)i), aszName[i - 1]);
  }
  EXPECT_EQ(CDbSorter::GetFeatureName((EDB_SORTER_FEATURE)5), nullptr);
  EXPECT_EQ(CDbSorter::GetFeatureName((EDB_SORTER_FEATURE)0), nullptr);
  EXPECT_TRUE(db.Services().Log().Has("Unrecognized Sorter Feature...5"));
}

// A model without the "stamp" key has no stamp graphics at all.
TEST(DbNeighbours, StampsRefuseEverythingWithoutTheStampKey) {
  DbTestDatabase db;
  ASSERT_NE(db->GetDbStamps(), nullptr);
  EXPECT_EQ(db->IsStampGraphicSizeValid("/tmp/x.png"), 0);
  EXPECT_EQ(db->StampGraphicAdd("<stampgraphicfilename>/tmp/x.png</stampgraphicfilename>"), OS_STS_FAIL);
  EXPECT_EQ(db->StampGraphicDelete("<stampgraphicfilename>x.png</stampgraphicfilename>"), OS_STS_FAIL);
  EXPECT_FALSE(db->GetDbStamps()->StampGraphicRestore(false, false, false));
  EXPECT_EQ(db->GetDbStamps()->CountFolderContents(), 0);
  EXPECT_EQ(Count(db.Services().Log().Text(), "stamp not supported..."), 4u);
}

TEST(DbNeighbours, MadeAndDeletedWithTheDatabase) {
  DbTestServices services(1);
  delete new CDatabase();
  const std::string strLog = services.Log().Text();
  const char* aszNew[] = {"new CDbLookup", "new CDbLabel", "new CDbFrame", "new CDbStamps", "new CDbProfileList",
                          "new CDbConfig", "new CDbSorter", "new CUNDEFINED"};
  size_t sizetAt = 0;
  for (const char* sz : aszNew) {
    size_t sizetNext = strLog.find(sz, sizetAt);
    ASSERT_NE(sizetNext, std::string::npos) << sz;
    sizetAt = sizetNext;
  }
  // Each of them is deleted with the database.
  for (const char* sz : {"CDbFrame", "CDbStamps", "CDbProfileList", "CDbSorter"}) {
    const size_t sizetNew = strLog.find(std::string("new ") + sz + "\r\n");
    ASSERT_NE(sizetNew, std::string::npos) << sz;
    const size_t sizetAddress = strLog.rfind("mem>>> addr:", sizetNew) + 12;
    const std::string strAddress = strLog.substr(sizetAddress, strLog.find(' ', sizetAddress) - sizetAddress);
    EXPECT_EQ(Count(strLog, "mem>>> addr:" + strAddress + " delete-object"), 1u) << sz;
  }
}
