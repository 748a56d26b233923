// Fuzz target: an arbitrary device reply parsed by the report parser, with
// the context the first byte chooses (the settings database, a log record,
// none) and the interface-open flag, then by the output parser. The database
// has every machine setting usable (lists 1-16, ranges 0-1000000, texts), so
// the stores run; the log record keeps its list buffer from one input to the
// next.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "dev_devicelog.h"
#include "dev_dispatch.h"
#include "os_cosmem.h"

namespace {

void MakeSettingsUsable() {
  for (int iId = 1; iId <= DB_ID_MAX; iId++) {
    CDbDatum* p = CDbDatum::Slot(0, iId, DB_BIN_MACHINE);
    if (!p) continue;
    const EDBID edbid = (EDBID)iId;
    switch (p->GetContainerType()) {
      case DB_CONTAINERTYPE_ENUM: {
        CDbEnum* pe = static_cast<CDbEnum*>(p);
        pe->InitEnumLong(edbid, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 1, 1);
        for (int i = 1; i <= 16; i++) {
          pe->AddDefaultItem(i);
          pe->AddCurrentItem(i);
        }
        break;
      }
      case DB_CONTAINERTYPE_RANGE:
        static_cast<CDbRange*>(p)->InitRangeLong(edbid, DB_BIN_MACHINE, DB_ACCESS_READWRITE,
                                                 DB_DEVICEDATA_FWADFFLATBED, 0, 0, 1000000, 1, 0, 0, 1000000, 1);
        break;
      case DB_CONTAINERTYPE_STRING:
        static_cast<CDbString*>(p)->InitString(edbid, DB_BIN_MACHINE, DB_ACCESS_READWRITE,
                                               DB_DEVICEDATA_FWADFFLATBED, 1023, "", "", "", "");
        break;
      default:
        break;
    }
  }
}

struct Parser {
  COsMem* posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  CDatabase* pdatabase;
  CDispatch* pdispatch;
  DeviceLog devicelog{};
  Parser() {
    g_posmem = posmem;
    pdatabase = new CDatabase();
    MakeSettingsUsable();
    pdispatch = new CDispatch();
    if (pdispatch->SetupDispatchTemplate() != 0 || pdispatch->SetupDispatchOutput() != 0) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static Parser* s_pparser = new Parser();
  if (a_sizetData < 1) return 0;
  const uint8_t u8Choice = a_pu8Data[0];
  const std::string strReply((const char*)a_pu8Data + 1, a_sizetData - 1);
  void* apvUser[] = {s_pparser->pdatabase, &s_pparser->devicelog, nullptr};
  void* pvUser = apvUser[(u8Choice & 3) % 3];
  const long lStatus =
      s_pparser->pdispatch->Process(strReply.c_str(), pvUser, (u8Choice & 4) != 0, (EDBID_FIRMWARE)((u8Choice >> 3) & 3));
  if (lStatus < 0 || lStatus > 25) __builtin_trap();
  const long lOutput = s_pparser->pdispatch->ProcessOutput(strReply.c_str(), nullptr);
  if (lOutput < 0 || lOutput > 25) __builtin_trap();
  return 0;
}
