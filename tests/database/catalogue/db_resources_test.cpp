// Tests of the settings vocabulary and the resource data built from the
// settings table: db_def.h and db_catalogue.h as C++, the compiler sources as
// the system's own XML parser reads them, the shipped LOOKUP read back and
// checked as a table against the expected settings, LABELS (every record in
// all 19 languages, no key twice), the Default header of DATABASE, and the
// model blocks of DBCONFIG.
//
// The shipped entries come from driver.so; until the build embeds them, from
// the compiler's output files; without either the entry tests are skipped.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db_def.h"
#include "db_idbounds.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_cosxml.h"
#include "os_osenv.h"
#include "testpaths.h"
#include "testsupport.h"

using testsupport::ReadFile;

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

const std::string kGenerated = std::string(testsupport::BinaryDir()) + "/database/generated";
const std::string kSources = std::string(testsupport::BinaryDir()) + "/database/dbc";
const std::string kBintags = std::string(testsupport::BinaryDir()) + "/driver/resources";
const std::string kCatalogue = std::string(testsupport::SourceDir()) + "/database/catalogue";
const std::string kExpected = std::string(testsupport::SourceDir()) + "/tests/database/catalogue/lookup_expected.txt";

// ---- The vocabulary as C++ ----------------------------------------------------

struct CatalogueCount {
  int total, machineEnum, machineRange, machineString, cameraEnum, cameraRange, cameraString, windowEnum, windowRange;
};

constexpr CatalogueCount CountCatalogue() {
  CatalogueCount c{};
  const char* containers[] = {
#define DB_CATALOGUE_SETTING(name, id, container, scope) #container "/" #scope,
#include "db_catalogue.h"
#undef DB_CATALOGUE_SETTING
  };
  for (const char* s : containers) {
    c.total++;
    // First letters tell the pair apart: E/R/S then M/C/W after the slash.
    const char* slash = s;
    while (*slash != '/') slash++;
    char k = s[0], sc = slash[1];
    if (sc == 'M') (k == 'E' ? c.machineEnum : k == 'R' ? c.machineRange : c.machineString)++;
    if (sc == 'C') (k == 'E' ? c.cameraEnum : k == 'R' ? c.cameraRange : c.cameraString)++;
    if (sc == 'W') (k == 'E' ? c.windowEnum : c.windowRange)++;
  }
  return c;
}

constexpr CatalogueCount kCount = CountCatalogue();
// The counts by container and scope are checked against lookup_expected.txt
// (DbLookupEntry.CountsByContainerAndScope).
static_assert(kCount.total == DB_SETTING_COUNT && DB_CATALOGUE_COUNT == DB_SETTING_COUNT, "every setting listed");
static_assert(DB_ID_UNDEFINED == 0 && DB_ID_LAST == DB_ID_MAX + 1 && DB_ID_ACDLEARNMODE == 1 && DB_ID_XRESOLUTION == 318 &&
                  DB_IDS == DB_ID_LAST + 1 && DB_SETTING_COUNT + DB_ID_GAP_COUNT == DB_ID_MAX,
              "ids");
static_assert(DB_BIN_SEARCH == 0 && DB_BIN_MACHINE == 1 && DB_BIN_COLOR_REAR == 5 && DB_BIN_LAST == 6, "bins");
static_assert(DB_CONTAINERTYPE_RANGE == 1 && DB_CONTAINERTYPE_ENUM == 2 && DB_CONTAINERTYPE_STRING == 3, "containers");
static_assert(DB_ACCESS_READONLY == 3 && DB_ACCESS_READWRITE == 4 && DB_ACCESS_ENABLED == 8, "access");
static_assert(DB_DEVICEDATA_FWADFFLATBED == 4 && DB_DEVICEDATA_FWADFFLATBEDTAPIR == 0x40, "device data");
static_assert(DB_GROUP_ADF == 0x1 && DB_GROUP_STAMP == 0x40000000, "groups");
// Value names: the boolean trap (FALSE 1, TRUE 2), AUTOSCAN's inverted
// lexicons, the names that are not the lexicon in capitals, and the
// templates of IMAGEADDRESSTEMPLATES_PREV borrowed from IMAGEADDRESSTEMPLATES.
static_assert(DB_ID_ADFUNIQUE_ENUM_FALSE == 1 && DB_ID_ADFUNIQUE_ENUM_TRUE == 2, "booleans");
static_assert(DB_ID_AUTOSCAN_ENUM_FALSE == 1 && DB_ID_AUTOSCAN_ENUM_TRUE == 2, "autoscan");
static_assert(DB_ID_BARCODETYPE_ENUM_3OF9 == 1 && DB_ID_XRESOLUTION_ENUM_300_DPI == 9, "value names");
static_assert(DB_ID_HALFTONES_ENUM_3LEVELSCREEN == 4 && DB_ID_HALFTONES_ENUM_ED3LEVELSCREEN == 13, "halftones");
static_assert(DB_ID_WINDOWBIN_ENUM_BASE_BITONAL_FRONT == 0 && DB_ID_WINDOWBIN_ENUM_8_COLOR_REAR == 0x23, "windowbin");
static_assert(DB_ID_IMAGEADDRESSTEMPLATES_ENUM_1 == 3, "templates");
static_assert(sizeof(EDBID_IMAGEADDRESSTEMPLATES_PREV) == sizeof(EDBID_IMAGEADDRESSTEMPLATES), "borrowed");
static_assert(DB_ID_FIRMWARE_ENUM_ADF == 1 && DB_ID_FIRMWARE_ENUM_BOTH == 3, "firmware");

