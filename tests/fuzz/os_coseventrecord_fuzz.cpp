// Fuzz target: an event the scanner sent, with a buttons file, into the
// events-file record. Input: the buttons text, a NUL byte, the event text.
// A valid JSON object must give a valid JSON record beginning with the
// inserted members; nothing else may give a record at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "json_validate.h"
#include "os_coseventjson.h"
#include "os_cosmem.h"

namespace {
COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

// The deepest nesting of a JSON text (brackets outside strings).
int Depth(const std::string& a_str) {
  int iDepth = 0, iMax = 0;
  bool blString = false;
  for (size_t i = 0; i < a_str.size(); i++) {
    const char c = a_str[i];
    if (blString) {
      if (c == '\\') i++;
      else if (c == '"') blString = false;
    } else if (c == '"') {
      blString = true;
    } else if (c == '{' || c == '[') {
      iMax = iDepth + 1 > iMax ? iDepth + 1 : iMax;
      iDepth++;
    } else if (c == '}' || c == ']') {
      iDepth--;
    }
  }
  return iMax;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  (void)s_posmem;
  const std::string strInput(reinterpret_cast<const char*>(a_pu8), a_sizet);
  const size_t sizetNul = strInput.find('\0');
  const std::string strButtons = sizetNul == std::string::npos ? "" : strInput.substr(0, sizetNul);
  const std::string strEvent = sizetNul == std::string::npos ? strInput : strInput.substr(sizetNul + 1);
  if (strEvent.find('\0') != std::string::npos) return 0;
  std::string strRecord, strButton;
  const bool blRecord =
      OsUsbHttpEventRecord(strEvent.c_str(), strButtons.c_str(), "1", "u\"s\\er", &strRecord, &strButton);
  size_t sizetStart = 0;
  while (sizetStart < strEvent.size() && strchr(" \t\r\n", strEvent[sizetStart])) sizetStart++;
  const bool blObject = sizetStart < strEvent.size() && strEvent[sizetStart] == '{' &&
                        jsonvalidate::Parser(strEvent.data(), strEvent.size()).Document();
  if (!blRecord) {
    // Only a JSON object nested too deep, or a long one, may be refused.
    if (blObject && strEvent.size() <= 64 * 1024 && Depth(strEvent) <= 64) abort();
    return 0;
  }
  if (!blObject) abort();
  if (!jsonvalidate::Parser(strRecord.data(), strRecord.size()).Document()) abort();
  if (strRecord.find("\"timestamp\":\"1\",\"username\":\"u\\\"s\\\\er\"") == std::string::npos) abort();
  return 0;
}
