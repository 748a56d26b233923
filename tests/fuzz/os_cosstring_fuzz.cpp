// Bounded text under arbitrary input: no operation may write or read past
// the sizes it is given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "os_cosstring.h"

// Turns the first byte into a destination size, counts and flags, and the rest into three texts.
// One heap buffer then passes through the COsString edits in turn, each starting from what the
// last one left, before searches, comparisons and conversions run. Results are ignored, so only a
// crash or a memory checker reports an error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  if (a_sizetData < 2) return 0;
  // First byte: destination size; the rest split at 0x01 into texts.
  size_t sizetDst = (size_t)(a_pu8Data[0] % 64) + 1;
  std::string strAll((const char*)a_pu8Data + 1, a_sizetData - 1);
  // A zero byte would end the C strings early and hide the rest of the input.
  for (char& c : strAll)
    if (!c) c = ' ';
  std::vector<std::string> vstr;
  size_t sizetAt = 0;
  // Text after a third separator is dropped: a, b, c, d gives a, b, c.
  while (vstr.size() < 3) {
    size_t sizetSep = strAll.find('\x01', sizetAt);
    vstr.push_back(strAll.substr(sizetAt, sizetSep == std::string::npos ? std::string::npos : sizetSep - sizetAt));
    if (sizetSep == std::string::npos) break;
    sizetAt = sizetSep + 1;
  }
  while (vstr.size() < 3) vstr.push_back("");
  const char* szA = vstr[0].c_str();
  const char* szB = vstr[1].c_str();
  const char* szC = vstr[2].c_str();

  // Exactly sized, so a write one past the end leaves the heap block.
  std::vector<char> vch(sizetDst, 'Z');
  vch[sizetDst - 1] = 0;
  COsString::SStrCpy(vch.data(), sizetDst, szA);
  COsString::SStrCat(vch.data(), sizetDst, szB);
  COsString::SStrNcat(vch.data(), sizetDst, szC, a_pu8Data[0] % 7);
  COsString::SStrReplace(vch.data(), sizetDst, szB, szC, true);
  COsString::SStrTrim(vch.data(), sizetDst, vch.data());
  COsString::SStrCatf(vch.data(), sizetDst, "%s", szA);
  // The count can exceed the destination: byte 69 gives size 6 and count 69.
  COsString::SStrNcpy(vch.data(), sizetDst, szB, a_pu8Data[0] % 70);
  vch[sizetDst - 1] = 0;
  COsString::StrNstr(vch.data(), szC, a_pu8Data[0] % 70, true);
  COsString::StrIstr(vch.data(), szB);
  COsString::SStrLen(vch.data(), sizetDst);
  COsString::StrWildCmp(szA, szB);
  COsString::StrStartsWith(szA, szB, true);
  COsString::StrEndsWith(szA, szB, false);

  GUID guid;
  COsString::StrToGuid(&guid, szA, a_pu8Data[0] & 1);
  char szGuid[40];
  COsString::StrFromGuid(szGuid, sizeof(szGuid), &guid, a_pu8Data[0] & 2);
  int aiField[4];
  COsString::StrConvertVersionToFields(szA, &aiField[0], &aiField[1], &aiField[2], &aiField[3]);
  COsString::StrConvertVersion(vch.data(), sizetDst, a_pu8Data[0] & 4, szB);
  COsString::StrToFastHex64(szC);
  // Runs from -2 (byte 0) to 9 (byte 11), so negative counts are covered.
  COsString::StrToHex(szC, a_pu8Data[0] % 12 - 2);
  char szDigest[65];
  COsString::EncryptSHA256(szDigest, sizeof(szDigest), a_pu8Data, a_sizetData);
  return 0;
}
