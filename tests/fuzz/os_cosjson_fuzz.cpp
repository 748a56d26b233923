// Fuzz target for the JSON reader: any text is loaded (plain and editable),
// looked up by fixed paths, searched, converted to XML in every naming and
// escape mode, dumped and written back, and read where it lies (no
// terminator after it), which must answer as the loaded copy does; every
// call must stay in bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "os_cosjson.h"
#include "os_cosmem.h"

namespace {

COsMem* const s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);

const char* const kPaths[] = {"", "a", "a.b", "[0]", "[0].[1]", "a[1].b", "list[2]", "o.k.z", "x[99999]"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_puchData, size_t a_sizetData) {
  if (a_sizetData > 65536) return 0;
  std::string text((const char*)a_puchData, a_sizetData);
  text = text.c_str();  // the reader takes a terminated text
  uint32_t u32Pos = 0;
  {
    // An exact-size copy with nothing after it: a read past the text's end
    // is caught. It outlives the document that reads it.
    std::unique_ptr<char[]> exact(new char[text.size()]);
    memcpy(exact.get(), text.data(), text.size());
    COsJson jsonInPlace, jsonCopy;
    uint32_t u32PosCopy = 0;
    const bool blInPlace = jsonInPlace.LoadInPlace(exact.get(), text.size(), &u32Pos);
    // Read in place or from its copy, a text answers the same.
    if (blInPlace != jsonCopy.Load(text.c_str(), &u32PosCopy, false) || u32Pos != u32PosCopy) __builtin_trap();
    if (blInPlace) {
      char sz[64], szCopy[64];
      for (const char* szPath : kPaths) {
        EPROPERTYTYPE eproperty = PROPERTYTYPE_NONE, epropertyCopy = PROPERTYTYPE_NONE;
        uint32_t u32Length = 0, u32LengthCopy = 0;
        const bool blOk = jsonInPlace.Get(szPath, sz, sizeof sz, &eproperty, false, &u32Length);
        if (blOk != jsonCopy.Get(szPath, szCopy, sizeof szCopy, &epropertyCopy, false, &u32LengthCopy) ||
            eproperty != epropertyCopy || u32Length != u32LengthCopy || strcmp(sz, szCopy))
          __builtin_trap();
      }
      jsonInPlace.Dump(false);
    }
  }
  COsJson json;
  for (bool blEditable : {false, true}) {
    if (!json.Load(text.c_str(), &u32Pos, blEditable)) continue;
    char sz[64];
    for (const char* szPath : kPaths) {
      EPROPERTYTYPE eproperty = PROPERTYTYPE_NONE;
      uint32_t u32Length = 0;
      json.Get(szPath, sz, sizeof sz, &eproperty, false, &u32Length);
      json.Get(szPath, nullptr, 0, &eproperty, false, &u32Length);
      json.Get(szPath, sz, 2, &eproperty, false, &u32Length);
    }
    json.FindKey("a[].b", 0, 0);
    json.FindGet("[].a", 0, 4, sz, sizeof sz, nullptr, false, nullptr);
    for (int iMode : {0, 1, 3}) {
      char* szXml = nullptr;
      if (json.GetXml(&szXml, iMode ? "root" : nullptr, iMode == 3 ? "item" : nullptr, iMode != 0,
                      (EOSJSONESCAPEMODE)iMode))
        OSMEMFREE(szXml);
    }
    json.Dump(false);
    wchar_t* pwsz = nullptr;
    if (json.EditMakeString(&pwsz)) OSMEMFREE(pwsz);
    json.EditAdd("a.b", "n", "v", PROPERTYTYPE_STRING);
  }
  return 0;
}
