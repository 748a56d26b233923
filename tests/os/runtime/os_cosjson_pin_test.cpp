// JSON reader, pinned: for a table of texts (the lenient forms, refusals,
// edge cases of strings and numbers, and generated documents of several
// shapes: long string values, many small values, deep nesting, wide
// characters) what a load answers, the tree as the XML conversion and the
// dump give it, and what every value reads back as with buffers of several
// sizes (probe only, too small by one, exact, 8 KB and 64 KB). Long
// answers are pinned by their digest. Re-record with QVM_PRINT_JSONPIN=1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os_cosjson.h"
#include "os_cosmem.h"
#include "os_osenv.h"
#include "tempdir.h"
#include "testpin.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

// What a text answers and its paths to read.
struct Shape {
  // Heads the shape's section in the pinned text, so a difference can be traced to its shape.
  std::string strName;
  std::string strText;
  // Left empty where there is nothing to read back. Above 40 paths the reads are pinned as one
  // digest instead of line by line.
  std::vector<std::string> vstrPaths;
};

// A 64-bit FNV-1a hash, XOR before multiply, with the unsigned product wrapping. The recorded file
// depends on this exact calculation; the byte count beside it shows a change of length directly.
std::string Digest(const std::string& a_str) {
  uint64_t u64 = 14695981039346656037ull;
  for (unsigned char uch : a_str) u64 = (u64 ^ uch) * 1099511628211ull;
  char sz[64];
  snprintf(sz, sizeof sz, "%zu bytes, digest %016llx", a_str.size(), (unsigned long long)u64);
  return sz;
}

// Short answers as they are, long ones by their digest.
std::string Shown(const std::string& a_str) { return a_str.size() <= 160 ? "<" + a_str + ">" : Digest(a_str); }

// Dump writes to standard output, so descriptor 1 is pointed at a temporary file for the call and
// put back afterwards.
std::string CaptureStdout(COsJson& a_json) {
  testsupport::TempDir dir;
  const std::string path = dir / "out.txt";
  // Text still buffered from earlier output would otherwise end up in the file.
  fflush(stdout);
  const int iSaved = dup(1);
  FILE* pf = fopen(path.c_str(), "w");
  dup2(fileno(pf), 1);
  a_json.Dump(true);
  // The dump must leave the buffer while descriptor 1 is still the file; after the switch back it
  // would go to the real output.
  fflush(stdout);
  dup2(iSaved, 1);
  close(iSaved);
  fclose(pf);
  return testsupport::ReadFile(path);
}

// A refused conversion is pinned as the word "failed". On success GetXml hands over an allocated
// text, which is copied before it is freed.
std::string Xml(COsJson& a_json, EOSJSONESCAPEMODE a_mode) {
  char* sz = nullptr;
  if (!a_json.GetXml(&sz, "", "", false, a_mode)) return "failed";
  const std::string str = sz;
  OSMEMFREE(sz);
  return Shown(str);
}

// One read of a path with a buffer of a_u32Size bytes (0: none).
std::string Read(COsJson& a_json, const std::string& a_strPath, uint32_t a_u32Size) {
  // The filler makes an untouched buffer visible: a read that writes nothing shows up as a run of
  // X. One byte is kept even for size 0, so the vector is never empty.
  std::vector<char> v(a_u32Size ? a_u32Size : 1, 'X');
  EPROPERTYTYPE e = PROPERTYTYPE_NONE;
  // A value no pinned text is likely to produce, so the record shows whether Get set the length at
  // all.
  uint32_t u32Length = 7777;
  const bool bl = a_json.Get(a_strPath.c_str(), a_u32Size ? v.data() : nullptr, a_u32Size, &e, false, &u32Length);
  std::string str = std::string(bl ? "ok" : "no") + " type " + std::to_string((int)e) + " length " +
                    std::to_string(u32Length);
  // The search for the terminator stops at the buffer's size, so an answer without one cannot lead
  // to reading past the end.
  if (a_u32Size) str += " " + Shown(std::string(v.data(), strnlen(v.data(), a_u32Size)));
  return str;
}

std::string Describe(const Shape& a_shape) {
  COsJson json;
  // A start value that shows whether Load reported a position.
  uint32_t u32Pos = 9999;
  std::string str = "== " + a_shape.strName + " (" + Digest(a_shape.strText) + ")\n";
  const bool blLoaded = json.Load(a_shape.strText.c_str(), &u32Pos, false);
  str += std::string("load ") + (blLoaded ? "ok" : "failed") + " position " + std::to_string(u32Pos) + "\n";
  // A refused text has no tree, so its description ends with the answer and the position.
  if (!blLoaded) return str;
  str += "xml " + Xml(json, OS_JSONESCAPEMODE_CDATA) + "\n";
  str += "xml entities " + Xml(json, OS_JSONESCAPEMODE_ENTITIES) + "\n";
  str += "dump " + Shown(CaptureStdout(json)) + "\n";
  std::string strReads;
  for (const std::string& strPath : a_shape.vstrPaths) {
    std::string strOne = "path <" + strPath + ">: " + Read(json, strPath, 0) + "\n";
    uint32_t u32Length = 0;
    // Asks for the length alone. It starts at 0, so a path that sets no length is still read with
    // sizes 1, 2, 8192 and 65536.
    json.Get(strPath.c_str(), nullptr, 0, nullptr, false, &u32Length);
    // For a value of length 5 the sizes are 5 (no room for the terminator), 6 (exact), 7 (one
    // spare), then the two large ones. A size of 0 is skipped because the probe above covered it.
    for (uint32_t u32 : {u32Length, u32Length + 1, u32Length + 2, 8192u, 65536u})
      if (u32) strOne += "  size " + std::to_string(u32) + ": " + Read(json, strPath, u32) + "\n";
    strReads += strOne;
  }
  // Documents with many values are pinned by the digest of their reads.
  str += a_shape.vstrPaths.size() > 40 ? "reads " + Digest(strReads) + "\n" : strReads;
  return str;
}

