// Fuzz target: any text as a TWAIN Direct task, read on the simulated
// model's settings database: the tree is built or the reply published, and
// that reply is one valid JSON document.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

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
  const std::string strTask(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  COsJson json;
  CProcessSwordTask process(&s_pdb->Db());
  const bool blRead = process.Deserialize(strTask.c_str(), DRV_TD_VENDOR_MAKER_GUID, &json);
  const char* szReply = process.GetTaskReply();
  if (blRead == (szReply[0] != 0)) __builtin_trap();
  if (blRead) return 0;
  if (!jsonvalidate::IsValidJson(szReply, strlen(szReply))) __builtin_trap();
  return 0;
}