// ---- Reading XML with the system's parser -------------------------------------

struct Node {
  int depth;
  std::string name;
  std::string content;  // leaves only
  bool leaf;
};

void Walk(COsXml& xml, int depth, std::vector<Node>& out) {
  std::vector<char> buffer(1 << 16);
  do {
    char name[128] = "";
    xml.NodeGetName(name, sizeof name);
    size_t at = out.size();
    out.push_back(Node{depth, name, "", false});
    xml.NodePush();
    if (xml.NodeChild() == OS_STS_SUCCESS) {
      Walk(xml, depth + 1, out);
    } else {
      buffer[0] = 0;
      out[at].leaf = true;
      if (xml.NodeGetContent(buffer.data(), (int)buffer.size(), false) == OS_STS_SUCCESS) out[at].content = buffer.data();
    }
    xml.NodePop();
  } while (xml.NodeSibling() == OS_STS_SUCCESS);
}

// The elements of a text in document order; empty when it does not load.
std::vector<Node> Parse(const std::string& text, COsXml* keep = nullptr) {
  std::vector<Node> out;
  COsXml local;
  COsXml& xml = keep ? *keep : local;
  xml.SetAtomIncrement(0x4000);
  const char* p = text.c_str();
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) p += 3;
  if (xml.DocumentLoad(p) != OS_STS_SUCCESS) return out;
  xml.NodeRewind();
  Walk(xml, 0, out);
  return out;
}

// One shipped entry: from driver.so, else the compiler's output file.
std::string Shipped(const char* entry, const char* bintag) {
  COsResource r;
  if (r.Open(testsupport::DriverSo(), entry, OS_RESOURCETYPE_DATA) == OS_STS_SUCCESS) {
    std::string s(static_cast<const char*>(r.GetPointer()), (size_t)r.GetSize());
    r.Close();
    return s;
  }
  return ReadFile(kBintags + "/" + bintag);
}

#define SHIPPED_OR_SKIP(var, entry, bintag)                                          \
  const std::string var = Shipped(entry, bintag);                                    \
  if (var.empty()) GTEST_SKIP() << entry " is neither in driver.so nor in " bintag;

struct Expected {
  std::string name, container, scope, lexicon, twain;
  unsigned id, group;
  int count;  // -1: no item block
};

std::vector<Expected> ReadExpected() {
  std::vector<Expected> v;
  std::istringstream in(ReadFile(kExpected));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    Expected e;
    std::string group, count;
    f >> e.name >> e.id >> e.container >> e.scope >> e.lexicon >> e.twain >> group >> count;
    if (e.lexicon == "-") e.lexicon.clear();
    if (e.twain == "-") e.twain.clear();
    e.group = (unsigned)std::strtoul(group.c_str(), nullptr, 16);
    e.count = count == "-" ? -1 : std::atoi(count.c_str());
    v.push_back(e);
  }
  return v;
}

std::string Hex6(size_t a_n) {
  char sz[32];
  snprintf(sz, sizeof sz, "%06zx", a_n);
  return sz;
}

std::string Attribute(const std::string& text, const char* name) {
  std::string key = std::string(name) + "='";
  size_t at = text.find(key);
  if (at == std::string::npos || at > 200) return "";
  return text.substr(at + key.size(), 6);
}

