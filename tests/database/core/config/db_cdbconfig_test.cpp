// Tests of the model configuration store.
#include <gtest/gtest.h>

#include <string>

#include "db_cdbconfig.h"
#include "db_testdb.h"

namespace {

// Services whose library has no DBCONFIG entry, so a new store is empty.
struct NoDbConfigServices : DbTestServices {
  NoDbConfigServices() : DbTestServices(1) { SetDriver("/nonexistent/driver.so"); }
};

class DbConfigTest : public ::testing::Test {
 protected:
  // The order of these members matters. The services are constructed first, so the store already
  // finds the missing library when it looks for its entry, and they are destroyed last.
  NoDbConfigServices m_services;
  CDbConfig m_dbconfig{nullptr};
};

}  // namespace

TEST_F(DbConfigTest, EmptyStoreAnswersItsMissingValues) {
  // A missing number reads as ~0ull and can be told from a stored 0. A missing range reads as 0 at
  // both ends and cannot.
  EXPECT_EQ(m_dbconfig.GetNumber("sheetheight", DB_CONFIGTARGET_COMMON), ~0ull);
  EXPECT_EQ(m_dbconfig.RangeGetMin("sheetheight", DB_CONFIGTARGET_COMMON), 0u);
  EXPECT_EQ(m_dbconfig.RangeGetMax("sheetheight", DB_CONFIGTARGET_COMMON), 0u);
  EXPECT_EQ(m_dbconfig.GetString("model", DB_CONFIGTARGET_COMMON), nullptr);
  EXPECT_FALSE(m_dbconfig.EnumExists("imageformat", "bw", DB_CONFIGTARGET_COMMON));
  EXPECT_TRUE(m_services.Log().Has("cfg>>> attempting to get information from an empty list...sheetheight"));
  EXPECT_TRUE(m_services.Log().Has("cfg>>> attempting to get information from an empty list...imageformat bw"));
}

TEST_F(DbConfigTest, TargetsNamesAndNumbers) {
  m_dbconfig.Add("duplex", DB_CONFIGTARGET_COMMON);
  // ALSOCOMMON and DEFAULT both find a common item, while the adf target sees only its own.
  EXPECT_TRUE(m_dbconfig.Exists("duplex", DB_CONFIGTARGET_ALSOCOMMON));
  EXPECT_TRUE(m_dbconfig.Exists("duplex", DB_CONFIGTARGET_DEFAULT));
  EXPECT_FALSE(m_dbconfig.Exists("duplex", DB_CONFIGTARGET_ADF));
  EXPECT_FALSE(m_dbconfig.Exists("duplex", (EDBCONFIGTARGET)9));
  // A number is read from the leading digits of the text: "12ab" gives 12 and "007" gives 7. Text
  // without any gives 0 and not the ~0ull of a missing item.
  struct Case {
    const char* szText;
    uint64_t u64Number;
  } acase[] = {{"12ab", 12}, {"ab", 0}, {"007", 7}};
  for (const Case& c : acase) {
    m_dbconfig.SetString("model", c.szText, DB_CONFIGTARGET_ADF);
    EXPECT_STREQ(m_dbconfig.GetString("model", DB_CONFIGTARGET_ADF), c.szText);
    EXPECT_EQ(m_dbconfig.GetNumber("model", DB_CONFIGTARGET_ADF), c.u64Number);
  }
  // A null text clears the string but keeps the item, so Exists and GetString answer differently
  // here.
  m_dbconfig.SetString("model", nullptr, DB_CONFIGTARGET_ADF);
  EXPECT_TRUE(m_dbconfig.Exists("model", DB_CONFIGTARGET_ADF));
  EXPECT_EQ(m_dbconfig.GetString("model", DB_CONFIGTARGET_ADF), nullptr);
  m_dbconfig.RangeSetMin("sheetheight", 100, DB_CONFIGTARGET_FLATBED);
  m_dbconfig.RangeSetMax("sheetheight", 200, DB_CONFIGTARGET_FLATBED);
  EXPECT_EQ(m_dbconfig.RangeGetMin("sheetheight", DB_CONFIGTARGET_FLATBED), 100u);
  EXPECT_EQ(m_dbconfig.RangeGetMax("sheetheight", DB_CONFIGTARGET_FLATBED), 200u);
  // The item exists with a range only. Its number was not set and still reads as missing.
  EXPECT_EQ(m_dbconfig.GetNumber("sheetheight", DB_CONFIGTARGET_FLATBED), ~0ull);
  // Adding an existing name keeps it as it was; deleting a missing one changes nothing.
  m_dbconfig.SetNumber("dpi", 300, DB_CONFIGTARGET_COMMON);
  m_dbconfig.Add("dpi", DB_CONFIGTARGET_COMMON);
  EXPECT_EQ(m_dbconfig.GetNumber("dpi", DB_CONFIGTARGET_COMMON), 300u);
  // The count is compared with itself, so the check does not depend on how many items the lines
  // above have left.
  const int iCount = m_dbconfig.GetCount();
  m_dbconfig.Delete("nosuch", DB_CONFIGTARGET_COMMON);
  EXPECT_EQ(m_dbconfig.GetCount(), iCount);
  m_dbconfig.Delete("dpi", DB_CONFIGTARGET_COMMON);
  EXPECT_EQ(m_dbconfig.GetCount(), iCount - 1);
  EXPECT_FALSE(m_dbconfig.Exists("dpi", DB_CONFIGTARGET_COMMON));
}

