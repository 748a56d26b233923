// Tests of the settings database object: the catalogue it builds and tears
// down, finding, window bins, parked values, one database per process and
// the dump.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "db_dumpfile.h"
#include "db_settingclasses.h"
#include "db_testdb.h"

namespace {

// The enumerations of the catalogue.
#define DB_CATALOGUE_SETTING(name, id, container, scope) +(DB_CONTAINER_IS_##container)
// Each container kind becomes 1 or 0, so a catalogue row turns into a term such as +(1) or +(0)
// and the sum counts the ENUM rows at compile time. A row with a container kind that has no macro
// here leaves an undeclared name behind and stops the build.
#define DB_CONTAINER_IS_ENUM 1
#define DB_CONTAINER_IS_RANGE 0
#define DB_CONTAINER_IS_STRING 0
// The initializer runs on through the included rows to the lone semicolon after them, so the
// include has to stay between the two. The macros are undefined straight afterwards, which leaves
// their names free for later use.
constexpr int kCatalogueEnums = 0
#include "db_catalogue.h"
    ;
#undef DB_CATALOGUE_SETTING
#undef DB_CONTAINER_IS_ENUM
#undef DB_CONTAINER_IS_RANGE
#undef DB_CONTAINER_IS_STRING

// One memory trace. A deletion carries no class, so strClass stays empty for it, and a deletion
// can be tied to its creation only through the address.
struct TraceLine {
  std::string strKind;  // "new" or "delete"
  std::string strAddress;
  std::string strClass;
};

// The creation and deletion traces of the log, in order.
std::vector<TraceLine> Traces(const std::string& a_strLog) {
  std::vector<TraceLine> v;
  std::istringstream in(a_strLog);
  std::string strLine;
  while (std::getline(in, strLine)) {
    size_t sizetAt = strLine.find("mem>>> addr:");
    if (sizetAt == std::string::npos) continue;
    // The marker "mem>>> addr:" is 12 characters long, so the text cut out here starts with the
    // address, and the stream then splits the rest at blanks.
    std::istringstream words(strLine.substr(sizetAt + 12));
    std::string strAddress, strWord, strClass;
    words >> strAddress >> strWord;
    if (strWord == "delete-object") {
      v.push_back({"delete", strAddress, ""});
    } else if (strWord.rfind("size:", 0) == 0) {
      // Skips the words between the size and "new"; the word after "new" is the class. On a line
      // without "new" the stream runs dry, strClass stays empty and the creation is still
      // recorded.
      while (words >> strWord && strWord != "new") {
      }
      words >> strClass;
      v.push_back({"new", strAddress, strClass});
    }
  }
  return v;
}

// True when the text is a_strPrefix, nine digits and a_strSuffix.
bool IsTimedName(const std::string& a_str, const std::string& a_strPrefix, const std::string& a_strSuffix) {
  // The exact length is checked first, so the digit loop and the suffix comparison below cannot
  // read past the end. For "DbProblem_" and ".txt" the name must have 10 + 9 + 4 = 23 characters.
  if (a_str.size() != a_strPrefix.size() + 9 + a_strSuffix.size() || a_str.rfind(a_strPrefix, 0) != 0) return false;
  // The digits start right behind the prefix. The cast to unsigned char is needed because isdigit
  // is undefined for negative values, which a plain char may hold.
  for (size_t i = 0; i < 9; i++)
    if (!isdigit((unsigned char)a_str[a_strPrefix.size() + i])) return false;
  return a_str.compare(a_strPrefix.size() + 9, std::string::npos, a_strSuffix) == 0;
}

std::string BaseName(const char* a_sz) {
  const char* szSlash = strrchr(a_sz, '/');
  return szSlash ? szSlash + 1 : a_sz;
}

// Names that start with a dot are left out, which covers "." and ".." as well as hidden files. A
// folder that cannot be opened gives an empty list. The order is that of readdir, so callers must
// search the result and not rely on positions.
std::vector<std::string> FilesIn(const std::string& a_strFolder) {
  std::vector<std::string> v;
  DIR* pdir = opendir(a_strFolder.c_str());
  if (!pdir) return v;
  while (struct dirent* p = readdir(pdir))
    if (p->d_name[0] != '.') v.push_back(p->d_name);
  closedir(pdir);
  return v;
}

}  // namespace

