// db_profileini.cpp: converting INI profiles into XML profile files.
//
// The INI text comes from outside (older installs, other machines): every
// value is written so the XML stays one well-formed document, a text that
// would outgrow its buffer fails the conversion instead of leaving a cut
// file, and the file is replaced whole.
#include "db_profileini.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "db_profilecopy.h"
#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosmem.h"
#include "os_costime.h"
#include "os_fs.h"
#include "os_initext.h"
#include "private/db_profilefolder.h"
#include "private/db_profileini_tables.h"

namespace {

constexpr size_t kTextSize = 65536;
constexpr size_t kPathSize = 512;
constexpr size_t kHeaderValue = 64;
constexpr size_t kNameValue = 128;
constexpr size_t kCameraValue = 256;
constexpr size_t kSingleValue = 1024;
constexpr size_t kPageLimitValue = 64;
constexpr size_t kFrameNumber = 32;
// An INI profile is a few KB; the cap only bounds memory for a stray file.
constexpr size_t kIniMaxBytes = 4u * 1024u * 1024u;

// Bounded text: an append that does not fit latches the overflow and the
// text is not used.
struct Text {
  char* pb;
  size_t size;
  size_t len;
  bool blOverflow;

  void Raw(const char* a_sz, size_t a_n) {
    if (blOverflow || a_n >= size - len) {
      blOverflow = true;
      return;
    }
    memcpy(pb + len, a_sz, a_n);
    len += a_n;
    pb[len] = '\0';
  }
  void Add(const char* a_sz) { Raw(a_sz, strlen(a_sz)); }
  void Tabs(int a_n) {
    for (int i = 0; i < a_n; i++) Raw("\t", 1);
  }
  // A CDATA section with every "]]>" split, so any text stays one value.
  void Cdata(const char* a_sz) {
    Add("<![CDATA[");
    for (const char* p; (p = strstr(a_sz, "]]>")) != nullptr; a_sz = p + 3) {
      Raw(a_sz, (size_t)(p - a_sz));
      Add("]]]]><![CDATA[>");
    }
    Add(a_sz);
    Add("]]>");
  }
  // A value: plain when it holds nothing XML reads as markup, else CDATA.
  void Value(const char* a_sz) {
    if (strpbrk(a_sz, "<>&")) Cdata(a_sz);
    else Add(a_sz);
  }
  // <name>value</name> at a_iLevel tabs.
  void Element(int a_iLevel, const char* a_szName, const char* a_szValue, bool a_blCdata) {
    Tabs(a_iLevel);
    Add("<");
    Add(a_szName);
    Add(">");
    if (a_blCdata) Cdata(a_szValue);
    else Value(a_szValue);
    Add("</");
    Add(a_szName);
    Add(">\n");
  }
  void OpenD(const char* a_szName) {
    Add("\t\t<d i='");
    Add(a_szName);
    Add("'>\n");
  }
  void CloseD() { Add("\t\t</d>\n"); }
};

// The four camera values of a section: bitonal front/rear, colour front/rear.
struct Cameras {
  char fb[kCameraValue], rb[kCameraValue], fc[kCameraValue], rc[kCameraValue];
};

bool Entry(const OsIniLines& a_lines, const char* a_szSection, int a_iEntry, char* a_sz, size_t a_size) {
  char szKey[16];
  snprintf(szKey, sizeof(szKey), "@%d", a_iEntry);
  return OsIniTextGet(a_lines, a_szSection, szKey, a_sz, a_size) == OS_STS_SUCCESS;
}

// Two values by position, the second taking the first when empty; false
// when entry 0 cannot be read (the section counts as missing).
bool ReadPair(const OsIniLines& a_lines, const char* a_szSection, char* a_szFront, char* a_szRear) {
  bool blThere = Entry(a_lines, a_szSection, 0, a_szFront, kCameraValue);
  Entry(a_lines, a_szSection, 1, a_szRear, kCameraValue);
  if (!a_szRear[0]) snprintf(a_szRear, kCameraValue, "%s", a_szFront);
  return blThere;
}

// Four cameras by position; the two-entry form (entry 2 empty or missing)
// gives entry 0 to both bitonal sides and entry 1 to both colour sides.
bool ReadFour(const OsIniLines& a_lines, const char* a_szSection, Cameras* a_pc) {
  bool blThere = Entry(a_lines, a_szSection, 0, a_pc->fb, kCameraValue);
  Entry(a_lines, a_szSection, 1, a_pc->rb, kCameraValue);
  Entry(a_lines, a_szSection, 2, a_pc->fc, kCameraValue);
  Entry(a_lines, a_szSection, 3, a_pc->rc, kCameraValue);
  if (!a_pc->fc[0]) {
    memcpy(a_pc->fc, a_pc->rb, kCameraValue);
    memcpy(a_pc->rc, a_pc->rb, kCameraValue);
    memcpy(a_pc->rb, a_pc->fb, kCameraValue);
  }
  return blThere;
}

const char* Lookup(const char* a_sz, const char* const* a_pszTable) {
  for (; a_pszTable[0]; a_pszTable += 2)
    if (!strcmp(a_pszTable[0], a_sz)) return a_pszTable[1];
  return "???";
}

// The value text of one read value by the row's conversion, into a_szOut.
void Convert(const dbini::Row& a_row, const char* a_sz, bool a_blBitonal, char* a_szOut, size_t a_size) {
  switch (a_row.econvert) {
    case dbini::kTable:
      snprintf(a_szOut, a_size, "%s", Lookup(a_sz, a_row.pszTable));
      return;
    case dbini::kLower: {
      size_t i = 0;
      for (; a_sz[i] && i + 1 < a_size; i++)
        a_szOut[i] = (a_sz[i] >= 'A' && a_sz[i] <= 'Z') ? (char)(a_sz[i] - 'A' + 'a') : a_sz[i];
      a_szOut[i] = '\0';
      return;
    }
    case dbini::kZeroFalse:
      snprintf(a_szOut, a_size, "%s", strcmp(a_sz, "0") ? "true" : "false");
      return;
    case dbini::kPatch:
      snprintf(a_szOut, a_size, "%s", strcmp(a_sz, "patchcode") ? "false" : "true");
      return;
    case dbini::kContrast:
      snprintf(a_szOut, a_size, "%ld", strtol(a_sz, nullptr, 10) / 20);
      return;
    case dbini::kRotation: {
      long l = strtol(a_sz, nullptr, 10);
      snprintf(a_szOut, a_size, "%ld_degrees", (l == 90 || l == 180 || l == 270) ? l : 0L);
      return;
    }
    case dbini::kGrayscale:
      snprintf(a_szOut, a_size, "%s", a_blBitonal ? "bw" : (!strcasecmp(a_sz, "true") ? "gray_8" : "rgb_24"));
      return;
    case dbini::kOrientation:
      snprintf(a_szOut, a_size, "%s", strcmp(a_sz, "TWOR_LANDSCAPE") ? "false" : "true");
      return;
    case dbini::kWriteSequence: {
      size_t i = 0;
      for (; a_sz[i] && i + 1 < a_size; i++) {
        char c = a_sz[i];
        a_szOut[i] = c == 'B' ? ' ' : c == 'C' ? 'S' : c == 'F' ? 'Y' : c == 'S' ? '1' : c;
      }
      a_szOut[i] = '\0';
      return;
    }
    default:
      snprintf(a_szOut, a_size, "%s", a_sz);
      return;
  }
}

void WriteCamera(Text* a_pt, const dbini::Row& a_row, const char* a_szTag, const char* a_sz, bool a_blBitonal) {
  char sz[kSingleValue];
  Convert(a_row, a_sz, a_blBitonal, sz, sizeof(sz));
  a_pt->Element(3, a_szTag, sz, false);
}

// The n-th (0-based) space-separated number of a frame value, at most 31
// characters; empty when missing.
void FrameNumber(const char* a_sz, int a_iIndex, char* a_szOut) {
  a_szOut[0] = '\0';
  for (int i = 0; *a_sz; i++) {
    while (*a_sz == ' ') a_sz++;
    size_t n = strcspn(a_sz, " ");
    if (!n) return;
    if (i == a_iIndex) {
      snprintf(a_szOut, kFrameNumber, "%.*s", (int)n, a_sz);
      return;
    }
    a_sz += n;
  }
}

void WriteFrames(Text* a_pt, const Cameras& a_c) {
  static const char* const kNames[] = {"imageheight", "imagewidth", "imageoffsetx", "imageoffsety"};
  static const int kIndex[] = {3, 2, 0, 1};
  const char* const aszCam[] = {a_c.fb, a_c.rb, a_c.fc, a_c.rc};
  static const char* const kTags[] = {"fb00", "rb00", "fc00", "rc00"};
  for (int e = 0; e < 4; e++) {
    a_pt->OpenD(kNames[e]);
    for (int c = 0; c < 4; c++) {
      char sz[kFrameNumber];
      FrameNumber(aszCam[c], kIndex[e], sz);
      a_pt->Element(3, kTags[c], sz, false);
    }
    a_pt->CloseD();
  }
}

void WriteBlankSize(Text* a_pt, const dbini::Row& a_row, const OsIniLines& a_lines) {
  Cameras c;
  if (!ReadPair(a_lines, "CAP_BLANKPAGECOMPSIZEBW", c.fb, c.rb)) return;
  ReadPair(a_lines, "CAP_BLANKPAGECOMPSIZEGRAY", c.fc, c.rc);
  char szRgbFront[kCameraValue], szRgbRear[kCameraValue];
  ReadPair(a_lines, "CAP_BLANKPAGECOMPSIZERGB", szRgbFront, szRgbRear);
  if (!strcmp(c.fc, "0")) memcpy(c.fc, szRgbFront, kCameraValue);
  if (!strcmp(c.rc, "0")) memcpy(c.rc, szRgbRear, kCameraValue);
  dbini::Row row = a_row;
  row.econvert = dbini::kLower;
  a_pt->OpenD(a_row.szName);
  WriteCamera(a_pt, row, "fb00", c.fb, true);
  WriteCamera(a_pt, row, "rb00", c.rb, true);
  WriteCamera(a_pt, row, "fc00", c.fc, false);
  WriteCamera(a_pt, row, "rc00", c.rc, false);
  a_pt->CloseD();
}

void WriteCameraOrder(Text* a_pt, const char* a_sz) {
  static const char* const kBwFirst[] = {"frontbitonal_00", "frontcolor_00", "rearbitonal_00", "rearcolor_00"};
  static const char* const kColorFirst[] = {"frontcolor_00", "frontbitonal_00", "rearcolor_00", "rearbitonal_00"};
  const char* const* psz = !strncmp(a_sz, "TWCM_BW_BOTH", 12) ? kBwFirst : kColorFirst;
  a_pt->OpenD("windowtag");
  a_pt->Add("\t\t\t<enum>\n");
  for (int i = 0; i < 4; i++) a_pt->Element(4, "v", psz[i], false);
  a_pt->Add("\t\t\t</enum>\n");
  a_pt->CloseD();
}

void WriteSingleM(Text* a_pt, const char* a_szName, const char* a_szValue, bool a_blCdata) {
  a_pt->OpenD(a_szName);
  a_pt->Element(3, "m", a_szValue, a_blCdata);
  a_pt->CloseD();
}

void WriteRow(Text* a_pt, const dbini::Row& a_row, const OsIniLines& a_lines) {
  Cameras c;
  switch (a_row.econvert) {
    case dbini::kFixedTrue:
      WriteSingleM(a_pt, a_row.szName, "true", false);
      return;
    case dbini::kPageLimit: {
      char sz[kPageLimitValue];
      Entry(a_lines, a_row.szSection, 0, sz, sizeof(sz));
      WriteSingleM(a_pt, a_row.szName, sz, false);
      return;
    }
    case dbini::kBlankSize:
      WriteBlankSize(a_pt, a_row, a_lines);
      return;
    default:
      break;
  }
  switch (a_row.ereader) {
    case dbini::kSingle: {
      char sz[kSingleValue], szOut[kSingleValue];
      if (!Entry(a_lines, a_row.szSection, 0, sz, sizeof(sz))) return;
      if (a_row.econvert == dbini::kCameraOrder) {
        WriteCameraOrder(a_pt, sz);
      } else if (a_row.econvert == dbini::kSound) {
        WriteSingleM(a_pt, a_row.szName, DbProfileNameOf(sz), true);
        WriteSingleM(a_pt, "multifeedsoundenabled", "true", true);
      } else {
        Convert(a_row, sz, false, szOut, sizeof(szOut));
        WriteSingleM(a_pt, a_row.szName, szOut, false);
      }
      return;
    }
    case dbini::kFour:
      if (!ReadFour(a_lines, a_row.szSection, &c)) return;
      if (a_row.econvert == dbini::kFrames) {
        WriteFrames(a_pt, c);
        return;
      }
      a_pt->OpenD(a_row.szName);
      WriteCamera(a_pt, a_row, "fb00", c.fb, true);
      WriteCamera(a_pt, a_row, "rb00", c.rb, true);
      WriteCamera(a_pt, a_row, "fc00", c.fc, false);
      WriteCamera(a_pt, a_row, "rc00", c.rc, false);
      a_pt->CloseD();
      return;
    case dbini::kColor:
      if (!ReadPair(a_lines, a_row.szSection, c.fc, c.rc)) return;
      a_pt->OpenD(a_row.szName);
      if (a_row.econvert == dbini::kGrayscale) {
        WriteCamera(a_pt, a_row, "fb00", "", true);
        WriteCamera(a_pt, a_row, "rb00", "", true);
      }
      WriteCamera(a_pt, a_row, "fc00", c.fc, false);
      WriteCamera(a_pt, a_row, "rc00", c.rc, false);
      a_pt->CloseD();
      return;
    case dbini::kBitonal:
      if (!ReadPair(a_lines, a_row.szSection, c.fb, c.rb)) return;
      a_pt->OpenD(a_row.szName);
      WriteCamera(a_pt, a_row, "fb00", c.fb, true);
      WriteCamera(a_pt, a_row, "rb00", c.rb, true);
      a_pt->CloseD();
      return;
    default:
      return;
  }
}

// A profile id from the file is kept only as a plain token (it may become a
// file name later); anything else gets the time of conversion.
bool IdAcceptable(const char* a_sz) {
  size_t n = strlen(a_sz);
  if (n == 0 || n > 31) return false;
  for (size_t i = 0; i < n; i++) {
    char c = a_sz[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-'))
      return false;
  }
  return true;
}

void Now17(char* a_sz, int a_iSize) {
  OsTimeRecord ostime;
  memset(&ostime, 0, sizeof(ostime));
  COsTime::GetLocalTime(&ostime);
  if (COsTime::GetStringTime(&ostime, a_sz, a_iSize) != OS_STS_SUCCESS) snprintf(a_sz, (size_t)a_iSize, "00000000000000000");
}

const char* FamilyOf(const char* a_szModel) {
  if (!a_szModel) return "???";
  for (const dbini::Family& f : dbini::kFamilies)
    if (!strncasecmp(a_szModel, f.szPrefix, strlen(f.szPrefix))) return f.szFamily;
  return "???";
}

void WriteHeader(Text* a_pt, const OsIniLines& a_lines, const DbProfileIniSource& a_source) {
  char szName[kNameValue], szFamily[kHeaderValue], szId[kHeaderValue], szReadonly[kHeaderValue],
      szGroup[kHeaderValue], szNow[32];
  szName[0] = '\0';
  bool blNamed = OsIniTextGet(a_lines, "Header", "l_en_usa", szName, sizeof(szName)) == OS_STS_SUCCESS && szName[0];
  const char* szVersion = a_source.szDriverVersion ? a_source.szDriverVersion : "";
  Now17(szNow, sizeof(szNow));
  a_pt->Add("\t<header>\n");
  if (blNamed) {
    for (char* psz : {szFamily, szId, szReadonly, szGroup}) psz[0] = '\0';
    OsIniTextGet(a_lines, "Header", "family", szFamily, sizeof(szFamily));
    OsIniTextGet(a_lines, "Header", "id", szId, sizeof(szId));
    OsIniTextGet(a_lines, "Header", "readonly", szReadonly, sizeof(szReadonly));
    OsIniTextGet(a_lines, "Header", "group", szGroup, sizeof(szGroup));
    long lGroup = strtol(szGroup, nullptr, 0);
    char szEnable0[kCameraValue], szEnable1[kCameraValue];
    Entry(a_lines, "CAP_CAMERAENABLE", 0, szEnable0, sizeof(szEnable0));
    Entry(a_lines, "CAP_CAMERAENABLE", 1, szEnable1, sizeof(szEnable1));
    bool blColor = !strcasecmp(szEnable0, "true") || !strcasecmp(szEnable1, "true");
    a_pt->Element(2, "id", szName, true);
    a_pt->Element(2, "driverversion", szVersion, false);
    a_pt->Element(2, "family", szFamily, false);
    a_pt->Element(2, "group",
                  lGroup == 1 ? "profileiaprinter" : lGroup == 2 ? "profilenoiaprinter" : "profilenormalsave", false);
    a_pt->Element(2, "readonly", strtol(szReadonly, nullptr, 0) ? "true" : "false", false);
    a_pt->Element(2, "hidden", "false", false);
    a_pt->Element(2, "profileid", IdAcceptable(szId) ? szId : szNow, false);
    a_pt->Element(2, "graphicfilename", blColor ? "colordocument.png" : "bitonaldocument.png", true);
  } else {
    char szAll[64];
    snprintf(szAll, sizeof(szAll), "profileall-%s", szNow);
    a_pt->Element(2, "id", szAll, true);
    a_pt->Element(2, "driverversion", szVersion, false);
    a_pt->Element(2, "family", FamilyOf(a_source.szModel), false);
    a_pt->Element(2, "group", "profileall", false);
    a_pt->Element(2, "readonly", "false", false);
    a_pt->Element(2, "hidden", "false", false);
    a_pt->Element(2, "profileid", szNow, false);
    a_pt->Element(2, "graphicfilename", "default.png", true);
  }
  a_pt->Add("\t</header>\n");
}

// The folder a_szXml lies in, held: the profile list's held folder when it
// is that folder, else the folder walked through the chain of trust; the
// file's plain name into *a_pstrName. -1 (logged) when there is none.
int HoldFolderOf(const char* a_szXml, std::string* a_pstrName) {
  const char* szRest = nullptr;
  int iDir = DbProfileHeldFolderOf(a_szXml, &szRest);
  if (iDir >= 0 && szRest && OsFsIsPlainName(szRest)) {
    *a_pstrName = szRest;
    return iDir;
  }
  if (iDir >= 0) close(iDir);
  const char* szSlash = strrchr(a_szXml, '/');
  if (!szSlash || szSlash == a_szXml || !OsFsIsPlainName(szSlash + 1)) return -1;
  *a_pstrName = szSlash + 1;
  const std::string strFolder(a_szXml, (size_t)(szSlash - a_szXml));
  iDir = OsFsOpenDir(OS_FSBASE_CALLER, strFolder.c_str(), 0, 0);
  if (iDir < 0) OsTrustLogRefusal("Profile not converted, its folder is not ours to trust", strFolder.c_str());
  return iDir;
}

// Gives the file a_szName of the held folder a_iDir (this user's own, just
// written) the times of a_st, through the file opened there.
void TakeTimes(int a_iDir, const char* a_szName, const struct stat& a_st) {
  const int iFd = OsFsOpenAt(a_iDir, a_szName, O_RDONLY, OS_FSFILE_OWN);
  if (iFd < 0) return;
  const struct timespec ats[2] = {a_st.st_atim, a_st.st_mtim};
  (void)futimens(iFd, ats);
  close(iFd);
}

// Writes the text over a_szXml through its held folder (a new file renamed
// over the name); an INI file of the same path is kept as ".bck" and comes
// back when the write fails. The XML takes the INI file's times (a_pstIni).
bool WriteXml(const char* a_szIni, const char* a_szXml, const Text& a_t, const struct stat& a_stIni) {
  std::string strName;
  const int iDir = HoldFolderOf(a_szXml, &strName);
  if (iDir < 0) return false;
  const bool blSame = !strcmp(a_szIni, a_szXml);
  const std::string strBck = strName + ".bck";
  bool blOk = !blSame || OsFsRenameAt(iDir, strName.c_str(), iDir, strBck.c_str()) == 0;
  if (!blOk) OSLOG(OS_LOG_ERROR, "Move failed...<%s>", a_szIni);
  if (blOk && OsFsReplaceAt(iDir, strName.c_str(), a_t.pb, a_t.len) != 0) {
    if (blSame && OsFsRenameAt(iDir, strBck.c_str(), iDir, strName.c_str()) != 0)
      OSLOG(OS_LOG_ERROR, "Move failed...<%s.bck>", a_szIni);
    blOk = false;
  }
  if (blOk && !blSame) TakeTimes(iDir, strName.c_str(), a_stIni);
  close(iDir);
  return blOk;
}

bool AlreadyConverted(const char* a_szIni, const char* a_szXml) {
  struct stat stIni, stXml;
  return strcmp(a_szIni, a_szXml) && DbProfilePathStat(a_szIni, &stIni) && DbProfilePathStat(a_szXml, &stXml) &&
         stIni.st_mtim.tv_sec == stXml.st_mtim.tv_sec && stIni.st_mtim.tv_nsec == stXml.st_mtim.tv_nsec;
}

// The INI file's lines, read once from the descriptor the profile files'
// open gives (a regular file of root or this user, no link, in a held or
// trusted folder), and its times. False (logged) when it cannot be read.
bool ReadIni(const char* a_szIni, OsIniLines* a_plines, struct stat* a_pst) {
  const int iFd = DbProfileOpenFile(a_szIni);
  if (iFd < 0) {
    OSLOG(OS_LOG_ERROR, "Failed to open profile...<%s> %d", a_szIni, errno);
    return false;
  }
  std::string str;
  bool blOk = fstat(iFd, a_pst) == 0;
  char ach[8192];
  while (blOk) {
    const ssize_t n = read(iFd, ach, sizeof(ach));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      blOk = n == 0;
      break;
    }
    if (str.size() + (size_t)n > kIniMaxBytes) {
      OSLOG(OS_LOG_ERROR, "Profile too large...<%s>", a_szIni);
      blOk = false;
      break;
    }
    str.append(ach, (size_t)n);
  }
  close(iFd);
  if (blOk) OsIniTextSplit(str.data(), str.size(), a_plines);
  return blOk;
}

// The XML text of the INI lines; a_szWhat names them in the log.
EOSSTS IniText(const OsIniLines& a_lines, const char* a_szWhat, const DbProfileIniSource& a_source, char* a_szText,
               size_t a_sizetText, size_t* a_psizetLength) {
  // A file holding no entry of a profile (any file not in the XML form is
  // read as one) is no profile: it would become one of the current time.
  bool blEntry = false;
  for (const dbini::Row& row : dbini::kRows) {
    char sz[kSingleValue];
    if (row.szSection && (blEntry = Entry(a_lines, row.szSection, 0, sz, sizeof(sz)))) break;
  }
  if (!blEntry) {
    OSLOG(OS_LOG_ERROR, "Not a profile: no entry of one...<%s>", a_szWhat);
    return DB_STS_FAIL;
  }
  Text t = {a_szText, a_sizetText, 0, false};
  a_szText[0] = '\0';
  t.Add("<profile>\n");
  WriteHeader(&t, a_lines, a_source);
  t.Add("\t<database>\n");
  for (const dbini::Row& row : dbini::kRows) WriteRow(&t, row, a_lines);
  t.Add("\t</database>\n");
  t.Add("</profile>");
  if (t.blOverflow) {
    OSLOG(OS_LOG_ERROR, "The converted profile does not fit its buffer...<%s>", a_szWhat);
    a_szText[0] = '\0';
    return DB_STS_FAIL;
  }
  if (a_psizetLength) *a_psizetLength = t.len;
  return DB_STS_SUCCESS;
}

}  // namespace

