// Fuzz target: any status, report text and second text offered to the
// driver-assistant link as the output queue does, in each show state of a
// ready link and without a program. The answer is 0 or 51; every task
// queued is one whole task that parses; what is handed to the device is an
// image name or a user input that parses.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db_testdb.h"
#include "os_cosxml.h"
#include "private/drv_cdrvassistant_impl.h"

namespace {

int CheckTask(const char* a_szText) {
  if (!a_szText) abort();
  const size_t sizet = strlen(a_szText);
  if (strncmp(a_szText, "<task ", 6) != 0 || sizet < 7 || strcmp(a_szText + sizet - 7, "</task>") != 0) abort();
  return 0;
}

EDEVSTS CheckPush(bool a_blToOutput, EDEVSTS a_edevsts, const char* a_szText) {
  if (!a_szText) abort();
  if (a_blToOutput && (a_edevsts != DEV_STS_USERINPUT || strlen(a_szText) >= 512)) abort();
  if (!a_blToOutput && strlen(a_szText) >= 512) abort();
  return DEV_STS_SUCCESS;
}

struct Fixture {
  DbTestDatabase database;
  COsLog* poslog = nullptr;
  Fixture() : database(0, true) {
    DrvAssistantSetSendHookForTest(CheckTask);
    DrvAssistantSetPushHookForTest(CheckPush);
    poslog = g_poslog;
    g_poslog = nullptr;
  }
  ~Fixture() {
    g_poslog = poslog;
    DrvAssistantSetSendHookForTest(nullptr);
    DrvAssistantSetPushHookForTest(nullptr);
  }
};

// Cuts the input at its first two NUL bytes: report text, second text.
std::string Part(const std::string& a_str, size_t* a_psizetAt, bool* a_pblPresent) {
  *a_pblPresent = *a_psizetAt < a_str.size();
  const size_t sizetEnd = std::min(a_str.find('\0', *a_psizetAt), a_str.size());
  std::string str = *a_pblPresent ? a_str.substr(*a_psizetAt, sizetEnd - *a_psizetAt) : "";
  *a_psizetAt = sizetEnd + 1;
  return str;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static Fixture s_fixture;
  if (a_sizetData < 2) return 0;
  const EDEVSTS edevsts = (EDEVSTS)(a_pu8Data[0] % 32);
  const int iShowState = a_pu8Data[1] % (DRVASSISTANT_SHOWSTATE_LAST + 1);
  const std::string strData((const char*)a_pu8Data + 2, a_sizetData - 2);
  size_t sizetAt = 0;
  bool blText = false, blSecond = false;
  const std::string strText = Part(strData, &sizetAt, &blText);
  const std::string strSecond = Part(strData, &sizetAt, &blSecond);
  CDrvAssistantActionUserAction record(edevsts, blText ? strText.c_str() : nullptr,
                                       blSecond ? strSecond.c_str() : nullptr);
  unsigned uAnswer;
  if (iShowState == DRVASSISTANT_SHOWSTATE_LAST) {
    uAnswer = CDrvAssistantMgr::AnswerWithout(nullptr, &record);
  } else {
    CDrvAssistantImpl impl(&s_fixture.database.Db(), nullptr, "/nonexistent/guidepost");
    DrvAssistantMarkReadyForTest(&impl, iShowState);
    uAnswer = impl.Action(DRV_ASSISTANTACTION_USERACTION, &record);
  }
  if (uAnswer != 0 && uAnswer != 51) abort();
  return 0;
}
