// The override loader over a database with the built-in lookup table: the
// record starts cleared for every document, the document type is found by
// its value word (with case), a colour-dropout name in the custom list first,
// and a refused element stops the document.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db_deviceheaders.h"
#include "db_testdb.h"
#include "drv_cdrvoverride.h"

namespace {

class Override : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OS_STS_SUCCESS, m_db.LoadStatus());
    ASSERT_EQ(OS_STS_SUCCESS, m_override.SetupDispatchTemplate());
    Entry(static_cast<DbEcdoHeader*>(m_db->DeviceGetEcdoHeader()), 0, 5, "red");
    Entry(static_cast<DbEcdoHeader*>(m_db->DeviceGetEcdoHeader()), 1, 6, "both");
    Entry(static_cast<DbEcdoHeader*>(m_db->DeviceGetEcdoCustomHeader()), 0, 9, "both");
  }
  static void Entry(DbEcdoHeader* a_pheader, int a_i, int a_iValue, const char* a_szName) {
    a_pheader[a_i].i32Value = a_iValue;
    snprintf(a_pheader[a_i].szEcdo, sizeof(a_pheader[a_i].szEcdo), "%s", a_szName);
  }
  EOSSTS Process(const std::string& a_strBody) {
    return m_override.Process(("<override>" + a_strBody + "</override>").c_str(), &m_db.Db());
  }
  std::string Record() {
    const uint32_t* pu32 = m_db->GetOverride();
    return std::to_string(pu32[0]) + " " + std::to_string(pu32[1]) + " " + std::to_string(pu32[2]);
  }

  DbTestDatabase m_db{0, true};
  COverride m_override;
};

}  // namespace

TEST_F(Override, EachDocumentSetsTheRecordAfresh) {
  const struct {
    const char* szBody;
    bool blLoaded;
    const char* szRecord;
  } acase[] = {
      {"<documenttype>photo</documenttype>", true, "1 0 0"},
      {"<ecdo>red</ecdo>", true, "0 5 0"},
      {"<documenttype>text</documenttype><ecdo>both</ecdo>", true, "3 0 9"},
      {"<documenttype>Photo</documenttype><ecdo>red</ecdo>", false, "0 0 0"},
      {"<ecdo>nosuchname</ecdo>", false, "0 0 0"},
      {"", true, "0 0 0"},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szBody);
    EXPECT_EQ(c.blLoaded, Process(c.szBody) == OS_STS_SUCCESS);
    EXPECT_EQ(c.szRecord, Record());
  }
  // The template was loaded once, at the first setup.
  EXPECT_EQ(OS_STS_SUCCESS, m_override.SetupDispatchTemplate());
  EXPECT_TRUE(m_db.Services().Log().Has("Unable to find LookupLexiconEnum for Photo"));
  EXPECT_TRUE(m_db.Services().Log().Has("Unable to find ecdo for nosuchname"));
}
