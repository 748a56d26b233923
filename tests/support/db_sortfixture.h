// db_sortfixture.h: a settings database whose scanner announces sorting
// features with the blocks a test gives, and the sort manager's commands as
// strings ("<null>" for a failed command).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_cdbconfig.h"
#include "db_cdbsorter.h"
#include "db_taskrecorder.h"
#include "db_testdb.h"
#include "os_cosmem.h"

// A returned sort text as a string, the block given back.
inline std::string SortTake(char* a_sz) {
  std::string str = a_sz ? a_sz : "<null>";
  OSMEMFREE(a_sz);
  return str;
}

// xmllint judges texts that are element sequences (wrapped in one root).
inline bool SortWellFormed(const std::vector<std::string>& a_texts) {
  std::vector<Sent> vec;
  for (const std::string& str : a_texts) vec.push_back({"<root>" + str + "</root>", 0});
  return AllWellFormed(vec);
}

class DbSortFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_pdbsorter, nullptr);
    ASSERT_EQ(m_db->UpdateLabels(), OS_STS_SUCCESS);
  }
  // The scanner's inquiry announces the features of these blocks (name, items).
  void Announce(const std::vector<std::pair<std::string, std::string>>& a_blocks) {
    std::string strInquiry = "<reportinquiry>\n";
    for (const auto& block : a_blocks) {
      const std::string strBlock = "\t\t<" + block.first + ">" + block.second + "</" + block.first + ">\n";
      m_db->GetDbConfig()->SetString(block.first.c_str(), strBlock.c_str(), DB_CONFIGTARGET_COMMON);
      strInquiry += strBlock;
    }
    strInquiry += "</reportinquiry>\n";
    ASSERT_EQ(m_pdbsorter->Set(DB_SORTER_SELECT_ALL, DB_SORTER_DATATYPE_INQUIRY, strInquiry.c_str()), DB_STS_SUCCESS);
    ASSERT_EQ(m_pdbsorter->LoadSorterDbConfig(), DB_STS_SUCCESS);
  }
  std::string Send(const std::string& a_str) { return SortTake(m_pdbsorter->ProcessSortmgrSend(a_str.c_str())); }
  std::string Plain(EDB_SORTER_FEATURE a_e) { return SortTake(m_pdbsorter->ReconstructXML(a_e, false)); }
  std::string Report(EDB_SORTER_FEATURE a_e) { return SortTake(m_pdbsorter->ReconstructXML(a_e, true)); }
  bool Logged(const std::string& a_str) { return m_db.Services().Log().Has(a_str); }

  DbTestDatabase m_db;
  CDbSorter* m_pdbsorter = m_db->GetDbSorter();
};
