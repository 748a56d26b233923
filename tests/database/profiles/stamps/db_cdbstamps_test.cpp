// The stamp graphic files: the PNG size check, the list built from the
// installed and user folders, adding under a free "_copy" name, hiding an
// installed graphic behind a marker, deleting a user graphic, restoring,
// the folders a delete or restore may never leave, the user's stamp
// folder an older version left open to every user, and links and other
// users' files in the stamp folders (planted as uid 65534) left unlisted.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db_cdbenum.h"
#include "db_cdbstamps.h"
#include "db_stamptest.h"
#include "db_stamppng.h"
#include "os_trustrace.h"

using stampmodel::Bmp;
using stampmodel::Png;

namespace {

CDbEnum* Graphic() { return static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_STAMPGRAPHICFILENAME, DB_BIN_MACHINE)); }

// The words of the run-time value table from value 2 on, in table order.
std::vector<std::string> Listed() {
  std::vector<std::string> vec;
  const DbLookup2* p = Graphic()->GetLookup();
  for (int i = 2; i < p->i32EnumCount; i++) vec.push_back(p->pdblookup2enum[i].szLexicon);
  return vec;
}

std::string Task(const std::string& a_strPath) {
  return "<stampgraphicfilename>" + a_strPath + "</stampgraphicfilename>";
}

class StampGraphics : public DbStampTest {
 protected:
  CDbStamps* Stamps() { return m_db->GetDbStamps(); }
  static bool Exists(const std::string& a_str) {
    struct stat st;
    return stat(a_str.c_str(), &st) == 0;
  }
};

}  // namespace

// ---- The size check --------------------------------------------------------------------------------------------

TEST(StampPng, HeaderAgainstTheLimit) {
  struct Case {
    const char* szWhat;
    std::string strBytes;
    uint64_t u64Limit;
    EDBSTAMPPNG edbstamppng;
  } acase[] = {
      {"100 x 100 under 10000", Png(100, 100), 10000, DB_STAMPPNG_OK},
      {"100 x 100 over 9999", Png(100, 100), 9999, DB_STAMPPNG_TOOLARGE},
      {"a BMP", Bmp(), 10000, DB_STAMPPNG_NOTPNG},
      {"short", Png(1, 1).substr(0, 31), 10000, DB_STAMPPNG_NOTPNG},
      {"no width", Png(0, 100), 10000, DB_STAMPPNG_EMPTY},
      {"no height", Png(100, 0), 10000, DB_STAMPPNG_EMPTY},
      // 65536 x 65536 is 0 in 32 bits.
      {"wraps in 32 bits", Png(65536, 65536), 10000, DB_STAMPPNG_TOOLARGE},
      {"largest", Png(0xffffffffu, 0xffffffffu), UINT64_MAX, DB_STAMPPNG_OK},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    EXPECT_EQ(DbStampPngCheck((const unsigned char*)c.strBytes.data(), c.strBytes.size(), c.u64Limit, nullptr),
              c.edbstamppng);
  }
}

TEST_F(StampGraphics, SizeCheckOfFilesLogsTheCause) {
  Configure();
  const std::string strDir = m_folders.tmp.path();
  testsupport::WriteFile(strDir + "/ok.png", Png(100, 100));
  testsupport::WriteFile(strDir + "/big.png", Png(101, 100));
  testsupport::WriteFile(strDir + "/bmp.png", Bmp());
  EXPECT_EQ(m_db->IsStampGraphicSizeValid((strDir + "/ok.png").c_str()), 1);
  EXPECT_EQ(m_db->IsStampGraphicSizeValid((strDir + "/big.png").c_str()), 0);
  EXPECT_TRUE(Logged("Stamp Graphic Size exceeds the max size. (Graphic Size...10100) > (Max Size...10000)"));
  EXPECT_EQ(m_db->IsStampGraphicSizeValid((strDir + "/bmp.png").c_str()), 0);
  EXPECT_TRUE(Logged(("Unrecognized image file type..." + strDir + "/bmp.png").c_str()));
  EXPECT_EQ(m_db->IsStampGraphicSizeValid((strDir + "/none.png").c_str()), 0);
  EXPECT_TRUE(Logged("Stamp Graphic file does not exist.."));
  // A FIFO is refused without waiting; a graphic in a folder every user may
  // change is not used.
  ASSERT_EQ(mkfifo((strDir + "/fifo.png").c_str(), 0600), 0);
  EXPECT_EQ(m_db->IsStampGraphicSizeValid((strDir + "/fifo.png").c_str()), 0);
  EXPECT_TRUE(Logged(("Stamp Graphic file cannot be opened.." + strDir + "/fifo.png").c_str()));
  const std::string strOpen = strDir + "/open";
  ASSERT_EQ(mkdir(strOpen.c_str(), 0700), 0);
  ASSERT_EQ(chmod(strOpen.c_str(), 0777), 0);
  testsupport::WriteFile(strOpen + "/ok.png", Png(100, 100));
  EXPECT_EQ(m_db->IsStampGraphicSizeValid((strOpen + "/ok.png").c_str()), 0);
  EXPECT_TRUE(Logged("stamp graphic's folder not ours to trust, not used"));
}

