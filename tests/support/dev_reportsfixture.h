// dev_reportsfixture.h: a report parser over a real settings database loaded
// from driver.so's resources, and settings made usable for the report tests
// (the model's defaults are not applied here, so a test gives each setting it
// stores into a list from the LOOKUP resource, a wide range or a text room).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "db_devicesimulation.h"
#include "db_testdb.h"
#include "dev_creportstatus.h"
#include "dev_dispatch.h"

class ReportsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_db.LoadStatus(), OS_STS_SUCCESS);
    ASSERT_EQ(m_dispatch.SetupDispatchTemplate(), 0);
    ASSERT_EQ(m_dispatch.SetupDispatchOutput(), 0);
  }

  CDatabase* Db() { return &m_db.Db(); }
  const OsLogCapture& Log() { return m_db.Services().Log(); }

  // Parses <task>a_strBody</task> with the database as the context.
  long Reply(const std::string& a_strBody, bool a_blInterfaceopen = false,
             EDBID_FIRMWARE a_edbidfirmware = DB_ID_FIRMWARE_ENUM_ADF) {
    return m_dispatch.Process(("<task>" + a_strBody + "</task>").c_str(), Db(), a_blInterfaceopen, a_edbidfirmware);
  }
  long ReplyWith(const std::string& a_strBody, void* a_pvUser) {
    return m_dispatch.Process(("<task>" + a_strBody + "</task>").c_str(), a_pvUser, false, DB_ID_FIRMWARE_ENUM_ADF);
  }

  // The machine object of a setting, or its first camera object, made
  // read-write: an enumeration with every value the LOOKUP resource lists, a
  // range a_iMin..a_iMax, or a text of up to 1023 characters.
  CDbDatum* MakeSetting(int a_iId, int a_iMin = 0, int a_iMax = 1000000) {
    for (int iBin = DB_BIN_MACHINE; iBin <= DB_BIN_COLOR_REAR; iBin++) {
      CDbDatum* p = CDbDatum::Slot(0, a_iId, iBin);
      if (!p) continue;
      const EDBID edbid = (EDBID)a_iId;
      const EDBBIN edbbin = (EDBBIN)iBin;
      switch (p->GetContainerType()) {
        case DB_CONTAINERTYPE_ENUM: {
          CDbEnum* pe = static_cast<CDbEnum*>(p);
          DbLookup2* pl = Db()->LookupEdbid(a_iId);
          const int iFirst = pl && pl->i32EnumCount > 0 ? (int)pl->pdblookup2enum[0].u32Value : 0;
          pe->InitEnumLong(edbid, edbbin, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, iFirst, iFirst);
          for (int i = 0; pl && i < pl->i32EnumCount; i++) {
            pe->AddDefaultItem((int)pl->pdblookup2enum[i].u32Value);
            pe->AddCurrentItem((int)pl->pdblookup2enum[i].u32Value);
          }
          break;
        }
        case DB_CONTAINERTYPE_RANGE:
          static_cast<CDbRange*>(p)->InitRangeLong(edbid, edbbin, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED,
                                                   a_iMin, a_iMin, a_iMax, 1, a_iMin, a_iMin, a_iMax, 1);
          break;
        case DB_CONTAINERTYPE_STRING:
          static_cast<CDbString*>(p)->InitString(edbid, edbbin, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 1023,
                                                 "", "", "", "");
          break;
        default:
          return nullptr;
      }
      return p;
    }
    return nullptr;
  }
  int Current(int a_iId) {
    CDbDatum* p = Db()->Find(a_iId);
    return p ? Db()->GetCurrentLongNoCallback(p) : -999;
  }
  std::string Text(int a_iId) {
    const char* sz = Db()->GetCurrentStringNoCallback(a_iId);
    return sz ? sz : "<none>";
  }
  std::string Config(const char* a_szName, EDBCONFIGTARGET a_e = DB_CONFIGTARGET_COMMON) {
    const char* sz = Db()->ConfigGetString(a_szName, a_e);
    return sz ? sz : "<none>";
  }
  // The value a setting's lookup gives a word.
  int WordValue(int a_iId, const char* a_szWord) {
    DbLookup2Enum* pe = Db()->LookupLexiconEnum(Db()->LookupEdbid(a_iId), a_szWord);
    return pe ? (int)pe->u32Value : -1;
  }

  DbTestDatabase m_db;
  CDispatch m_dispatch;
};
