// db_stampmodel.h: a database on the simulated printing model SIMPRINT1
// (the duplex model's inquiry with a <stamp> block) whose stamp folders are
// temporary folders: the installed stamps below a system folder, the user
// stamps below QVM_PROFILESDIR, the deletion markers below a shared root.
// Writes small PNG and BMP files. Needs testsupport::SourceDir(). db_stamptest.h
// makes it a test fixture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "db_simmodel.h"
#include "db_testdb.h"
#include "os_coscfg.h"
#include "testsupport.h"

namespace stampmodel {

// The first bytes of a PNG file of the given size (signature and header
// chunk; enough for the stamp size check).
inline std::string Png(uint32_t a_u32Width, uint32_t a_u32Height) {
  std::string str("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t u : {a_u32Width, a_u32Height})
    for (int i = 3; i >= 0; i--) str += (char)((u >> (8 * i)) & 0xff);
  str += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
  return str;
}
inline std::string Bmp() { return std::string("BM") + std::string(60, '\0'); }

}  // namespace stampmodel

// The folders exist before the database, since the profile list reads
// QVM_PROFILESDIR when it is made.
struct DbStampFolders {
  DbStampFolders()
      : strSystem(tmp.path() + "/system"),
        strShared(tmp.path() + "/shared"),
        strInstalled(tmp.path() + "/system/simprint1/lib/profiles/stamps"),
        strUser(tmp.path() + "/user/stamps"),
        strMarkers(tmp.path() + "/shared/profiles/stamps"),
        env("QVM_PROFILESDIR", (tmp.path() + "/user").c_str()) {
    for (const char* sz : {"/system", "/system/simprint1", "/system/simprint1/lib", "/system/simprint1/lib/profiles",
                           "/system/simprint1/lib/profiles/stamps", "/user", "/shared"})
      mkdir((tmp.path() + sz).c_str(), 0777);
  }
  testsupport::TempDir tmp;
  std::string strSystem, strShared, strInstalled, strUser, strMarkers;
  testsupport::ScopedEnv env;
};

// The model configured as the device layer configures it, its stamp folders
// those of a_folders; a_pfnEdit changes its configuration before the
// default pass. False when a step before the default pass fails.
inline bool DbStampConfigure(CDatabase& a_db, const DbStampFolders& a_folders,
                             const std::function<void(CDatabase&)>& a_pfnEdit = nullptr) {
  // The store keeps the texts' addresses: they live as long as the folders.
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY, a_folders.strSystem.c_str());
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY, "simprint1");
  g_poscfg->Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTMODELDIRECTORYSHARED, a_folders.strShared.c_str());
  simmodel::BuiltInDatabase();
  if (!a_db.ConfigLoadReportInquiry(simmodel::Inquiry("adf_interfaceopen.xml").c_str(), 0, true, false, 1) ||
      !a_db.ConfigLoadReportInquiry(simmodel::Inquiry("print_device.xml").c_str(), 0, false, false, 1))
    return false;
  a_db.ConfigSetString("model", "SIMPRINT1", DB_CONFIGTARGET_ADF);
  if (!a_db.ConfigProcessReportInquiry(nullptr, nullptr)) return false;
  if (a_pfnEdit) a_pfnEdit(a_db);
  a_db.FixDefaultAll();
  a_db.FixAccessAll();
  return true;
}
