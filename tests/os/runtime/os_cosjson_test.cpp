// JSON reader: lenient parsing and its refusals with their messages and
// positions, key paths, array searches, XML conversion judged by xmllint,
// the dump on console and log, and the edit list judged by python3's json.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <ctime>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os_cosjson.h"
#include "os_cosmem.h"
#include "os_cosmem_impl.h"
#include "os_handleimpl.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

// Reads the memory manager's counters.
struct COsMemInspect {
  static COsMemImpl* Impl(COsMem* a_posmem) { return HandleImplOf<COsMemImpl>(a_posmem); }
};

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

struct Value {
  bool blOk;
  std::string str;
  EPROPERTYTYPE eproperty;
  uint32_t u32Length;
};

Value GetValue(COsJson& a_json, const char* a_szPath, uint32_t a_u32Size = 4096) {
  Value value{};
  std::vector<char> buf(a_u32Size ? a_u32Size : 1, 'X');
  value.blOk = a_json.Get(a_szPath, a_u32Size ? buf.data() : nullptr, a_u32Size, &value.eproperty, false,
                          &value.u32Length);
  if (a_u32Size) value.str = buf.data();
  return value;
}

// Runs xmllint on the text; with an expression answers its XPath result.
int XmlLint(const std::string& a_text, const std::string& a_strExpr, std::string* a_pstrOut) {
  testsupport::TempDir dir;
  std::string path = dir / "doc.xml";
  testsupport::WriteFile(path, a_text);
  std::string cmd = a_strExpr.empty() ? "xmllint --noout '" + path + "' 2>&1"
                                      : "xmllint --xpath '" + a_strExpr + "' '" + path + "' 2>&1";
  int iRc = testsupport::RunCommand(cmd, a_pstrOut);
  // xmllint ends an XPath answer with a line feed.
  if (!a_pstrOut->empty() && a_pstrOut->back() == '\n') a_pstrOut->pop_back();
  return iRc;
}

std::string Xml(COsJson& a_json, const char* a_szRoot, const char* a_szObject, bool a_blPlain,
                EOSJSONESCAPEMODE a_mode) {
  char* sz = nullptr;
  if (!a_json.GetXml(&sz, a_szRoot, a_szObject, a_blPlain, a_mode)) return "<failed>";
  std::string str = sz;
  OSMEMFREE(sz);
  return str;
}

// Runs a call with standard output going to a file; answers what it wrote.
template <class F>
std::string CaptureStdout(F a_f) {
  testsupport::TempDir dir;
  std::string path = dir / "out.txt";
  fflush(stdout);
  int iSaved = dup(1);
  FILE* pf = fopen(path.c_str(), "w");
  dup2(fileno(pf), 1);
  a_f();
  fflush(stdout);
  dup2(iSaved, 1);
  close(iSaved);
  fclose(pf);
  return testsupport::ReadFile(path);
}

TEST(COsJson, AcceptsTheLenientForms) {
  const char* const aszGood[] = {
      "{}", "[]", " \t\r\n{ } \n", "{a:1,'b':'x'}", "{\"a\":[1,2,{\"b\":null}]}", "[true,false,null]",
      "{\\\"k\\\":\\'v\\'}", "{'s':\"it's\"}", "{'e':'\\\"\\/\\\\\\b\\f\\n\\r\\t\\u00aF'}", "{$x_1:-}",
      "[0,-0,00,1.,0.5,1e5,1.5E-3,10,0e0,-12.5e+7]", "{'u':'\xc3\xa9\xe2\x82\xac'}",
  };
  const std::string strDeepest = std::string(OS_JSON_MAXDEPTH, '[') + std::string(OS_JSON_MAXDEPTH, ']');
  std::vector<const char*> vsz(std::begin(aszGood), std::end(aszGood));
  vsz.push_back(strDeepest.c_str());
  for (const char* sz : vsz) {
    COsJson json;
    uint32_t u32Pos = 99;
    EXPECT_TRUE(json.Load(sz, &u32Pos, false)) << sz;
    EXPECT_EQ(u32Pos, 0u) << sz;
  }
}

TEST(COsJson, RefusesMalformedTextWithMessageAndPosition) {
  struct Case {
    const char* szText;
    uint32_t u32Pos;
    const char* szMessage;
  };
  const std::string strDeep(OS_JSON_MAXDEPTH + 1, '[');
  const Case acase[] = {
      {"[1,2,]", 5, "json>>> ParseValue: unexpected token at (5)...<]>"},
      {"5", 0, "json>>> Deserialize: bad token..."},
      {"", 0, "json>>> Deserialize: null argument..."},
      {"   ", 3, "json>>> Deserialize: we ran out of data..."},
      {"{} x", 3, "json>>> Deserialize: found trailing cruft..."},
      {"{\"a\":tRue}", 6, "json>>> ParseValue: it ain't tRue..."},
      {"{\"a\":truE}", 8, "json>>> ParseValue: it ain't truE..."},
      {"[falsE]", 5, "json>>> ParseValue: it ain't falsE..."},
      {"[nuLl]", 3, "json>>> ParseValue: it ain't nuLl..."},
      {"[tr", 3, "json>>> ParseValue: it ain't trUe..."},
      {"{\"a\":1,}", 7, "json>>> ParseString: expected a valid property name..."},
      {"{\"a\" 1}", 5, "json>>> ParseObject: expected a colon..."},
      {"{\"a\":1 2}", 7, "json>>> ParseObject: expected a closing curly..."},
      {"{\"a\":1", 6, "json>>> ParseObject: ParseValue failed..."},
      {"{\"a\":true", 9, "json>>> ParseObject: we ran out of data..."},
      {"[1 2]", 3, "json>>> ParseArray: expected a closing square bracket..."},
      {"[1,", 3, "json>>> ParseArray: we ran out of data..."},
      {"[\"abc", 5, "json>>> ParseString: expected a closing quote or something..."},
      {"[\"a\tb\"]", 3, "json>>> ParseString: detected a control character..."},
      {"[\"a\\qb\"]", 4, "json>>> ParseString: bad escape character at (4)...<q>"},
      {"[\"\\u12G4\"]", 6, "json>>> ParseString: it ain't a \\uxxXx"},
      {"[\"\\uZ\"]", 4, "json>>> ParseString: it ain't a \\uXxxx"},
      {"[\"\\u123", 7, "json>>> ParseString: it ain't a \\uxxxX"},
      {"[01]", 2, "json>>> ParseArray: ParseValue failed..."},
      {"[000]", 3, "json>>> ParseNumber: found a leading zero..."},
      {"[1.2.3]", 4, "json>>> ParseNumber: bad decimal point..."},
      {"[1e]", 3, "json>>> ParseNumber: bad exponent..."},
      {"[1e+-5]", 4, "json>>> ParseNumber: bad exponent..."},
      {"[1-2]", 2, "json>>> ParseNumber: problem with how minus is being used..."},
      {"[1x]", 2, "json>>> ParseNumber: not a valid token in a number..."},
      {"[+1]", 1, "json>>> ParseValue: unexpected token at (1)...<+>"},
      {"[.5]", 1, "json>>> ParseValue: unexpected token at (1)...<.>"},
      {"[123456789012345678901234567890e99999999999", 43, "json>>> Deserialize: ParseArray failed..."},
      {"{a:{b:[1", 8, "json>>> ParseArray: ParseValue failed..."},
      {strDeep.c_str(), OS_JSON_MAXDEPTH, "json>>> ParseValue: nesting too deep at (256)..."},
      {"{\"a\":\"\xed\xa0\x80\"}", 6, "json>>> Load: bad UTF-8 text..."},
      {"{\"a\":1}\xff", 7, "json>>> Load: bad UTF-8 text..."},
      // The position of the first character whose bytes do not read back,
      // after texts of one-, two-, three- and four-byte characters.
      {"{\"\xc3\xa9\":\"\xc0\xaf\"}", 6, "json>>> Load: bad UTF-8 text..."},
      {"[\"ab\xe2\x82\"]", 4, "json>>> Load: bad UTF-8 text..."},
      {"[\"ab\xe2\x82\xac\x80\"]", 5, "json>>> Load: bad UTF-8 text..."},
      {"[\"\xf0\x9f\x98\x80x\xe0\x80\xaf\"]", 4, "json>>> Load: bad UTF-8 text..."},
      {"[1]\x80", 3, "json>>> Load: bad UTF-8 text..."},
      {"[\"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xed\xbf\xbf\"]", 5, "json>>> Load: bad UTF-8 text..."},
  };
  for (const Case& c : acase) {
    OsLogCapture log;
    COsJson json;
    uint32_t u32Pos = 12345;
    EXPECT_FALSE(json.Load(c.szText, &u32Pos, true)) << c.szText;
    EXPECT_EQ(u32Pos, c.u32Pos) << c.szText;
    EXPECT_TRUE(log.Has(c.szMessage, "os_cosjson")) << c.szText << "\n" << log.Text();
    // Nothing stays loaded.
    EXPECT_FALSE(json.Get("", nullptr, 0, nullptr, false, nullptr));
    wchar_t* pwsz = nullptr;
    EXPECT_FALSE(json.EditMakeString(&pwsz));
  }
}