// The small texts: each is read at the paths given, and the empty path.
std::vector<Shape> SmallShapes() {
  // Some paths name nothing, such as "c" or "a[3]", so that the answer for a missing value is
  // pinned as well.
  std::vector<Shape> v = {
      {"empty object", "{}", {"", "a"}},
      {"empty array", "[]", {"", "[0]"}},
      {"white space around", " \t\r\n{ } \n", {""}},
      {"unquoted and single-quoted keys", "{a:1,'b':'x'}", {"a", "b", "c"}},
      {"nested", "{\"a\":[1,2,{\"b\":null}]}", {"a", "a[0]", "a[1]", "a[2]", "a[2].b", "a[3]", "a.b"}},
      {"literals", "[true,false,null]", {"[0]", "[1]", "[2]"}},
      {"backslash-quote delimiters", "{\\\"k\\\":\\'v\\'}", {"k", "\\\"k\\\""}},
      {"quote of the other kind", "{'s':\"it's\"}", {"s"}},
      {"escapes", "{'e':'\\\"\\/\\\\\\b\\f\\n\\r\\t\\u00aF'}", {"e"}},
      {"escaped quote inside", "{\"q\":\"a\\\"b\"}", {"q"}},
      {"bare key with dollar", "{$x_1:-}", {"$x_1"}},
      {"numbers", "[0,-0,00,1.,0.5,1e5,1.5E-3,10,0e0,-12.5e+7]", {"[0]", "[2]", "[3]", "[6]", "[9]"}},
      {"wide characters", "{'u':'\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80'}", {"u"}},
      {"wide key", "{\"\xc3\xa9t\xc3\xa9\":1,\xc3\xa9:2}", {"\xc3\xa9t\xc3\xa9", "\xc3\xa9"}},
      {"empty string", "{'e':'','f':\"\"}", {"e", "f"}},
      {"array of arrays", "{'a':[[1,2],[3,[4,5]]]}", {"a[0].[1]", "a[1].[1]", "a[1].[1].[0]"}},
      {"root array of objects", "[{'k':1},{'k':2}]", {"[0].k", "[1].k", "[2].k"}},
      {"object value", "{'o':{'k':1}}", {"o", "o.k"}},
      {"duplicate keys", "{'a':1,'a':2}", {"a"}},
      {"markup in values", "{'m':'<a>&b]]>c'}", {"m"}},
      {"control letters in strings", "{'t':'a\\tb\\nc'}", {"t"}},
      {"list index past the end", "{'list':[1,2,3]}", {"list[5]", "list[2]"}},
      {"trailing comma", "[1,2,]", {}},
      {"bare number", "5", {}},
      {"nothing", "", {}},
      {"blanks only", "   ", {}},
      {"trailing cruft", "{} x", {}},
      {"bad literal", "{\"a\":tRue}", {}},
      {"cut literal", "[tr", {}},
      {"missing colon", "{\"a\" 1}", {}},
      {"unclosed string", "[\"abc", {}},
      {"control character", "[\"a\tb\"]", {}},
      {"bad escape", "[\"a\\qb\"]", {}},
      {"bad unicode escape", "[\"\\u12G4\"]", {}},
      {"leading zero", "[000]", {}},
      {"bad exponent", "[1e+-5]", {}},
      {"bad UTF-8", "{'a':'\xc3('}", {}},
      {"overlong UTF-8", "{'a':'\xc0\xaf'}", {}},
      {"surrogate in UTF-8", "{'a':'\xed\xa0\x80'}", {}},
      {"cut UTF-8", "{'a':'\xe2\x82", {}},
  };
  // This text and the next sit on both sides of the depth limit: the limit itself, then one level
  // more.
  v.push_back({"deepest nesting", std::string(OS_JSON_MAXDEPTH, '[') + std::string(OS_JSON_MAXDEPTH, ']'), {"[0]"}});
  v.push_back({"nesting too deep", std::string(OS_JSON_MAXDEPTH + 1, '[') + std::string(OS_JSON_MAXDEPTH + 1, ']'),
               {}});
  std::string strPath;
  std::string strDeep;
  for (int i = 0; i < 31; i++) {
    // Only the opening half grows here; the 31 closing braces are added after the loop. The path
    // grows along with it as k0.k1 and so on to k30.
    strDeep += "{'k" + std::to_string(i) + "':";
    strPath += (i ? ".k" : "k") + std::to_string(i);
  }
  strDeep += "1" + std::string(31, '}');
  // The second path asks for k31, one level below the last key, where the value is a number and
  // not an object.
  v.push_back({"31 levels of keys", strDeep, {strPath, strPath + ".k31"}});
  // The shorter key is a prefix of the longer one, so a lookup that cuts or half compares names
  // would confuse the values 1 and 2.
  const std::string strLongKey(300, 'k');
  v.push_back({"long key", "{'" + strLongKey + "':1,'" + std::string(244, 'k') + "':2}",
               {strLongKey, std::string(244, 'k')}});
  return v;
}