// Checks which slots of the table (window, id, bin) hold an object. In window 0 a machine setting
// has bins 0 and 1, while camera and window settings have bins 0 and 2 to 5. Window settings also
// have bins 2 to 5 in each further window, and there the objects are plain copies.
TEST(DbCatalogue, ObjectsLiveInTheSlotsOfTheirScope) {
  DbTestDatabase db;
  ASSERT_TRUE(db->IsValid());
  CDbDatum* p = CDbDatum::Slot(0, DB_ID_FRAMEXOFFSET, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(dynamic_cast<CFRAMEXOFFSET*>(p), nullptr);
  EXPECT_NE(dynamic_cast<CDbRange*>(p), nullptr);
  EXPECT_EQ(p->GetId(), DB_ID_FRAMEXOFFSET);
  EXPECT_EQ(p->GetBin(), 2);
  EXPECT_EQ(p->GetWindow(), 0);
  EXPECT_STREQ(p->GetClassName(), "FRAMEXOFFSET");
  CDbDatum* pCopy = CDbDatum::Slot(7, DB_ID_FRAMEXOFFSET, 2);
  ASSERT_NE(pCopy, nullptr);
  // typeid compares the exact type. A dynamic_cast to CDbDatum would also succeed for an object of
  // a setting class and so could not show that the copy is a plain one.
  EXPECT_TRUE(typeid(*pCopy) == typeid(CDbDatum));
  EXPECT_EQ(pCopy->GetWindow(), 7);
  // This compares pointers, not text: the copy must hand out the very same class name string as
  // the window 0 object.
  EXPECT_EQ(pCopy->GetClassName(), p->GetClassName());
  // The copy reports a range container although its type is CDbDatum, so the container type alone
  // does not make a cast to CDbRange valid.
  EXPECT_EQ(pCopy->GetContainerType(), DB_CONTAINERTYPE_RANGE);

  struct Case {
    int iId;
    const char* szScope;
  } acase[] = {{DB_ID_ACDLEARNMODE, "machine"}, {DB_ID_SERIALNUMBER, "machine"}, {DB_ID_XRESOLUTION, "camera"},
               {DB_ID_BRIGHTNESS, "camera"},    {DB_ID_CAMERAENABLE, "window"},  {DB_ID_WINDOWSIZE, "window"}};
  for (const Case& c : acase) {
    SCOPED_TRACE(c.iId);
    const std::string strScope = c.szScope;
    EXPECT_NE(CDbDatum::Slot(0, c.iId, 0), nullptr);
    // Both sides are truth values, so the check works in both directions: an object missing from
    // its scope fails, and so does one that sits outside it.
    EXPECT_EQ(CDbDatum::Slot(0, c.iId, 1) != nullptr, strScope == "machine");
    for (int b = 2; b <= 5; b++) EXPECT_EQ(CDbDatum::Slot(0, c.iId, b) != nullptr, strScope != "machine");
    for (int w = 1; w < DB_WINDOWS; w++)
      for (int b = 0; b < DB_BINS; b++)
        EXPECT_EQ(CDbDatum::Slot(w, c.iId, b) != nullptr, strScope == "window" && b >= 2);
  }
  for (int b = 0; b < DB_BINS; b++)
    for (int k = 0; k < DB_ID_GAP_COUNT; k++) EXPECT_EQ(CDbDatum::Slot(0, DB_ID_GAPS[k], b), nullptr);
  // Containers of a few rows, and no enum starts as a selection list.
  EXPECT_NE(dynamic_cast<CDbString*>(CDbDatum::Slot(0, DB_ID_SERIALNUMBER, 1)), nullptr);
  EXPECT_NE(dynamic_cast<CDbRange*>(CDbDatum::Slot(0, DB_ID_ENERGYSTAR, 1)), nullptr);
  EXPECT_NE(dynamic_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_FIRMWARE, 1)), nullptr);
  // Counting in bin 0 alone meets each id once, since the settings also have objects in other
  // bins. The total must equal the number of ENUM rows summed from the catalogue above.
  int iEnums = 0;
  for (int i = 1; i <= DB_ID_MAX; i++) {
    CDbEnum* pe = dynamic_cast<CDbEnum*>(CDbDatum::Slot(0, i, 0));
    if (pe) {
      iEnums++;
      EXPECT_FALSE(pe->IsSelectionList());
    }
  }
  EXPECT_EQ(iEnums, kCatalogueEnums);
  // End marks.
  CDbDatum* pUndefined = CDbDatum::Slot(0, 0, 0);
  CDbDatum* pLast = CDbDatum::Slot(0, DB_ID_LAST, 1);
  EXPECT_TRUE(typeid(*pUndefined) == typeid(CUNDEFINED));
  EXPECT_TRUE(typeid(*pLast) == typeid(CLAST));
}