TEST(COsJson, FailedDocumentLogsTheInnermostMessageFirstThenTheText) {
  OsLogCapture log;
  COsJson json;
  ASSERT_FALSE(json.Load("{'k':[1,tx]}", nullptr, false));
  std::string str = log.Text();
  size_t a = str.find("it ain't tRue"), b = str.find("ParseArray: ParseValue failed"),
         c = str.find("ParseObject: ParseValue failed"), d = str.find("Deserialize: ParseObject failed"),
         e = str.find("{'k':[1,tx]}");
  ASSERT_NE(e, std::string::npos) << str;
  EXPECT_TRUE(a < b && b < c && c < d && d < e) << str;
}

// The messages of a log, without their stamps and the log's own header.
std::string Messages(const std::string& a_strLog) {
  std::string str;
  for (size_t at = 0; at < a_strLog.size();) {
    size_t end = a_strLog.find('\n', at);
    if (end == std::string::npos) end = a_strLog.size();
    const std::string strLine = a_strLog.substr(at, end - at);
    const size_t atMessage = strLine.find(" VE ");
    if (atMessage != std::string::npos && strLine.compare(atMessage + 4, 3, "###") != 0)
      str += strLine.substr(atMessage + 4) + "\n";
    at = end + 1;
  }
  return str;
}

// A text read in place, with more bytes after it than its terminator (as
// the content of an element in its document), reads as a loaded copy of
// those bytes alone does: values, types, refusals with their positions and
// messages, and the text a refusal logs.
TEST(COsJson, LoadInPlaceReadsItsBytesAsLoadReadsTheirCopy) {
  const char* const aszText[] = {
      "{a:1,'b':'x','c':[true,null,{\"d\":-1.5e3}],'u':'\xc3\xa9\xe2\x82\xac'}", "[1,2,3]", " {} ", "[1,2,]",
      "{\"a\":tr", "[\"abc", "[1", "{} x", "", "{\"a\":\"\xed\xa0\x80\"}", "[1e]"};
  for (const char* sz : aszText) {
    SCOPED_TRACE(sz);
    // Bytes after the text that would change its reading were they read.
    const std::string strDocument = std::string("<task>") + sz + "]]x\"}</task>";
    const char* pc = strDocument.c_str() + 6;
    COsJson jsonCopy, jsonInPlace;
    uint32_t u32Copy = 77, u32InPlace = 77;
    std::string strLogCopy, strLogInPlace;
    bool blCopy = false, blInPlace = false;
    {
      OsLogCapture log;
      blCopy = jsonCopy.Load(sz, &u32Copy, false);
      strLogCopy = Messages(log.Text());
    }
    {
      OsLogCapture log;
      blInPlace = jsonInPlace.LoadInPlace(pc, strlen(sz), &u32InPlace);
      strLogInPlace = Messages(log.Text());
    }
    EXPECT_EQ(blInPlace, blCopy);
    EXPECT_EQ(u32InPlace, u32Copy);
    EXPECT_EQ(strLogInPlace, strLogCopy);
    if (!blCopy) {
      EXPECT_NE(strLogCopy.find("json>>> "), std::string::npos) << strLogCopy;
    }
    for (const char* szPath : {"", "a", "b", "c", "c[2].d", "u", "[1]", "[2]", "missing"}) {
      const Value valueCopy = GetValue(jsonCopy, szPath), valueInPlace = GetValue(jsonInPlace, szPath);
      EXPECT_EQ(valueInPlace.blOk, valueCopy.blOk) << szPath;
      EXPECT_EQ(valueInPlace.str, valueCopy.str) << szPath;
      EXPECT_EQ(valueInPlace.eproperty, valueCopy.eproperty) << szPath;
      EXPECT_EQ(valueInPlace.u32Length, valueCopy.u32Length) << szPath;
    }
  }
  // Nothing given loads nothing, as Load of no text does.
  COsJson json;
  uint32_t u32Pos = 5;
  EXPECT_TRUE(json.LoadInPlace(nullptr, 3, &u32Pos));
  EXPECT_EQ(u32Pos, 0u);
  EXPECT_EQ(json.Root(), nullptr);
}

