// Fuzz target: any text as a TWAIN Direct task, read and run on the
// simulated model's settings database: the published reply is one valid
// JSON document, and every setting the rules keep in its list or range
// stays there.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "db_ruleinvariants.h"
#include "db_simmodel.h"
#include "db_testdb.h"
#include "drv_cdrvtwaindirect.h"
#include "json_validate.h"
#include "os_cosjson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static DbTestDatabase* s_pdb = [] {
    DbTestDatabase* p = new DbTestDatabase();
    if (p->LoadStatus() != OS_STS_SUCCESS || !SimModelConfigure(p->Db())) __builtin_trap();
    return p;
  }();
  // Settings already outside their limits before any task are not the task's doing.
  static const bool s_blHeld = DbRuleInvariants(s_pdb->Db()).empty();
  const std::string strTask(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  COsJson json;
  CProcessSwordTask process(&s_pdb->Db());
  if (process.Deserialize(strTask.c_str(), DRV_TD_VENDOR_MAKER_GUID, &json)) {
    char szProfile[SWORD_PROFILESIZE];
    process.ProcessAndRun(szProfile, sizeof(szProfile));
  }
  // Read or not, a reply is published.
  const char* szReply = process.GetTaskReply();
  if (!szReply[0]) __builtin_trap();
  if (!jsonvalidate::IsValidJson(szReply, strlen(szReply))) __builtin_trap();
  if (s_blHeld && !DbRuleInvariants(s_pdb->Db()).empty()) __builtin_trap();
  return 0;
}
