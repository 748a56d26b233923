// drv_cdbc_impl.h: the private state of the database compiler and the
// helpers its source files share (not part of the public interface).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "os_coslog.h"
#include "os_cosxml.h"
#include "os_def.h"

// Every message of the compiler goes to the log under one source name.
#define DBCLOG(flag, ...) OSLOGAT("drv_dbcentry.cpp", __LINE__, flag, __VA_ARGS__)

namespace dbc {

constexpr size_t kPath = 512;
constexpr size_t kTarget = 32;
constexpr size_t kTaskName = 64;
constexpr size_t kTaskContent = 1024;
// Symbol names longer than this cannot be vocabulary names; such lines are skipped.
constexpr size_t kSymbolName = 128;
constexpr int kSymbols = 8192;
constexpr int kLanguageSymbols = 1024;
// Includes: names per source tree, nesting, and the length of one name.
constexpr int kIncludes = 64;
constexpr int kIncludeDepth = 8;
constexpr int kIncludeOpens = 256;
constexpr size_t kIncludeName = 256;
constexpr size_t kIncludeAttribute = 8192;
constexpr int kMergeIds = 8192;
// Each output is built in at most 2 MiB; a source file may be 16 MiB.
constexpr size_t kOutputMax = 0x200000;
constexpr size_t kSourceMax = 0x1000000;
// Work records of the database step.
constexpr int kBins = 16;
constexpr int kListValues = 128;
constexpr size_t kDefaultString = 1024;
constexpr size_t kIdText = 256;
constexpr size_t kValueText = 512;
// Labels.
constexpr size_t kLabelText = 8192;
constexpr size_t kLabelName = 64;
constexpr int kLanguages = 19;
constexpr int kLanguageFirst = 0x63;

// Where a symbol came from; searches never look at it, 0 marks a free entry.
enum EDBTAGTYPE : int {
  DBC_TAG_FREE = 0,
  DBC_TAG_ACCESS = 257,
  DBC_TAG_DATATYPE = 258,
  DBC_TAG_FAMILY = 259,
  DBC_TAG_INTERFACE = 260,
  DBC_TAG_SET = 261,
  DBC_TAG_CURRENTVALUE = 262,
  DBC_TAG_DEFAULTVALUE = 263,
  DBC_TAG_CURRENTRANGE = 264,
  DBC_TAG_DEFAULTRANGE = 265,
  DBC_TAG_CURRENTENUM = 266,
  DBC_TAG_DEFAULTENUM = 267,
  DBC_TAG_CURRENTSTRING = 268,
  DBC_TAG_DEFAULTSTRING = 269,
  DBC_TAG_MAXSTRINGSIZE = 270,
  DBC_TAG_DEVICEDATA = 271,
  DBC_TAG_EDBID = 513,
  DBC_TAG_EDBBIN = 514,
  DBC_TAG_EDBCONTAINERTYPE = 515,
  DBC_TAG_EDBDATATYPE = 516,
  DBC_TAG_EDBACCESS = 517,
  DBC_TAG_ENUM = 518,
  DBC_TAG_EDBDEVICEDATA = 519,
  DBC_TAG_EDBGROUP = 520,
  DBC_TAG_BOOLEAN = 770,
};

struct DbcSymbol {
  char szName[kSymbolName];
  int32_t lValue;
  int32_t edbtagtype;  // EDBTAGTYPE
};

// A symbol table on the heap, grown as symbols come up to its bound: a task
// holds a few hundred of the thousands it may (all zero: empty).
struct DbcSymbols {
  DbcSymbol* p;
  int lCount;
  int lCapacity;
};

// A heap text that grows up to sizetMax characters (always terminated).
struct DbcText {
  char* psz;
  size_t sizetLength;
  size_t sizetCapacity;
  size_t sizetMax;
};

// Appends a_sizet characters: OS_STS_SUCCESS; OS_STS_NOMEMORY when the text
// would pass its bound or memory runs out (the text is left as it was).
EOSSTS TextAppend(DbcText* a_pdbctext, const char* a_sz, size_t a_sizet);
EOSSTS TextAppend(DbcText* a_pdbctext, const char* a_sz);
EOSSTS TextAppendf(DbcText* a_pdbctext, const char* a_szFormat, ...) __attribute__((format(printf, 2, 3)));
// Appends a source text so that it cannot end or add records: wrapped in
// CDATA when a_blCdata or when it holds '<', '>' or '&', with every "]]>"
// split across two sections.
EOSSTS TextAppendSafe(DbcText* a_pdbctext, const char* a_sz, bool a_blCdata);
void TextFree(DbcText* a_pdbctext);
// The head "<root bytes='@11111' records='@22222' enums='@33333'>", and its
// placeholders patched in place with six hexadecimal digits: the length of
// the whole text, the records and the values (each a count minus one).
EOSSTS HeadOpen(DbcText* a_pdbctext, const char* a_szRoot);
EOSSTS HeadClose(DbcText* a_pdbctext, long a_lRecords, long a_lEnums);
// Logs an output that passed kOutputMax (OS_STS_NOMEMORY); returns a_eossts.
EOSSTS TextStatus(EOSSTS a_eossts, const char* a_szStep);

// Writes a message to standard output (flushed): what build tools check.
void Print(const char* a_szFormat, ...) __attribute__((format(printf, 1, 2)));

// folder + "/" + name into a_szOut (kPath); false when it does not fit.
bool JoinPath(char* a_szOut, const char* a_szFolder, const char* a_szName);
// A plain file name: not empty, no '/', not "." or "..", at most kIncludeName - 1.
bool IsPlainName(const char* a_szName);
// Reads a regular file (never through a link) whole into a new buffer with a
// terminator; a leading UTF-8 byte-order mark is dropped when a_blBom.
// OS_STS_SUCCESS; OS_STS_FILENOTFOUND; OS_STS_FAIL (not a regular file,
// too large, read error); OS_STS_NOMEMORY. The caller frees *a_ppsz with free().
EOSSTS ReadWholeFile(const char* a_szPath, size_t a_sizetMax, bool a_blBom, char** a_ppsz, size_t* a_psizet);

// The name and the content of the current node, refused (message, fail) when
// longer than the buffer.
EOSSTS NodeName(COsXml* a_posxml, char* a_szName, size_t a_sizetName);
EOSSTS NodeText(COsXml* a_posxml, char* a_szText, size_t a_sizetText, const char* a_szWhat);
// Appends the raw content of the current node (child elements and CDATA
// markers as they stand).
EOSSTS NodeRaw(COsXml* a_posxml, DbcText* a_pdbctext);
// An attribute of the current node: OS_STS_SUCCESS, OS_STS_NOTFOUND when
// absent, OS_STS_FAIL (message) when longer than the buffer.
EOSSTS NodeAttribute(COsXml* a_posxml, const char* a_szName, char* a_szValue, size_t a_sizetValue);
// Loads a text into a new COsXml with the cursor on the root element; null on
// failure (logged with a_szWhat).
COsXml* LoadDocument(const char* a_szText, size_t a_sizetText, const char* a_szWhat);
void FreeDocument(COsXml* a_posxml);

}  // namespace dbc