// ---- LOOKUP --------------------------------------------------------------------

struct Record {
  std::string name, lexicon, twain;
  unsigned id = 0, group = 0;
  bool block = false;
  std::vector<std::pair<unsigned, std::string>> items;  // value, lexicon
  std::vector<std::string> itemNames;
};

std::vector<Record> ReadLookup(const std::string& text) {
  std::vector<Record> records;
  std::vector<Node> nodes = Parse(text);
  for (size_t i = 1; i < nodes.size(); i++) {
    const Node& n = nodes[i];
    auto hex = [&](const std::string& s) { return (unsigned)std::strtoul(s.c_str(), nullptr, 16); };
    if (n.depth == 1 && n.name == "a") {
      records.emplace_back();
      records.back().name = n.content;
    }
    if (records.empty()) continue;
    Record& r = records.back();
    if (n.depth == 1 && n.name == "b") r.id = hex(n.content);
    if (n.depth == 1 && n.name == "c") r.lexicon = n.content;
    if (n.depth == 1 && n.name == "k") r.group |= hex(n.content);
    if (n.depth == 1 && n.name == "l") r.twain = n.content;
    if (n.depth == 1 && n.name == "Z") r.block = true;
    if (n.depth == 2 && n.name == "l") r.itemNames.push_back(n.content);
    if (n.depth == 2 && n.name == "m") r.items.push_back({hex(n.content), ""});
    if (n.depth == 2 && n.name == "n" && !r.items.empty()) r.items.back().second = n.content;
  }
  return records;
}

const Record* Find(const std::vector<Record>& records, const std::string& name) {
  for (const Record& r : records)
    if (r.name == "DB_ID_" + name) return &r;
  return nullptr;
}

// The first item of a record with a lexicon, as the lookup's search finds it.
long FindLexicon(const Record* r, const std::string& lexicon) {
  if (!r) return -1;
  for (const auto& item : r->items)
    if (item.second == lexicon) return (long)item.first;
  return -1;
}

TEST(DbLookupEntry, MatchesTheExpectedSettingsTable) {
  SHIPPED_OR_SKIP(text, "LOOKUP", "lookup.bintag");
  std::vector<Record> records = ReadLookup(text);
  std::vector<Expected> expected = ReadExpected();
  // The expected table lists every setting of the catalogue once.
  ASSERT_EQ(expected.size(), (size_t)DB_SETTING_COUNT) << "a line of lookup_expected.txt per row of db_settings.tsv";
  ASSERT_EQ(records.size(), expected.size());
  int expectedItems = 0;
  std::map<unsigned, int> groupCounts;
  for (const Expected& e : expected) {
    expectedItems += e.count < 0 ? 0 : e.count;
    groupCounts[e.group]++;
  }
  // The head counts the records and the items, each less one.
  EXPECT_EQ(Attribute(text, "records"), Hex6(expected.size() - 1));
  EXPECT_EQ(Attribute(text, "enums"), Hex6(expectedItems - 1));

  std::map<unsigned, const Record*> byId;
  int items = 0;
  for (const Record& r : records) {
    EXPECT_TRUE(byId.emplace(r.id, &r).second) << "id twice: " << r.id;
    items += (int)r.items.size();
    EXPECT_EQ(r.items.size(), r.itemNames.size()) << r.name;
  }
  EXPECT_EQ(items, expectedItems);
  std::map<unsigned, int> perGroup;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(byId.count(e.id), 1u);
    const Record& r = *byId[e.id];
    EXPECT_EQ(r.name, "DB_ID_" + e.name);
    EXPECT_EQ(r.lexicon, e.lexicon);
    EXPECT_EQ(r.twain, e.twain);
    EXPECT_EQ(r.group, e.group);
    EXPECT_EQ(r.block, e.count >= 0);
    EXPECT_EQ((int)r.items.size(), e.count < 0 ? 0 : e.count);
    perGroup[r.group]++;
  }
  EXPECT_EQ(perGroup, groupCounts);
}