TEST(COsJson, AnswersKeyPaths) {
  OsLogCapture log;
  COsJson json;
  const char* szDoc =
      "{a:1,'b':'x','q':\"say \\\"hi\\\"\",'o':{'k':1},'list':[10,{'n':'in'},[7,8]],"
      "'t':true,'z':null,'e':{},'w':\\'two\\',\"\xc3\xa9\":'\xe2\x82\xac'}";
  ASSERT_TRUE(json.Load(szDoc, nullptr, false));
  struct Case {
    const char* szPath;
    bool blOk;
    const char* szValue;
    EPROPERTYTYPE eproperty;
  };
  const Case acase[] = {
      {"a", true, "1", PROPERTYTYPE_NUMBER},
      {"b", true, "x", PROPERTYTYPE_STRING},
      {"q", true, "say \\\"hi\\\"", PROPERTYTYPE_STRING},
      {"o", true, "{'k':1}", PROPERTYTYPE_OBJECT},
      {"o.k", true, "1", PROPERTYTYPE_NUMBER},
      {"list", true, "[10,{'n':'in'},[7,8]]", PROPERTYTYPE_ARRAY},
      {"list[0]", true, "10", PROPERTYTYPE_NUMBER},
      {"list[1].n", true, "in", PROPERTYTYPE_STRING},
      {"list[2].[1]", true, "8", PROPERTYTYPE_NUMBER},
      {"t", true, "true", PROPERTYTYPE_BOOLEAN},
      {"z", true, "null", PROPERTYTYPE_NULL},
      {"e", true, "{}", PROPERTYTYPE_OBJECT},
      {"w", true, "two", PROPERTYTYPE_STRING},
      {"\xc3\xa9", true, "\xe2\x82\xac", PROPERTYTYPE_STRING},
      {"list[5]", false, "", PROPERTYTYPE_NONE},
      {"list[1].missing", false, "", PROPERTYTYPE_NONE},
      {"A", false, "", PROPERTYTYPE_NONE},
      {"a.b", false, "", PROPERTYTYPE_NONE},
      {"o[0]", false, "", PROPERTYTYPE_NONE},
      {"list[x]", false, "", PROPERTYTYPE_NONE},
      {"list[1", false, "", PROPERTYTYPE_NONE},
      {"list.n", false, "", PROPERTYTYPE_NONE},
  };
  for (const Case& c : acase) {
    Value value = GetValue(json, c.szPath);
    EXPECT_EQ(value.blOk, c.blOk) << c.szPath;
    EXPECT_EQ(value.str, c.szValue) << c.szPath;
    EXPECT_EQ(value.eproperty, c.eproperty) << c.szPath;
    EXPECT_EQ(value.u32Length, strlen(c.szValue)) << c.szPath;
    Value probe = GetValue(json, c.szPath, 0);
    EXPECT_EQ(probe.blOk, c.blOk) << c.szPath;
    EXPECT_EQ(probe.eproperty, c.eproperty) << c.szPath;
    EXPECT_EQ(probe.u32Length, strlen(c.szValue)) << c.szPath;
  }
  Value whole = GetValue(json, "");
  EXPECT_TRUE(whole.blOk);
  EXPECT_EQ(whole.str, szDoc);
  EXPECT_EQ(whole.eproperty, PROPERTYTYPE_OBJECT);
  // Missing keys are logged only when asked.
  EXPECT_FALSE(log.Has("json>>> Get: key not found"));
  EXPECT_FALSE(json.Get("list[5]", nullptr, 0, nullptr, true, nullptr));
  EXPECT_TRUE(log.Has("json>>> Get: key not found...list[5]", "os_cosjson"));
}

// Keys found by name whatever their quotes and characters: names that are
// prefixes of one another, two-byte characters on either side, an escape
// kept as written, the longest name a path takes and one past it; asked
// for the value, for the type alone and for the length.
TEST(COsJson, KeysAreMatchedWholeWhateverTheirCharacters) {
  const std::string strLong(244, 'x'), strTooLong(250, 'y');
  const std::string strDoc = "{ab:1,'abc':2,\"a\xc3\xa9\":3,'\xc3\xa9x':4,'" + strLong + "':5,'" + strTooLong +
                             "':6,'a\\\"b':7,'':8,'ab ':9}";
  COsJson json;
  ASSERT_TRUE(json.Load(strDoc.c_str(), nullptr, false));
  const struct {
    std::string strPath;
    const char* szValue;  // null: not found
  } acase[] = {{"ab", "1"},          {"abc", "2"},           {"a", nullptr},        {"abcd", nullptr},
               {"a\xc3\xa9", "3"},   {"\xc3\xa9x", "4"},     {"\xc3\xa9", nullptr}, {"a\xc3", nullptr},
               {strLong, "5"},       {strTooLong, nullptr},  {"a\\\"b", "7"},       {"ab ", "9"},
               {strLong + "x", nullptr}};
  for (const auto& c : acase) {
    SCOPED_TRACE(c.strPath);
    char sz[16] = "?";
    EPROPERTYTYPE e = PROPERTYTYPE_NONE;
    uint32_t u32 = 99;
    EXPECT_EQ(json.Get(c.strPath.c_str(), sz, sizeof(sz), &e, false, &u32), c.szValue != nullptr);
    EXPECT_STREQ(sz, c.szValue ? c.szValue : "");
    EXPECT_EQ(u32, c.szValue ? 1u : 0u);
    EXPECT_EQ(json.Get(c.strPath.c_str(), nullptr, 0, &e, false, nullptr), c.szValue != nullptr);
    EXPECT_EQ(e, c.szValue ? PROPERTYTYPE_NUMBER : PROPERTYTYPE_NONE);
  }
}

TEST(COsJson, PathLimitsAndArgumentErrors) {
  OsLogCapture log;
  COsJson json;
  EXPECT_FALSE(json.Get("a", nullptr, 0, nullptr, false, nullptr));
  EXPECT_TRUE(log.Has("json>>> Get: empty JSON string..."));
  ASSERT_TRUE(json.Load("[[1,2],{'a':{'a':{'a':3}}}]", nullptr, false));
  EXPECT_EQ(GetValue(json, "[0].[1]").str, "2");
  EXPECT_EQ(GetValue(json, "[1].a.a.a").str, "3");
  EXPECT_FALSE(json.Get(nullptr, nullptr, 0, nullptr, false, nullptr));
  EXPECT_TRUE(log.Has("json>>> Get: null argument..."));
  std::string str32 = "a";
  for (int ii = 1; ii < 32; ii++) str32 += ".a";
  EXPECT_FALSE(GetValue(json, str32.c_str()).blOk);
  EXPECT_TRUE(log.Has("json>>> Get: key goes too deep..."));
  std::string strLong(300, 'a');
  EXPECT_FALSE(GetValue(json, strLong.c_str()).blOk);
}