// ---- The list --------------------------------------------------------------------------------------------------

TEST_F(StampGraphics, ListsInstalledGraphicsByFullPathFromValueTwo) {
  Installed("a.png", Png(10, 10));
  Installed("note.txt", "text");
  Installed("b.bmp", Bmp());
  Configure();
  ASSERT_EQ(Listed(), std::vector<std::string>{m_folders.strInstalled + "/a.png"});
  EXPECT_EQ(Graphic()->GetLookup()->i32EnumCount, 3);
  EXPECT_EQ(Graphic()->GetLookup()->pdblookup2enum[0].u32Value, 0u);
  EXPECT_EQ(Graphic()->GetLookup()->pdblookup2enum[1].u32Value, 0u);
  EXPECT_EQ(Graphic()->GetCurrentItemCount(), 1);
  EXPECT_EQ(Graphic()->GetCurrentLongNoCallback(), 2);
  EXPECT_EQ(Stamps()->CountFolderContents(), 1);
  EXPECT_TRUE(Exists(m_folders.strUser));  // made when listed
}

// The folders are listed and their files opened through the held folders:
// in the installed folder (open to every user, sticky) the other user plants
// a link to a graphic outside and a graphic of his; in the user's own
// folder a link and another user's file stand too. Only root's and the
// user's own regular files are listed.
TEST_F(StampGraphics, LinksAndOtherUsersFilesAreNotListed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the other user (uid 65534)";
  Configure();
  ASSERT_EQ(chmod(m_folders.tmp.path().c_str(), 0755), 0);
  const std::string strOutside = m_folders.tmp.path() + "/outside.png";
  testsupport::WriteFile(strOutside, Png(10, 10));
  for (const std::string& str : {m_folders.strInstalled, m_folders.strUser})
    testsupport::WriteFile(str + "/own.png", Png(10, 10));
  ASSERT_EQ(chmod(m_folders.strInstalled.c_str(), 01777), 0);
  ASSERT_EQ(trustrace::AsOther("ln -s \"$1\" \"$2/link.png\" && cp \"$1\" \"$2/his.png\"",
                               {strOutside, m_folders.strInstalled}),
            0);
  ASSERT_EQ(symlink(strOutside.c_str(), (m_folders.strUser + "/link.png").c_str()), 0);
  testsupport::WriteFile(m_folders.strUser + "/his.png", Png(10, 10));
  ASSERT_EQ(chown((m_folders.strUser + "/his.png").c_str(), trustrace::kOtherUid, trustrace::kOtherUid), 0);

  ASSERT_EQ(Stamps()->BuildListFromFolderContents(Graphic()), DB_STS_SUCCESS);
  EXPECT_EQ(Listed(), (std::vector<std::string>{m_folders.strInstalled + "/own.png", m_folders.strUser + "/own.png"}));
  EXPECT_EQ(Stamps()->CountFolderContents(), 2);
}

// Without the size limit or the formats no file is a graphic.
void ExpectNoFile() {
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(Graphic()->GetCurrentLongNoCallback(), 0);
  EXPECT_EQ(Graphic()->GetCurrentItemCount(), 0);
}