// The catalogue's creation table holds as many settings of each container
// and scope as the expected table.
TEST(DbLookupEntry, CountsByContainerAndScope) {
  CatalogueCount c{};
  for (const Expected& e : ReadExpected()) {
    c.total++;
    const char k = e.container.empty() ? '?' : e.container[0];
    int* aCounts[3][3] = {{&c.machineEnum, &c.machineRange, &c.machineString},
                          {&c.cameraEnum, &c.cameraRange, &c.cameraString},
                          {&c.windowEnum, &c.windowRange, nullptr}};
    const int iScope = e.scope == "machine" ? 0 : e.scope == "camera" ? 1 : e.scope == "window" ? 2 : -1;
    const int iKind = k == 'e' ? 0 : k == 'r' ? 1 : k == 's' ? 2 : -1;
    ASSERT_TRUE(iScope >= 0 && iKind >= 0 && aCounts[iScope][iKind]) << e.name;
    (*aCounts[iScope][iKind])++;
  }
  const int aExpected[] = {c.total,      c.machineEnum, c.machineRange, c.machineString, c.cameraEnum,
                           c.cameraRange, c.cameraString, c.windowEnum, c.windowRange};
  const int aCatalogue[] = {kCount.total,       kCount.machineEnum, kCount.machineRange,
                            kCount.machineString, kCount.cameraEnum,  kCount.cameraRange,
                            kCount.cameraString,  kCount.windowEnum,  kCount.windowRange};
  for (size_t i = 0; i < sizeof aExpected / sizeof aExpected[0]; i++) EXPECT_EQ(aCatalogue[i], aExpected[i]) << i;
}

TEST(DbLookupEntry, OrderAndTellingValues) {
  SHIPPED_OR_SKIP(text, "LOOKUP", "lookup.bintag");
  std::vector<Record> records = ReadLookup(text);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front().name, "DB_ID_ACDLEARNMODE");
  for (size_t i = 1; i < records.size(); i++) {
    if (records[i].name == "DB_ID_FLATBEDMULTIDOCLOCATE") {
      EXPECT_EQ(records[i - 1].name, "DB_ID_MINIMUMWIDTH");
      continue;
    }
    const std::string& before =
        records[i - 1].name == "DB_ID_FLATBEDMULTIDOCLOCATE" ? records[i - 2].name : records[i - 1].name;
    EXPECT_LT(before, records[i].name);
  }
  struct Case {
    const char* setting;
    const char* lexicon;
    long value;
  } cases[] = {
      {"XRESOLUTION", "300_dpi", 9},     {"JPEGQUALITY", "good", 12},         {"HALFTONES", "3levelscreen", 4},
      {"WINDOWBIN", "rearcolor_08", 0x23}, {"WINDOWBIN", "rearbitonal_08", 0x21}, {"AUTOSCAN", "true", 1},
      {"ADFSEPARATION", "on", 2},        {"LANGUAGE", "mb_nor", 84},          {"WINDOW", "base", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(FindLexicon(Find(records, c.setting), c.lexicon), c.value);
  }
  const Record* compression = Find(records, "COMPRESSION");
  ASSERT_TRUE(compression && !compression->items.empty());
  EXPECT_EQ(compression->items[0].first, 13u);
  EXPECT_EQ(compression->items[0].second, "bitfields");
  const Record* autocolor = Find(records, "AUTOCOLORCONTENT");
  ASSERT_TRUE(autocolor && !autocolor->items.empty());
  EXPECT_EQ(autocolor->items[0].first, 5u);
  const Record* windowbin = Find(records, "WINDOWBIN");
  ASSERT_TRUE(windowbin);
  std::set<std::string> lexicons;
  for (const auto& item : windowbin->items) lexicons.insert(item.second);
  EXPECT_EQ(lexicons.size(), 44u);
  EXPECT_EQ(windowbin->itemNames.back(), "DB_ID_WINDOWBIN_ENUM_10_COLOR_REAR");
  const Record* prev = Find(records, "IMAGEADDRESSTEMPLATES_PREV");
  ASSERT_TRUE(prev && !prev->itemNames.empty());
  EXPECT_EQ(prev->itemNames[0], "DB_ID_IMAGEADDRESSTEMPLATES_ENUM_1");
  const Record* barcode = Find(records, "BARCODETYPE");
  ASSERT_TRUE(barcode && !barcode->itemNames.empty());
  EXPECT_EQ(barcode->itemNames[0], "DB_ID_BARCODETYPE_ENUM_3OF9");
  const Record* message6 = Find(records, "PRINTERWRITESEQUENCEMESSAGE6");
  ASSERT_TRUE(message6);
  EXPECT_TRUE(message6->block);
  EXPECT_TRUE(message6->items.empty());
}