// Generated documents of the shapes the readers meet, and one path per value.
Shape LongStrings(const char* a_szName, size_t a_sizetValue, int a_iValues, bool a_blWide) {
  // Every element holds an id and a text, and both get a path. 64 values give 128 paths and are
  // pinned by digest; 4 values give 8 and are listed one by one.
  Shape shape{a_szName, "{\"values\":[", {}};
  for (int i = 0; i < a_iValues; i++) {
    std::string strValue;
    while (strValue.size() < a_sizetValue) {
      strValue += "value " + std::to_string(i) + " of " + std::to_string(a_iValues);
      strValue += a_blWide ? " caf\xc3\xa9 \xe2\x82\xac" : " plain text";
      // Adds a JSON line feed escape and an escaped quote whenever the length happens to be a
      // multiple of 7, which scatters escapes unevenly through the value.
      if (strValue.size() % 7 == 0) strValue += "\\n\\\"";
    }
    // The loop overshoots, so the value is cut to the size asked; the trimming that follows can
    // make it a little shorter.
    strValue.resize(a_sizetValue);
    // Not cut inside an escape or a character.
    while (!strValue.empty() && (strValue.back() == '\\' || (unsigned char)strValue.back() >= 0x80)) strValue.pop_back();
    shape.strText += std::string(i ? "," : "") + "{\"id\":" + std::to_string(i) + ",\"text\":\"" + strValue + "\"}";
    shape.vstrPaths.push_back("values[" + std::to_string(i) + "].id");
    shape.vstrPaths.push_back("values[" + std::to_string(i) + "].text");
  }
  shape.strText += "]}";
  return shape;
}

Shape Items(int a_iItems) {
  Shape shape{"items of every type", "{\"items\":[", {}};
  for (int i = 0; i < a_iItems; i++) {
    const std::string n = std::to_string(i);
    // Item 7, for example, has id 7, ok true and ratio 7.25. Everything depends on the index
    // alone, so each run builds the same text.
    shape.strText += std::string(i ? "," : "") + "{\"id\":" + n + ",\"name\":\"item " + n +
                     " caf\xc3\xa9 \xe2\x82\xac\",\"ok\":" + (i % 2 ? "true" : "false") + ",\"ratio\":" +
                     std::to_string(i % 1000) + ".25,\"none\":null,\"tags\":[\"a\",\"b\",\"c" + n +
                     "\"],\"nested\":{\"depth\":{\"value\":\"v" + n + "\"}}}";
    // Nine paths for each item. ".tags", ".nested" name an array and an object, so reading a
    // container is pinned beside reading plain values.
    for (const char* sz : {".id", ".name", ".ok", ".ratio", ".none", ".tags", ".tags[2]", ".nested", ".nested.depth.value"})
      shape.vstrPaths.push_back("items[" + n + "]" + sz);
  }
  shape.strText += "]}";
  return shape;
}

Shape Numbers(int a_iNumbers) {
  Shape shape{"long array of numbers", "[", {}};
  for (int i = 0; i < a_iNumbers; i++) {
    // Every third number, from the first on, gets a fraction and an exponent: index 1 gives 37,
    // index 3 gives 111.5e-2.
    shape.strText += std::string(i ? "," : "") + std::to_string(i * 37 % 1000) + (i % 3 ? "" : ".5e-2");
    shape.vstrPaths.push_back("[" + std::to_string(i) + "]");
  }
  shape.strText += "]";
  return shape;
}

// All descriptions are joined and compared with the recorded file in one go, so adding, removing
// or reordering a shape changes the expected text too.
TEST(COsJsonPin, TreesAndReadsOfEveryShape) {
  std::vector<Shape> vshape = SmallShapes();
  vshape.push_back(LongStrings("4 KB strings", 4096, 64, false));
  vshape.push_back(LongStrings("4 KB strings of wide characters", 4096, 16, true));
  vshape.push_back(LongStrings("60 KB strings", 60000, 4, false));
  vshape.push_back(LongStrings("short strings", 24, 500, false));
  vshape.push_back(Items(300));
  vshape.push_back(Numbers(2000));
  std::string strActual;
  for (const Shape& shape : vshape) strActual += Describe(shape);
  EXPECT_TRUE(testpin::Matches("tests/os/runtime/data/cosjson_pin.txt", strActual, "QVM_PRINT_JSONPIN"));
}

}  // namespace
