// dev_history_write.cpp: appends one scan record to a scanner's history
// file: the global block of a new file, a header when the file was written
// by another driver version or with another attribute table, the record and
// its settings block.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbsorter.h"
#include "dev_datalock.h"
#include "dev_dataplace.h"
#include "dev_history.h"
#include "dev_historyplace.h"
#include "os_cosfile.h"
#include "os_fs.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_cosxml.h"
#include "os_cosstring.h"
#include "os_costime.h"

namespace {

// The writer runs on the scan thread: it reads the stored values only,
// never through the get callbacks, which talk to the scanner and store.
// Settings ids and the settings block.
constexpr int kLastId = DB_ID_MAX;
constexpr size_t kBlockSize = 2048;
// Application table: 6 slots of 32 bytes at offset 76.
constexpr int kSlots = 6;
constexpr size_t kSlotSize = 32;
constexpr long kTableOffset = 76;
constexpr long kLocationOffset = 67;
constexpr long kVersionOffset = 269;
// The names of EDEVSTS 0 to 32.
const char* const kStatusNames[] = {
    "SUCCESS",        "FAIL",          "BADARG",          "BUSY",        "CALIBRATIONREQUIRED", "CANCEL",
    "CLEANGUIDES",    "COVEROPEN",     "CRITICALERROR",   "DISCONNECTED", "DOUBLEDOCUMENT",     "ECDOCUSTOMLEARNFAIL",
    "ENDOFJOB",       "ENDOFOUTPUT",   "LAMPSWARMINGUP",  "LOWMEMORY",   "NOFEEDERFOUND",       "NOIMAGEAVAILABLE",
    "NOPRINTHEADFOUND", "NOTCOMPLETE", "NOTENOUGHCOLOR",  "NOTENOUGHPAGES", "NOWHITEPATCHFOUND", "PAPERJAM",
    "PROCESSERROR",   "NOMEDIA",       "ENDOFSHEET",      "ENDOFMESSAGES", "BLANKIMAGE",        "USERACTION",
    "USERINPUT",      "NOTOWNER",      "LAST"};
static_assert(sizeof(kStatusNames) / sizeof(kStatusNames[0]) == 33, "one name per status 0-32");

// Settings never kept in a history: device actions, meters, identity, time.
bool IsNeverStored(int a_iId) {
  static const int s_aiNever[] = {1,   38,  39,  58,  59,  62,  65,  67,  68,  69,  70,  71,  73,  106, 119, 157,
                                  158, 159, 160, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 180,
                                  252, 299, 300, 317};
  for (int i : s_aiNever)
    if (i == a_iId) return true;
  return false;
}

void PutU16(std::string* a_pstr, unsigned a_u) {
  a_pstr->push_back((char)(a_u & 0xFF));
  a_pstr->push_back((char)((a_u >> 8) & 0xFF));
}

void PutU32(std::string* a_pstr, uint32_t a_u) {
  for (int i = 0; i < 4; i++) a_pstr->push_back((char)((a_u >> (8 * i)) & 0xFF));
}

void PutLengthItem(std::string* a_pstr, char a_cTag, const std::string& a_strPayload) {
  a_pstr->push_back(a_cTag);
  PutU32(a_pstr, (uint32_t)a_strPayload.size());
  *a_pstr += a_strPayload;
}

// The narrowest of 1, 2 or 4 bytes, tagged a_cTag, +1 or +2.
void PutCount(std::string* a_pstr, char a_cTag, unsigned a_u) {
  if (a_u == 0) return;
  if (a_u < 256) {
    a_pstr->push_back(a_cTag);
    a_pstr->push_back((char)a_u);
  } else if (a_u < 65536) {
    a_pstr->push_back((char)(a_cTag + 1));
    PutU16(a_pstr, a_u);
  } else {
    a_pstr->push_back((char)(a_cTag + 2));
    PutU32(a_pstr, a_u);
  }
}

// The attribute byte of a setting in the current database (0: never kept).
unsigned Attribute(CDatabase* a_pdatabase, int a_iId) {
  if (IsNeverStored(a_iId) || !a_pdatabase->IsIdSupported(a_iId)) return 0;
  const unsigned uContainer = (unsigned)a_pdatabase->GetContainerTypeFromId(a_iId) & 3;
  // Only a range has a default maximum: asking any other setting for one is
  // an error the database logs (and flushes), hundreds at every write.
  const bool blRange = uContainer == 1;
  unsigned u = uContainer;
  int iMax = 0;
  if (CDbDatum* pdbdatum = a_pdatabase->FindDirect(1, a_iId)) {
    if (blRange) iMax = a_pdatabase->RangeGetDefaultMax(pdbdatum);
  } else {
    for (int iBin = 2; iBin <= 5; iBin++) {
      CDbDatum* pdbdatumBin = a_pdatabase->FindDirect(iBin, a_iId);
      if (!pdbdatumBin || a_pdatabase->GetAccess(pdbdatumBin) == 0) continue;
      u |= 1u << (4 + iBin - 2);
      const int iBinMax = blRange ? a_pdatabase->RangeGetDefaultMax(pdbdatumBin) : 0;
      if (iBinMax > iMax) iMax = iBinMax;
    }
    if ((u & 0xF0) == 0) return 0;
  }
  if (blRange && iMax <= 255) u |= 8;
  return u;
}

struct Tables {
  unsigned auAttribute[kLastId + 1];
};

void ComputeAttributes(CDatabase* a_pdatabase, Tables* a_ptables) {
  for (int i = 1; i <= kLastId; i++) a_ptables->auAttribute[i] = Attribute(a_pdatabase, i);
}

std::string AttributeText(const Tables& a_tables) {
  std::string str = "<db>";
  char sz[64];
  for (int i = 1; i <= kLastId; i++) {
    if (!a_tables.auAttribute[i]) continue;
    COsString::SStrPrintf(sz, sizeof(sz), "<i><i>%u</i><m>%u</m></i>", (unsigned)i, a_tables.auAttribute[i]);
    str += sz;
  }
  return str + "</db>";
}

std::string StatusText() {
  std::string str = "<edevsts>";
  char sz[96];
  for (int i = 0; i < 33; i++) {
    COsString::SStrPrintf(sz, sizeof(sz), "<i><i>%d</i><t>%s</t></i>", i, kStatusNames[i]);
    str += sz;
  }
  return str + "</edevsts>";
}

// The setting lexicon of the driver itself (its LOOKUP entry), by which a
// reader names the settings and values; empty when it cannot be read.
std::string LexiconText() {
  COsResource osresource;
  if (osresource.Open("OsResourceGetLocal", "LOOKUP", OS_RESOURCETYPE_DATA) != OS_STS_SUCCESS) return "";
  const char* sz = static_cast<const char*>(osresource.GetPointer());
  std::string str = sz ? std::string(sz, (size_t)osresource.GetSize()) : std::string();
  osresource.Close();
  return str;
}

std::string Header(const Tables& a_tables) {
  std::string str;
  str.push_back('a');
  PutU16(&str, 1);
  str.push_back('b');
  PutU32(&str, DEV_HISTORY_VERSION);
  const std::string strLexicon = LexiconText();
  if (!strLexicon.empty()) PutLengthItem(&str, 'c', strLexicon);
  PutLengthItem(&str, 'd', AttributeText(a_tables));
  PutLengthItem(&str, 'e', StatusText());
  return str;
}

const int kReadWrite = 4;

bool Changeable(CDatabase* a_pdatabase, int a_iId, unsigned a_uAttribute) {
  if ((a_uAttribute & 0xF0) == 0) {
    CDbDatum* pdbdatum = a_pdatabase->FindDirect(1, a_iId);
    return pdbdatum && a_pdatabase->GetAccess(pdbdatum) == kReadWrite;
  }
  for (int iBin = 2; iBin <= 5; iBin++) {
    if (!(a_uAttribute & (1u << (4 + iBin - 2)))) continue;
    CDbDatum* pdbdatum = a_pdatabase->FindDirect(iBin, a_iId);
    if (pdbdatum && a_pdatabase->GetAccess(pdbdatum) == kReadWrite) return true;
  }
  return false;
}

void PutValue(std::string* a_pstr, CDatabase* a_pdatabase, CDbDatum* a_pdbdatum, int a_iId, unsigned a_uAttribute,
              bool a_blMachine) {
  const unsigned uContainer = a_uAttribute & 3;
  if (uContainer == 3) {
    const char* sz = a_pdbdatum ? a_pdbdatum->GetCurrentStringNoCallback() : "";
    if (!sz) sz = "";
    // The printer's message texts are the user's words: only their length is kept.
    if (a_blMachine && a_iId >= 241 && a_iId <= 246)
      a_pstr->append(strlen(sz), 'X');
    else
      a_pstr->append(sz);
    a_pstr->push_back('\0');
    return;
  }
  const int iValue = a_pdbdatum ? a_pdatabase->GetCurrentLongNoCallback(a_pdbdatum) : 0;
  if (uContainer == 1 && !(a_uAttribute & 8))
    PutU32(a_pstr, (uint32_t)iValue);
  else
    a_pstr->push_back((char)(iValue & 0xFF));
}

// The sorter block: "<sortmgr>", the current sorter configuration,
// "</sortmgr>", packed against the sorter's word list; empty without a
// sorter or a configuration.
std::string SorterBlock(CDatabase* a_pdatabase) {
  CDbSorter* pdbsorter = a_pdatabase->GetDbSorter();
  char* szAll = pdbsorter ? pdbsorter->GetAll(DB_SORTER_DATATYPE_CURRENT, false) : nullptr;
  std::string strXml = szAll && szAll[0] ? std::string("<sortmgr>") + szAll + "</sortmgr>" : std::string();
  OSMEMFREE(szAll);
  if (strXml.empty()) return "";
  unsigned char* pu8Packed = nullptr;
  unsigned long ulLength = 0;
  COsXml::Pack(&pu8Packed, &ulLength, strXml.c_str(), CDbSorter::GetStringList());
  std::string str = pu8Packed && ulLength < 65536 ? std::string((const char*)pu8Packed, ulLength) : std::string();
  OSMEMFREE(pu8Packed);
  return str;
}

// The settings block of the current settings, with the sorter block when
// a_blSorter; false when it outgrows its 2,048 bytes.
bool SettingsBlock(CDatabase* a_pdatabase, const Tables& a_tables, std::string* a_pstr, bool a_blSorter = true) {
  a_pstr->clear();
  CDbDatum* pdbdatumSides = a_pdatabase->FindDirect(1, 253);
  const bool blSame = pdbdatumSides && a_pdatabase->GetCurrentLongNoCallback(pdbdatumSides) == 1;
  const std::string strSorter = a_blSorter ? SorterBlock(a_pdatabase) : std::string();
  a_pstr->push_back((char)((blSame ? 1 : 0) | (strSorter.empty() ? 0 : 2)));
  if (!strSorter.empty()) {
    PutU16(a_pstr, (unsigned)strSorter.size());
    a_pstr->append(strSorter);
  }
  for (int iId = 1; iId <= kLastId; iId++) {
    const unsigned u = a_tables.auAttribute[iId];
    if (!u || !Changeable(a_pdatabase, iId, u)) continue;
    if (iId < 255) {
      a_pstr->push_back((char)iId);
    } else {
      a_pstr->push_back((char)255);
      a_pstr->push_back((char)(iId - 255));
    }
    if ((u & 0xF0) == 0) {
      PutValue(a_pstr, a_pdatabase, a_pdatabase->FindDirect(1, iId), iId, u, true);
      continue;
    }
    if ((u & 3) == 2 && (u & 0xF0) == 0xF0) {
      int iShared = -1;
      for (int iBin = 2; iBin <= 5 && iShared != -2; iBin++) {
        CDbDatum* pdbdatum = a_pdatabase->FindDirect(iBin, iId);
        const int iValue = pdbdatum ? a_pdatabase->GetCurrentLongNoCallback(pdbdatum) : 0;
        if (!pdbdatum || a_pdatabase->GetAccess(pdbdatum) != kReadWrite || (iShared >= 0 && iValue != iShared))
          iShared = -2;
        else
          iShared = iValue;
      }
      if (iShared > 0 && iShared < 0x80) {
        a_pstr->push_back((char)(iShared | 0x80));
        continue;
      }
    }
    for (int iBin = 2; iBin <= 5; iBin++) {
      if (!(u & (1u << (4 + iBin - 2)))) continue;
      if (blSame && (iBin == 3 || iBin == 5)) continue;
      PutValue(a_pstr, a_pdatabase, a_pdatabase->FindDirect(iBin, iId), iId, u, false);
    }
  }
  if (a_pstr->size() > kBlockSize) {
    OSLOG(OS_LOG_ERROR, "settings block of %u bytes refused...", (unsigned)a_pstr->size());
    // A large sorter configuration costs the record its sorter block, not the record.
    return !strSorter.empty() && SettingsBlock(a_pdatabase, a_tables, a_pstr, false);
  }
  return true;
}

void PutTime(std::string* a_pstr, int64_t a_i64Start, int64_t a_i64End) {
  OsTimeRecord start{}, end{};
  COsTime::ConvertTimetToSystem(&a_i64Start, &start);
  COsTime::ConvertTimetToSystem(&a_i64End, &end);
  const unsigned char au8Start[6] = {(unsigned char)(start.u16Year - 1900), (unsigned char)start.u16Month,
                                     (unsigned char)start.u16Day, (unsigned char)start.u16Hour,
                                     (unsigned char)start.u16Minute, (unsigned char)start.u16Second};
  const unsigned char au8End[6] = {(unsigned char)(end.u16Year - 1900), (unsigned char)end.u16Month,
                                   (unsigned char)end.u16Day, (unsigned char)end.u16Hour,
                                   (unsigned char)end.u16Minute, (unsigned char)end.u16Second};
  // The parts that start and end share (at most year to minute).
  int iSame = 0;
  while (iSame < 5 && au8Start[iSame] == au8End[iSame]) iSame++;
  a_pstr->push_back((char)('F' - iSame));
  a_pstr->append((const char*)au8Start, 6);
  a_pstr->append((const char*)au8End + iSame, (size_t)(6 - iSame));
}

// What the walk of an existing file found.
struct Existing {
  uint32_t u32Version;
  std::string strLastBlock;
  unsigned char au8Table[kSlots * kSlotSize];
  std::string strAttributes;  // the table of the file's last header
};

bool ReadAt(int a_iFd, uint64_t a_u64Offset, void* a_pv, size_t a_sizet) {
  size_t sizetDone = 0;
  while (sizetDone < a_sizet) {
    const ssize_t n = pread(a_iFd, (char*)a_pv + sizetDone, a_sizet - sizetDone, (off_t)(a_u64Offset + sizetDone));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sizetDone += (size_t)n;
  }
  return true;
}

uint32_t U32(const unsigned char* a_pu8) {
  return (uint32_t)a_pu8[0] | ((uint32_t)a_pu8[1] << 8) | ((uint32_t)a_pu8[2] << 16) | ((uint32_t)a_pu8[3] << 24);
}

// Reads the global block of an existing file; false when it is damaged.
bool ReadGlobal(int a_iFd, uint64_t a_u64Size, Existing* a_pexisting) {
  unsigned char au8[DEV_HISTORY_GLOBALSIZE];
  if (!ReadAt(a_iFd, 0, au8, sizeof(au8)) || au8[0] != '0' || au8[33] != '1' || au8[66] != '2' ||
      au8[75] != '3' || au8[268] != '4')
    return false;
  memcpy(a_pexisting->au8Table, au8 + kTableOffset, sizeof(a_pexisting->au8Table));
  a_pexisting->u32Version = U32(au8 + kVersionOffset);
  const uint32_t u32Offset = U32(au8 + kLocationOffset);
  const uint32_t u32Length = U32(au8 + kLocationOffset + 4);
  if (u32Length == 0) return true;
  if (u32Length > kBlockSize || (uint64_t)u32Offset + u32Length > a_u64Size) return false;
  a_pexisting->strLastBlock.resize(u32Length);
  return ReadAt(a_iFd, u32Offset, &a_pexisting->strLastBlock[0], u32Length);
}

// The attribute table the records at the end of the file are read with: that
// of its last header. A settings block is only meaningful against the table
// it was written with, so a changed table needs a header of its own even
// when the driver version is the same. False when the file cannot be read.
bool ReadStoredAttributes(int a_iFd, uint64_t a_u64Size, Existing* a_pexisting) {
  std::string str;
  str.resize((size_t)a_u64Size);
  return ReadAt(a_iFd, 0, &str[0], str.size()) &&
         DevHistoryLastAttributeText((const unsigned char*)str.data(), str.size(), &a_pexisting->strAttributes);
}

std::string GlobalBlock(const char* a_szSerial, const char* a_szModel) {
  std::string str(DEV_HISTORY_GLOBALSIZE, '\0');
  str[0] = '0';
  memcpy(&str[1], a_szSerial, strnlen(a_szSerial, 32));
  str[33] = '1';
  memcpy(&str[34], a_szModel, strnlen(a_szModel, 32));
  str[66] = '2';
  str[75] = '3';
  str[268] = '4';
  const uint32_t u = DEV_HISTORY_VERSION;
  for (int i = 0; i < 4; i++) str[269 + i] = (char)((u >> (8 * i)) & 0xFF);
  return str;
}

// The application's slot (0-5), taken from the first empty slot when new;
// -1 when it fits none (the name is then written whole).
int ApplicationSlot(unsigned char* a_pu8Table, const char* a_szName, bool* a_pblTableChanged) {
  // A name that cannot be kept whole in a slot is never matched against one.
  if (!a_szName[0] || strlen(a_szName) >= kSlotSize) return -1;
  for (int i = 0; i < kSlots; i++) {
    char* szSlot = (char*)a_pu8Table + i * kSlotSize;
    if (!szSlot[0]) {
      memset(szSlot, 0, kSlotSize);
      memcpy(szSlot, a_szName, strlen(a_szName));
      *a_pblTableChanged = true;
      return i;
    }
    if (strncmp(szSlot, a_szName, kSlotSize) == 0) return i;
  }
  return -1;
}

std::string Record(const DevHistoryScan* a_pscan, int a_iSlot, const std::string& a_strBlock,
                   const std::string& a_strLastBlock, size_t* a_psizetBlockAt) {
  std::string str;
  PutTime(&str, a_pscan->i64Start, a_pscan->i64End);
  if (a_iSlot >= 0) {
    str.push_back((char)('H' + a_iSlot));
  } else {
    str.push_back('G');
    str += a_pscan->szApplication;
    str.push_back('\0');
  }
  PutCount(&str, 'N', a_pscan->uImages);
  PutCount(&str, 'Q', a_pscan->uSheets);
  PutCount(&str, 'T', a_pscan->uMultifeeds);
  const size_t sizetUser = strnlen(a_pscan->szUser, 255);
  if (sizetUser) PutLengthItem(&str, 'y', std::string(a_pscan->szUser, sizetUser));
  str.push_back('W');
  str.push_back((char)a_pscan->edevsts);
  *a_psizetBlockAt = 0;
  if (a_strBlock == a_strLastBlock) {
    str.push_back('z');
    return str;
  }
  if (a_strBlock.size() < 256) {
    str.push_back('X');
    str.push_back((char)a_strBlock.size());
  } else {
    str.push_back('Y');
    PutU16(&str, (unsigned)a_strBlock.size());
  }
  *a_psizetBlockAt = str.size();
  return str + a_strBlock;
}

void PutU32At(std::string* a_pstr, size_t a_sizetAt, uint32_t a_u) {
  for (int i = 0; i < 4; i++) (*a_pstr)[a_sizetAt + (size_t)i] = (char)((a_u >> (8 * i)) & 0xFF);
}

bool WriteAt(int a_iFd, uint64_t a_u64Offset, const void* a_pv, size_t a_sizet) {
  size_t sizetDone = 0;
  while (sizetDone < a_sizet) {
    const ssize_t n =
        pwrite(a_iFd, (const char*)a_pv + sizetDone, a_sizet - sizetDone, (off_t)(a_u64Offset + sizetDone));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sizetDone += (size_t)n;
  }
  return true;
}

// Sets a damaged file of the held folder aside under its name and the time
// as 17 digits.
void SetAside(const DevHistoryFolder& a_dir, const char* a_szName) {
  OsTimeRecord now{};
  COsTime::GetSystemTime(&now);
  char szTime[32] = "";
  COsTime::GetStringTime(&now, szTime, (int)sizeof(szTime));
  char szNew[300];
  if (COsString::SStrPrintf(szNew, sizeof(szNew), "%s.%s", a_szName, szTime) > 0)
    OsFsRenameAt(a_dir.iFd, a_szName, a_dir.iFd, szNew);
}

// Appends to the open file; on a short write the file is cut back to where
// it was, so a reader never meets a torn record. True when all was written.
bool Append(int a_iFd, const char* a_szPath, uint64_t a_u64Size, bool a_blNew, const Existing& a_existing,
            const DevHistoryScan* a_pscan, const std::string& a_strHead, const std::string& a_strRecord,
            size_t a_sizetBlockAt, size_t a_sizetBlock, bool a_blTableChanged) {
  std::string str = a_strHead + a_strRecord;
  // A new file carries its global block in the same write.
  if (a_blNew) {
    std::string strGlobal = GlobalBlock(a_pscan->szSerial, a_pscan->szModel);
    memcpy(&strGlobal[kTableOffset], a_existing.au8Table, sizeof(a_existing.au8Table));
    if (a_sizetBlock) {
      PutU32At(&strGlobal, kLocationOffset, (uint32_t)(strGlobal.size() + a_strHead.size() + a_sizetBlockAt));
      PutU32At(&strGlobal, kLocationOffset + 4, (uint32_t)a_sizetBlock);
    }
    str = strGlobal + str;
  }
  if (!WriteAt(a_iFd, a_u64Size, str.data(), str.size())) {
    OSLOG(OS_LOG_ASSERT, "Write failed...<%s>", a_szPath);
    if (ftruncate(a_iFd, (off_t)a_u64Size) != 0) OSLOG(OS_LOG_ASSERT, "Cut back failed...<%s>", a_szPath);
    return false;
  }
  if (a_blNew) return true;
  unsigned char au8[8];
  bool blOk = true;
  if (a_sizetBlock) {
    const uint32_t u32Offset = (uint32_t)(a_u64Size + a_strHead.size() + a_sizetBlockAt);
    for (int i = 0; i < 4; i++) au8[i] = (unsigned char)((u32Offset >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; i++) au8[4 + i] = (unsigned char)((a_sizetBlock >> (8 * i)) & 0xFF);
    blOk = WriteAt(a_iFd, kLocationOffset, au8, 8);
  }
  if (blOk && a_blTableChanged) blOk = WriteAt(a_iFd, kTableOffset, a_existing.au8Table, sizeof(a_existing.au8Table));
  if (blOk && a_existing.u32Version != DEV_HISTORY_VERSION) {
    const uint32_t u = DEV_HISTORY_VERSION;
    for (int i = 0; i < 4; i++) au8[i] = (unsigned char)((u >> (8 * i)) & 0xFF);
    blOk = WriteAt(a_iFd, kVersionOffset, au8, 4);
  }
  if (!blOk) {
    OSLOG(OS_LOG_ASSERT, "Write failed...<%s>", a_szPath);
    return false;
  }
  return true;
}

// The attribute table at the end of the history file this process appended
// to last, kept while the file is as the append left it (same file, size and
// change time): the next append need not walk the whole file again.
struct StoredTable {
  std::mutex mutex;
  bool blKept = false;
  struct stat st;
  std::string strAttributes;
};

StoredTable& Stored() {
  static StoredTable* s_pstored = new StoredTable();  // lives as long as the library
  return *s_pstored;
}

bool SameFile(const struct stat& a_st1, const struct stat& a_st2) {
  return a_st1.st_dev == a_st2.st_dev && a_st1.st_ino == a_st2.st_ino && a_st1.st_size == a_st2.st_size &&
         a_st1.st_mtim.tv_sec == a_st2.st_mtim.tv_sec && a_st1.st_mtim.tv_nsec == a_st2.st_mtim.tv_nsec;
}

// The table of the file's last header: the kept one when the file is
// unchanged since, else read from the file.
bool StoredAttributes(int a_iFd, uint64_t a_u64Size, Existing* a_pexisting) {
  StoredTable& stored = Stored();
  struct stat st;
  if (fstat(a_iFd, &st) == 0) {
    std::lock_guard<std::mutex> guard(stored.mutex);
    if (stored.blKept && SameFile(stored.st, st)) {
      a_pexisting->strAttributes = stored.strAttributes;
      return true;
    }
  }
  return ReadStoredAttributes(a_iFd, a_u64Size, a_pexisting);
}

void KeepAttributes(int a_iFd, const std::string& a_strAttributes) {
  StoredTable& stored = Stored();
  struct stat st;
  std::lock_guard<std::mutex> guard(stored.mutex);
  stored.blKept = fstat(a_iFd, &st) == 0;
  if (!stored.blKept) return;
  stored.st = st;
  stored.strAttributes = a_strAttributes;
}

// A scan's record as the scan left it: its names, the attribute table and
// settings block of the settings it ran with, and the scanner's folder in
// the data directory. Made at the scan's end; written then, or, while the
// history's lock cannot be had, later.
struct Prepared {
  DevHistoryScan scan;
  std::string strSerial, strModel, strApplication, strUser;
  Tables tables;
  std::string strAttributes;
  std::string strBlock;
  std::string strFolder;
  // The scan with its names pointing at the copies kept here.
  DevHistoryScan Scan() const {
    DevHistoryScan s = scan;
    s.szSerial = strSerial.c_str();
    s.szModel = strModel.c_str();
    s.szApplication = strApplication.c_str();
    s.szUser = strUser.c_str();
    return s;
  }
};

// Records not written yet, oldest first, at most kPendingMax (older ones
// give way, logged).
constexpr size_t kPendingMax = 256;

struct PendingRecords {
  std::mutex mutex;
  std::vector<Prepared> vec;
};

PendingRecords& Pending() {
  static PendingRecords* s_ppending = new PendingRecords();  // lives as long as the library
  return *s_ppending;
}

// The record of a scan from the database's current settings; false (logged)
// when its settings block cannot be made.
bool Prepare(CDatabase* a_pdatabase, const DevHistoryScan& a_scan, Prepared* a_pprepared) {
  a_pprepared->scan = a_scan;
  a_pprepared->strSerial = a_scan.szSerial;
  a_pprepared->strModel = a_scan.szModel ? a_scan.szModel : "";
  a_pprepared->strApplication = a_scan.szApplication ? a_scan.szApplication : "";
  a_pprepared->strUser = a_scan.szUser ? a_scan.szUser : "";
  ComputeAttributes(a_pdatabase, &a_pprepared->tables);
  a_pprepared->strAttributes = AttributeText(a_pprepared->tables);
  return SettingsBlock(a_pdatabase, a_pprepared->tables, &a_pprepared->strBlock);
}

// Appends one record to the history file in the held folder (made when
// missing), the folder's lock held. True when the record is done with:
// written, or never to be (a damaged file set aside, a name that is no
// history file of the user's own); false when the file could not be opened
// or is in use.
bool AppendPrepared(const DevHistoryFolder& a_dir, const Prepared& a_prepared) {
  const DevHistoryScan scan = a_prepared.Scan();
  char szName[256];
  char szPath[1300];
  if (!DevHistoryPlaceFileName(scan.szModel, scan.szSerial, szName, sizeof(szName)) ||
      COsString::SStrPrintf(szPath, sizeof(szPath), "%s/%s", a_dir.szPath, szName) <= 0)
    return true;
  // Opened below the held folder, never through a link, and only a file of
  // the user's own that nobody else can write or reach by another name.
  const int iFd = DevHistoryPlaceOpenFile(a_dir, szName, true);
  if (iFd < 0) return errno == EACCES || errno == ELOOP;
  if (flock(iFd, LOCK_EX | LOCK_NB) != 0) {
    OSLOG(OS_LOG_ERROR, "history file in use...<%s>", szPath);
    close(iFd);
    return false;
  }
  struct stat st;
  const uint64_t u64Size = fstat(iFd, &st) == 0 ? (uint64_t)st.st_size : 0;
  Existing existing;
  existing.u32Version = DEV_HISTORY_VERSION;
  memset(existing.au8Table, 0, sizeof(existing.au8Table));
  const bool blNew = u64Size == 0;
  if (!blNew && (!ReadGlobal(iFd, u64Size, &existing) || !StoredAttributes(iFd, u64Size, &existing))) {
    OSLOG(OS_LOG_ERROR, "Bad history file...<%s>", szPath);
    close(iFd);
    SetAside(a_dir, szName);
    return true;
  }
  const bool blHeader =
      blNew || existing.u32Version != DEV_HISTORY_VERSION || existing.strAttributes != a_prepared.strAttributes;
  const std::string strHead = blHeader ? Header(a_prepared.tables) : std::string();
  bool blTableChanged = false;
  const int iSlot = ApplicationSlot(existing.au8Table, scan.szApplication, &blTableChanged);
  size_t sizetBlockAt = 0;
  const std::string& strBlock = a_prepared.strBlock;
  const std::string strRecord = Record(&scan, iSlot, strBlock, existing.strLastBlock, &sizetBlockAt);
  const bool blWritten = Append(iFd, szPath, u64Size, blNew, existing, &scan, strHead, strRecord, sizetBlockAt,
                                sizetBlockAt ? strBlock.size() : 0, blTableChanged);
  // The file's change time is final once written.
  if (blWritten) KeepAttributes(iFd, a_prepared.strAttributes);
  close(iFd);
  return true;
}

// ---- Records kept for a later write ----------------------------------------------------------

// A record whose lock was busy is kept in a file of its own in the user's
// history folder (dev_dataplace.h: "kept.<serial>.<hex>", the hex digits the
// time it was kept in nanoseconds, so that the names sort in the records'
// order), which outlives the process: the next write of that scanner's
// history, by any of the user's processes, puts it in before its own.
// The file: a tag, the scan's numbers, its texts (each a 32-bit length and
// its bytes) and the attribute table, integers little-endian.
const char kKeptTag[] = "QVMHSTK1";
// Kept records put in by one write (the rest wait for the next); the bound
// of a kept file (its settings block is the most of it).
constexpr size_t kKeptRecordsPerWrite = 256;
constexpr size_t kKeptRecordMax = DEV_DATAFILE_MAX;

void PutI64(std::string* a_pstr, int64_t a_i64) {
  PutU32(a_pstr, (uint32_t)((uint64_t)a_i64 & 0xFFFFFFFFu));
  PutU32(a_pstr, (uint32_t)((uint64_t)a_i64 >> 32));
}

void PutText(std::string* a_pstr, const std::string& a_str) {
  PutU32(a_pstr, (uint32_t)a_str.size());
  *a_pstr += a_str;
}

std::string KeptText(const Prepared& a_prepared) {
  std::string str(kKeptTag);
  const DevHistoryScan& scan = a_prepared.scan;
  for (uint32_t u : {(uint32_t)scan.edbidfirmware, (uint32_t)scan.edevsts}) PutU32(&str, u);
  PutI64(&str, scan.i64Start);
  PutI64(&str, scan.i64End);
  for (unsigned u : {scan.uMultifeeds, scan.uImages, scan.uSheets}) PutU32(&str, u);
  for (const std::string* pstr : {&a_prepared.strSerial, &a_prepared.strModel, &a_prepared.strApplication,
                                  &a_prepared.strUser, &a_prepared.strAttributes, &a_prepared.strBlock})
    PutText(&str, *pstr);
  PutU32(&str, (uint32_t)(kLastId + 1));
  for (int i = 0; i <= kLastId; i++) PutU32(&str, a_prepared.tables.auAttribute[i]);
  return str;
}

// Reads a kept file's bytes in order; every read checks its bound.
struct KeptReader {
  const std::string& str;
  size_t sizetAt;
  bool U32(uint32_t* a_pu) {
    if (str.size() - sizetAt < 4) return false;
    *a_pu = 0;
    for (int i = 3; i >= 0; i--) *a_pu = (*a_pu << 8) | (unsigned char)str[sizetAt + (size_t)i];
    sizetAt += 4;
    return true;
  }
  bool I64(int64_t* a_pi64) {
    uint32_t uLow = 0, uHigh = 0;
    if (!U32(&uLow) || !U32(&uHigh)) return false;
    *a_pi64 = (int64_t)(((uint64_t)uHigh << 32) | uLow);
    return true;
  }
  bool Text(std::string* a_pstr) {
    uint32_t u = 0;
    if (!U32(&u) || str.size() - sizetAt < u) return false;
    a_pstr->assign(str, sizetAt, u);
    sizetAt += u;
    return true;
  }
};

// The record of a kept file's bytes, of the scanner folder a_strFolder.
// False for bytes that are no whole kept record of this build's table.
bool ParseKept(const std::string& a_str, const std::string& a_strFolder, Prepared* a_pprepared) {
  const size_t sizetTag = sizeof(kKeptTag) - 1;
  if (a_str.compare(0, sizetTag, kKeptTag) != 0) return false;
  KeptReader reader{a_str, sizetTag};
  uint32_t uFirmware = 0, uStatus = 0, uIds = 0;
  DevHistoryScan& scan = a_pprepared->scan;
  if (!reader.U32(&uFirmware) || !reader.U32(&uStatus) || !reader.I64(&scan.i64Start) || !reader.I64(&scan.i64End) ||
      !reader.U32(&scan.uMultifeeds) || !reader.U32(&scan.uImages) || !reader.U32(&scan.uSheets))
    return false;
  scan.edbidfirmware = (EDBID_FIRMWARE)uFirmware;
  scan.edevsts = (EDEVSTS)uStatus;
  for (std::string* pstr : {&a_pprepared->strSerial, &a_pprepared->strModel, &a_pprepared->strApplication,
                            &a_pprepared->strUser, &a_pprepared->strAttributes, &a_pprepared->strBlock})
    if (!reader.Text(pstr)) return false;
  if (!reader.U32(&uIds) || uIds != (uint32_t)(kLastId + 1)) return false;
  for (int i = 0; i <= kLastId; i++)
    if (!reader.U32(&a_pprepared->tables.auAttribute[i])) return false;
  a_pprepared->strFolder = a_strFolder;
  return reader.sizetAt == a_str.size() && uStatus < 33;
}

// Keeps a record in a new file of the held history folder. False (logged)
// when it cannot be written.
bool KeepRecordInFile(const DevHistoryFolder& a_dir, const Prepared& a_prepared) {
  const std::string strText = KeptText(a_prepared);
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  uint64_t u64 = (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
  // A name taken meanwhile (another process, the same nanosecond) is passed.
  for (int i = 0; i < 16; i++, u64++) {
    const std::string strName = DevDataKeptName(a_prepared.strSerial.c_str(), u64);
    struct stat st;
    if (OsFsStatAt(a_dir.iFd, strName.c_str(), &st) == 0) continue;
    if (strText.size() <= kKeptRecordMax &&
        DevDataPlaceWrite(a_dir.iFd, strName.c_str(), strText.data(), strText.size()))
      return true;
    break;
  }
  OSLOG(OS_LOG_ERROR, "history record of <%s> not kept in a file...", a_prepared.strSerial.c_str());
  return false;
}

// The records kept in files of the held history folder for a_szSerial, in
// their order, with their files' names. A file that holds no record is
// removed (logged).
std::vector<std::pair<std::string, Prepared>> KeptRecords(const DevHistoryFolder& a_dir, const char* a_szSerial,
                                                          const std::string& a_strFolder) {
  std::vector<std::pair<std::string, Prepared>> vec;
  for (const std::string& strName : DevDataKeptNames(a_dir.iFd, a_szSerial, kKeptRecordsPerWrite)) {
    std::string str;
    Prepared prepared;
    if (!DevDataPlaceRead(a_dir.iFd, strName.c_str(), kKeptRecordMax, &str)) continue;
    if (ParseKept(str, a_strFolder, &prepared)) {
      vec.emplace_back(strName, std::move(prepared));
    } else {
      OSLOG(OS_LOG_ERROR, "kept history record unreadable, removed...<%s>", strName.c_str());
      OsFsRemoveAt(a_dir.iFd, strName.c_str());
    }
  }
  return vec;
}

// Scanner folders (and their serial numbers) with records this process kept
// in files: the flush at its objects' ends writes them.
struct RememberedFolders {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> vec;
};

RememberedFolders& RememberedFolderStore() {
  static RememberedFolders* s_p = new RememberedFolders();  // lives as long as the library
  return *s_p;
}

void RememberFolder(const std::string& a_strFolder, const std::string& a_strSerial, bool a_blKept) {
  RememberedFolders& r = RememberedFolderStore();
  std::lock_guard<std::mutex> guard(r.mutex);
  const std::pair<std::string, std::string> one(a_strFolder, a_strSerial);
  for (auto it = r.vec.begin(); it != r.vec.end(); ++it) {
    if (*it != one) continue;
    if (!a_blKept) r.vec.erase(it);
    return;
  }
  // The oldest are forgotten, not their files: any later write of their
  // scanner's history puts them in.
  if (a_blKept && r.vec.size() >= kPendingMax) r.vec.erase(r.vec.begin());
  if (a_blKept) r.vec.push_back(one);
}

// Writes the records of one scanner folder (a_strFolder, serial number
// a_strSerial), those kept in its files first, then a_vec in its order,
// under the user's own lock of it; the kept files go once written. What
// cannot be written (the lock not had, the file in use) is kept in files;
// the records answered are those not even kept so.
std::vector<Prepared> WriteFolder(DevDataLockHolder* a_pholder, const std::string& a_strFolder,
                                  const std::string& a_strSerial, std::vector<Prepared> a_vec) {
  DevHistoryFolder dir;
  if (!DevHistoryPlaceOpenIn(a_strFolder.c_str(), true, &dir)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
    return {};
  }
  size_t i = 0;
  if (!DevHistoryPlaceLock(dir, a_pholder)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed, %u history record(s) kept for the next write...", (unsigned)a_vec.size());
  } else {
    std::vector<std::pair<std::string, Prepared>> vecKept = KeptRecords(dir, a_strSerial.c_str(), a_strFolder);
    size_t k = 0;
    while (k < vecKept.size() && AppendPrepared(dir, vecKept[k].second))
      OsFsRemoveAt(dir.iFd, vecKept[k++].first.c_str());
    while (k == vecKept.size() && i < a_vec.size() && AppendPrepared(dir, a_vec[i])) i++;
  }
  std::vector<Prepared> vecLeft;
  for (; i < a_vec.size(); i++)
    if (!KeepRecordInFile(dir, a_vec[i])) vecLeft.push_back(std::move(a_vec[i]));
  RememberFolder(a_strFolder, a_strSerial, !DevDataKeptNames(dir.iFd, a_strSerial.c_str(), 1).empty());
  DevDataUnlock(a_pholder);
  DevHistoryPlaceClose(&dir);
  return vecLeft;
}

}  // namespace

void DevHistoryFlush(DevDataLockHolder* a_pholder) {
  PendingRecords& pending = Pending();
  std::vector<Prepared> vec;
  {
    std::lock_guard<std::mutex> guard(pending.mutex);
    vec.swap(pending.vec);
  }
  std::vector<Prepared> vecKept;
  std::vector<std::pair<std::string, std::string>> vecWritten;
  while (!vec.empty()) {
    // The records of the first one's folder, in order; the others wait.
    const std::string strFolder = vec.front().strFolder, strSerial = vec.front().strSerial;
    std::vector<Prepared> vecFolder, vecOthers;
    for (Prepared& prepared : vec) (prepared.strFolder == strFolder ? vecFolder : vecOthers).push_back(std::move(prepared));
    for (Prepared& prepared : WriteFolder(a_pholder, strFolder, strSerial, std::move(vecFolder)))
      vecKept.push_back(std::move(prepared));
    vecWritten.emplace_back(strFolder, strSerial);
    vec.swap(vecOthers);
  }
  // The folders whose records this process kept in files, not written above.
  std::vector<std::pair<std::string, std::string>> vecRemembered;
  {
    RememberedFolders& r = RememberedFolderStore();
    std::lock_guard<std::mutex> guard(r.mutex);
    vecRemembered = r.vec;
  }
  for (const auto& one : vecRemembered) {
    bool blWritten = false;
    for (const auto& written : vecWritten) blWritten = blWritten || written == one;
    if (!blWritten) WriteFolder(a_pholder, one.first, one.second, {});
  }
  if (vecKept.empty()) return;
  std::lock_guard<std::mutex> guard(pending.mutex);
  // Kept ahead of what came meanwhile, so that each folder's records stay in order.
  vecKept.insert(vecKept.end(), std::make_move_iterator(pending.vec.begin()), std::make_move_iterator(pending.vec.end()));
  pending.vec.swap(vecKept);
  if (pending.vec.size() > kPendingMax) {
    OSLOG(OS_LOG_ERROR, "%u history record(s) not written, given up...", (unsigned)(pending.vec.size() - kPendingMax));
    pending.vec.erase(pending.vec.begin(), pending.vec.begin() + (long)(pending.vec.size() - kPendingMax));
  }
}

void DevHistoryWrite(DevDataLockHolder* a_pholder, CDatabase* a_pdatabase, const DevHistoryScan* a_pscan) {
  if (!a_pdatabase || !a_pscan) return;
  // The history lives in the serial number's own folder; without one there is no place for it.
  if (!DevDataSerialNumberIsSafe(a_pscan->szSerial)) {
    OSLOG(OS_LOG_ERROR, "no usable serial number for the history <%s>", a_pscan->szSerial ? a_pscan->szSerial : "");
    return;
  }
  Prepared prepared;
  char szFolder[1024];
  if (!Prepare(a_pdatabase, *a_pscan, &prepared)) return;
  if (!DevDataSerialFolderMake(szFolder, sizeof(szFolder), a_pscan->szSerial, a_pscan->edbidfirmware, a_pdatabase)) {
    OSLOG(OS_LOG_ERROR, "DataLock failed...");
    return;
  }
  prepared.strFolder = szFolder;
  {
    PendingRecords& pending = Pending();
    std::lock_guard<std::mutex> guard(pending.mutex);
    pending.vec.push_back(std::move(prepared));
  }
  DevHistoryFlush(a_pholder);
}