// A header line as the compiler's reader splits it: leading blanks and tabs
// skipped, the name up to the first blank. "form" tells whether the rest is
// exactly " = ", a decimal number (device-data masks: "0x" and eight
// hexadecimal digits) and a comma.
struct HeaderLine {
  std::string text, name;
  bool form;
  long value;
};

std::vector<HeaderLine> ReadHeader(const std::string& path, const char* prefix) {
  std::vector<HeaderLine> out;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, std::strlen(prefix), prefix) != 0) continue;
    size_t blank = line.find(' ', start);
    HeaderLine h{line, line.substr(start, blank == std::string::npos ? std::string::npos : blank - start), false, 0};
    if (blank != std::string::npos && line.compare(blank, 3, " = ") == 0) {
      bool hex = h.name.compare(0, 14, "DB_DEVICEDATA_") == 0;
      const char* digits = line.c_str() + blank + 3;
      char* end = nullptr;
      if (hex && std::strncmp(digits, "0x", 2) == 0) {
        h.value = std::strtol(digits + 2, &end, 16);
        h.form = end == digits + 10;
      } else if (!hex) {
        h.value = std::strtol(digits, &end, 10);
        h.form = end != digits;
      }
      h.form = h.form && std::string(end) == ",";
    }
    out.push_back(h);
  }
  return out;
}

// LANGUAGE's values are the ids of the locale's language table: each item's
// value is the id of OS_LANGUAGE_<lexicon in capitals>, read from the header
// line as the compiler reads it. The one spelling that differs is the
// Norwegian Bokmal item "mb_nor" against the locale's "nb_nor".
TEST(DbLookupEntry, LanguageValuesAreTheLocaleIds) {
  SHIPPED_OR_SKIP(text, "LOOKUP", "lookup.bintag");
  std::map<std::string, long> locale;
  for (const HeaderLine& h : ReadHeader(kGenerated + "/os_coslocale.h", "OS_LANGUAGE_")) {
    EXPECT_TRUE(h.form) << h.text;
    EXPECT_TRUE(locale.emplace(h.name, h.value).second) << h.text;
  }
  EXPECT_EQ(locale.size(), 132u);
  EXPECT_EQ(locale["OS_LANGUAGE_LAST"], 131);
  std::vector<Record> records = ReadLookup(text);
  const Record* language = Find(records, "LANGUAGE");
  ASSERT_TRUE(language);
  EXPECT_EQ(language->items.size(), 130u);
  for (const auto& item : language->items) {
    std::string code = item.second == "mb_nor" ? "nb_nor" : item.second;
    for (char& c : code) c = (char)std::toupper((unsigned char)c);
    EXPECT_EQ(locale["OS_LANGUAGE_" + code], (long)item.first) << item.second;
  }
}

// Every line of db_def.h that carries a DB_ name and '=' has the one form the
// compiler's header reader takes: the name, a blank, '=', a blank, a decimal
// number (device-data masks: "0x" and eight hexadecimal digits) and a comma.
TEST(DbVocabulary, HeaderLinesHaveTheFormTheCompilerReads) {
  std::set<std::string> names;
  std::vector<HeaderLine> lines = ReadHeader(kGenerated + "/db_def.h", "DB_");
  for (const HeaderLine& h : lines) {
    EXPECT_TRUE(h.form) << h.text;
    EXPECT_TRUE(names.insert(h.name).second) << "defined twice: " << h.name;
  }
  // The ids with UNDEFINED and LAST, 7 bins, 9 access levels, 2 data types,
  // 4 containers, 6 device masks, 20 groups and the value names.
  EXPECT_GT(lines.size(), DB_SETTING_COUNT + 2u + 7 + 9 + 2 + 4 + 6 + 20 + 1300);
}

// ---- LABELS --------------------------------------------------------------------

const char* const kLanguages[] = {"en_usa", "ar_arb", "ch_chn", "ch_twn", "cs_cze", "de_deu", "el_grc",
                                  "es_esp", "fr_fra", "hu_hun", "it_ita", "jp_jpn", "ko_kor", "nl_nld",
                                  "pl_pol", "pt_bra", "ro_rom", "ru_rus", "tr_tur"};