TEST(COsJson, SmallBuffersAreRefusedWithTheLengthNeeded) {
  OsLogCapture log;
  COsJson json;
  ASSERT_TRUE(json.Load("{'s':'abcd','n':12345,'u':'\xe2\x82\xac\xe2\x82\xac'}", nullptr, false));
  struct Case {
    const char* szPath;
    uint32_t u32Size;
    bool blOk;
    uint32_t u32Length;
  };
  const Case acase[] = {
      {"s", 5, true, 4},  {"s", 4, false, 4}, {"n", 6, true, 5}, {"n", 5, false, 5},
      {"u", 7, true, 6},  {"u", 3, false, 6}, {"u", 4, false, 6}, {"", 10, false, 35},
  };
  for (const Case& c : acase) {
    Value value = GetValue(json, c.szPath, c.u32Size);
    EXPECT_EQ(value.blOk, c.blOk) << c.szPath << " " << c.u32Size;
    EXPECT_EQ(value.u32Length, c.u32Length) << c.szPath << " " << c.u32Size;
    if (!c.blOk) {
      EXPECT_EQ(value.str, "") << c.szPath;
    }
  }
  EXPECT_TRUE(log.Has("json>>> GetValue: buffer is too small..."));
}

// A read writes the value and its terminator, nothing after them, whatever
// the buffer's size; a failed one leaves the empty text.
TEST(COsJson, ReadsWriteOnlyTheValueAndItsTerminator) {
  COsJson json;
  const char* const szText = "{'s':'abcd','n':12345,'b':\\'q\\','o':{'k':[1]},'u':'\xe2\x82\xac'}";
  ASSERT_TRUE(json.Load(szText, nullptr, false));
  struct Case {
    const char* szPath;
    uint32_t u32Size;
    const char* szValue;  // null: refused
  };
  const Case acase[] = {
      {"s", 65536, "abcd"}, {"s", 5, "abcd"},  {"n", 8192, "12345"}, {"b", 4, "q"},    {"b", 3, nullptr},
      {"o", 9, nullptr},    {"o", 10, "{'k':[1]}"}, {"u", 4, "\xe2\x82\xac"}, {"u", 3, nullptr},
      {"x", 64, nullptr},   {"", 65536, szText},
  };
  for (const Case& c : acase) {
    for (bool blNode : {false, true}) {
      if (blNode && !*c.szPath) continue;
      std::vector<char> v(c.u32Size, 'X');
      bool bl;
      if (blNode) {
        const OsJsonNode* pnode = json.Member(json.Root(), c.szPath);
        bl = pnode && json.GetNode(pnode, v.data(), c.u32Size, nullptr, nullptr);
        if (!pnode) v[0] = 0;
      } else {
        bl = json.Get(c.szPath, v.data(), c.u32Size, nullptr, false, nullptr);
      }
      const size_t sizetWritten = c.szValue ? strlen(c.szValue) + 1 : 1;
      EXPECT_EQ(bl, c.szValue != nullptr) << c.szPath << " " << c.u32Size;
      EXPECT_STREQ(v.data(), c.szValue ? c.szValue : "") << c.szPath << " " << c.u32Size;
      EXPECT_EQ(std::string(v.begin() + (long)sizetWritten, v.end()), std::string(c.u32Size - sizetWritten, 'X'))
          << c.szPath << " " << c.u32Size << (blNode ? " node" : " path");
    }
  }
}

TEST(COsJson, FindsArrayElementsByKey) {
  COsJson json;
  EXPECT_EQ(json.FindKey("items[].id", 0, 0), -1);
  ASSERT_TRUE(json.Load("{'items':[{'x':1},{'id':2},{'id':'three'},5,{'id':4}],'o':{}}", nullptr, false));
  EXPECT_EQ(json.FindKey("items[].id", 0, 0), 1);
  EXPECT_EQ(json.FindKey("items[].id", 2, 0), 2);
  EXPECT_EQ(json.FindKey("items[].id", 0, 1), -1);
  EXPECT_EQ(json.FindKey("items[].x", 1, 0), -1);
  EXPECT_EQ(json.FindKey("items[].id", 3, 0), -1);  // element 3 is not an object: the search stops
  EXPECT_EQ(json.FindKey("items[].", 0, 0), -1);
  EXPECT_EQ(json.FindKey("items.id", 0, 0), -1);
  EXPECT_EQ(json.FindKey("o[].id", 0, 0), -1);
  char sz[16];
  EPROPERTYTYPE eproperty = PROPERTYTYPE_NONE;
  uint32_t u32 = 0;
  EXPECT_EQ(json.FindGet("items[].id", 0, 0, sz, sizeof sz, &eproperty, false, &u32), 1);
  EXPECT_STREQ(sz, "2");
  EXPECT_EQ(eproperty, PROPERTYTYPE_NUMBER);
  EXPECT_EQ(json.FindGet("items[].id", 2, 0, sz, sizeof sz, &eproperty, false, &u32), 2);
  EXPECT_STREQ(sz, "three");
  EXPECT_EQ(json.FindGet("items[].nope", 0, 0, sz, sizeof sz, &eproperty, false, &u32), -1);
}

TEST(COsJson, ConvertsToXmlInBothNamingModes) {
  COsJson json;
  ASSERT_TRUE(json.Load("{'name':'x','list':[1,{'k':true}]}", nullptr, false));
  std::string strTyped = Xml(json, nullptr, nullptr, false, OS_JSONESCAPEMODE_CDATA);
  EXPECT_EQ(strTyped, "<o><s:name>x</s:name><a:list><z>1</z><o><b:k>true</b:k></o></a:list></o>");
  std::string strPlain = Xml(json, "task", "item", true, OS_JSONESCAPEMODE_CDATA);
  EXPECT_EQ(strPlain, "<task><name>x</name><list><z>1</z><item><k>true</k></item></list></task>");
  std::string out;
  EXPECT_EQ(XmlLint(strTyped, "", &out), 0) << out;
  EXPECT_EQ(XmlLint(strPlain, "string(/task/list/item/k)", &out), 0);
  EXPECT_EQ(out, "true");

  ASSERT_TRUE(json.Load("[{'a':'1'},[],{},null,-2.5e3]", nullptr, false));
  EXPECT_EQ(Xml(json, "", "", false, OS_JSONESCAPEMODE_CDATA),
            "<a><o><s:a>1</s:a></o><a>[]</a><o>{}</o><z>null</z><z>-2.5e3</z></a>");
  EXPECT_EQ(Xml(json, "r", "obj", true, OS_JSONESCAPEMODE_CDATA),
            "<r><obj><a>1</a></obj><a>[]</a><obj>{}</obj><z>null</z><z>-2.5e3</z></r>");
}