TEST_F(StampGraphics, WithoutTheSizeLimitNoFileIsListed) {
  Installed("a.png", Png(10, 10));
  Configure([](CDatabase& a_db) { a_db.ConfigDelete("stampgraphicsize_rangemax", DB_CONFIGTARGET_COMMON); });
  ExpectNoFile();
  EXPECT_TRUE(Logged("Stamp Graphic Max Size was not found. Graphic size is not valid"));
}

TEST_F(StampGraphics, WithoutTheFormatsNoFileIsListed) {
  Installed("a.png", Png(10, 10));
  Configure([](CDatabase& a_db) { a_db.ConfigEnumDelete("stampgraphicfileformat", "png", DB_CONFIGTARGET_COMMON); });
  ExpectNoFile();
}

// ---- Adding ------------------------------------------------------------------------------------------------------

TEST_F(StampGraphics, AddingTheSameNameMakesCopiesAndSelectsTheNewest) {
  Configure();
  ASSERT_EQ(Store(DB_ID_STAMPGRAPHIC, DB_ID_STAMPGRAPHIC_ENUM_ON), DB_STS_SUCCESS);
  const std::string strSource = m_folders.tmp.path() + "/logo.png";
  testsupport::WriteFile(strSource, Png(20, 20));
  const char* aszName[] = {"logo.png", "logo_copy.png", "logo_copy_copy.png"};
  for (const char* sz : aszName) {
    SCOPED_TRACE(sz);
    ASSERT_EQ(m_db->StampGraphicAdd(Task(strSource).c_str()), DB_STS_SUCCESS);
    const std::string strPath = m_folders.strUser + "/" + sz;
    EXPECT_EQ(testsupport::ReadFile(strPath), Png(20, 20));
    const DbLookup2Enum* pe = m_db->LookupDbEnum(Graphic()->GetLookup(), Graphic()->GetCurrentLongNoCallback());
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(std::string(pe->szLexicon), strPath);
    EXPECT_NE(m_db->NotifyGet(DB_NOTIFY_PROFILES, 0, DB_BIN_MACHINE, DB_ID_STAMPGRAPHICFILENAME), nullptr);
  }
  EXPECT_EQ(Listed().size(), 3u);
}