class CDbcImpl {
 public:
  // Task.
  char szInclude[dbc::kPath];
  char szSource[dbc::kPath];
  char szDestination[dbc::kPath];
  char szOslib[dbc::kPath];
  char szTarget[dbc::kTarget];
  // Steps chosen by Validate.
  bool blLabels;
  bool blLookup;
  bool blDatabase;
  // Symbols (sorted without case after loading; searched exactly in order).
  dbc::DbcSymbols symbols;
  dbc::DbcSymbols languagesymbols;
  // The source of the step being compiled and the include names gathered for it.
  dbc::DbcText dbctextSource;
  int lIncludes;
  char aszInclude[dbc::kIncludes][dbc::kIncludeName];
  // The files being opened, outermost first (cycle check).
  int lChain;
  int lOpens;  // files opened for this source tree (bounds repeated includes)
  char aszChain[dbc::kIncludeDepth + 1][dbc::kIncludeName];

  // Symbols (drv_cdbc_symbols.cpp).
  EOSSTS AddSymbol(dbc::DbcSymbols* a_pdbcsymbols, int a_lMax, const char* a_szName, dbc::EDBTAGTYPE a_edbtagtype,
                   long a_lValue);
  // Exact search: true and *a_plValue when found.
  bool FindSymbol(const char* a_szName, long* a_plValue) const;
  // Lets go of both symbol tables (empty afterwards).
  void FreeSymbols();
  EOSSTS LoadLanguageHeader(const char* a_szPath);
  EOSSTS LoadDefinitionHeader(const char* a_szPath);

  // Sources (drv_cdbc_source.cpp, drv_cdbc_merge.cpp).
  EOSSTS OpenSource(const char* a_szName, bool a_blKeep);
  EOSSTS OpenIncludes(const char* a_szName, char* a_szInclude);
  EOSSTS MergeSource(const char* a_szRoot);
  void ClearSource();
  // Loads the named source with its includes (merged when a_szMergeRoot is
  // given and there are includes) and parses it; null on failure (logged).
  COsXml* LoadStepSource(const char* a_szName, const char* a_szMergeRoot);

  // Output (drv_cdbc_output.cpp): a_szName in the destination folder only.
  EOSSTS WriteOutput(const char* a_szName, const dbc::DbcText* a_pdbctext);
};

namespace dbc {

// Calls a_f for every child element of the current node (the cursor is back on
// the node afterwards); stops at the first non-zero status and returns it.
template <class F>
EOSSTS ForEachChild(COsXml* a_posxml, F a_f) {
  if (a_posxml->NodePush() != OS_STS_SUCCESS) return OS_STS_FAIL;
  EOSSTS eossts = OS_STS_SUCCESS;
  if (a_posxml->NodeChild() == OS_STS_SUCCESS) {
    do {
      eossts = a_f();
    } while (eossts == OS_STS_SUCCESS && a_posxml->NodeSibling() == OS_STS_SUCCESS);
  }
  a_posxml->NodePop();
  return eossts;
}

}  // namespace dbc