TEST(DbCatalogue, CreationAndTeardownTracesKeepOneOrder) {
  DbTestServices services(1);
  // The database is created and deleted before the log is read, so the one text holds the creation
  // traces followed by the teardown traces.
  CDatabase* pdatabase = new CDatabase();
  delete pdatabase;
  std::vector<TraceLine> v = Traces(services.Log().Text());

  // Machine scope: DUALSTACKINGLENGTHMODE right after DUALSTACKINGLENGTH2.
  std::vector<std::string> vClasses;
  for (const TraceLine& t : v)
    if (t.strKind == "new") vClasses.push_back(t.strClass);
  // Gives the position of the first object of a class, or the length of the list when there is
  // none. Two missing classes therefore cannot pass the checks below, because n never equals n + 2
  // or n + 5.
  auto At = [&](const char* a_sz) {
    return std::find(vClasses.begin(), vClasses.end(), a_sz) - vClasses.begin();
  };
  // The distance is counted in objects, not in settings. A setting with bins 0 and 1 makes two
  // objects, one with bin 0 and bins 2 to 5 makes five, so offsets of 2 and 5 mean that the second
  // setting follows with nothing in between.
  EXPECT_EQ(At("CDUALSTACKINGLENGTHMODE"), At("CDUALSTACKINGLENGTH2") + 2);
  EXPECT_EQ(At("CBARCODESEARCHMODE"), At("CBARCODESEARCHAREA") + 5);
  EXPECT_EQ(At("CBLANKPAGESIZE"), At("CBARCODETYPE") + 5);
  EXPECT_EQ(At("CBLANKPAGECONTENT"), At("CBLANKPAGESIZE") + 5);

  // The window segment: from the first CCAMERAENABLE to the first CLAST.
  size_t sizetFirst = 0;
  while (sizetFirst < v.size() && v[sizetFirst].strClass != "CCAMERAENABLE") sizetFirst++;
  size_t sizetEnd = sizetFirst;
  while (sizetEnd < v.size() && v[sizetEnd].strClass != "CLAST") sizetEnd++;
  // Eight window settings make 45 objects each: five in window 0, plus four bins in each of ten
  // further windows, which is 8 * 45 = 360. If the first class is not found, both indices end at
  // the list's size and the difference is 0, so the assertion stops the test before the indexing
  // below.
  ASSERT_EQ(sizetEnd - sizetFirst, 360u);
  int iClasses = 0, iCopies = 0;
  std::vector<std::string> vWindowAddresses;
  for (size_t i = sizetFirst; i < sizetEnd; i++) {
    (v[i].strClass == "CDbDatum" ? iCopies : iClasses)++;
    vWindowAddresses.push_back(v[i].strAddress);
  }
  EXPECT_EQ(iClasses, 40);
  EXPECT_EQ(iCopies, 320);
  // Per id: five setting-class objects, then forty copies.
  const char* aszWindowClasses[] = {"CCAMERAENABLE", "CFRAMEHEIGHT",  "CFRAMEWIDTH",    "CFRAMEXOFFSET",
                                    "CFRAMEYOFFSET", "CIMAGEFORMAT", "CIMAGESKEWANGLE", "CWINDOWSIZE"};
  // Block k starts at k * 45. For CFRAMEHEIGHT (k = 1) the offsets 45 to 49 are the class objects
  // and 50 to 89 the copies.
  for (int k = 0; k < 8; k++)
    for (int i = 0; i < 45; i++)
      EXPECT_EQ(v[sizetFirst + k * 45 + i].strClass, i < 5 ? aszWindowClasses[k] : "CDbDatum");

  // DeleteWindow deletes the same 360 objects in the same order.
  std::set<std::string> setWindow(vWindowAddresses.begin(), vWindowAddresses.end());
  std::vector<std::string> vDeleted;
  // An address can be handed out again once it is freed. Deletions therefore count only after the
  // first CLAST has been created, when the whole window segment exists, and are then matched by
  // address.
  bool blAfterNew = false;
  for (const TraceLine& t : v) {
    if (t.strKind == "new" && t.strClass == "CLAST") blAfterNew = true;
    if (blAfterNew && t.strKind == "delete" && setWindow.count(t.strAddress)) vDeleted.push_back(t.strAddress);
  }
  // Comparing the whole vectors checks order and number together: a missing, repeated or misplaced
  // deletion makes them differ.
  EXPECT_EQ(vDeleted, vWindowAddresses);
}

// The counterpart of the test before it: the same creation and teardown with level 0 instead of 1
// must leave no memory line in the log.
TEST(DbCatalogue, NoTracesWithoutDebugLevel) {
  DbTestServices services(0);
  delete new CDatabase();
  EXPECT_TRUE(services.Log().HasNot("mem>>>"));
}