// A graphic is written through the profile folder the list holds, never by
// the folder's name: with another folder put at that name meanwhile, the
// copy lands in the held folder and nothing in the other.
TEST_F(StampGraphics, AnAddedGraphicGoesIntoTheHeldFolderNotWhatItsNameReachesNow) {
  Configure();
  ASSERT_EQ(Store(DB_ID_STAMPGRAPHIC, DB_ID_STAMPGRAPHIC_ENUM_ON), DB_STS_SUCCESS);
  const std::string strSource = m_folders.tmp.path() + "/logo.png";
  testsupport::WriteFile(strSource, Png(20, 20));
  const std::string strProfiles = m_folders.tmp.path() + "/user";
  ASSERT_EQ(rename(strProfiles.c_str(), (strProfiles + ".moved").c_str()), 0);
  ASSERT_EQ(mkdir(strProfiles.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(m_folders.strUser.c_str(), 0700), 0);
  ASSERT_EQ(m_db->StampGraphicAdd(Task(strSource).c_str()), DB_STS_SUCCESS);
  EXPECT_EQ(testsupport::ReadFile(strProfiles + ".moved/stamps/logo.png"), Png(20, 20));
  EXPECT_FALSE(Exists(m_folders.strUser + "/logo.png")) << "written by the name";
}

// A stamp folder of the user's that an older version made open to every
// user (01777) is narrowed to owner-only and used while everything in it is
// his; one holding another user's file keeps its mode and is passed over,
// as are another user's folder and a link. Rows with another user's files
// need root (uid 65534 owns them).
TEST_F(StampGraphics, AStampFolderLeftOpenIsNarrowedWhenAllInItIsTheUsers) {
  constexpr uid_t kOther = 65534;
  Configure();
  const std::string strSource = m_folders.tmp.path() + "/logo.png";
  testsupport::WriteFile(strSource, Png(20, 20));
  const std::string strElsewhere = m_folders.tmp.path() + "/elsewhere";
  ASSERT_EQ(mkdir(strElsewhere.c_str(), 0700), 0);
  struct Case {
    const char* szWhat;
    bool blLink;        // the stamp folder's name is a link to a folder of his
    mode_t mode;        // else a folder of this mode
    uid_t uidFolder;    // owned by
    uid_t uidEntry;     // holding a graphic of
    bool blAdded;
    mode_t modeAfter;
  } const acase[] = {
      {"his, open to every user", false, 01777, geteuid(), geteuid(), true, 0700},
      {"his, owner-only", false, 0700, geteuid(), geteuid(), true, 0700},
      {"his, open to every user, holding another user's file", false, 01777, geteuid(), kOther, false, 01777},
      {"another user's", false, 01777, kOther, kOther, false, 01777},
      {"a link", true, 0700, geteuid(), geteuid(), false, 0700},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szWhat);
    if ((c.uidFolder != geteuid() || c.uidEntry != geteuid()) && geteuid() != 0)
      GTEST_SKIP() << "another user's folder or file needs root to make";
    std::filesystem::remove_all(m_folders.strUser);
    const std::string strFolder = c.blLink ? strElsewhere : m_folders.strUser;
    if (c.blLink) ASSERT_EQ(symlink(strElsewhere.c_str(), m_folders.strUser.c_str()), 0);
    else ASSERT_EQ(mkdir(strFolder.c_str(), 0700), 0);
    const std::string strOld = strFolder + "/old.png";
    testsupport::WriteFile(strOld, Png(10, 10));
    ASSERT_EQ(chown(strOld.c_str(), c.uidEntry, c.uidEntry), 0);
    ASSERT_EQ(chmod(strFolder.c_str(), c.mode), 0);
    ASSERT_EQ(chown(strFolder.c_str(), c.uidFolder, c.uidFolder), 0);

    EXPECT_EQ(m_db->StampGraphicAdd(Task(strSource).c_str()), c.blAdded ? DB_STS_SUCCESS : DB_STS_FAIL);
    EXPECT_EQ(testsupport::ReadFile(m_folders.strUser + "/logo.png"), c.blAdded ? Png(20, 20) : "");
    EXPECT_EQ(testsupport::ReadFile(strElsewhere + "/logo.png"), "") << "written through the link";
    struct stat st;
    ASSERT_EQ(lstat(strFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.modeAfter);
    EXPECT_EQ(st.st_uid, c.uidFolder);
    ASSERT_EQ(lstat(strOld.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.uidEntry) << "an entry in it was changed";
    if (c.uidFolder == geteuid() && c.uidEntry != geteuid()) {
      EXPECT_TRUE(Logged(("folder of ours left open to others, not used, it holds another user's entries...<" +
                          m_folders.strUser + ">")
                             .c_str()));
    }
  }
}

TEST_F(StampGraphics, AddingRefusesMissingAndOversizedFiles) {
  Configure();
  testsupport::WriteFile(m_folders.tmp.path() + "/big.png", Png(200, 200));
  EXPECT_EQ(m_db->StampGraphicAdd(Task(m_folders.tmp.path() + "/none.png").c_str()), DB_STS_FAIL);
  EXPECT_TRUE(Logged("Error - Cannot add StampGraphic. Provided file does not exist..."));
  EXPECT_EQ(m_db->StampGraphicAdd(Task(m_folders.tmp.path() + "/big.png").c_str()), DB_STS_FAIL);
  EXPECT_TRUE(Logged("Error - Cannot add StampGraphic. Provided file exceeds max size..."));
  EXPECT_FALSE(Exists(m_folders.strUser + "/big.png"));
}

// ---- Deleting and restoring --------------------------------------------------------------------------------------

TEST_F(StampGraphics, DeletingAnInstalledGraphicHidesItUntilRestored) {
  Installed("seal.png", Png(10, 10));
  Configure();
  ASSERT_EQ(Store(DB_ID_STAMPGRAPHIC, DB_ID_STAMPGRAPHIC_ENUM_ON), DB_STS_SUCCESS);
  const std::string strInstalled = m_folders.strInstalled + "/seal.png";
  const std::string strMarker = m_folders.strMarkers + "/seal.png_deleted";
  ASSERT_EQ(m_db->StampGraphicDelete(Task(strInstalled).c_str()), DB_STS_SUCCESS);
  EXPECT_TRUE(Exists(strInstalled));
  EXPECT_TRUE(Exists(strMarker));
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(Graphic()->GetCurrentLongNoCallback(), 0);

  EXPECT_TRUE(Stamps()->StampGraphicRestore(true, false, false));  // only tells
  EXPECT_TRUE(Exists(strMarker));
  EXPECT_TRUE(Stamps()->StampGraphicRestore(false, false, false));
  EXPECT_FALSE(Exists(strMarker));
  EXPECT_EQ(Listed(), std::vector<std::string>{strInstalled});
  EXPECT_FALSE(Stamps()->StampGraphicRestore(true, false, false));
}

TEST_F(StampGraphics, DeletingAUserGraphicRemovesIt) {
  Configure();
  ASSERT_EQ(Store(DB_ID_STAMPGRAPHIC, DB_ID_STAMPGRAPHIC_ENUM_ON), DB_STS_SUCCESS);
  testsupport::WriteFile(m_folders.tmp.path() + "/mine.png", Png(10, 10));
  ASSERT_EQ(m_db->StampGraphicAdd(Task(m_folders.tmp.path() + "/mine.png").c_str()), DB_STS_SUCCESS);
  const std::string strCopy = m_folders.strUser + "/mine.png";
  ASSERT_EQ(Listed(), std::vector<std::string>{strCopy});
  ASSERT_EQ(m_db->StampGraphicDelete(Task(strCopy).c_str()), DB_STS_SUCCESS);
  EXPECT_FALSE(Exists(strCopy));
  EXPECT_TRUE(Exists(m_folders.tmp.path() + "/mine.png"));
  EXPECT_TRUE(Listed().empty());
}

// A delete touches only graphics of the stamp folders.
TEST_F(StampGraphics, DeletingAFileOutsideTheStampFoldersFailsTouchingNothing) {
  Configure();
  const std::string strOutside = m_folders.tmp.path() + "/outside.png";
  testsupport::WriteFile(strOutside, Png(10, 10));
  const std::string astr[] = {strOutside, m_folders.strUser + "/../../outside.png",
                              m_folders.strInstalled + "/../../../../../outside.png"};
  for (const std::string& str : astr) {
    SCOPED_TRACE(str);
    EXPECT_EQ(m_db->StampGraphicDelete(Task(str).c_str()), DB_STS_FAIL);
    EXPECT_TRUE(Exists(strOutside));
  }
  EXPECT_FALSE(Exists(m_folders.strMarkers + "/outside.png_deleted"));
}

// Restoring removes the marker and the user's file of an installed name
// only: never what a name with wildcard characters would match.
TEST_F(StampGraphics, RestoringMatchesExactNamesOnly) {
  Installed("*.png", Png(10, 10));
  Installed("seal.png", Png(10, 10));
  Configure();
  const std::vector<std::string> vecKept = {m_folders.strUser + "/keep.png", m_folders.strUser + "/seal_copy.png",
                                            m_folders.strMarkers + "/other.png_deleted"};
  mkdir((m_folders.strShared + "/profiles").c_str(), 0777);
  mkdir(m_folders.strMarkers.c_str(), 0777);
  for (const std::string& str : vecKept) testsupport::WriteFile(str, Png(10, 10));
  testsupport::WriteFile(m_folders.strUser + "/seal.png", Png(10, 10));
  testsupport::WriteFile(m_folders.strMarkers + "/seal.png_deleted", "");
  EXPECT_TRUE(Stamps()->StampGraphicRestore(false, false, true));
  EXPECT_FALSE(Exists(m_folders.strUser + "/seal.png"));
  EXPECT_FALSE(Exists(m_folders.strMarkers + "/seal.png_deleted"));
  for (const std::string& str : vecKept) EXPECT_TRUE(Exists(str)) << str;
}