EOSSTS DbProfileIniText(const char* a_szIniFile, const DbProfileIniSource& a_source, char* a_szText,
                        size_t a_sizetText, size_t* a_psizetLength) {
  if (!a_szIniFile || !a_szText || a_sizetText == 0) return DB_STS_FAIL;
  a_szText[0] = '\0';
  OsIniLines lines;
  struct stat st;
  if (!ReadIni(a_szIniFile, &lines, &st)) return DB_STS_FAIL;
  return IniText(lines, a_szIniFile, a_source, a_szText, a_sizetText, a_psizetLength);
}

EOSSTS DbProfileIniTextOf(const char* a_pbIni, size_t a_sizetIni, const DbProfileIniSource& a_source, char* a_szText,
                          size_t a_sizetText, size_t* a_psizetLength) {
  if (!a_pbIni || !a_szText || a_sizetText == 0) return DB_STS_FAIL;
  a_szText[0] = '\0';
  OsIniLines lines;
  OsIniTextSplit(a_pbIni, a_sizetIni, &lines);
  return IniText(lines, "(profile text)", a_source, a_szText, a_sizetText, a_psizetLength);
}

int DbProfileConvertIni2Xml(const char* a_szIniFile, bool a_blSkipIfConverted, const DbProfileIniSource& a_source,
                            char* a_szOutPath, unsigned long a_ulOutSize) {
  if (a_szOutPath && a_ulOutSize) a_szOutPath[0] = '\0';
  if (!a_szIniFile || !a_source.szUserFolder) return 1;
  char szXml[kPathSize];
  int n = snprintf(szXml, sizeof(szXml), "%s/%s", a_source.szUserFolder, DbProfileNameOf(a_szIniFile));
  if (n < 0 || (size_t)n >= sizeof(szXml)) return 1;
  if (a_blSkipIfConverted && AlreadyConverted(a_szIniFile, szXml)) return 0;
  OsIniLines lines;
  struct stat stIni;
  if (!ReadIni(a_szIniFile, &lines, &stIni)) return 1;
  char* pb = (char*)OSMEMALLOC(kTextSize, "ini profile text");
  if (!pb) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return 1;
  }
  size_t sizetLength = 0;
  int iResult = 1;
  if (IniText(lines, a_szIniFile, a_source, pb, kTextSize, &sizetLength) == DB_STS_SUCCESS) {
    Text t = {pb, kTextSize, sizetLength, false};
    if (WriteXml(a_szIniFile, szXml, t, stIni)) {
      iResult = 0;
      // (a path that does not fit is not given: cut, it names another file)
      if (a_szOutPath && a_ulOutSize && snprintf(a_szOutPath, a_ulOutSize, "%s", szXml) >= (int)a_ulOutSize)
        a_szOutPath[0] = '\0';
    } else {
      OSLOG(OS_LOG_ERROR, "Write failed...<%s>", szXml);
    }
  }
  OSMEMFREE(pb);
  return iResult;
}