TEST(DbDatabase, OneDatabasePerProcessAndANewOneAfterwards) {
  DbTestServices services;
  // The databases are made with new because their lifetimes have to overlap and end in a chosen
  // order, which scoped objects could not show here.
  CDatabase* pFirst = new CDatabase();
  ASSERT_TRUE(pFirst->IsValid());
  CDbDatum* pdbdatumFirst = CDbDatum::Slot(0, DB_ID_BRIGHTNESS, 2);
  // The second one is refused and owns nothing: the first stays intact.
  CDatabase* pSecond = new CDatabase();
  EXPECT_FALSE(pSecond->IsValid());
  EXPECT_TRUE(services.Log().Has("a settings database already exists in this process..."));
  delete pSecond;
  // The pointer remembered before the second database existed must still be in the slot, so
  // deleting the refused object has left the shared table alone.
  EXPECT_EQ(CDbDatum::Slot(0, DB_ID_BRIGHTNESS, 2), pdbdatumFirst);
  EXPECT_NE(CDbDatum::GetDbNotify(), nullptr);
  delete pFirst;
  EXPECT_FALSE(CDbDatum::TableExists());
  // A database made after the first one went has its own header objects.
  CDatabase* pThird = new CDatabase();
  EXPECT_TRUE(pThird->IsValid());
  EXPECT_NE(CDbDatum::GetDbNotify(), nullptr);
  EXPECT_NE(CDbDatum::GetFallback(), nullptr);
  // Windows 0 to 10, which is why window 11 is the first one refused in the finder and arithmetic
  // tests below.
  EXPECT_EQ(CDbDatum::GetWindowCount(), 11);
  delete pThird;
}

TEST(DbDatabase, LoadReportsAFailedLookupLoad) {
  DbTestServices services;
  // Declared after the services, so it is destroyed before them and they are still there during
  // its teardown.
  CDatabase db;
  EXPECT_EQ(db.Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, "/nonexistent/driver.so", false), DB_STS_BADARG);
  EXPECT_EQ(db.Load((EDBAPI)2, DB_LOADMETHOD_RESOURCE, services.Driver(), false), DB_STS_BADARG);
  EXPECT_TRUE(services.Log().Has("Unrecognized api...2"));
  // Without records names fall back, never dereferencing a missing record.
  EXPECT_STREQ(CDbDatum::Slot(0, DB_ID_BRIGHTNESS, 2)->GetName(), "???");
  EXPECT_EQ(db.Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, services.Driver(), false), OS_STS_SUCCESS);
  EXPECT_STREQ(CDbDatum::Slot(0, DB_ID_BRIGHTNESS, 2)->GetName(), "BRIGHTNESS");
}

// A window bin packs window and camera bin into one number, window * 4 + (bin - 2). Window 3 with
// bin 5 gives 12 + 3 = 15, and window 10 with bin 5 gives 43, the highest valid value.
TEST(DbDatabase, WindowBinArithmetic) {
  DbTestDatabase db;
  struct Compose {
    // Bin 6 does not have one answer: with window 4 the result is 0, with window 10 it is -1. Bins
    // 0 and 1 give -1, as do bin 7 and the windows -1 and 11.
    int iWindow, iBin, iResult;
  } acompose[] = {{3, 5, 15}, {2, 1, -1}, {0, 0, -1}, {0, 2, 0}, {10, 5, 43}, {4, 6, 0}, {10, 6, -1}, {11, 2, -1},
                  {-1, 2, -1}, {2, 7, -1}};
  for (const Compose& c : acompose) EXPECT_EQ(CDatabase::ComposeWindowBin(c.iWindow, c.iBin), c.iResult);
  int iWindow = -1, iBin = -1;
  // The reverse direction: 13 / 4 = 3 is the window, and the remainder 1 plus 2 is bin 3. The
  // value 44 would be window 11 and is the first one past the end.
  EXPECT_TRUE(CDatabase::DecomposeWindowBin(13, &iWindow, &iBin));
  EXPECT_EQ(iWindow, 3);
  EXPECT_EQ(iBin, 3);
  EXPECT_FALSE(CDatabase::DecomposeWindowBin(44, &iWindow, &iBin));
  EXPECT_FALSE(CDatabase::DecomposeWindowBin(-1, &iWindow, &iBin));
  // 43 leaves the remainder 3, hence bin 5. Out of range the answer is bin 0, not -1, and a line
  // goes to the log.
  EXPECT_EQ(CDatabase::GetBinFromWindowBin(43), 5);
  EXPECT_EQ(CDatabase::GetBinFromWindowBin(44), 0);
  EXPECT_EQ(CDatabase::GetBinFromWindowBin(-3), 0);
  EXPECT_TRUE(db.Services().Log().Has("bad a_edbidwindowbin..."));
  EXPECT_STREQ(CDatabase::GetAccessTag(7), "hidden");
  EXPECT_STREQ(CDatabase::GetAccessTag(9), "undefined");
  EXPECT_STREQ(CDatabase::GetContextTag(4), "colorfront");
  EXPECT_STREQ(CDatabase::GetContextTag(1), "badcamera");
  // Bins 2 and 3 are the bitonal front and rear, 4 and 5 the colour front and rear. Other side
  // swaps within a pair, same side swaps the pair, and opposite changes both, so 2 leads to 5. An
  // unknown bin such as 9 comes back unchanged.
  EXPECT_EQ(CDatabase::GetBinOtherSide(2), 3);
  EXPECT_EQ(CDatabase::GetBinSameSide(3), 5);
  EXPECT_EQ(CDatabase::GetBinOppositeImageSide(2), 5);
  EXPECT_EQ(CDatabase::GetBinOtherSide(9), 9);
}