TEST_F(DbConfigTest, EnumerationsComeInByteOrder) {
  // The values go in against their order, and "imageformatx" sorts close by. Its "aa" must not
  // turn up when "imageformat" is listed.
  m_dbconfig.EnumAdd("imageformat", "rgb_24", DB_CONFIGTARGET_COMMON);
  m_dbconfig.EnumAdd("imageformat", "bw", DB_CONFIGTARGET_COMMON);
  m_dbconfig.EnumAdd("imageformatx", "aa", DB_CONFIGTARGET_COMMON);
  const char* sz = m_dbconfig.EnumGetFirst("imageformat", DB_CONFIGTARGET_COMMON);
  ASSERT_NE(sz, nullptr);
  EXPECT_STREQ(sz, "bw");
  // The value is copied first, so the next call does not rely on a pointer obtained from the
  // store.
  std::string strPrev = sz;
  sz = m_dbconfig.EnumGetNext("imageformat", strPrev.c_str(), DB_CONFIGTARGET_COMMON);
  ASSERT_NE(sz, nullptr);
  EXPECT_STREQ(sz, "rgb_24");
  // "rgb_24" is the last value. The walk must end with null here and not run on into the
  // neighbouring id.
  EXPECT_EQ(m_dbconfig.EnumGetNext("imageformat", "rgb_24", DB_CONFIGTARGET_COMMON), nullptr);
  EXPECT_TRUE(m_dbconfig.EnumExists("imageformat", "bw", DB_CONFIGTARGET_ALSOCOMMON));
  m_dbconfig.EnumDelete("imageformat", "bw", DB_CONFIGTARGET_COMMON);
  EXPECT_STREQ(m_dbconfig.EnumGetFirst("imageformat", DB_CONFIGTARGET_COMMON), "rgb_24");
}

// The first value of an enumeration among names that sort right before and
// after its own (the id alone, a longer id, another target, a prefix of the
// marker), and of enumerations at the table's ends or without values.
TEST_F(DbConfigTest, TheFirstValueIsFoundAmongNeighbouringNames) {
  m_dbconfig.SetNumber("mode", 1, DB_CONFIGTARGET_COMMON);
  m_dbconfig.SetNumber("mode_enum", 2, DB_CONFIGTARGET_COMMON);
  m_dbconfig.EnumAdd("mode", "zeta", DB_CONFIGTARGET_COMMON);
  m_dbconfig.EnumAdd("mode", "alpha", DB_CONFIGTARGET_COMMON);
  m_dbconfig.EnumAdd("mode", "beta", DB_CONFIGTARGET_ADF);
  m_dbconfig.EnumAdd("modex", "aa", DB_CONFIGTARGET_COMMON);
  m_dbconfig.EnumAdd("aaa", "first", DB_CONFIGTARGET_COMMON);
  m_dbconfig.EnumAdd("zzz", "last", DB_CONFIGTARGET_COMMON);
  // "mod" is only the beginning of a stored id and must find nothing. "zzzz" sorts after all the
  // stored names and "a" before them, so the search also has to stop properly at both ends of the
  // table.
  struct Case {
    const char* szId;
    EDBCONFIGTARGET e;
    const char* szFirst;  // null: none
  } const acase[] = {
      {"mode", DB_CONFIGTARGET_COMMON, "alpha"}, {"mode", DB_CONFIGTARGET_ADF, "beta"},
      {"modex", DB_CONFIGTARGET_COMMON, "aa"},   {"aaa", DB_CONFIGTARGET_COMMON, "first"},
      {"zzz", DB_CONFIGTARGET_COMMON, "last"},   {"mod", DB_CONFIGTARGET_COMMON, nullptr},
      {"mode", DB_CONFIGTARGET_FLATBED, nullptr}, {"zzzz", DB_CONFIGTARGET_COMMON, nullptr},
      {"a", DB_CONFIGTARGET_COMMON, nullptr},
  };
  for (const Case& c : acase) {
    const char* sz = m_dbconfig.EnumGetFirst(c.szId, c.e);
    // The null rows need a branch of their own, so that a missing value is checked as a null
    // pointer and not as text.
    if (c.szFirst) EXPECT_STREQ(sz, c.szFirst) << c.szId << " " << (int)c.e;
    else EXPECT_EQ(sz, nullptr) << c.szId << " " << (int)c.e;
  }
}

