// db_cdbprofileitem_load.cpp: reading the built-in DATABASE entry into the
// settings database. The entry comes from the library file, which could be
// damaged: every id, bin, access and list is checked before it reaches the
// setting table, and a malformed record ends the load with a log line.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbenum.h"
#include "db_cdbprofileitem.h"
#include "db_cdbprofileitem_state.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "os_copycut.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosresource.h"
#include "os_cosstring.h"
#include "os_cosxml.h"

namespace {

// More items than any setting can list: a longer list is a damaged entry.
constexpr int DB_PROFILEITEM_MAXITEMS = 1024;
constexpr const char* MULTIMEDIA_MARKER = "@MULTIMEDIA@";

// A bin element: the bin it fills and the twin that takes the same values.
struct BinName {
  const char* szName;
  EDBBIN edbbin;
  EDBBIN edbbinTwin;
};
constexpr BinName s_abinname[] = {
    {"M", DB_BIN_MACHINE, DB_BIN_MACHINE},
    {"BF", DB_BIN_BITONAL_FRONT, DB_BIN_BITONAL_REAR},
    {"BR", DB_BIN_BITONAL_REAR, DB_BIN_BITONAL_REAR},
    {"CF", DB_BIN_COLOR_FRONT, DB_BIN_COLOR_REAR},
    {"CR", DB_BIN_COLOR_REAR, DB_BIN_COLOR_REAR},
};

const BinName* FindBin(const char* a_szName) {
  for (const BinName& b : s_abinname)
    if (!strcmp(b.szName, a_szName)) return &b;
  return nullptr;
}

bool NodeName(COsXml* a_posxml, char* a_szName, int a_iSize) {
  return a_posxml->NodeGetName(a_szName, a_iSize) == OS_STS_SUCCESS;
}

// The current element when it is named a_szName: its hexadecimal number.
bool ReadHex(COsXml* a_posxml, const char* a_szName, int* a_pi) {
  char szName[8];
  char szContent[16];
  if (!NodeName(a_posxml, szName, sizeof szName) || strcmp(szName, a_szName)) return false;
  if (a_posxml->NodeGetContent(szContent, sizeof szContent, false) != OS_STS_SUCCESS) return false;
  *a_pi = (int)COsString::StrToFastHex(szContent);
  return true;
}

// Moves to the next sibling and reads it as ReadHex does.
bool NextHex(COsXml* a_posxml, const char* a_szName, int* a_pi) {
  return a_posxml->NodeSibling() == OS_STS_SUCCESS && ReadHex(a_posxml, a_szName, a_pi);
}

bool IsAccess(int a_i) { return a_i >= DB_ACCESS_UNDEFINED && a_i <= DB_ACCESS_ENABLED; }

// The text with the first marker replaced by the multimedia folder, cut to
// the size of a setting's text.
void ExpandMultimedia(const char* a_szText, char* a_szOut, size_t a_sizetOut) {
  const char* szMarker = strstr(a_szText, MULTIMEDIA_MARKER);
  if (!szMarker) {
    OsCopyCut(a_szOut, a_sizetOut, a_szText);
    return;
  }
  const char* szFolder = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MULTIMEDIADIRECTORY) : nullptr;
  snprintf(a_szOut, a_sizetOut, "%.*s%s%s", (int)(szMarker - a_szText), a_szText, szFolder ? szFolder : "",
           szMarker + strlen(MULTIMEDIA_MARKER));
}

// The values of one bin element, read once and stored in the bin and its twin.
struct BinValues {
  int iAccess = 0;
  int iValue = 0;
  int iMin = 0, iMax = 0, iStep = 0;
  int iDefaultCount = 0;
  int aiDefault[DB_PROFILEITEM_MAXITEMS];
  bool blCurrentList = false;
  int iCurrentCount = 0;
  int aiCurrent[DB_PROFILEITEM_MAXITEMS];
  char szText[DB_STRINGSIZE];
};

// Reads the f and g items of an E bin; the cursor is on the element after e.
bool ReadEnumItems(COsXml* a_posxml, BinValues& a_v) {
  char szName[8];
  int iItem = 0;
  do {
    if (!NodeName(a_posxml, szName, sizeof szName)) return false;
    if (!a_v.blCurrentList && strcmp(szName, "f")) {
      if (strcmp(szName, "g")) return false;
      a_v.blCurrentList = true;
    }
    char szContent[16];
    if (a_posxml->NodeGetContent(szContent, sizeof szContent, false) != OS_STS_SUCCESS) return false;
    iItem = (int)COsString::StrToFastHex(szContent);
    int& iCount = a_v.blCurrentList ? a_v.iCurrentCount : a_v.iDefaultCount;
    if (iCount >= DB_PROFILEITEM_MAXITEMS) return false;
    (a_v.blCurrentList ? a_v.aiCurrent : a_v.aiDefault)[iCount++] = iItem;
  } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
  return true;
}

