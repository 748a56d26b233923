// The multifeed settings on the printing model (the duplex model's
// multifeed capabilities): access that follows the detection, the sound
// switch and the paper source; the sound file copied into the user's
// "sounds" folder and the texts it refuses; the length's range from the
// model and its following of the tallest image area.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_stamptest.h"

namespace {

constexpr int RW = DB_ACCESS_READWRITE;
constexpr int DIS = DB_ACCESS_DISABLED;
constexpr int ON = DB_ID_MULTIFEEDLENGTHENABLED_ENUM_TRUE;

int Access(int a_iId) { return (int)CDbDatum::Slot(0, a_iId, DB_BIN_MACHINE)->GetAccess(); }
std::vector<int> Accesses() {
  std::vector<int> vec;
  for (int iId : {DB_ID_MULTIFEEDLENGTHENABLED, DB_ID_PAGESIZELIMIT, DB_ID_MULTIFEEDRESPONSE,
                  DB_ID_MULTIFEEDSOUNDENABLED, DB_ID_MULTIFEEDSOUND})
    vec.push_back(Access(iId));
  return vec;
}
CDbRange* Length() { return static_cast<CDbRange*>(CDbDatum::Slot(0, DB_ID_PAGESIZELIMIT, DB_BIN_MACHINE)); }

class Multifeed : public DbStampTest {
 protected:
  void Pass(int a_iId, int a_iBin, int a_iValue) {
    CDbDatum::Slot(0, a_iId, a_iBin)->SetCurrentLongSimple(a_iValue);
    m_db->FixCurrentAll(CDbDatum::Slot(0, a_iId, a_iBin));
  }
  std::string Sounds() const { return m_folders.tmp.path() + "/user/sounds"; }
  void SoundOn() {
    ASSERT_EQ(Store(DB_ID_MULTIFEEDLENGTHENABLED, ON), DB_STS_SUCCESS);
    ASSERT_EQ(Store(DB_ID_MULTIFEEDSOUNDENABLED, ON), DB_STS_SUCCESS);
  }
};

}  // namespace

TEST_F(Multifeed, AccessFollowsTheDetectionTheSoundSwitchAndTheFlatbed) {
  Configure();
  EXPECT_EQ(Accesses(), (std::vector<int>{RW, DIS, DIS, DIS, DIS}));  // no detection
  ASSERT_EQ(Store(DB_ID_MULTIFEEDLENGTHENABLED, ON), DB_STS_SUCCESS);
  EXPECT_EQ(Accesses(), (std::vector<int>{RW, RW, RW, RW, DIS}));  // the sound switch is off
  ASSERT_EQ(Store(DB_ID_MULTIFEEDSOUNDENABLED, ON), DB_STS_SUCCESS);
  EXPECT_EQ(Accesses(), (std::vector<int>{RW, RW, RW, RW, RW}));
  Pass(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, DB_ID_PAPERSOURCE_ENUM_FLATBED);
  EXPECT_EQ(Accesses(), (std::vector<int>{DIS, DIS, DIS, DIS, DIS}));
}

TEST_F(Multifeed, ASoundByFullPathIsCopiedIntoTheUsersSounds) {
  Configure();
  SoundOn();
  const std::string strOutside = m_folders.tmp.path() + "/alarm.wav";
  testsupport::WriteFile(strOutside, "RIFF-sound");
  ASSERT_EQ(StoreText(DB_ID_MULTIFEEDSOUND, strOutside.c_str()), DB_STS_SUCCESS);
  const std::string strCopy = Sounds() + "/alarm.wav";
  EXPECT_EQ(Text(DB_ID_MULTIFEEDSOUND), strCopy);
  EXPECT_EQ(testsupport::ReadFile(strCopy), "RIFF-sound");
  // The copy itself, and by its bare name: never copied onto itself.
  for (const std::string& str : {strCopy, std::string("alarm.wav")}) {
    ASSERT_EQ(StoreText(DB_ID_MULTIFEEDSOUND, str.c_str()), DB_STS_SUCCESS);
    EXPECT_EQ(Text(DB_ID_MULTIFEEDSOUND), strCopy);
    EXPECT_EQ(testsupport::ReadFile(strCopy), "RIFF-sound");
  }
}

// The copy is written through the profile folder the list holds, never by
// the folder's name: with another folder put at that name meanwhile, it
// lands in the held folder and nothing in the other.
TEST_F(Multifeed, ASoundIsCopiedIntoTheHeldFolderNotWhatItsNameReachesNow) {
  Configure();
  SoundOn();
  const std::string strOutside = m_folders.tmp.path() + "/alarm.wav";
  testsupport::WriteFile(strOutside, "RIFF-sound");
  const std::string strProfiles = m_folders.tmp.path() + "/user";
  ASSERT_EQ(rename(strProfiles.c_str(), (strProfiles + ".moved").c_str()), 0);
  ASSERT_EQ(mkdir(strProfiles.c_str(), 0700), 0);
  ASSERT_EQ(StoreText(DB_ID_MULTIFEEDSOUND, strOutside.c_str()), DB_STS_SUCCESS);
  EXPECT_EQ(testsupport::ReadFile(strProfiles + ".moved/sounds/alarm.wav"), "RIFF-sound");
  EXPECT_NE(access((Sounds() + "/alarm.wav").c_str(), F_OK), 0) << "written by the name";
}