TEST(DbDatabase, FindersCheckEveryIndexFromOutside) {
  DbTestDatabase db;
  CDbDatum* pFront = CDbDatum::Slot(0, DB_ID_BRIGHTNESS, 2);
  CDbDatum* pColor = CDbDatum::Slot(0, DB_ID_BRIGHTNESS, 4);
  // Nothing is accessible before the model is applied.
  EXPECT_EQ(db->Find(DB_ID_BRIGHTNESS), nullptr);
  pFront->SetAccess(DB_ACCESS_READWRITE);
  pColor->SetAccess(DB_ACCESS_READWRITE);
  EXPECT_EQ(db->Find(DB_ID_BRIGHTNESS), pFront);
  EXPECT_EQ(db->FindInBin(4, DB_ID_BRIGHTNESS), pColor);
  EXPECT_EQ(db->FindMachineOrBin(4, DB_ID_BRIGHTNESS), pColor);
  // Bin 3 was given no access above, yet FindDirect answers it: unlike Find, it does not ask
  // whether the setting is accessible.
  EXPECT_EQ(db->FindDirect(3, DB_ID_BRIGHTNESS), CDbDatum::Slot(0, DB_ID_BRIGHTNESS, 3));
  // Window bin 2: window 0, colour front.
  EXPECT_EQ(db->FindInWindowBin((EDBID_WINDOWBIN)2, DB_ID_BRIGHTNESS), pColor);
  // An empty slot answers the fallback datum.
  EXPECT_EQ(db->FindInWindowBin((EDBID_WINDOW)3, 2, DB_ID_BRIGHTNESS), CDbDatum::GetFallback());
  EXPECT_EQ(db->FindFromName(0, "windowbin"), CDbDatum::Slot(0, DB_ID_WINDOWBIN, 0));
  EXPECT_EQ(db->FindFromName(2, "nosuchsetting"), nullptr);
  EXPECT_EQ(db->FindFromName(9, "brightness"), nullptr);

  // An index outside the table answers null, in contrast to the valid but empty slot above, which
  // answers the fallback datum. The finder calls run while this array is being built, so their log
  // lines exist before the checks after the loop.
  struct Bad {
    const char* szWhat;
    CDbDatum* p;
  } abad[] = {{"id 0", db->Find(0)},
              {"the end mark", db->Find(DB_ID_LAST)},
              {"past the table", db->Find(DB_IDS)},
              {"id -1", db->Find(-1)},
              {"bin 6", db->FindInBin(6, DB_ID_BRIGHTNESS)},
              {"bin -1", db->FindInBin(-1, DB_ID_BRIGHTNESS)},
              {"bin 1 machine-or-bin", db->FindMachineOrBin(1, DB_ID_BRIGHTNESS)},
              {"window bin 44", db->FindInWindowBin((EDBID_WINDOWBIN)44, DB_ID_BRIGHTNESS)},
              {"window bin -5", db->FindInWindowBin((EDBID_WINDOWBIN)-5, DB_ID_BRIGHTNESS)},
              {"window 11", db->FindInWindowBin((EDBID_WINDOW)11, 2, DB_ID_BRIGHTNESS)},
              {"window -1", db->FindInWindowBin((EDBID_WINDOW)-1, 2, DB_ID_BRIGHTNESS)},
              {"direct id 400", db->FindDirect(2, 400)},
              {"direct bin 0", db->FindDirect(0, DB_ID_BRIGHTNESS)}};
  for (const Bad& b : abad) EXPECT_EQ(b.p, nullptr) << b.szWhat;
  EXPECT_TRUE(db.Services().Log().Has("Bad a_edbid..." + std::to_string(DB_IDS)));
  EXPECT_TRUE(db.Services().Log().Has("Bad a_edbidwindow...11 2 37"));
  // A WINDOW value out of the table does not send the finders past it.
  CDbDatum* pWindow = CDbDatum::Slot(0, DB_ID_WINDOW, 1);
  pWindow->SetCurrentLongSimple(99);
  EXPECT_EQ(db->Find(DB_ID_BRIGHTNESS), pFront);
  pWindow->SetCurrentLongSimple(0);
}