TEST(COsJson, XmlEscapeModesKeepTheDocumentWellFormed) {
  COsJson json;
  ASSERT_TRUE(json.Load("{'v':'a<b>&c]]>d','p':'plain'}", nullptr, false));
  struct Case {
    EOSJSONESCAPEMODE mode;
    const char* szXml;
    bool blWellFormed;
  };
  const Case acase[] = {
      {OS_JSONESCAPEMODE_CDATA, "<o><v><![CDATA[a<b>&c]]]]><![CDATA[>d]]></v><p>plain</p></o>", true},
      {(EOSJSONESCAPEMODE)2, "<o><v><![CDATA[a<b>&c]]]]><![CDATA[>d]]></v><p>plain</p></o>", true},
      {OS_JSONESCAPEMODE_ENTITIES, "<o><v>a&lt;b&gt;&amp;c]]&gt;d</v><p>plain</p></o>", true},
      {OS_JSONESCAPEMODE_NONE, "<o><v>a<b>&c]]>d</v><p>plain</p></o>", false},
  };
  for (const Case& c : acase) {
    std::string str = Xml(json, nullptr, nullptr, true, c.mode);
    EXPECT_EQ(str, c.szXml);
    std::string out;
    if (c.blWellFormed) {
      EXPECT_EQ(XmlLint(str, "string(/o/v)", &out), 0);
      EXPECT_EQ(out, "a<b>&c]]>d");
    }
  }
  // A key that would change the markup is not written as an element name.
  ASSERT_TRUE(json.Load("{'a><b':1}", nullptr, false));
  char* sz = nullptr;
  EXPECT_FALSE(json.GetXml(&sz, nullptr, nullptr, true, OS_JSONESCAPEMODE_CDATA));
  EXPECT_EQ(sz, nullptr);
}

TEST(COsJson, DumpNumbersArrayElementsOnConsoleAndLog) {
  OsLogCapture log;
  COsJson json;
  ASSERT_TRUE(json.Load("['a',2,true]", nullptr, false));
  std::string out = CaptureStdout([&] { json.Dump(true); });
  EXPECT_EQ(out, "root: ['a',2,true]\r\n    0: a\r\n    1: 2\r\n    2: true\r\n");
  for (const char* sz : {"root: ['a',2,true]", "    0: a", "    1: 2", "    2: true"})
    EXPECT_TRUE(log.Has(sz, "os_cosjson")) << sz;

  ASSERT_TRUE(json.Load("{'o':{'k':[1]},\n'l':'x'}", nullptr, false));
  out = CaptureStdout([&] { json.Dump(true); });
  EXPECT_EQ(out, "root: {'o':{'k':[1]},$'l':'x'}\r\n    o: {'k':[1]}\r\n        k: [1]\r\n            0: 1\r\n"
                 "    l: x\r\n");
  EXPECT_EQ(CaptureStdout([&] { json.Dump(false); }), "");
}

TEST(COsJson, EditListWritesIndentedJsonThatReadsBack) {
  COsJson json;
  std::string strLong(200, 'L');
  std::string strDoc = "{\"name\": \"x\", \"n\": -1.5, \"list\": [1, {\"k\": true, \"z\": null}, []], \"o\": {},"
                       " \"long\": \"" + strLong + "\"}";
  ASSERT_TRUE(json.Load(strDoc.c_str(), nullptr, true));
  wchar_t* pwsz = nullptr;
  ASSERT_TRUE(json.EditMakeString(&pwsz));
  ASSERT_NE(pwsz, nullptr);
  std::string str;
  for (const wchar_t* p = pwsz; *p; p++) str += (char)*p;
  OSMEMFREE(pwsz);
  EXPECT_EQ(str.substr(0, 40), "{\n    \"name\": \"x\",\n    \"n\": -1.5,\n    \"l");
  EXPECT_NE(str.find("\n        1,\n        {\n            \"k\": true,\n            \"z\": null\n        },\n"),
            std::string::npos)
      << str;
  // python3 judges the text and compares it with the original document.
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "a.json", strDoc);
  testsupport::WriteFile(dir / "b.json", str);
  std::string out;
  EXPECT_EQ(testsupport::RunCommand("python3 -c 'import json,sys; a=json.load(open(sys.argv[1])); "
                                    "b=json.load(open(sys.argv[2])); print(a==b)' '" +
                                        dir / "a.json" + "' '" + dir / "b.json" + "' 2>&1",
                                    &out),
            0)
      << str << out;
  EXPECT_EQ(out, "True\n");

  // Appending to the caller's buffer of the full size.
  std::vector<wchar_t> buf(65536, 0);
  buf[0] = L'#';
  wchar_t* pwszBuf = buf.data();
  ASSERT_TRUE(json.EditMakeString(&pwszBuf));
  EXPECT_EQ(buf[0], L'#');
  EXPECT_EQ(buf[1], L'{');
  EXPECT_TRUE(json.EditAdd("name", "n", "v", PROPERTYTYPE_STRING));
  json.EditClear();
  pwsz = nullptr;
  EXPECT_FALSE(json.EditMakeString(&pwsz));
  EXPECT_FALSE(json.EditAdd("name", "n", "v", PROPERTYTYPE_STRING));
  // A null text gives an empty edit list.
  ASSERT_TRUE(json.Load(nullptr, nullptr, true));
  EXPECT_TRUE(json.EditAdd("a", "n", "v", PROPERTYTYPE_STRING));
  ASSERT_TRUE(json.EditMakeString(&pwsz));
  EXPECT_EQ(pwsz[0], 0);
  OSMEMFREE(pwsz);
}

TEST(COsJson, EditListTooLargeForItsBufferFailsCleanly) {
  COsJson json;
  std::string strDoc = "[";
  for (int ii = 0; ii < 20000; ii++) strDoc += ii ? ",1" : "1";
  strDoc += "]";
  ASSERT_TRUE(json.Load(strDoc.c_str(), nullptr, true));
  wchar_t* pwsz = nullptr;
  EXPECT_FALSE(json.EditMakeString(&pwsz));
  EXPECT_EQ(pwsz, nullptr);
  // A name longer than the entry holds makes the edit list fail.
  std::string strKey(200, 'k');
  EXPECT_FALSE(json.Load(("{'" + strKey + "':1}").c_str(), nullptr, true));
  EXPECT_TRUE(json.Load(("{'" + strKey + "':1}").c_str(), nullptr, false));
}

// Heap bytes in use (the C heap serves the memory manager here).
size_t HeapInUse() { return mallinfo2().uordblks; }