TEST_F(DbConfigTest, FullStoreAndLongNamesAreRefused) {
  char szName[32];
  // Out of order (each new name lands between older ones) while the store grows.
  for (int i = 0; i < DB_CONFIG_ITEMS; i++) {
    // Steps of 389, wrapped at the table size, scatter the names. 389 is prime, so no index
    // repeats unless the size is a multiple of it; the count checked below would then fall short.
    const int iItem = i * 389 % DB_CONFIG_ITEMS;
    snprintf(szName, sizeof szName, "item%03d", iItem);
    m_dbconfig.SetNumber(szName, (uint64_t)iItem, DB_CONFIGTARGET_COMMON);
  }
  EXPECT_EQ(m_dbconfig.GetCount(), DB_CONFIG_ITEMS);
  m_dbconfig.Add("onemore", DB_CONFIGTARGET_COMMON);
  EXPECT_TRUE(m_services.Log().Has("cfg>>> ran out of room...<onemore>"));
  EXPECT_FALSE(m_dbconfig.Exists("onemore", DB_CONFIGTARGET_COMMON));
  // Each number equals the one in its name, so an insertion that moved a name without its value
  // would show up here.
  for (int i = 0; i < DB_CONFIG_ITEMS; i++) {
    snprintf(szName, sizeof szName, "item%03d", i);
    ASSERT_EQ(m_dbconfig.GetNumber(szName, DB_CONFIGTARGET_COMMON), (uint64_t)i) << szName;
  }

  // The fixture's store is full by now. A new one makes sure that the refusals below are due to
  // the names and not to a lack of room.
  CDbConfig dbconfig(nullptr);
  std::string strLong(64, 'n');
  dbconfig.SetString(strLong.c_str(), "x", DB_CONFIGTARGET_COMMON);
  EXPECT_TRUE(m_services.Log().Has("cfg>>> unable to add item...<" + strLong + ">"));
  EXPECT_EQ(dbconfig.GetCount(), 0);
  dbconfig.SetString(nullptr, "x", DB_CONFIGTARGET_COMMON);
  EXPECT_TRUE(m_services.Log().Has("cfg>>> a_szId is null or empty..."));
}

// Names are built for every lookup: joined as they are when they fit the
// name buffer; one longer than the buffer is cut, logged and refused as the
// formatted write does it. The store keeps names of up to 63 characters.
TEST_F(DbConfigTest, NamesUpToTheStoreAndBeyondTheBuffer) {
  // The target's suffix counts towards the limit of 63: 59 + 4 characters just fit, while 60 + 4 =
  // 64 are one too many.
  const std::string str59(59, 'n'), str60(60, 'm');
  m_dbconfig.Add(str59.c_str(), DB_CONFIGTARGET_ADF);  // 59 + "_adf": 63
  EXPECT_TRUE(m_dbconfig.Exists(str59.c_str(), DB_CONFIGTARGET_ADF));
  EXPECT_FALSE(m_dbconfig.Exists(str59.c_str(), DB_CONFIGTARGET_FLATBED));
  m_dbconfig.Add(str60.c_str(), DB_CONFIGTARGET_ADF);  // 64: not kept
  EXPECT_FALSE(m_dbconfig.Exists(str60.c_str(), DB_CONFIGTARGET_ADF));
  // The name of 64 characters was too long for the store but still fitted the buffer, so no write
  // has failed yet. This has to be checked before the 300 characters below cause that message.
  EXPECT_FALSE(m_services.Log().Has("SStrPrintf failed"));
  const std::string str300(300, 't');
  m_dbconfig.Add(str300.c_str(), DB_CONFIGTARGET_ADF);
  EXPECT_FALSE(m_dbconfig.Exists(str300.c_str(), DB_CONFIGTARGET_ADF));
  EXPECT_TRUE(m_services.Log().Has("SStrPrintf failed"));
  m_dbconfig.EnumAdd("imageformat", "bw", DB_CONFIGTARGET_COMMON);
  EXPECT_TRUE(m_dbconfig.EnumExists("imageformat", "bw", DB_CONFIGTARGET_COMMON));
  // A value must match as a whole, so "b" does not find "bw".
  EXPECT_FALSE(m_dbconfig.EnumExists("imageformat", "b", DB_CONFIGTARGET_COMMON));
  // An overlong value is refused in a lookup as well, just like an overlong id.
  EXPECT_FALSE(m_dbconfig.EnumExists("imageformat", str300.c_str(), DB_CONFIGTARGET_COMMON));
}