TEST(DbDatabase, ParkedValues) {
  DbTestDatabase db;
  // Slots are numbered from 0 to 4. Setters answer a bad argument for index 5, while getters
  // answer an empty text for 5 and -1, so a caller gets a readable string in both cases.
  EXPECT_EQ(db->SetModelName(1, "abc"), OS_STS_SUCCESS);
  EXPECT_STREQ(db->GetModelName(1), "abc");
  // A text that does not fit is refused whole, the slot keeps its text.
  EXPECT_EQ(db->SetModelName(1, std::string(40, 'x').c_str()), DB_STS_REFUSED);
  EXPECT_STREQ(db->GetModelName(1), "abc");
  // Thirty-one characters are still accepted, so a wire slot holds at least 32 bytes with the
  // terminator.
  EXPECT_EQ(db->SetWire(4, std::string(31, 'w').c_str()), OS_STS_SUCCESS);
  EXPECT_EQ(db->SetWire(5, "usb"), DB_STS_BADARG);
  EXPECT_STREQ(db->GetModelName(5), "");
  EXPECT_STREQ(db->GetWire(-1), "");
  EXPECT_EQ(db->GetScanSource(), DB_SCANSOURCE_DEFAULT);
  // Relay buffers grow by the text length plus 4,096.
  EXPECT_EQ(db->SetData("0123456789", false), OS_STS_SUCCESS);
  EXPECT_STREQ(db->GetData(false), "0123456789");
  // The 10-character text before leaves room for about 4,106 bytes, so 9,096 characters force the
  // buffer to grow once more.
  std::string strLong(9096, 'a');
  EXPECT_EQ(db->SetData(strLong.c_str(), false), OS_STS_SUCCESS);
  EXPECT_EQ(std::string(db->GetData(false)), strLong);
  // The flag chooses between two separate buffers. The one never written answers null, while the
  // one set to null below answers an empty text.
  EXPECT_EQ(db->GetData(true), nullptr);
  EXPECT_EQ(db->SetData(nullptr, false), OS_STS_SUCCESS);
  EXPECT_STREQ(db->GetData(false), "");
}

TEST(DbDump, FileNameAndContent) {
  DbTestDatabase db;
  CDbDatum* pRange = CDbDatum::Slot(0, DB_ID_ENERGYSTAR, 1);
  static_cast<CDbRange*>(pRange)->InitRangeLong(DB_ID_ENERGYSTAR, DB_BIN_MACHINE, DB_ACCESS_READWRITE,
                                                DB_DEVICEDATA_FWADFFLATBED, 15, 1, 240, 1, 15, 1, 240, 1);
  CDbEnum* pEnum = static_cast<CDbEnum*>(CDbDatum::Slot(0, DB_ID_XRESOLUTION, 2));
  pEnum->InitEnumLong(DB_ID_XRESOLUTION, DB_BIN_BITONAL_FRONT, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADF, 9, 9);
  pEnum->AddCurrentItem(9);
  // The default list gets one value more than the current list, so that the two lists can be told
  // apart in the dumped text.
  pEnum->AddDefaultItem(9);
  pEnum->AddDefaultItem(11);
  // Two marks are set here by hand. The dump also names DB_NOTIFY_CONSTRAINT, which is left over
  // from filling the current list.
  db->NotifySet(DB_NOTIFY_VALUE | DB_NOTIFY_ACCESS, pEnum);
  ASSERT_EQ(db->Dump("DbProblem.txt"), OS_STS_SUCCESS);
  // The file name carries nine digits that the test cannot foresee, so the folder is searched for
  // a name of the right form.
  std::vector<std::string> vFiles = FilesIn(db.Services().LogFolder());
  std::string strDump;
  for (const std::string& s : vFiles)
    if (IsTimedName(s, "DbProblem_", ".txt")) strDump = s;
  ASSERT_FALSE(strDump.empty());
  std::string strText = testsupport::ReadFile(db.Services().LogFolder() + "/" + strDump);
  // Searching backwards from position 0 is a test for the beginning: the machine bin has to be the
  // first section of the file.
  EXPECT_EQ(strText.rfind("\r\nDB_BIN_MACHINE\r\n", 0), 0u);
  EXPECT_NE(strText.find(" 100 ENERGYSTAR                       range(readwrite,long,fwadfflatbed): 15 1 240 1, 15 1 "
                         "240 1 ()\r\n"),
            std::string::npos);
  // After the current and default value (9 9) and the marks come the two lists, each led by its
  // count: one current item, 9, and then two default items, 9 and 11.
  EXPECT_NE(strText.find(" 318 XRESOLUTION                      enum(readwrite,long,fwadf): 9 9 "
                         "(DB_NOTIFY_VALUE,DB_NOTIFY_ACCESS,DB_NOTIFY_CONSTRAINT)\r\n\t1\r\n\t  9\r\n\t2\r\n\t  9\r\n\t  11\r\n"),
            std::string::npos)
      << strText.substr(strText.find(" 318 XRESOLUTION"), 200);
  // A setting that was never initialized is still listed, with "undefined" in place of its
  // container and an empty pair of brackets for its marks.
  EXPECT_NE(strText.find("   1 ACDLEARNMODE                     undefined ()\r\n"), std::string::npos);
  for (const char* sz : {"\r\nDB_BIN_BITONAL_FRONT\r\n", "\r\nDB_BIN_BITONAL_REAR\r\n", "\r\nDB_BIN_COLOR_FRONT\r\n",
                         "\r\nDB_BIN_COLOR_REAR\r\n"})
    EXPECT_NE(strText.find(sz), std::string::npos);
}

