// drv_cdbc_symbols.cpp: the compiler's symbol table, read from the header
// lines "NAME = value," of db_def.h and os_coslocale.h.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "drv_cdbc.h"
#include "drv_cdbc_impl.h"
#include "os_coslog.h"
#include "os_fs.h"

using namespace dbc;

namespace {

// The keywords that every table starts with.
const struct {
  const char* szName;
  EDBTAGTYPE edbtagtype;
  long lValue;
} kakeyword[] = {
    {"ACCESS", DBC_TAG_ACCESS, 0},
    {"DATATYPE", DBC_TAG_DATATYPE, 0},
    {"FAMILY", DBC_TAG_FAMILY, 0},
    {"INTERFACE", DBC_TAG_INTERFACE, 0},
    {"DEVICEDATA", DBC_TAG_DEVICEDATA, 0},
    {"SET", DBC_TAG_SET, 0},
    {"CURRENTVALUE", DBC_TAG_CURRENTVALUE, 0},
    {"DEFAULTVALUE", DBC_TAG_DEFAULTVALUE, 0},
    {"CURRENTRANGE", DBC_TAG_CURRENTRANGE, 0},
    {"DEFAULTRANGE", DBC_TAG_DEFAULTRANGE, 0},
    {"CURRENTENUM", DBC_TAG_CURRENTENUM, 0},
    {"DEFAULTENUM", DBC_TAG_DEFAULTENUM, 0},
    {"CURRENTSTRING", DBC_TAG_CURRENTSTRING, 0},
    {"DEFAULTSTRING", DBC_TAG_DEFAULTSTRING, 0},
    {"MAXSTRINGSIZE", DBC_TAG_MAXSTRINGSIZE, 0},
    {"TRUE", DBC_TAG_BOOLEAN, 1},
    {"FALSE", DBC_TAG_BOOLEAN, 0},
};

// How the value of a header name with a given prefix is read.
enum EVALUE { VALUE_DECIMAL, VALUE_EDBID, VALUE_BIN, VALUE_BASE0, VALUE_DEVICEDATA };
const struct {
  const char* szPrefix;
  EVALUE evalue;
  EDBTAGTYPE edbtagtype;
} kaprefix[] = {
    {"DB_ID_", VALUE_EDBID, DBC_TAG_EDBID},
    {"DB_BIN_", VALUE_BIN, DBC_TAG_EDBBIN},
    {"DB_ACCESS_", VALUE_DECIMAL, DBC_TAG_EDBACCESS},
    {"DB_CONTAINERTYPE_", VALUE_DECIMAL, DBC_TAG_EDBCONTAINERTYPE},
    {"DB_DATATYPE_", VALUE_DECIMAL, DBC_TAG_EDBDATATYPE},
    {"DB_GROUP_", VALUE_BASE0, DBC_TAG_EDBGROUP},
    {"DB_DEVICEDATA_", VALUE_DEVICEDATA, DBC_TAG_EDBDEVICEDATA},
};

int CompareSymbol(const void* a_pv1, const void* a_pv2) {
  return strcasecmp(((const DbcSymbol*)a_pv1)->szName, ((const DbcSymbol*)a_pv2)->szName);
}

// The first word of a line (after blanks and tabs), cut at a blank, tab, CR
// or LF; false when it does not fit a symbol name.
bool FirstWord(const char* a_szLine, char* a_szName) {
  a_szLine += strspn(a_szLine, " \t");
  size_t n = strcspn(a_szLine, " \t\r\n");
  if (n >= kSymbolName) return false;
  memcpy(a_szName, a_szLine, n);
  a_szName[n] = '\0';
  return true;
}

// Reads a header whole (messages on standard output as the build tools expect).
EOSSTS ReadHeader(const char* a_szPath, char** a_ppsz) {
  size_t sizet = 0;
  EOSSTS eossts = ReadWholeFile(a_szPath, kSourceMax, false, a_ppsz, &sizet);
  if (eossts == OS_STS_NOMEMORY) {
    Print("OsMemAlloc failed...\r\n");
    return OS_STS_NOMEMORY;
  }
  if (eossts != OS_STS_SUCCESS) {
    Print("File not found...<%s>\r\n", a_szPath);
    return OS_STS_FAIL;
  }
  if (sizet == 0) {
    free(*a_ppsz);
    *a_ppsz = nullptr;
    Print("ReadFile failed...\r\n");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// Calls a_f for each line of the text (split at CR and LF, no empty lines).
template <class F>
EOSSTS ForEachLine(char* a_szText, F a_f) {
  char* pszState = nullptr;
  for (char* pszLine = strtok_r(a_szText, "\r\n", &pszState); pszLine; pszLine = strtok_r(nullptr, "\r\n", &pszState)) {
    EOSSTS eossts = a_f(pszLine);
    if (eossts != OS_STS_SUCCESS) return eossts;
  }
  return OS_STS_SUCCESS;
}

long SearchTable(const DbcSymbols& a_dbcsymbols, const char* a_szName, bool* a_pblFound) {
  for (int i = 0; i < a_dbcsymbols.lCount; i++)
    if (strcmp(a_dbcsymbols.p[i].szName, a_szName) == 0) {
      *a_pblFound = true;
      return a_dbcsymbols.p[i].lValue;
    }
  *a_pblFound = false;
  return -1;
}

// Whether the header a_szPath is there, through the chain of trust (the
// choice between the built header and the folder's own).
bool IsThere(const char* a_szPath) {
  OsFsCallerDir cd;
  if (OsFsOpenCallerDir(a_szPath, 0, &cd) != 0) return false;
  struct stat st;
  const bool bl = OsFsStatAt(cd.iDir, cd.szName, &st) == 0;
  close(cd.iDir);
  return bl;
}

}  // namespace

EOSSTS CDbcImpl::AddSymbol(DbcSymbols* a_pdbcsymbols, int a_lMax, const char* a_szName, EDBTAGTYPE a_edbtagtype,
                           long a_lValue) {
  if (a_pdbcsymbols->lCount >= a_lMax) {
    DBCLOG(OS_LOG_ASSERT, "Lookup table full...<%s>", a_szName);
    Print("LoadLookupEnum: No more entries...\r\n");
    return OS_STS_FAIL;
  }
  if (a_pdbcsymbols->lCount == a_pdbcsymbols->lCapacity) {
    const int lCapacity = a_pdbcsymbols->lCapacity ? std::min(a_pdbcsymbols->lCapacity * 2, a_lMax) : 64;
    DbcSymbol* p = (DbcSymbol*)realloc(a_pdbcsymbols->p, sizeof(DbcSymbol) * (size_t)lCapacity);
    if (!p) {
      DBCLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      return OS_STS_NOMEMORY;
    }
    a_pdbcsymbols->p = p;
    a_pdbcsymbols->lCapacity = lCapacity;
  }
  DbcSymbol& dbcsymbol = a_pdbcsymbols->p[a_pdbcsymbols->lCount++];
  size_t n = strnlen(a_szName, kSymbolName - 1);
  memcpy(dbcsymbol.szName, a_szName, n);
  dbcsymbol.szName[n] = '\0';
  dbcsymbol.lValue = (int32_t)a_lValue;
  dbcsymbol.edbtagtype = a_edbtagtype;
  return OS_STS_SUCCESS;
}

bool CDbcImpl::FindSymbol(const char* a_szName, long* a_plValue) const {
  bool blFound = false;
  *a_plValue = SearchTable(symbols, a_szName, &blFound);
  return blFound;
}

void CDbcImpl::FreeSymbols() {
  free(symbols.p);
  free(languagesymbols.p);
  symbols = DbcSymbols{};
  languagesymbols = DbcSymbols{};
}

EOSSTS CDbcImpl::LoadLanguageHeader(const char* a_szPath) {
  DBCLOG(OS_LOG_DEBUG, ">>> CDbc::LoadLookupEnum(%s,%s)", a_szPath, "OS_LANGUAGE_");
  char* pszText = nullptr;
  EOSSTS eossts = ReadHeader(a_szPath, &pszText);
  if (eossts != OS_STS_SUCCESS) return eossts;
  languagesymbols.lCount = 0;
  eossts = ForEachLine(pszText, [&](char* a_pszLine) {
    char szName[kSymbolName];
    const char* pszEqual = strchr(a_pszLine, '=');
    if (!FirstWord(a_pszLine, szName) || strncmp(szName, "OS_LANGUAGE_", 12) != 0 || !pszEqual)
      return OS_STS_SUCCESS;
    return AddSymbol(&languagesymbols, kLanguageSymbols, szName, DBC_TAG_ENUM, atoi(pszEqual + 1));
  });
  free(pszText);
  return eossts;
}

EOSSTS CDbcImpl::LoadDefinitionHeader(const char* a_szPath) {
  DBCLOG(OS_LOG_DEBUG, ">>> CDbc::LookupLoadCDatabase(%s)", a_szPath);
  char* pszText = nullptr;
  EOSSTS eossts = ReadHeader(a_szPath, &pszText);
  if (eossts != OS_STS_SUCCESS) return eossts;
  eossts = ForEachLine(pszText, [&](char* a_pszLine) {
    char szName[kSymbolName];
    if (!FirstWord(a_pszLine, szName)) return OS_STS_SUCCESS;
    const char* pszEqual = strchr(a_pszLine, '=');
    for (const auto& prefix : kaprefix) {
      if (strncmp(szName, prefix.szPrefix, strlen(prefix.szPrefix)) != 0) continue;
      EDBTAGTYPE edbtagtype = prefix.edbtagtype;
      long lValue = 0;
      if (!pszEqual) {
        // Only a closing DB_BIN_LAST line stands without a value: it follows the bin before it.
        if (prefix.evalue != VALUE_BIN || !strstr(szName, "DB_BIN_LAST")) return OS_STS_SUCCESS;
        lValue = symbols.lCount > 0 ? (long)symbols.p[symbols.lCount - 1].lValue + 1 : 1;
        return AddSymbol(&symbols, kSymbols, szName, edbtagtype, lValue);
      }
      const char* pszValue = pszEqual + 1;
      switch (prefix.evalue) {
        case VALUE_EDBID: {
          pszValue += strspn(pszValue, " \t");
          if (strstr(szName, "_ENUM_")) edbtagtype = DBC_TAG_ENUM;
          if (strncmp(pszValue, "OS_LANGUAGE_", 12) == 0) {
            char szLanguage[kSymbolName];
            size_t n = strcspn(pszValue, ", \t\r\n");
            bool blFound = false;
            if (n < sizeof(szLanguage)) {
              memcpy(szLanguage, pszValue, n);
              szLanguage[n] = '\0';
              lValue = SearchTable(languagesymbols, szLanguage, &blFound);
            }
            if (!blFound) {
              DBCLOG(OS_LOG_DEBUG, "LookupLoadCDatabase: could not find OS_LANGUAGE_*");
              Print("ReadFile failed...\r\n");
              return OS_STS_FAIL;
            }
          } else {
            lValue = atoi(pszValue);
          }
          break;
        }
        case VALUE_BASE0:
          lValue = strtol(pszValue, nullptr, 0);
          break;
        case VALUE_DEVICEDATA:
          // The form is "= 0x00000004": the digits start at the fourth character.
          lValue = strnlen(pszValue, 3) == 3 ? (long)strtoul(pszValue + 3, nullptr, 16) : 0;
          break;
        default:
          lValue = atoi(pszValue);
          break;
      }
      return AddSymbol(&symbols, kSymbols, szName, edbtagtype, lValue);
    }
    return OS_STS_SUCCESS;
  });
  free(pszText);
  return eossts;
}

EOSSTS CDbc::LoadLookupTable() {
  if (!m_pimpl) return OS_STS_NOMEMORY;
  CDbcImpl* p = m_pimpl;
  if (p->symbols.p) memset(p->symbols.p, 0, sizeof(DbcSymbol) * (size_t)p->symbols.lCount);
  p->symbols.lCount = 0;
  for (const auto& keyword : kakeyword)
    if (p->AddSymbol(&p->symbols, kSymbols, keyword.szName, keyword.edbtagtype, keyword.lValue) != OS_STS_SUCCESS)
      return OS_STS_FAIL;
  if (p->blDatabase || p->blLookup) {
    // Both headers come from fixed places below the include folder: the
    // locale header from the OS layer's built headers beside it when they
    // are there (the source tree's layout), else from the folder itself.
    // A header that is a link is not read.
    char szPath[kPath];
    if (!JoinPath(szPath, p->szInclude, "../../os/built/os_coslocale.h") || !IsThere(szPath))
      if (!JoinPath(szPath, p->szInclude, "os_coslocale.h")) return OS_STS_FAIL;
    EOSSTS eossts = p->LoadLanguageHeader(szPath);
    if (eossts != OS_STS_SUCCESS) return eossts;
    if (!JoinPath(szPath, p->szInclude, "db_def.h")) return OS_STS_FAIL;
    eossts = p->LoadDefinitionHeader(szPath);
    if (eossts != OS_STS_SUCCESS) return eossts;
  }
  if (p->symbols.lCount > 1) qsort(p->symbols.p, (size_t)p->symbols.lCount, sizeof(DbcSymbol), CompareSymbol);
  return OS_STS_SUCCESS;
}

long CDbc::LookupString(const char* a_szName) {
  if (!m_pimpl || !a_szName) return -1;
  long lValue = -1;
  if (!m_pimpl->FindSymbol(a_szName, &lValue)) {
    DBCLOG(OS_LOG_ASSERT, "<%s> not found...", a_szName);
    return -1;
  }
  return lValue;
}
