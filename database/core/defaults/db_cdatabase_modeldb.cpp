// db_cdatabase_modeldb.cpp: the model's override text, which sets defaults
// of the built-in database for one model:
//   <enum id='DB_ID_X'><bin id='DB_BIN_...'><default>DB_ID_X_ENUM_Y</default></bin>...</enum>
//   <range ...><default>30</default>...</range>, <string ...><default>text</default>...</string>
// The text comes from the model configuration; every piece is copied into a
// fixed buffer and a piece that does not fit is refused, never cut.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_cdbdatum.h"
#include "os_coslog.h"
#include "os_cosmem.h"

namespace {

constexpr size_t DB_MODELDB_ELEMENTSIZE = 2048;
constexpr size_t DB_MODELDB_IDSIZE = 64;
constexpr size_t DB_MODELDB_VALUESIZE = 512;

enum ModelDbKind { MODELDB_ENUM, MODELDB_RANGE, MODELDB_STRING };

struct ModelDbElement {
  const char* szStart;
  const char* szEnd;
  ModelDbKind kind;
};

const ModelDbElement s_amodeldbelement[] = {
    {"<enum ", "</enum>", MODELDB_ENUM},
    {"<range ", "</range>", MODELDB_RANGE},
    {"<string ", "</string>", MODELDB_STRING},
};

// Bin names by EDBBIN (index 0 unused).
const char* const s_aszBinName[] = {nullptr, "DB_BIN_MACHINE", "DB_BIN_BITONAL_FRONT", "DB_BIN_BITONAL_REAR",
                                    "DB_BIN_COLOR_FRONT", "DB_BIN_COLOR_REAR"};

// What one bin block carries.
struct ModelDbBlock {
  char szBin[DB_MODELDB_IDSIZE];
  char szValue[DB_MODELDB_VALUESIZE];
  const char* szNext;  // behind its "</bin>"
};

// Copies [a_szFrom, a_szTo) with a terminator: false, logged, when it does not fit.
bool CopySpan(char* a_szDst, size_t a_sizetDst, const char* a_szFrom, const char* a_szTo, const char* a_szWhat) {
  const size_t sizet = (size_t)(a_szTo - a_szFrom);
  if (sizet >= a_sizetDst) {
    OSLOG(OS_LOG_ERROR, "override %s too long, refused...<%.64s>", a_szWhat, a_szFrom);
    return false;
  }
  memcpy(a_szDst, a_szFrom, sizet);
  a_szDst[sizet] = '\0';
  return true;
}

// The earliest element start at or after a_sz, null when none is left.
const char* NextElement(const char* a_sz, const ModelDbElement** a_ppelement) {
  const char* szFirst = nullptr;
  for (const ModelDbElement& e : s_amodeldbelement) {
    const char* sz = strstr(a_sz, e.szStart);
    if (sz && (!szFirst || sz < szFirst)) {
      szFirst = sz;
      *a_ppelement = &e;
    }
  }
  return szFirst;
}

int BinFromName(const char* a_szBin) {
  for (int b = DB_BIN_MACHINE; b <= DB_BIN_COLOR_REAR; b++)
    if (strcmp(a_szBin, s_aszBinName[b]) == 0) return b;
  return 0;
}

// The lowest setting of the bin whose name (without "DB_ID_") is a_szName.
CDbDatum* FindByName(int a_iBin, const char* a_szName) {
  for (int i = 1; i <= DB_ID_MAX; i++) {
    CDbDatum* p = CDbDatum::Slot(0, i, a_iBin);
    if (p && p->GetAccess() != 0 && strcasecmp(p->GetName(), a_szName) == 0) return p;
  }
  return nullptr;
}

const DbLookup2Enum* FindEnumByName(const CDbDatum* a_p, const char* a_szName) {
  const DbLookup2* p = a_p->GetLookup();
  for (int i = 0; p && p->pdblookup2enum && i < p->i32EnumCount; i++)
    if (p->pdblookup2enum[i].szName && strcmp(p->pdblookup2enum[i].szName, a_szName) == 0) return &p->pdblookup2enum[i];
  return nullptr;
}

// Stores the value into one object without checks, callbacks or notification.
void StoreValue(CDbDatum* a_p, ModelDbKind a_kind, int a_iValue, const char* a_szValue) {
  if (a_kind == MODELDB_STRING) {
    a_p->SetDefaultString(a_szValue);
    a_p->SetCurrentStringSimple(a_szValue);
    return;
  }
  a_p->SetDefaultLong(a_iValue);
  a_p->SetCurrentLongSimple(a_iValue);
}

// The objects a block stores into: the named bin; for a front bin in the
// element's first block every present camera bin, in a later block the
// front bin and its rear partner of the same image kind.
void StoreIntoBins(int a_iId, int a_iBin, bool a_blFirstBlock, ModelDbKind a_kind, int a_iValue,
                   const char* a_szValue) {
  auto Present = [a_iId](int a_iB) {
    CDbDatum* p = CDbDatum::Slot(0, a_iId, a_iB);
    return p && p->GetAccess() != 0 ? p : nullptr;
  };
  const bool blFront = a_iBin == DB_BIN_BITONAL_FRONT || a_iBin == DB_BIN_COLOR_FRONT;
  if (!blFront) {
    if (CDbDatum* p = Present(a_iBin)) StoreValue(p, a_kind, a_iValue, a_szValue);
    return;
  }
  const int iFirst = a_blFirstBlock ? DB_BIN_BITONAL_FRONT : a_iBin;
  const int iLast = a_blFirstBlock ? DB_BIN_COLOR_REAR : a_iBin + 1;
  for (int b = iFirst; b <= iLast; b++)
    if (CDbDatum* p = Present(b)) StoreValue(p, a_kind, a_iValue, a_szValue);
}

// Reads the next bin block at or after a_sz: 1 read, 0 none left, -1 broken
// (logged; a_szText is the whole override text for the message).
int ReadBlock(const char* a_sz, ModelDbBlock* a_pblock, const char* a_szText) {
  static const char s_szBin[] = "<bin id='";
  const char* szBin = strstr(a_sz, s_szBin);
  if (!szBin) return 0;
  szBin += sizeof s_szBin - 1;
  const char* szBinEnd = strchr(szBin, '\'');
  if (!szBinEnd || !CopySpan(a_pblock->szBin, sizeof a_pblock->szBin, szBin, szBinEnd, "bin name")) return -1;
  const char* szDefault = strstr(szBinEnd, "<default>");
  const char* szDefaultEnd = szDefault ? strstr(szDefault, "</default>") : nullptr;
  const char* szBlockEnd = szDefaultEnd ? strstr(szDefaultEnd, "</bin>") : nullptr;
  if (!szBlockEnd || szDefaultEnd == szDefault + 9) {
    OSLOG(OS_LOG_ERROR, "badly constructed db...<%s>", a_szText);
    return -1;
  }
  if (!CopySpan(a_pblock->szValue, sizeof a_pblock->szValue, szDefault + 9, szDefaultEnd, "value")) return -1;
  a_pblock->szNext = szBlockEnd + 6;
  return 1;
}

// Applies one element held in a_szElement: false when the pass must stop.
bool ApplyElement(const char* a_szElement, ModelDbKind a_kind, const char* a_szText) {
  char szId[DB_MODELDB_IDSIZE] = "";
  const char* szId0 = strstr(a_szElement, "id='");
  const char* szIdEnd = szId0 ? strchr(szId0 + 4, '\'') : nullptr;
  if (szIdEnd && !CopySpan(szId, sizeof szId, szId0 + 4, szIdEnd, "id")) return false;
  if (!szId[0]) {
    OSLOG(OS_LOG_ERROR, "badly constructed db...<%s>", a_szText);
    return false;
  }
  const char* szName = strlen(szId) > 6 ? szId + 6 : "";
  ModelDbBlock block;
  bool blFirst = true;
  for (const char* sz = szIdEnd;; blFirst = false) {
    const int i = ReadBlock(sz, &block, a_szText);
    if (i == 0) return true;
    if (i < 0) return false;
    sz = block.szNext;
    const int iBin = BinFromName(block.szBin);
    if (!iBin) {
      OSLOG(OS_LOG_ERROR, "badly constructed bin...<%s>", block.szBin);
      return false;
    }
    CDbDatum* p = FindByName(iBin, szName);
    if (!p) {
      OSLOG(OS_LOG_ERROR, "edbid not found...<%s>", szId);
      return false;
    }
    int iValue = 0;
    if (a_kind == MODELDB_ENUM) {
      const DbLookup2Enum* pitem = FindEnumByName(p, block.szValue);
      if (!pitem) continue;
      iValue = (int)pitem->u32Value;
    } else if (a_kind == MODELDB_RANGE) {
      iValue = atoi(block.szValue);
    }
    StoreIntoBins(p->GetId(), iBin, blFirst, a_kind, iValue, block.szValue);
  }
}

}  // namespace

void CDatabase::FixDefaultUsingModelDb() {
  CDbConfig* pdbconfig = GetDbConfig();
  const char* szText = pdbconfig ? pdbconfig->GetModelDb() : nullptr;
  if (!szText) return;
  OSLOG(OS_LOG_DEBUG, "db>>> override detected...<%s>", szText);
  char* szElement = (char*)OSMEMALLOC(DB_MODELDB_ELEMENTSIZE, "CDatabase");
  if (!szElement) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return;
  }
  const ModelDbElement* pelement = nullptr;
  for (const char* sz = NextElement(szText, &pelement); sz; sz = NextElement(sz, &pelement)) {
    const char* szEnd = strstr(sz, pelement->szEnd);
    if (!szEnd) {
      OSLOG(OS_LOG_ERROR, "OsXmlGetContent failed...");
      break;
    }
    szEnd += strlen(pelement->szEnd);
    if (!CopySpan(szElement, DB_MODELDB_ELEMENTSIZE, sz, szEnd, "element")) break;
    if (!ApplyElement(szElement, pelement->kind, szText)) break;
    sz = szEnd;
  }
  OSMEMFREE(szElement);
}