TEST(DbDump, NamesStayInTheLogFolderAndLinksAreNotFollowed) {
  DbTestDatabase db;
  char szPath[512];
  // Of the given path only the last part survives: folders and ".." are dropped, and the file is
  // placed in the log folder with the digits between stem and extension.
  ASSERT_GT(DbDumpPath(szPath, sizeof szPath, "../../etc/evil.txt", "QvmDbFixed"), 0);
  std::string strPath = szPath;
  EXPECT_EQ(strPath.rfind(db.Services().LogFolder() + "/evil_", 0), 0u) << strPath;
  ASSERT_GT(DbDumpPath(szPath, sizeof szPath, "noextension", "QvmDbFixed"), 0);
  EXPECT_TRUE(IsTimedName(BaseName(szPath), "noextension_", "")) << szPath;
  // Without a name the fallback passed as the last argument is used, and ".txt" is added. A given
  // name without an extension, as above, gets none.
  ASSERT_GT(DbDumpPath(szPath, sizeof szPath, nullptr, "QvmDbFixed"), 0);
  EXPECT_TRUE(IsTimedName(BaseName(szPath), "QvmDbFixed_", ".txt")) << szPath;
  // A link planted at the dump's place is not followed, the target untouched.
  std::string strTarget = db.Services().LogFolder() + "/target";
  testsupport::WriteFile(strTarget, "keep");
  std::string strLink = db.Services().LogFolder() + "/link.txt";
  ASSERT_EQ(symlink(strTarget.c_str(), strLink.c_str()), 0);
  EXPECT_LT(DbDumpCreate(strLink.c_str()), 0);
  EXPECT_EQ(testsupport::ReadFile(strTarget), "keep");
  // An existing file is truncated.
  std::string strFile = db.Services().LogFolder() + "/old.txt";
  testsupport::WriteFile(strFile, "0123456789");
  int iFd = DbDumpCreate(strFile.c_str());
  ASSERT_GE(iFd, 0);
  DbDumpWrite(iFd, "ab");
  close(iFd);
  // The old content is longer than the new one on purpose: without truncation the file would read
  // "ab23456789".
  EXPECT_EQ(testsupport::ReadFile(strFile), "ab");
  // Another user's file at the name is not written over.
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
  // GTEST_SKIP leaves the test function, so the steps that need root have to stay last; the checks
  // above have then already run for other users.
  std::string strOther = db.Services().LogFolder() + "/other.txt";
  testsupport::WriteFile(strOther, "his");
  ASSERT_EQ(chown(strOther.c_str(), 65534, 65534), 0);
  // Root is not held back by file permissions, so this refusal has to come from a look at the
  // owner.
  EXPECT_LT(DbDumpCreate(strOther.c_str()), 0);
  EXPECT_EQ(testsupport::ReadFile(strOther), "his");
}

namespace {

// An enum setting of window 0 with the list and value given, readable and writable.
CDbEnum* SetEnum(int a_iId, int a_iBin, std::initializer_list<int> a_list, int a_iCurrent) {
  // The cast is unchecked and there is no test for null: the id must be an enum setting and the
  // bin one that its scope fills. The value is set before the lists are filled, so it need not be
  // in the list.
  CDbEnum* p = static_cast<CDbEnum*>(CDbDatum::Slot(0, a_iId, a_iBin));
  p->InitEnumLong((EDBID)a_iId, (EDBBIN)a_iBin, DB_ACCESS_READWRITE, DB_DEVICEDATA_NONE, a_iCurrent, a_iCurrent);
  p->DeleteAllCurrentItems();
  for (int i : a_list) {
    p->AddDefaultItem(i);
    p->AddCurrentItem(i);
  }
  return p;
}

}  // namespace