// Reads one bin element (the cursor on it) for a record of kind E, R or S.
bool ReadBin(COsXml* a_posxml, char a_cKind, BinValues& a_v) {
  if (a_posxml->NodePush() != OS_STS_SUCCESS) return false;
  bool blOk = a_posxml->NodeChild() == OS_STS_SUCCESS && ReadHex(a_posxml, "d", &a_v.iAccess) &&
              IsAccess(a_v.iAccess) && NextHex(a_posxml, "e", &a_v.iValue);
  if (blOk && a_cKind == 'E') {
    if (a_posxml->NodeSibling() == OS_STS_SUCCESS) blOk = ReadEnumItems(a_posxml, a_v);
  } else if (blOk && a_cKind == 'R') {
    blOk = NextHex(a_posxml, "f", &a_v.iMin) && NextHex(a_posxml, "g", &a_v.iMax) &&
           NextHex(a_posxml, "h", &a_v.iStep);
  } else if (blOk) {
    char szName[8];
    static char s_szRaw[DB_STRINGSIZE];
    blOk = a_posxml->NodeSibling() == OS_STS_SUCCESS && NodeName(a_posxml, szName, sizeof szName) &&
           !strcmp(szName, "f") && a_posxml->NodeGetContent(s_szRaw, sizeof s_szRaw, false) == OS_STS_SUCCESS;
    if (blOk) ExpandMultimedia(s_szRaw, a_v.szText, sizeof a_v.szText);
  }
  a_posxml->NodePop();
  return blOk;
}

// Stores the values into one setting object of window 0; false when the
// object is not of the record's kind.
bool StoreBin(CDbDatum* a_pdbdatum, char a_cKind, EDBID a_edbid, EDBBIN a_edbbin, int a_iDeviceData,
              const BinValues& a_v) {
  const EDBACCESS edbaccess = (EDBACCESS)a_v.iAccess;
  const EDBDEVICEDATA edbdevicedata = (EDBDEVICEDATA)a_iDeviceData;
  if (a_cKind == 'E') {
    CDbEnum* p = dynamic_cast<CDbEnum*>(a_pdbdatum);
    if (!p) return false;
    p->InitEnumLong(a_edbid, a_edbbin, edbaccess, edbdevicedata, a_v.iValue, a_v.iValue);
    p->DeleteAllDefaultItems();
    p->DeleteAllCurrentItems();
    for (int i = 0; i < a_v.iDefaultCount; i++) {
      p->AddDefaultItem(a_v.aiDefault[i]);
      p->AddCurrentItem(a_v.aiDefault[i]);
    }
    if (a_v.blCurrentList) {
      p->DeleteAllCurrentItems();
      for (int i = 0; i < a_v.iCurrentCount; i++) p->AddCurrentItem(a_v.aiCurrent[i]);
    }
    return true;
  }
  if (a_cKind == 'R') {
    CDbRange* p = dynamic_cast<CDbRange*>(a_pdbdatum);
    if (!p) return false;
    p->InitRangeLong(a_edbid, a_edbbin, edbaccess, edbdevicedata, a_v.iValue, a_v.iMin, a_v.iMax, a_v.iStep,
                     a_v.iValue, a_v.iMin, a_v.iMax, a_v.iStep);
    return true;
  }
  CDbString* p = dynamic_cast<CDbString*>(a_pdbdatum);
  if (!p) return false;
  return p->InitString(a_edbid, a_edbbin, edbaccess, edbdevicedata, (size_t)(unsigned)a_v.iValue, a_v.szText,
                       a_v.szText, "", "") == OS_STS_SUCCESS;
}

}  // namespace