TEST(COsJson, LoadsAndFreesGiveTheirMemoryBack) {
  // Documents loaded into one object and into fresh ones, again and again:
  // once warm, the heap does not grow with the number of loads.
  const int iRows = 1000;
  std::string strDoc = "{'rows':[";
  for (int ii = 0; ii < iRows; ii++)
    strDoc += std::string(ii ? "," : "") + "{'i':" + std::to_string(ii) + ",'s':'v'}";
  strDoc += "]}";
  COsJson reused;
  auto Cycle = [&] {
    ASSERT_TRUE(reused.Load(strDoc.c_str(), nullptr, true));
    COsJson fresh;
    ASSERT_TRUE(fresh.Load(strDoc.c_str(), nullptr, true));
    std::string strLast = "rows[" + std::to_string(iRows - 1) + "].s";
    EXPECT_EQ(GetValue(fresh, strLast.c_str()).str, "v");
  };
  Cycle();
  Cycle();  // the manager's own tables have grown to their size by now
  size_t sizetWarm = HeapInUse();
  for (int ii = 0; ii < 5; ii++) Cycle();
  EXPECT_LT(HeapInUse(), sizetWarm + 16384) << "grew from " << sizetWarm;
}

TEST(COsJson, LargeDocumentsConvertToXml) {
  COsJson json;
  std::string strDoc = "{'rows':[";
  for (int ii = 0; ii < 3000; ii++) strDoc += std::string(ii ? "," : "") + "{'i':" + std::to_string(ii) + ",'s':'v'}";
  strDoc += "]}";
  ASSERT_TRUE(json.Load(strDoc.c_str(), nullptr, true));
  EXPECT_EQ(GetValue(json, "rows[2999].i").str, "2999");
  EXPECT_EQ(json.FindKey("rows[].i", 2500, 0), 2500);
  std::string str = Xml(json, "doc", "row", true, OS_JSONESCAPEMODE_CDATA);
  std::string out;
  EXPECT_EQ(XmlLint(str, "count(/doc/rows/row)", &out), 0);
  EXPECT_EQ(out, "3000");
  // XML that outgrows its budget (short elements under a long name) is refused.
  std::string strEmpty = "[";
  for (int ii = 0; ii < 30000; ii++) strEmpty += ii ? ",{}" : "{}";
  strEmpty += "]";
  ASSERT_TRUE(json.Load(strEmpty.c_str(), nullptr, false));
  char* sz = nullptr;
  EXPECT_TRUE(json.GetXml(&sz, nullptr, nullptr, false, OS_JSONESCAPEMODE_CDATA));
  OSMEMFREE(sz);
  sz = nullptr;
  EXPECT_FALSE(json.GetXml(&sz, nullptr, "longobjectname", false, OS_JSONESCAPEMODE_CDATA));
  EXPECT_EQ(sz, nullptr);
}

// Far more values than the memory manager has slots: the document takes a
// few blocks, loads in a fraction of a second and gives all of them back.
TEST(COsJson, MillionValuesLoadFastAndAreAllReleased) {
  auto Seconds = [] {
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
  };
  std::string strArray = "[";
  for (int ii = 0; ii < 1000000; ii++) strArray += ii ? ",7" : "7";
  strArray += "]";
  std::string strObjects = "{'rows':[";
  for (int ii = 0; ii < 250000; ii++) strObjects += std::string(ii ? "," : "") + "{'a':1,'b':'x','c':[]}";
  strObjects += "]}";
  struct Case {
    const std::string& text;
    const char* path;
    const char* value;
  } cases[] = {{strArray, "[999999]", "7"}, {strObjects, "rows[249999].b", "x"}};
  COsMemImpl* pimpl = COsMemInspect::Impl(g_posmem);
  for (auto& c : cases) {
    const uint32_t u32Count = pimpl->m_u32CurrentCount;
    const uint64_t u64Bytes = pimpl->m_u64CurrentBytes;
    {
      COsJson json;
      double dStart = Seconds();
      ASSERT_TRUE(json.Load(c.text.c_str(), nullptr, false)) << c.path;
      EXPECT_LT(Seconds() - dStart, 20.0) << c.path;  // linear: about a second; quadratic: minutes
      EXPECT_LT(pimpl->m_u32CurrentCount - u32Count, 64u) << c.path;
      EXPECT_EQ(GetValue(json, c.path).str, c.value);
      ASSERT_TRUE(json.Load("{'small':1}", nullptr, false));  // a second load frees the first
      EXPECT_EQ(GetValue(json, "small").str, "1");
    }
    EXPECT_EQ(pimpl->m_u32CurrentCount, u32Count) << c.path;
    EXPECT_EQ(pimpl->m_u64CurrentBytes, u64Bytes) << c.path;
  }
}


// The path's components walked as nodes: a name as a member, an index as
// that many steps from the first element.
const OsJsonNode* Walk(COsJson& a_json, const std::string& a_strPath) {
  const OsJsonNode* pnode = a_json.Root();
  size_t sizet = 0;
  while (pnode && sizet < a_strPath.size()) {
    size_t sizetEnd = a_strPath.find_first_of(".[", sizet);
    if (sizetEnd == std::string::npos) sizetEnd = a_strPath.size();
    if (sizetEnd > sizet) pnode = a_json.Member(pnode, a_strPath.substr(sizet, sizetEnd - sizet).c_str());
    sizet = sizetEnd;
    if (pnode && sizet < a_strPath.size() && a_strPath[sizet] == '[') {
      int i = atoi(a_strPath.c_str() + sizet + 1);
      for (pnode = a_json.FirstElement(pnode); pnode && i > 0; i--) pnode = a_json.NextElement(pnode);
      sizet = a_strPath.find(']', sizet) + 1;
    }
    if (sizet < a_strPath.size() && a_strPath[sizet] == '.') sizet++;
  }
  return pnode;
}