TEST(DbDatabase, WindowBinFollowsTheEnabledCameras) {
  // Enabled camera bins as a mask of bits 2-5, whether the window bin list
  // starts with a colour bin, and the window bin chosen in window 0.
  struct Case {
    unsigned uEnabled;
    bool blColourFirst;
    int iWindowBin;
  } acase[] = {{1u << 2, true, 0},           {(1u << 2) | (1u << 4), false, 0}, {(1u << 2) | (1u << 4), true, 2},
               {1u << 4, false, 2},          {(1u << 3) | (1u << 5), true, 3},  {(1u << 3) | (1u << 5), false, 1},
               {1u << 5, false, 3},          {1u << 3, true, 1},                {0x3cu, true, 2},
               {0u, true, 0}};
  for (const Case& c : acase) {
    DbTestDatabase db;
    // Value 2 switches a camera on and 1 switches it off. The mask 0x28, bits 3 and 5, enables the
    // two rear cameras.
    for (int b = 2; b <= 5; b++) SetEnum(DB_ID_CAMERAENABLE, b, {1, 2}, (c.uEnabled >> b) & 1u ? 2 : 1);
    CDbEnum* pWindowBin = c.blColourFirst ? SetEnum(DB_ID_WINDOWBIN, 1, {2, 3, 0, 1}, 1)
                                          : SetEnum(DB_ID_WINDOWBIN, 1, {0, 1, 2, 3}, 1);
    for (int b = 2; b <= 5; b++) EXPECT_EQ(db->GetCameraEnable(b), ((c.uEnabled >> b) & 1u) != 0) << b;
    // An enabled camera bin b is chosen as window bin b - 2, the front before the rear. If both
    // image kinds are enabled, the kind that leads the window bin list wins: bins 2 and 4 give 2
    // with colour first and 0 otherwise. With none enabled the result is 0, although the setting
    // started at 1.
    db->SetCurrentWindowBin();
    EXPECT_EQ(pWindowBin->GetCurrentLongNoCallback(), c.iWindowBin) << std::hex << c.uEnabled << c.blColourFirst;
  }
  // In this fresh database the window bin setting was never initialized, so the call finds no
  // datum, logs that and returns.
  DbTestDatabase db;
  db->SetCurrentWindowBin();
  EXPECT_TRUE(db.Services().Log().Has("a_hdbdatum is NULL for DB_ID_WINDOWBIN"));
}

TEST(DbDatabase, PartnersOnTheOtherSideAndInTheOtherImageKind) {
  DbTestDatabase db;
  CDbDatum* apBright[6] = {};
  for (int b = 2; b <= 5; b++) {
    apBright[b] = CDbDatum::Slot(0, DB_ID_BRIGHTNESS, b);
    apBright[b]->SetAccess(DB_ACCESS_READWRITE);
    // Only bin 5 differs. Bins 2 and 3 and bins 2 and 4 therefore match, while 4 against 5 differs
    // between the sides and 3 against 5 between the image kinds.
    apBright[b]->SetCurrentLongSimple(b == 5 ? 9 : 0);
  }
  CDbEnum* pMachine = SetEnum(DB_ID_ADFUNIQUE, 1, {1, 2}, 1);
  EXPECT_EQ(db->GetDatumOtherSide(apBright[2]), apBright[3]);
  EXPECT_EQ(db->GetDatumSameSide(apBright[2]), apBright[4]);
  EXPECT_EQ(db->GetDatumOtherSide(apBright[4]), apBright[5]);
  // A machine setting has no partner in another camera bin, so it is its own partner.
  EXPECT_EQ(db->GetDatumSameSide(pMachine), pMachine);
  EXPECT_EQ(db->GetDatumOtherSide(nullptr), nullptr);
  EXPECT_TRUE(db.Services().Log().Has("Bad a_hdbdatum..."));
  EXPECT_EQ(db->IsCurrentOtherSideMatch(apBright[2]), 1);
  EXPECT_EQ(db->IsCurrentOtherStreamMatch(apBright[2]), 1);
  EXPECT_EQ(db->IsCurrentOtherSideMatch(apBright[4]), 0);
  EXPECT_EQ(db->IsCurrentOtherStreamMatch(apBright[3]), 0);
}