TEST(DbLabelsEntry, EveryRecordHasAllLanguagesAndNoKeyTwice) {
  SHIPPED_OR_SKIP(text, "LABELS", "labels.bintag");
  std::vector<Node> nodes = Parse(text);
  ASSERT_FALSE(nodes.empty());
  // The language table: the key column, then the 19 languages in order with
  // their column numbers, then <endlangs>.
  size_t i = 1;
  ASSERT_EQ(nodes[i].name, "a");
  i++;
  for (int column = 1; column <= 19; column++, i++) {
    ASSERT_EQ(nodes[i].name, kLanguages[column - 1]);
    char want[8];
    std::snprintf(want, sizeof want, ",%x", column);
    EXPECT_NE(nodes[i].content.find(want), std::string::npos) << nodes[i].content;
  }
  ASSERT_EQ(nodes[i++].name, "endlangs");
  std::set<std::string> keys;
  std::map<std::string, std::vector<std::string>> texts;
  for (; i < nodes.size(); i += 20) {
    ASSERT_EQ(nodes[i].name, "a") << "after " << nodes[i - 1].content;
    ASSERT_TRUE(keys.insert(nodes[i].content).second) << "key twice: " << nodes[i].content;
    for (int column = 1; column <= 19; column++) {
      ASSERT_LT(i + column, nodes.size());
      ASSERT_EQ(nodes[i + column].name, std::string(1, (char)('b' + column))) << nodes[i].content;
      texts[nodes[i].content].push_back(nodes[i + column].content);
    }
  }
  EXPECT_EQ(std::strtoul(Attribute(text, "records").c_str(), nullptr, 16), keys.size() + 1);
  ASSERT_EQ(texts.count("tooltip_help"), 1u);
  EXPECT_EQ(texts["tooltip_help"][0], "Help");
  EXPECT_EQ(texts["tooltip_help"][5], "Hilfe");
  // Display names of settings and values hang on these keys.
  for (const char* key : {"imageresolutionx", "enum_imageresolutionx_300_dpi", "enum_windowtag_rearcolor_08",
                          "printer", "enum_printer_none", "mainform", "E_EXCEEDSMAXIMUM", "enum_ecdo_(none)"})
    EXPECT_EQ(keys.count(key), 1u) << key;
}

// ---- DATABASE ------------------------------------------------------------------

TEST(DbDatabaseEntry, HeaderIsTheDefaultProfileAndRecordsFollowTheCatalogue) {
  SHIPPED_OR_SKIP(text, "DATABASE", "database.bintag");
  std::vector<Node> nodes = Parse(text);
  ASSERT_GT(nodes.size(), 2u);
  ASSERT_EQ(nodes[1].name, "H");
  std::map<std::string, std::string> header;
  size_t i = 2;
  for (; i < nodes.size() && nodes[i].depth == 2; i++) header[nodes[i].name] = nodes[i].content;
  EXPECT_EQ(header["id"], "Default");
  EXPECT_EQ(header["profileid"], "20060526175022900");
  EXPECT_EQ(header["driverversion"], "01000000");
  EXPECT_EQ(header["group"], "profileall");
  EXPECT_EQ(header["readonly"], "false");
  EXPECT_EQ(header["hidden"], "false");
  EXPECT_EQ(header["graphicfilename"], "default.png");
  int names = 0;
  for (const auto& kv : header)
    if (kv.first.compare(0, 2, "l_") == 0) {
      names++;
      EXPECT_EQ(kv.second, "Default") << kv.first;
    }
  EXPECT_EQ(names, 21);

  // Records: E/R/S as the container, M for machine scope, BF and CF else.
  std::map<unsigned, Expected> expected;
  for (const Expected& e : ReadExpected()) expected[e.id] = e;
  std::set<unsigned> seen;
  for (; i < nodes.size(); i++) {
    if (nodes[i].depth != 1) continue;
    const std::string& kind = nodes[i].name;
    ASSERT_TRUE(kind == "E" || kind == "R" || kind == "S") << kind;
    ASSERT_EQ(nodes[i + 1].name, "a");
    unsigned id = (unsigned)std::strtoul(nodes[i + 1].content.c_str(), nullptr, 16);
    ASSERT_EQ(expected.count(id), 1u) << id;
    const Expected& e = expected[id];
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(seen.insert(id).second);
    EXPECT_EQ(kind, e.container == "enum" ? "E" : e.container == "range" ? "R" : "S");
    std::string bins;
    for (size_t j = i + 1; j < nodes.size() && nodes[j].depth >= 2; j++)
      if (nodes[j].depth == 2 && !nodes[j].leaf) bins += nodes[j].name + " ";
    EXPECT_EQ(bins, e.scope == "machine" ? "M " : "BF CF ");
  }
  EXPECT_EQ(seen.size(), expected.size());
  EXPECT_EQ(Attribute(text, "records"), Hex6(expected.size() - 1));
}