// One E, R or S record (the cursor on it): a, b, c, then its bins.
bool CDbProfileItem::LoadRecord(COsXml* a_posxml, char a_cKind) {
  int iId = 0, iType = 0, iDeviceData = 0;
  if (a_posxml->NodePush() != OS_STS_SUCCESS) return false;
  bool blOk = a_posxml->NodeChild() == OS_STS_SUCCESS && ReadHex(a_posxml, "a", &iId) &&
              NextHex(a_posxml, "b", &iType) && NextHex(a_posxml, "c", &iDeviceData);
  if (!blOk || !DbIsSettingId(iId)) {
    OSLOG(OS_LOG_ASSERT, "Bad record...<%c> %d", a_cKind, iId);
    a_posxml->NodePop();
    return false;
  }
  static BinValues s_binvalues;
  while (blOk && a_posxml->NodeSibling() == OS_STS_SUCCESS) {
    char szName[8] = "";
    const BinName* pbin = NodeName(a_posxml, szName, sizeof szName) ? FindBin(szName) : nullptr;
    if (!pbin) {
      OSLOG(OS_LOG_ERROR, "Unrecognized container...<%s>", szName);
      blOk = false;
      break;
    }
    s_binvalues = BinValues();
    if (!ReadBin(a_posxml, a_cKind, s_binvalues)) {
      OSLOG(OS_LOG_ASSERT, "Bad bin...%d <%s>", iId, szName);
      blOk = false;
      break;
    }
    for (EDBBIN edbbin : {pbin->edbbin, pbin->edbbinTwin}) {
      // A slot without an object would give the fallback, which is no setting of this kind.
      CDbDatum* pdbdatum = CDbDatum::Slot(0, iId, edbbin);
      if (!pdbdatum) {
        OSLOG(OS_LOG_ERROR, "NULL...%d %d", iId, (int)edbbin);
        blOk = false;
        break;
      }
      if (!StoreBin(pdbdatum, a_cKind, (EDBID)iId, edbbin, iDeviceData, s_binvalues)) {
        OSLOG(OS_LOG_ASSERT, "Record kind does not match the setting...<%c> %d %d", a_cKind, iId, (int)edbbin);
        blOk = false;
        break;
      }
      if (pbin->edbbinTwin == pbin->edbbin) break;
    }
  }
  a_posxml->NodePop();
  return blOk;
}

EOSSTS CDbProfileItem::LoadDatabaseResource(bool a_blHeaderOnly) {
  OSLOG(OS_LOG_INFO, ">>> LoadDatabaseResource()");
  COsResource* posresource = new (std::nothrow) COsResource();
  if (!posresource) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return OS_STS_FAIL;
  }
  if (posresource->Open("OsResourceGetLocal", "DATABASE", OS_RESOURCETYPE_DATA) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "DATABASE resource not found...");
    delete posresource;
    return OS_STS_FAIL;
  }
  EOSSTS eossts = LoadDatabaseText((const char*)posresource->GetPointer(), (size_t)posresource->GetSize(),
                                   a_blHeaderOnly);
  delete posresource;
  return eossts;
}

EOSSTS CDbProfileItem::LoadDatabaseText(const char* a_szText, size_t a_sizetText, bool a_blHeaderOnly) {
  if (!m_p || !a_szText || a_sizetText > 0x7fffffff) {
    OSLOG(OS_LOG_ASSERT, "DATABASE resource not found...");
    return OS_STS_FAIL;
  }
  if (a_sizetText >= 3 && (unsigned char)a_szText[0] == 0xEF) {
    a_szText += 3;
    a_sizetText -= 3;
  }
  COsXml* posxml = new (std::nothrow) COsXml();
  if (!posxml) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    return OS_STS_FAIL;
  }
  posxml->SetAtomIncrement(4096);
  if (posxml->DocumentLoad(a_szText, (int)a_sizetText) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "DATABASE resource not parsed...");
    delete posxml;
    return OS_STS_FAIL;
  }
  posxml->NodeRewind();
  bool blOk = posxml->NodeChild() == OS_STS_SUCCESS;
  if (a_blHeaderOnly) {
    char szName[8] = "";
    while (blOk && !(NodeName(posxml, szName, sizeof szName) && szName[0] == 'H'))
      blOk = posxml->NodeSibling() == OS_STS_SUCCESS;
    if (blOk) blOk = LoadHeader(posxml) == DB_STS_SUCCESS;
    else OSLOG(OS_LOG_ASSERT, "header not found...");
  } else {
    CDbDatum::SetDbState(DB_STATE_LOADING);
    while (blOk) {
      char szName[8] = "";
      if (!NodeName(posxml, szName, sizeof szName)) szName[0] = '\0';
      if (szName[0] == 'H') {
        blOk = LoadHeader(posxml) == DB_STS_SUCCESS;
      } else if (szName[0] == 'E' || szName[0] == 'R' || szName[0] == 'S') {
        blOk = LoadRecord(posxml, szName[0]);
      } else {
        OSLOG(OS_LOG_ASSERT, "Unrecognized container...<%s>", szName);
        blOk = false;
      }
      if (blOk && posxml->NodeSibling() != OS_STS_SUCCESS) break;
    }
    CDbDatum::ClearDbState(DB_STATE_LOADING);
  }
  posxml->DocumentFree();
  delete posxml;
  return blOk ? OS_STS_SUCCESS : OS_STS_FAIL;
}
