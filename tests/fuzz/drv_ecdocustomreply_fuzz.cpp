// Fuzz target: an arbitrary device reply to a colour-dropout custom command
// re-wrapped for the caller: the result is always one whole task whose
// status is a plain word, and "success" exactly when the result is 0.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "drv_ecdocustomreply.h"
#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  static char* s_szScratch = new char[DRV_ECDOCUSTOMSIZE];
  static COsXml* s_posxml = new COsXml();
  static COsXmlTask* s_posxmltask = new COsXmlTask(nullptr, 1 << 20);
  const std::string strIn(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  const int iResult = DrvEcdoCustomReply(s_posxml, strIn.c_str(), s_posxmltask, 3, 4, s_szScratch);
  const std::string strOut = s_posxmltask->GetTaskBuffer();
  if (strOut.rfind("<task", 0) != 0 || strOut.size() < 8 || strOut.compare(strOut.size() - 8, 8, "</task>\n") != 0)
    __builtin_trap();
  const size_t sizetStatus = strOut.find("<status>");
  if (sizetStatus == std::string::npos) __builtin_trap();
  const size_t sizetEnd = strOut.find("</status>", sizetStatus);
  if (sizetEnd == std::string::npos) __builtin_trap();
  const std::string strStatus = strOut.substr(sizetStatus + 8, sizetEnd - sizetStatus - 8);
  for (char ch : strStatus)
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) __builtin_trap();
  if ((iResult == 0) != (strStatus == "success")) __builtin_trap();
  return 0;
}