// The records that the rows of the Default profile and the road from open
// to scan depend on, as whole texts.
TEST(DbDatabaseEntry, TellingRecords) {
  SHIPPED_OR_SKIP(text, "DATABASE", "database.bintag");
  const char* const rows[] = {
      // WINDOW: window 0 only, device data 0; WINDOWBIN: the four bins of window 0.
      "<E><a>139</a><b>1</b><c>0</c><M><d>4</d><e>0</e><f>0</f></M></E>",
      "<E><a>13a</a><b>1</b><c>0</c><M><d>4</d><e>0</e><f>0</f><f>2</f><f>1</f><f>3</f></M></E>",
      "<E><a>6</a><b>1</b><c>0</c><M><d>4</d><e>1</e><f>2</f><f>1</f></M></E>",
      "<R><a>12f</a><b>1</b><c>4</c><M><d>4</d><e>2</e><f>0</f><g>78</g><h>1</h></M></R>",
      "<R><a>37</a><b>1</b><c>4</c><BF><d>4</d><e>0</e><f>ffffffce</f><g>32</g><h>1</h></BF>"
      "<CF><d>4</d><e>0</e><f>ffffffce</f><g>32</g><h>1</h></CF></R>",
      "<R><a>6f</a><b>1</b><c>4</c><BF><d>5</d><e>4b0</e><f>4b0</f><g>9f60</g><h>c</h></BF>"
      "<CF><d>5</d><e>4b0</e><f>4b0</f><g>9f60</g><h>c</h></CF></R>",
      "<E><a>13d</a><b>1</b><c>0</c><BF><d>3</d><e>3</e><f>3</f></BF><CF><d>3</d><e>3</e><f>3</f></CF></E>",
      "<S><a>b4</a><b>2</b><c>4</c><M><d>4</d><e>ff</e><f><![CDATA[ding.wav]]></f></M></S>",
      // IMAGEFORMAT: bitonal bins bw, colour bins gray and colour (default
      // colour); CAMERAENABLE: the bitonal window on, so that a window is sent.
      "<E><a>89</a><b>1</b><c>4</c><BF><d>4</d><e>1</e><f>1</f></BF><CF><d>4</d><e>3</e><f>2</f><f>3</f></CF></E>",
      "<E><a>29</a><b>1</b><c>0</c><BF><d>4</d><e>2</e><f>1</f><f>2</f></BF><CF><d>4</d><e>1</e><f>1</f><f>2</f></CF></E>",
      "<E><a>6a</a><b>1</b><c>0</c><M><d>4</d><e>1</e><f>1</f><f>2</f></M></E>",
      "<S><a>3a</a><b>2</b><c>0</c><M><d>4</d><e>ff</e><f><![CDATA[device]]></f></M></S>",
      // PHYSICALWIDTH read-only at 12 inches; ORIENTATION disabled with 1 and 4.
      "<R><a>d1</a><b>1</b><c>0</c><M><d>3</d><e>3840</e><f>3840</f><g>3840</g><h>0</h></M></R>",
      "<E><a>b7</a><b>1</b><c>0</c><BF><d>1</d><e>1</e><f>1</f><f>4</f></BF><CF><d>1</d><e>1</e><f>1</f><f>4</f></CF></E>",
  };
  for (const char* row : rows) EXPECT_NE(text.find(row), std::string::npos) << row;
}

// ---- The compiler sources and DBCONFIG, read by the system's parser -------------

TEST(DbSources, LoadWithTheSystemsParser) {
  struct Source {
    const char* file;
    const char* root;
    const char* child;
    size_t children;
  } sources[] = {{"lookup.dbc", "lookup_dbc", "item", DB_SETTING_COUNT},
                 {"database.dbc", "db", nullptr, DB_SETTING_COUNT + 1},
                 {"labels.dbc", "labels", "item", 0}};
  for (const Source& s : sources) {
    SCOPED_TRACE(s.file);
    std::string text = ReadFile(kSources + "/" + s.file);
    ASSERT_FALSE(text.empty());
    std::vector<Node> nodes = Parse(text);
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes[0].name, s.root);
    size_t top = 0;
    for (const Node& n : nodes)
      if (n.depth == 1) {
        top++;
        if (s.child) {
          EXPECT_EQ(n.name, s.child);
        }
      }
    if (s.children) {
      EXPECT_EQ(top, s.children);
    }
    EXPECT_GT(top, 0u);
  }
}

