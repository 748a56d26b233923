// Fuzz target: arbitrary texts to the Validate of the text settings with
// rules of their own on the printing model: the stamp template and a stamp
// message, the hex colours and the multifeed sound, while their page is
// open or read-only. A Validate answers only 0, 1, 4, 13 or 14.
// Input: byte 0 chooses the setting, bit 7 of byte 1 makes the page
// read-only (the switches off); the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db_cdbstring.h"
#include "db_stampmodel.h"

namespace {

const int s_aiId[] = {DB_ID_STAMPTEXTTEMPLATE, DB_ID_STAMPTEXTMESSAGE1, DB_ID_STAMPTEXTCOLORHEX,
                      DB_ID_STAMPBORDERCOLORHEX, DB_ID_MULTIFEEDSOUND};

struct Model {
  DbStampFolders folders;
  DbTestDatabase db;
  bool blOk = db.LoadStatus() == OS_STS_SUCCESS && DbStampConfigure(db.Db(), folders);
};

// The switches the pages follow, all on or all off.
void Switches(CDatabase& a_db, bool a_blOn) {
  const int aiId[] = {DB_ID_STAMPTEXT, DB_ID_STAMPBORDER, DB_ID_MULTIFEEDLENGTHENABLED, DB_ID_MULTIFEEDSOUNDENABLED};
  for (int iId : aiId) a_db.SetCurrentLong(CDbDatum::Slot(0, iId, DB_BIN_MACHINE), a_blOn ? 2 : 1, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static Model* s_pmodel = new Model();
  if (!s_pmodel->blOk || a_sizetData < 2) return 0;
  CDbString* p = static_cast<CDbString*>(
      CDbDatum::Slot(0, s_aiId[a_pu8Data[0] % (sizeof s_aiId / sizeof s_aiId[0])], DB_BIN_MACHINE));
  Switches(s_pmodel->db.Db(), !(a_pu8Data[1] & 0x80));
  const std::string strText((const char*)a_pu8Data + 2, a_sizetData - 2);
  const int i = (int)p->Validate(DB_ID_WINDOW_ENUM_BASE, strText.c_str());
  if (i != 0 && i != 1 && i != 4 && i != 13 && i != 14) abort();
  return 0;
}