// Walking the tree node by node answers what the key path of the same
// named members and elements answers: value, type and length, found or not
// (first of duplicate keys, escapes kept as written, elements that are no
// objects hold no members, an index only on an array).
TEST(COsJson, NodesAnswerWhatTheirKeyPathsAnswer) {
  COsJson json;
  EXPECT_EQ(json.Root(), nullptr);
  const char* szDoc =
      "{a:1,'a':2,'o':{'k':'x','k':'y','\\u006b':3,'list':[{'n':'in'},'s',[7,{'m':8}],{}]},"
      "'q':\"say \\\"hi\\\"\",'t':true,'z':null,\"\xc3\xa9\":'\xe2\x82\xac',\"big\":[1,2,3,4,5,6]}";
  ASSERT_TRUE(json.Load(szDoc, nullptr, false));
  for (const char* szPath :
       {"a", "o", "o.k", "o.\\u006b", "o.list", "o.list[0]", "o.list[0].n", "o.list[1]", "o.list[1].n",
        "o.list[2]", "o.list[2].m", "o.list[3]", "o.list[3].n", "o.list[4]", "o.k[0]", "o[0]", "q", "t", "z",
        "\xc3\xa9", "big[5]", "big[6]", "missing", "a.b", "o.list.n"}) {
    SCOPED_TRACE(szPath);
    const Value value = GetValue(json, szPath);
    const OsJsonNode* pnode = Walk(json, szPath);
    EXPECT_EQ(pnode != nullptr, value.blOk);
    std::vector<char> buf(4096, 'X');
    EPROPERTYTYPE e = PROPERTYTYPE_ARRAY;
    uint32_t u32Length = 99;
    EXPECT_EQ(json.GetNode(pnode, buf.data(), (uint32_t)buf.size(), &e, &u32Length), value.blOk);
    EXPECT_EQ(buf.data(), value.str);
    EXPECT_EQ(e, value.eproperty);
    EXPECT_EQ(u32Length, value.u32Length);
  }
  // Members only of objects, elements only of arrays; the root of an array document.
  EXPECT_EQ(json.Member(json.Member(json.Root(), "a"), "a"), nullptr);
  EXPECT_EQ(json.FirstElement(json.Member(json.Root(), "o")), nullptr);
  EXPECT_EQ(json.NextElement(nullptr), nullptr);
  ASSERT_TRUE(json.Load("[{'a':1}]", nullptr, false));
  EXPECT_EQ(json.Member(json.Root(), "a"), nullptr);
  EXPECT_NE(json.Member(json.FirstElement(json.Root()), "a"), nullptr);
}

}  // namespace

namespace {

uint64_t Fnv1a(const std::string& a_str) {
  uint64_t u64 = 14695981039346656037ull;
  for (unsigned char c : a_str) u64 = (u64 ^ c) * 1099511628211ull;
  return u64;
}

// Every node of a subtree, in document order: its value, type and length as
// read through a buffer of the full size and through ones a byte too small
// for the text and for the terminator, and its members by their keys.
void WalkNodes(COsJson& a_json, const OsJsonNode* a_pnode, int a_iDepth, std::string* a_pstr) {
  std::vector<char> buf(1 << 16, 'X');
  EPROPERTYTYPE e = PROPERTYTYPE_NONE;
  uint32_t u32Length = 0;
  const bool blOk = a_json.GetNode(a_pnode, buf.data(), (uint32_t)buf.size(), &e, &u32Length);
  *a_pstr += std::to_string(a_iDepth) + ":" + std::to_string(blOk) + ":" + std::to_string((int)e) + ":" +
             std::to_string(u32Length) + "=" + buf.data() + "\n";
  for (uint32_t u32Less : {0u, 1u}) {
    if (u32Length < u32Less) continue;
    std::vector<char> small(u32Length + 1 - u32Less + 1, 'X');
    const bool blSmall = a_json.GetNode(a_pnode, small.data(), u32Length + 1 - u32Less, nullptr, nullptr);
    *a_pstr += std::string(" ") + (blSmall ? "fits " : "short ") + small.data() + "\n";
  }
  for (const OsJsonNode* p = a_json.FirstElement(a_pnode); p; p = a_json.NextElement(p))
    WalkNodes(a_json, p, a_iDepth + 1, a_pstr);
  for (const char* szKey : {"id", "name", "k\xc3\xa9y", "tags", "nested", "depth", "value", "esc", "u", "$b_1"}) {
    const OsJsonNode* p = a_json.Member(a_pnode, szKey);
    if (p) WalkNodes(a_json, p, a_iDepth + 1, a_pstr);
  }
}

// Records of every kind of value: keys quoted three ways and bare, strings
// of one- to four-byte characters, escapes kept as written, numbers of every
// form, literals, nested and empty containers.
std::string MixedDocument() {
  std::string str = "{\"items\":[";
  for (int i = 0; i < 400; i++) {
    const std::string n = std::to_string(i);
    str += std::string(i ? ",\n " : "") + "{\"id\":" + n + ",'name':\"item " + n + " caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"," +
           "'k\xc3\xa9y':" + (i % 3 ? "true" : i % 2 ? "false" : "null") + ",\\\"esc\\\":\\\"a\\\\b\\n\\u00e9<&>]]>\\\"," +
           "\"num\":[" + n + ".25,-" + n + "e+3,0," + std::to_string(i * 7919 % 1000) + "E-2]," +
           "\"tags\":['a', \"b\" ,\t\"c" + n + "\"],\"nested\":{\"depth\":{\"value\":\"v" + n + "\",\"u\":{}}},\"e\":[]}";
  }
  return str + "]}";
}

}  // namespace

// A document of every kind of value reads back as it always has: each node
// walked, the key paths, the XML of every naming and escape mode, the dump
// and the edit list (their lengths and digests); texts refused after
// characters of several bytes report the same character positions.
TEST(COsJson, MixedDocumentReadsBackAsPinned) {
  OsLogCapture log;
  const std::string strDoc = MixedDocument();
  COsJson json;
  uint32_t u32Position = 0;
  ASSERT_TRUE(json.Load(strDoc.c_str(), &u32Position, false)) << u32Position << log.Text().substr(0, 2000);
  std::string strWalk;
  WalkNodes(json, json.Root(), 0, &strWalk);
  for (const char* szPath : {"items[399].nested.depth.value", "items[7].k\xc3\xa9y", "items[3].esc", "items[2].name",
                             "items[5].num[1]", "items[0].tags[2]", "items[9].e", "items[9].nested.depth.u", ""}) {
    const Value value = GetValue(json, szPath, 1 << 20);
    strWalk += std::string(szPath) + ":" + std::to_string(value.blOk) + ":" + std::to_string((int)value.eproperty) +
               ":" + std::to_string(value.u32Length) + "=" + value.str.substr(0, 200) + "\n";
  }
  strWalk += std::to_string(json.FindKey("items[].nested.depth.value", 17, 0)) + "\n";
  std::string strXml;
  for (EOSJSONESCAPEMODE e : {OS_JSONESCAPEMODE_CDATA, OS_JSONESCAPEMODE_NONE, OS_JSONESCAPEMODE_ENTITIES})
    for (bool blPlain : {false, true}) strXml += Xml(json, blPlain ? "doc" : nullptr, blPlain ? "row" : nullptr, blPlain, e);
  const std::string strDump = CaptureStdout([&] { json.Dump(true); });
  wchar_t* pwsz = nullptr;
  std::string strEdit;
  ASSERT_TRUE(json.Load("{\"a\":[1,{\"k\":\"caf\xc3\xa9 \xe2\x82\xac\",'n':-2.5e3}],b:null,\"c\":'\\u00e9x'}", nullptr, true));
  ASSERT_TRUE(json.EditMakeString(&pwsz));
  for (const wchar_t* p = pwsz; *p; p++) strEdit += std::to_string((uint32_t)*p) + ",";
  OSMEMFREE(pwsz);
  std::string strRefused;
  for (const char* sz : {"{\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\":[1,2,]}", "['\xc3\xa9\xc3\xa9', x]",
                         "{k\xc3\xa9y\xe2\x82\xac:1}", "['\xe2\x82\xac\\q']", "['\xc3\xa9\x01']",
                         "['\xc2\x85']", "['\xe2\x80\xa8']", "{\xc3\xa9:1}", "[\"\xf0\x9f\x98\x80\" 1]"}) {
    uint32_t u32Pos = 0;
    const bool blOk = json.Load(sz, &u32Pos, false);
    strRefused += std::to_string(blOk) + ":" + std::to_string(u32Pos) + "\n";
  }
  EXPECT_EQ(strWalk.size(), 79067u);
  EXPECT_EQ(Fnv1a(strWalk), 9080833313615376469ull);
  EXPECT_EQ(strXml.size(), 729116u);
  EXPECT_EQ(Fnv1a(strXml), 5203794834828893583ull);
  EXPECT_EQ(strDump.size(), 437504u);
  EXPECT_EQ(Fnv1a(strDump), 5949044920498302456ull);
  EXPECT_EQ(strEdit.size(), 426u);
  EXPECT_EQ(Fnv1a(strEdit), 16395437035321897519ull);
  EXPECT_EQ(strRefused, "0:12\n0:7\n0:2\n0:4\n0:3\n1:0\n1:0\n0:1\n0:5\n");
}