// A sounds folder of the user's that an older version made open to every
// user (01777) and that holds only his files is narrowed to owner-only and
// takes the copy (it was passed over for good before).
TEST_F(Multifeed, ASoundsFolderLeftOpenToEveryUserIsNarrowedAndUsed) {
  Configure();
  SoundOn();
  testsupport::WriteFile(Sounds() + "/old.wav", "RIFF-old");
  ASSERT_EQ(chmod(Sounds().c_str(), 01777), 0);
  const std::string strOutside = m_folders.tmp.path() + "/alarm.wav";
  testsupport::WriteFile(strOutside, "RIFF-sound");
  ASSERT_EQ(StoreText(DB_ID_MULTIFEEDSOUND, strOutside.c_str()), DB_STS_SUCCESS);
  EXPECT_EQ(Text(DB_ID_MULTIFEEDSOUND), Sounds() + "/alarm.wav");
  EXPECT_EQ(testsupport::ReadFile(Sounds() + "/alarm.wav"), "RIFF-sound");
  struct stat st;
  ASSERT_EQ(lstat(Sounds().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Only a bare name or an absolute path to a regular, non-empty file.
TEST_F(Multifeed, SoundTextsThatNameNoUsableFileAreRefused) {
  Configure();
  SoundOn();
  mkdir(Sounds().c_str(), 0777);
  testsupport::WriteFile(Sounds() + "/empty.wav", "");
  testsupport::WriteFile(m_folders.tmp.path() + "/user/ok.wav", "RIFF");
  const struct {
    const char* szText;
    EOSSTS eossts;
  } acase[] = {{"missing.wav", DB_STS_REFUSED},      {"", DB_STS_REFUSED},
               {"empty.wav", DB_STS_REFUSED},        {"../ok.wav", DB_STS_REFUSED},
               {"sounds/../../ok.wav", DB_STS_REFUSED}, {"/", DB_STS_REFUSED}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szText);
    EXPECT_EQ(StoreText(DB_ID_MULTIFEEDSOUND, c.szText), c.eossts);
  }
  EXPECT_EQ(m_db->SetCurrentString(CDbDatum::Slot(0, DB_ID_MULTIFEEDSOUND, DB_BIN_MACHINE), nullptr),
            DB_STS_BADARG);
}

// A profile may bring a text naming no file: the setting is emptied.
TEST_F(Multifeed, AStoredSoundThatIsNotThereEmptiesTheSetting) {
  Configure();
  SoundOn();
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_MULTIFEEDSOUND, DB_BIN_MACHINE);
  p->SetCurrentStringSimple("/nowhere/ding.wav");
  m_db->FixCurrentAll(p);
  EXPECT_EQ(Text(DB_ID_MULTIFEEDSOUND), "");
}

// The sound file checks whether it may be changed first, like every setting.
TEST_F(Multifeed, ADisabledSoundIsNotModifiable) {
  Configure();
  testsupport::WriteFile(m_folders.tmp.path() + "/alarm.wav", "RIFF");
  EXPECT_EQ(StoreText(DB_ID_MULTIFEEDSOUND, (m_folders.tmp.path() + "/alarm.wav").c_str()), DB_STS_NOTMODIFIABLE);
}

TEST_F(Multifeed, TheDefaultSoundIsTheBuiltInNameInTheUsersSounds) {
  Configure();
  EXPECT_EQ(Text(DB_ID_MULTIFEEDSOUND), Sounds() + "/ding.wav");
}

TEST_F(Multifeed, TheLengthRangeComesFromTheModel) {
  Configure([](CDatabase& a_db) {
    a_db.ConfigRangeSetMin("multifeedlength", 100, DB_CONFIGTARGET_COMMON);
    a_db.ConfigRangeSetMax("multifeedlength", 500, DB_CONFIGTARGET_COMMON);
    Length()->SetDefault(50, 0, 40800, 12);
  });
  EXPECT_EQ(Length()->GetDefaultLong(), 100);
  EXPECT_EQ(Length()->GetMax(), 500);
}

// An image area taller than the maximum shrinks the range to the maximum;
// the length is never stored above it.
TEST_F(Multifeed, TheLengthFollowsTheTallestImageAreaUpToItsMaximum) {
  Configure([](CDatabase& a_db) { a_db.ConfigRangeSetMax("multifeedlength", 6000, DB_CONFIGTARGET_COMMON); });
  ASSERT_EQ(Store(DB_ID_MULTIFEEDLENGTHENABLED, ON), DB_STS_SUCCESS);
  const int iMax = Length()->GetMax();
  ASSERT_GT(iMax, 0);
  // A fixed crop box on the front bitonal camera, taller than the maximum.
  CDbDatum::Slot(0, DB_ID_CAMERAENABLE, DB_BIN_BITONAL_FRONT)->SetCurrentLongSimple(2);
  CDbDatum::Slot(0, DB_ID_FRAMEYOFFSET, DB_BIN_BITONAL_FRONT)->SetCurrentLongSimple(0);
  CDbDatum::Slot(0, DB_ID_FRAMEHEIGHT, DB_BIN_BITONAL_FRONT)->SetCurrentLongSimple(iMax + 1200);
  Pass(DB_ID_CROPPINGMODE, DB_BIN_BITONAL_FRONT, DB_ID_CROPPINGMODE_ENUM_FIXED);
  ASSERT_GT(m_db->GetHeightMax(CDbDatum::Slot(0, DB_ID_CROPPINGMODE, DB_BIN_BITONAL_FRONT)), iMax);
  EXPECT_EQ(Length()->GetMin(), iMax);
  EXPECT_EQ(Length()->GetCurrentLongNoCallback(), iMax);
}

// ---- Ultrasonic sensors ------------------------------------------------------------------------------------------

namespace {

constexpr int SENSOR_OFF = DB_ID_ULTRASONICSENSORCENTER_ENUM_FALSE;
constexpr int SENSOR_ON = DB_ID_ULTRASONICSENSORCENTER_ENUM_TRUE;
constexpr int SENSOR_ZONE = DB_ID_ULTRASONICSENSORCENTER_ENUM_IGNOREZONE;

std::vector<int> UltrasonicAccesses() {
  std::vector<int> vec;
  for (int iId = DB_ID_ULTRASONICSENSITIVITY; iId <= DB_ID_ULTRASONICSENSORZONEHEIGHT; iId++)
    vec.push_back(Access(iId));
  return vec;
}

}  // namespace

TEST_F(Multifeed, TheSensorsFollowTheSensitivityNotThePaperSource) {
  Configure();
  EXPECT_EQ(UltrasonicAccesses(), (std::vector<int>{RW, DIS, DIS, DIS, DIS, DIS, DIS}));  // none
  ASSERT_EQ(Store(DB_ID_ULTRASONICSENSITIVITY, DB_ID_ULTRASONICSENSITIVITY_ENUM_HIGH), DB_STS_SUCCESS);
  EXPECT_EQ(UltrasonicAccesses(), (std::vector<int>{RW, RW, RW, RW, RW, RW, DIS}));
  EXPECT_EQ(Access(DB_ID_MULTIFEEDRESPONSE), RW);  // ultrasonic detection is on
  Pass(DB_ID_PAPERSOURCE, DB_BIN_MACHINE, DB_ID_PAPERSOURCE_ENUM_FLATBED);
  EXPECT_EQ(UltrasonicAccesses(), (std::vector<int>{DIS, RW, RW, RW, RW, RW, DIS}));
}

// At least one sensor stays on or ignores a zone.
TEST_F(Multifeed, TheLastSensorCannotBeSwitchedOff) {
  Configure();
  ASSERT_EQ(Store(DB_ID_ULTRASONICSENSITIVITY, DB_ID_ULTRASONICSENSITIVITY_ENUM_HIGH), DB_STS_SUCCESS);
  ASSERT_EQ(Store(DB_ID_ULTRASONICSENSORRIGHT, SENSOR_ON), DB_STS_SUCCESS);
  EXPECT_EQ(Store(DB_ID_ULTRASONICSENSORRIGHT, SENSOR_OFF), DB_STS_REFUSED);
  ASSERT_EQ(Store(DB_ID_ULTRASONICSENSORRIGHT, SENSOR_ZONE), DB_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_ULTRASONICSENSORZONEHEIGHT), RW);
  EXPECT_EQ(Store(DB_ID_ULTRASONICSENSORRIGHT, SENSOR_OFF), DB_STS_REFUSED);
  ASSERT_EQ(Store(DB_ID_ULTRASONICSENSORLEFT, SENSOR_ON), DB_STS_SUCCESS);
  EXPECT_EQ(Store(DB_ID_ULTRASONICSENSORRIGHT, SENSOR_ON), DB_STS_SUCCESS);
  EXPECT_EQ(Access(DB_ID_ULTRASONICSENSORZONEHEIGHT), DIS);
  EXPECT_EQ(Store(DB_ID_ULTRASONICSENSORRIGHT, SENSOR_OFF), DB_STS_SUCCESS);
}

TEST_F(Multifeed, WithoutIgnoreZoneThereIsNoZoneHeight) {
  Configure([](CDatabase&) {
    for (int iId = DB_ID_ULTRASONICSENSORCENTER; iId <= DB_ID_ULTRASONICSENSORRIGHTCENTER; iId++)
      static_cast<CDbEnum*>(CDbDatum::Slot(0, iId, DB_BIN_MACHINE))->DeleteCurrentItem(SENSOR_ZONE);
  });
  EXPECT_EQ(Access(DB_ID_ULTRASONICSENSORZONEHEIGHT), 0);
}
