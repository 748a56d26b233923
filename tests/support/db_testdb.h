// db_testdb.h: the services a settings database needs in a test program: a
// memory manager, a log captured into a temporary file, a bare configuration
// store whose log folder is a temporary folder and whose driver path is the
// built driver.so (so "OsResourceGetLocal" reads its resources), and a locale.
#pragma once

#include <string>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_coslocale.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

class DbTestServices {
 public:
  explicit DbTestServices(int a_iDebug = 0) : m_log(a_iDebug) {
    m_strDriver = testsupport::DriverSo();
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, m_tmp.path().c_str());
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH, m_strDriver.c_str());
    m_poslocale = new COsLocale();
  }
  ~DbTestServices() {
    g_poslocale = nullptr;
    delete m_poslocale;
    OsResourceCleanupStatic();
  }
  DbTestServices(const DbTestServices&) = delete;
  DbTestServices& operator=(const DbTestServices&) = delete;

  const OsLogCapture& Log() const { return m_log; }
  const std::string& LogFolder() const { return m_tmp.path(); }
  const char* Driver() const { return m_strDriver.c_str(); }
  // Points "OsResourceGetLocal" at another file; a file without resources
  // gives model configuration stores without the DBCONFIG entry.
  void SetDriver(const std::string& a_strDriver) {
    m_strDriver = a_strDriver;
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH, m_strDriver.c_str());
  }

 private:
  // The memory manager comes first and goes last: the log and the resource
  // reader allocate through it.
  struct Memory {
    COsMem* pposmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
    ~Memory() { delete pposmem; }
  } m_memory;
  OsLogCapture m_log;
  testsupport::TempDir m_tmp;
  BareCfg m_cfg;
  std::string m_strDriver;
  COsLocale* m_poslocale = nullptr;
};

// A database over those services with the lookup table of driver.so loaded.
// The load also reads the built-in Default profile; unless a_blDefaultProfile
// every setting then loses its access, long value and notifications again, so that a test builds the
// settings it needs by hand on an otherwise empty model.
class DbTestDatabase {
 public:
  explicit DbTestDatabase(int a_iDebug = 0, bool a_blDefaultProfile = false)
      : m_services(a_iDebug), m_pdatabase(new CDatabase()) {
    m_eosstsLoad = m_pdatabase->Load(DB_API_NATIVE, DB_LOADMETHOD_RESOURCE, m_services.Driver(), false);
    if (!a_blDefaultProfile) WithoutAccess();
  }
  ~DbTestDatabase() { delete m_pdatabase; }
  DbTestDatabase(const DbTestDatabase&) = delete;
  DbTestDatabase& operator=(const DbTestDatabase&) = delete;

  CDatabase* operator->() { return m_pdatabase; }
  CDatabase& Db() { return *m_pdatabase; }
  DbTestServices& Services() { return m_services; }
  EOSSTS LoadStatus() const { return m_eosstsLoad; }
  // Deletes the database now (for tests of the teardown).
  void Destroy() {
    delete m_pdatabase;
    m_pdatabase = nullptr;
  }

 private:
  void WithoutAccess() {
    for (int iWindow = 0; iWindow < DB_WINDOWS; iWindow++)
      for (int iId = 0; iId < DB_IDS; iId++)
        for (int iBin = 0; iBin < DB_BINS; iBin++)
          if (CDbDatum* p = CDbDatum::Slot(iWindow, iId, iBin)) {
            p->SetAccessQuiet(DB_ACCESS_UNDEFINED);
            if (p->GetDataType() == DB_DATATYPE_LONG) p->SetCurrentLongSimple(0);
          }
    m_pdatabase->NotifyResetAll();
  }

  DbTestServices m_services;
  CDatabase* m_pdatabase;
  EOSSTS m_eosstsLoad = OS_STS_FAIL;
};