// The text of one DBCONFIG block as the model configuration finds it.
std::string Block(const std::string& dbconfig, const std::string& name) {
  std::vector<char> out(dbconfig.size() + 1);
  std::string start = "<" + name + ">", end = "</" + name + ">";
  if (!COsXml::GetContent(dbconfig.c_str(), start.c_str(), end.c_str(), out.data(), out.size(), true, false)) return "";
  return out.data();
}

std::map<std::string, std::vector<std::string>> Inquiry(const std::string& block) {
  std::map<std::string, std::vector<std::string>> items;
  size_t from = block.find("<reportinquiry>"), to = block.find("</reportinquiry>");
  if (from == std::string::npos || to == std::string::npos) return items;
  std::vector<Node> nodes = Parse(block.substr(from, to + 16 - from));
  std::string id;
  for (const Node& n : nodes) {
    if (n.depth == 1) id.clear();
    if (n.depth == 2 && n.name == "id") {
      id = n.content;
      items[id];
    }
    if (n.depth == 2 && (n.name == "value" || n.name == "rangemin" || n.name == "rangemax"))
      items[id].push_back(n.name == "value" ? n.content : n.name + "=" + n.content);
  }
  return items;
}

TEST(DbConfigEntry, BlocksOfTheSimulatedModels) {
  std::string text = Shipped("DBCONFIG", "none");
  if (text.empty()) text = ReadFile(kCatalogue + "/dbconfig.xml");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find("<!--"), std::string::npos);
  EXPECT_EQ(text.find('"'), std::string::npos);

  auto common = Inquiry(Block(text, "common"));
  EXPECT_EQ(common["componenttab"], std::vector<std::string>({"level2.5"}));
  EXPECT_EQ(common["eolmode"], std::vector<std::string>({"eolmode1"}));
  EXPECT_EQ(common["zoomtofitwidth"], std::vector<std::string>({"rangemax=17700"}));
  EXPECT_EQ(common.count("rodadrivername"), 1u);
  EXPECT_EQ(common.count("documentmediatypeperside"), 1u);

  std::string model = Block(text, "SIMDUPLEX1");
  EXPECT_EQ(model.find("<db>"), std::string::npos);
  auto sim = Inquiry(model);
  EXPECT_EQ(sim["sheetwidth"], std::vector<std::string>({"rangemin=1200", "rangemax=14400"}));
  EXPECT_EQ(sim["sheetheight"], std::vector<std::string>({"rangemin=1200", "rangemax=40800"}));
  EXPECT_EQ(sim["imageformat"], std::vector<std::string>({"bw", "rgb_24", "gray_8"}));
  EXPECT_EQ(sim["cameratype"], std::vector<std::string>({"front", "rear"}));
  EXPECT_EQ(sim["papersource"], std::vector<std::string>({"adf"}));
  EXPECT_FALSE(sim["imagecroppingmode"].empty());
  EXPECT_FALSE(sim["adfhandling"].empty());
  EXPECT_FALSE(sim["multifeedresponse"].empty());

  // The override block: a reportinquiry and a <db> whose value names are
  // names of db_def.h.
  std::string over = Block(text, "SIMOVERRIDE1");
  auto overInquiry = Inquiry(over);
  EXPECT_EQ(overInquiry.count("sheetwidth"), 1u);
  size_t db = over.find("<db>");
  ASSERT_NE(db, std::string::npos);
  std::string dbText = over.substr(db, over.find("</db>") + 5 - db);
  std::vector<Node> dbNodes = Parse(dbText);
  ASSERT_FALSE(dbNodes.empty());
  std::string header = ReadFile(kGenerated + "/db_def.h");
  for (const Node& n : dbNodes)
    if (n.name == "default" && n.content.compare(0, 6, "DB_ID_") == 0) {
      EXPECT_NE(header.find("  " + n.content + " = "), std::string::npos) << n.content;
    }
  EXPECT_NE(dbText.find("DB_ID_XRESOLUTION_ENUM_300_DPI"), std::string::npos);
}

}  // namespace