// A text read in place walks as its loaded copy does, whatever is walked to
// first: every node, the key paths, the searches, the XML, the dump; so do
// the deepest nesting taken and the first one refused.
TEST(COsJson, TextReadInPlaceWalksAsItsLoadedCopy) {
  OsLogCapture log;
  const std::string strDoc = MixedDocument();
  // Bytes after the text that would change its reading were they read.
  const std::string strDocument = "<task>" + strDoc + "]]x\"}</task>";
  COsJson jsonCopy, jsonInPlace;
  ASSERT_TRUE(jsonCopy.Load(strDoc.c_str(), nullptr, false));
  ASSERT_TRUE(jsonInPlace.LoadInPlace(strDocument.c_str() + 6, strDoc.size(), nullptr));
  // A deep value first, then its neighbours, then the whole tree.
  for (const char* szPath : {"items[399].nested.depth.value", "items[398].tags[2]", "items[3].esc", "items[0]",
                             "items[2].nested", "items[9].nested.depth.u", "items[400]", "items[1].num[3]", ""}) {
    SCOPED_TRACE(szPath);
    const Value valueCopy = GetValue(jsonCopy, szPath, 1 << 20), valueInPlace = GetValue(jsonInPlace, szPath, 1 << 20);
    EXPECT_EQ(valueInPlace.blOk, valueCopy.blOk);
    EXPECT_EQ(valueInPlace.str, valueCopy.str);
    EXPECT_EQ(valueInPlace.eproperty, valueCopy.eproperty);
    EXPECT_EQ(valueInPlace.u32Length, valueCopy.u32Length);
  }
  std::string strWalkCopy, strWalkInPlace;
  WalkNodes(jsonCopy, jsonCopy.Root(), 0, &strWalkCopy);
  WalkNodes(jsonInPlace, jsonInPlace.Root(), 0, &strWalkInPlace);
  EXPECT_EQ(strWalkInPlace, strWalkCopy);
  const char* const szFind = "items[].nested.depth.value";
  EXPECT_EQ(jsonInPlace.FindKey(szFind, 17, 0), jsonCopy.FindKey(szFind, 17, 0));
  for (EOSJSONESCAPEMODE e : {OS_JSONESCAPEMODE_CDATA, OS_JSONESCAPEMODE_NONE, OS_JSONESCAPEMODE_ENTITIES})
    for (bool blPlain : {false, true})
      EXPECT_EQ(Xml(jsonInPlace, blPlain ? "doc" : nullptr, blPlain ? "row" : nullptr, blPlain, e),
                Xml(jsonCopy, blPlain ? "doc" : nullptr, blPlain ? "row" : nullptr, blPlain, e));
  {
    // A fresh document dumps before anything was walked.
    COsJson jsonFresh;
    ASSERT_TRUE(jsonFresh.LoadInPlace(strDocument.c_str() + 6, strDoc.size(), nullptr));
    EXPECT_EQ(CaptureStdout([&] { jsonFresh.Dump(true); }), CaptureStdout([&] { jsonCopy.Dump(true); }));
  }
  // Arrays nested to the bound and one past it: taken and walked to the
  // innermost value, and refused at the same place with the same messages.
  for (unsigned int uDepth : {OS_JSON_MAXDEPTH, OS_JSON_MAXDEPTH + 1}) {
    SCOPED_TRACE(uDepth);
    const std::string strNested = std::string(uDepth, '[') + "7" + std::string(uDepth, ']');
    const std::string strAround = strNested + "]]";
    uint32_t u32Copy = 0, u32InPlace = 0;
    std::string strLogCopy, strLogInPlace;
    bool blCopy = false, blInPlace = false;
    {
      OsLogCapture logLoad;
      blCopy = jsonCopy.Load(strNested.c_str(), &u32Copy, false);
      strLogCopy = Messages(logLoad.Text());
    }
    {
      OsLogCapture logLoad;
      blInPlace = jsonInPlace.LoadInPlace(strAround.c_str(), strNested.size(), &u32InPlace);
      strLogInPlace = Messages(logLoad.Text());
    }
    EXPECT_EQ(blCopy, uDepth == OS_JSON_MAXDEPTH);
    EXPECT_EQ(blInPlace, blCopy);
    EXPECT_EQ(u32InPlace, u32Copy);
    EXPECT_EQ(strLogInPlace, strLogCopy);
    if (!blCopy) continue;
    const OsJsonNode* pnode = jsonInPlace.Root();
    for (unsigned int u = 1; u < uDepth; u++) pnode = jsonInPlace.FirstElement(pnode);
    std::vector<char> buf(16, 'X');
    const OsJsonNode* pnodeValue = jsonInPlace.FirstElement(pnode);
    EXPECT_TRUE(jsonInPlace.GetNode(pnodeValue, buf.data(), (uint32_t)buf.size(), nullptr, nullptr));
    EXPECT_STREQ(buf.data(), "7");
  }
}
