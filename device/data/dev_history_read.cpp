// dev_history_read.cpp: the XML form of a scan history file: one scan
// element per record that passes the time filter.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db_cdblookup.h"
#include "db_cdbsorter.h"
#include "dev_history.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_costime.h"

namespace {

constexpr int kLastAttributeId = 318;

// A cursor over the bytes that never reads past their end.
struct Cursor {
  const unsigned char* pu8;
  size_t sizet;
  size_t i;
  bool blBad;
  bool Take(size_t a_n, const unsigned char** a_ppu8) {
    if (blBad || a_n > sizet - i) {
      blBad = true;
      return false;
    }
    *a_ppu8 = pu8 + i;
    i += a_n;
    return true;
  }
  uint32_t U(size_t a_n) {
    const unsigned char* p = nullptr;
    if (!Take(a_n, &p)) return 0;
    uint32_t u = 0;
    for (size_t k = 0; k < a_n; k++) u |= (uint32_t)p[k] << (8 * k);
    return u;
  }
};

void Escape(std::string* a_pstr, const std::string& a_str) {
  for (char c : a_str) {
    if (c == '<')
      *a_pstr += "&lt;";
    else if (c == '>')
      *a_pstr += "&gt;";
    else if (c == '&')
      *a_pstr += "&amp;";
    else if ((unsigned char)c >= 0x20 || c == '\t')
      a_pstr->push_back(c);
  }
}

std::string Bounded(const unsigned char* a_pu8, size_t a_n) {
  return std::string((const char*)a_pu8, strnlen((const char*)a_pu8, a_n));
}

struct Record {
  bool blOpen;
  unsigned char au8Start[6];
  unsigned char au8End[6];
  std::string strApplication;
  unsigned uImages, uSheets, uMultifeeds;
  bool blImages, blSheets, blMultifeeds;
  std::string strUser;
  int iStatus;
  std::string strBlock;
};

int64_t Seconds(const unsigned char* a_pu8) {
  OsTimeRecord rec{};
  rec.u16Year = (uint16_t)(1900 + a_pu8[0]);
  rec.u16Month = a_pu8[1];
  rec.u16Day = a_pu8[2];
  rec.u16Hour = a_pu8[3];
  rec.u16Minute = a_pu8[4];
  rec.u16Second = a_pu8[5];
  int64_t i64 = 0;
  COsTime::ConvertSystemToTimet(&rec, &i64);
  return i64;
}

// Output gathered before it goes to the writer.
constexpr size_t kChunk = 1 << 20;

struct Reader {
  std::string* pstrOut;
  PFNDEVHISTORYWRITE pfnWrite = nullptr;
  void* pvWrite = nullptr;
  bool blWriteFailed = false;
  std::string strChunk;
  const char* szPath;
  int64_t i64Since;
  bool blWriting = false;
  long lRecords = 0;
  bool blGlobal = false;
  std::string strSerial, strModel;
  std::string astrApp[6];
  unsigned auAttribute[kLastAttributeId + 1] = {};
  std::string astrStatus[64];
  Record rec{};
  // The lexicon of the file's header ('c'), when it loaded.
  CDbLookup dblookup;
  bool blLookup = false;
  // The settings block rendered last and its XML.
  std::string strBlockRendered;
  std::string strRendered;
  std::string strRenderedSorter;
  bool blRendered = false;

  // The format's text with its one "%s" replaced by the escaped value, never cut.
  void Line(const char* a_szFormat, const std::string& a_str) {
    const char* szAt = strstr(a_szFormat, "%s");
    if (!szAt) return;
    pstrOut->append(a_szFormat, (size_t)(szAt - a_szFormat));
    Escape(pstrOut, a_str);
    pstrOut->append(szAt + 2);
  }
  // A name from the file's lexicon is used only when it makes a plain element name.
  static bool PlainName(const char* a_sz) {
    if (!a_sz || !a_sz[0] || strlen(a_sz) > 100 || !isalpha((unsigned char)a_sz[0])) return false;
    for (const char* sz = a_sz; *sz; sz++)
      if (!isalnum((unsigned char)*sz) && *sz != '_' && *sz != '-' && *sz != '.') return false;
    return true;
  }
  // The element name of a setting: its lexicon's TWAIN name, else its DB_ID_
  // name in lower case without the prefix, else "edbid" and the id.
  std::string SettingName(unsigned a_uId) {
    const DbLookup2* p = blLookup ? dblookup.FindEdbid((int)a_uId) : nullptr;
    if (p && PlainName(p->szTwainLexicon)) return p->szTwainLexicon;
    if (p && p->szName && strncmp(p->szName, "DB_ID_", 6) == 0 && PlainName(p->szName + 6)) {
      std::string str = p->szName + 6;
      for (char& c : str) c = (char)tolower((unsigned char)c);
      return str;
    }
    char sz[16];
    snprintf(sz, sizeof(sz), "edbid%03u", a_uId);
    return sz;
  }
  // The text of an enum value: its item's lexicon name, else its DB_ID_..._ENUM_
  // name; empty without an item.
  std::string EnumText(unsigned a_uId, unsigned a_uValue) {
    const DbLookup2* p = blLookup ? dblookup.FindEdbid((int)a_uId) : nullptr;
    const DbLookup2Enum* pe = p ? dblookup.FindDbEnum(p, (int)a_uValue) : nullptr;
    if (!pe) return "";
    std::string str;
    Escape(&str, pe->szLexicon && pe->szLexicon[0] ? pe->szLexicon : pe->szName ? pe->szName : "");
    return str;
  }
  void Value(unsigned a_uId, const std::string& a_strName, const char* a_szSuffix, unsigned a_uContainer,
             const std::string& a_str, unsigned a_u) {
    char sz[1200];
    const std::string strName = a_strName + a_szSuffix;
    if (a_uContainer == 3) {
      std::string strSafe;
      for (size_t k = 0; k < a_str.size(); k++) {
        if ((unsigned char)a_str[k] < 0x20 && a_str[k] != '\t') continue;
        strSafe.push_back(a_str[k]);
        if (a_str.compare(k, 3, "]]>") == 0) strSafe += "]]><![CDATA[";
      }
      *pstrOut += "\t\t<" + strName + "><![CDATA[" + strSafe + "]]></" + strName + ">\n";
      return;
    }
    if (a_uContainer == 2) {
      const std::string strText = EnumText(a_uId, a_u);
      if (!strText.empty()) {
        *pstrOut += "\t\t<" + strName + ">" + strText + "</" + strName + ">\n";
        return;
      }
      snprintf(sz, sizeof(sz), "\t\t<%s>ENUM_%d</%s>\n", strName.c_str(), (int)a_u, strName.c_str());
    } else {
      snprintf(sz, sizeof(sz), "\t\t<%s>%u</%s>\n", strName.c_str(), a_u, strName.c_str());
    }
    *pstrOut += sz;
  }
  // One value of the block at the cursor; false when it runs out.
  bool ReadValue(Cursor* a_pc, unsigned a_uAttribute, std::string* a_pstr, unsigned* a_pu) {
    const unsigned uContainer = a_uAttribute & 3;
    if (uContainer == 3) {
      const unsigned char* p = a_pc->pu8 + a_pc->i;
      const size_t n = strnlen((const char*)p, a_pc->sizet - a_pc->i);
      if (n == a_pc->sizet - a_pc->i) return false;
      *a_pstr = std::string((const char*)p, n);
      a_pc->i += n + 1;
      return true;
    }
    *a_pu = a_pc->U(uContainer == 1 && !(a_uAttribute & 8) ? 4 : 1);
    return !a_pc->blBad;
  }
  // The sorter configuration of a block (flag bit 1), unpacked; "" without one.
  static std::string Sorter(const std::string& a_strBlock) {
    if (a_strBlock.empty() || !(a_strBlock[0] & 2)) return "";
    Cursor c{(const unsigned char*)a_strBlock.data(), a_strBlock.size(), 1, false};
    const size_t n = c.U(2);
    const unsigned char* p = nullptr;
    if (!c.Take(n, &p) || !n) return "";
    std::string strPacked((const char*)p, n);
    char* szXml = nullptr;
    const int iUnpacked =
        COsXml::Unpack(&szXml, (unsigned char*)&strPacked[0], (unsigned long)n, CDbSorter::GetStringList(), 2);
    std::string str = iUnpacked == 1 && szXml ? szXml : "";
    OSMEMFREE(szXml);
    while (!str.empty() && (str.back() == '\n' || str.back() == '\0')) str.pop_back();
    // Written verbatim only when it is one whole element (the file is outside input).
    COsXml osxml;
    if (str.empty() || osxml.DocumentLoad(str.c_str(), (int)str.size() + 1) != OS_STS_SUCCESS) return "";
    return str;
  }
  void Settings(const std::string& a_strBlock) {
    if (a_strBlock.empty()) return;
    Cursor c{(const unsigned char*)a_strBlock.data(), a_strBlock.size(), 1, false};
    const bool blSame = a_strBlock[0] & 1;
    // The settings follow the sorter block.
    if (a_strBlock[0] & 2) {
      const size_t n = c.U(2);
      const unsigned char* p = nullptr;
      if (!c.Take(n, &p)) return;
    }
    static const char* const s_aszBin[] = {".fb00", ".rb00", ".fc00", ".rc00"};
    while (c.i < c.sizet && !c.blBad) {
      unsigned uId = c.U(1);
      if (uId == 255) uId = 255 + c.U(1);
      if (c.blBad || uId > (unsigned)kLastAttributeId || !auAttribute[uId]) return;
      const unsigned u = auAttribute[uId];
      const std::string strName = SettingName(uId);
      std::string str;
      unsigned uValue = 0;
      if ((u & 0xF0) == 0) {
        if (!ReadValue(&c, u, &str, &uValue)) return;
        Value(uId, strName, "", u & 3, str, uValue);
        continue;
      }
      if ((u & 3) == 2 && (u & 0xF0) == 0xF0 && c.i < c.sizet && (c.pu8[c.i] & 0x80)) {
        uValue = c.U(1) & 0x7F;
        for (const char* sz : s_aszBin) Value(uId, strName, sz, 2, str, uValue);
        continue;
      }
      std::string astr[4];
      unsigned au[4] = {};
      for (int k = 0; k < 4; k++) {
        if (!(u & (1u << (4 + k)))) continue;
        if (blSame && (k == 1 || k == 3)) {
          astr[k] = astr[k - 1];
          au[k] = au[k - 1];
        } else if (!ReadValue(&c, u, &astr[k], &au[k])) {
          return;
        }
        Value(uId, strName, s_aszBin[k], u & 3, astr[k], au[k]);
      }
    }
  }
  void EndRecord() {
    if (!rec.blOpen) return;
    rec.blOpen = false;
    // Records met before the global block belong to no history.
    if (!blGlobal) return;
    const int64_t i64Start = Seconds(rec.au8Start);
    if (!blWriting && (i64Since == 0 || i64Start > i64Since)) blWriting = true;
    if (!blWriting) return;
    lRecords++;
    char sz[512];
    const unsigned char* s = rec.au8Start;
    const unsigned char* e = rec.au8End;
    *pstrOut += "\t<scan>\n";
    std::string strKey;
    snprintf(sz, sizeof(sz), "_%04d%02d%02d%02d%02d%02d", 1900 + s[0], s[1], s[2], s[3], s[4], s[5]);
    Line("\t\t<key>%s</key>\n", strModel + "_" + strSerial + sz);
    Line("\t\t<model>%s</model>\n", strModel);
    Line("\t\t<serialnumber>%s</serialnumber>\n", strSerial);
    std::string strPath = szPath ? szPath : "";
    *pstrOut += "\t\t<hstfile><![CDATA[" + strPath + "]]></hstfile>\n";
    snprintf(sz, sizeof(sz), "\t\t<scanstart>%04d/%02d/%02d %02d:%02d:%02d</scanstart>\n", 1900 + s[0], s[1], s[2],
             s[3], s[4], s[5]);
    *pstrOut += sz;
    snprintf(sz, sizeof(sz), "\t\t<scanend>%04d/%02d/%02d %02d:%02d:%02d</scanend>\n", 1900 + e[0], e[1], e[2], e[3],
             e[4], e[5]);
    *pstrOut += sz;
    int64_t i64Time = Seconds(rec.au8End) - i64Start;
    if (i64Time < 1) i64Time = 1;
    snprintf(sz, sizeof(sz), "\t\t<scantime>%d</scantime>\n", (int)i64Time);
    *pstrOut += sz;
    Line("\t\t<application>%s</application>\n", rec.strApplication);
    if (rec.blImages) snprintf(sz, sizeof(sz), "\t\t<totalimagecount>%u</totalimagecount>\n", rec.uImages), *pstrOut += sz;
    if (rec.blSheets) {
      snprintf(sz, sizeof(sz), "\t\t<totalsheetcount>%u</totalsheetcount>\n", rec.uSheets);
      *pstrOut += sz;
      snprintf(sz, sizeof(sz), "\t\t<ppm>%g</ppm>\n", rec.uSheets / ((double)i64Time / 60.0));
      *pstrOut += sz;
    }
    if (rec.blMultifeeds) snprintf(sz, sizeof(sz), "\t\t<totalmultifeed>%u</totalmultifeed>\n", rec.uMultifeeds), *pstrOut += sz;
    if (!rec.strUser.empty()) Line("\t\t<username>%s</username>\n", rec.strUser);
    if (rec.iStatus >= 0) {
      std::string strStatus = rec.iStatus < 64 ? astrStatus[rec.iStatus] : std::string();
      for (char& c : strStatus) c = (char)tolower((unsigned char)c);
      if (strStatus == "endofjob") strStatus = "success";
      Line("\t\t<status>%s</status>\n", strStatus);
    }
    // Records mostly repeat the last block: its XML is rendered once.
    if (rec.strBlock != strBlockRendered || !blRendered) {
      std::string* pstrKeep = pstrOut;
      strRendered.clear();
      pstrOut = &strRendered;
      Settings(rec.strBlock);
      pstrOut = pstrKeep;
      strRenderedSorter = Sorter(rec.strBlock);
      strBlockRendered = rec.strBlock;
      blRendered = true;
    }
    // The block goes to the writer as it is, not copied into the chunk.
    if (pstrOut->size() + strRendered.size() > kChunk) {
      Flush();
      Write(strRendered.data(), strRendered.size());
    } else {
      *pstrOut += strRendered;
    }
    if (!strRenderedSorter.empty()) *pstrOut += strRenderedSorter + "\n";
    *pstrOut += "\t</scan>\n";
    if (pstrOut->size() > kChunk) Flush();
  }
  void Write(const char* a_sz, size_t a_sizet) {
    if (!blWriteFailed && a_sizet && !pfnWrite(pvWrite, a_sz, a_sizet)) blWriteFailed = true;
  }
  void Flush() {
    Write(pstrOut->data(), pstrOut->size());
    pstrOut->clear();
  }
  void LoadAttributes(const std::string& a_str) {
    blRendered = false;
    for (unsigned& u : auAttribute) u = 0;
    unsigned uPrev = 0, uBase = 0;
    for (size_t k = a_str.find("<i><i>"); k != std::string::npos; k = a_str.find("<i><i>", k + 1)) {
      unsigned uId = 0, uAttr = 0;
      if (sscanf(a_str.c_str() + k, "<i><i>%u</i><m>%u</m></i>", &uId, &uAttr) != 2) continue;
      // An id below the one before counts from 256 upwards.
      if (uId + uBase < uPrev) uBase = 256;
      uId += uBase;
      uPrev = uId;
      if (uId <= (unsigned)kLastAttributeId) auAttribute[uId] = uAttr & 0xFF;
    }
  }
  void LoadStatus(const std::string& a_str) {
    for (std::string& str : astrStatus) str.clear();
    for (size_t k = a_str.find("<i><i>"); k != std::string::npos; k = a_str.find("<i><i>", k + 1)) {
      int i = -1;
      char sz[65] = "";
      if (sscanf(a_str.c_str() + k, "<i><i>%d</i><t>%64[^<]</t></i>", &i, sz) == 2 && i >= 0 && i < 64)
        astrStatus[i] = sz;
    }
  }
};

}  // namespace

namespace {

bool AppendToString(void* a_pv, const char* a_sz, size_t a_sizet) {
  static_cast<std::string*>(a_pv)->append(a_sz, a_sizet);
  return true;
}

}  // namespace

bool DevHistoryLastAttributeText(const unsigned char* a_pu8, size_t a_sizet, std::string* a_pstr) {
  if (!a_pstr) return false;
  a_pstr->clear();
  Cursor c{a_pu8, a_pu8 ? a_sizet : 0, 0, false};
  const unsigned char* p = nullptr;
  // Only the items' lengths matter here: every tag's payload is skipped,
  // the attribute table's kept.
  while (c.i < c.sizet && !c.blBad) {
    const char cTag = (char)c.pu8[c.i++];
    switch (cTag) {
      case '0': case '1': c.Take(32, &p); break;
      case '2': c.Take(8, &p); break;
      case '3': c.Take(192, &p); break;
      case '4': case 'b': c.Take(4, &p); break;
      case 'a': c.Take(2, &p); break;
      case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': c.Take(6 + (size_t)(cTag - 'A' + 1), &p); break;
      case 'G': c.Take(strnlen((const char*)c.pu8 + c.i, c.sizet - c.i) + 1, &p); break;
      case 'H': case 'I': case 'J': case 'K': case 'L': case 'M': case 'z': break;
      case 'N': case 'Q': case 'T': case 'W': c.Take(1, &p); break;
      case 'O': case 'R': case 'U': c.Take(2, &p); break;
      case 'P': case 'S': case 'V': c.Take(4, &p); break;
      case 'X': case 'Y': case 'Z': c.Take(c.U(cTag == 'X' ? 1 : cTag == 'Y' ? 2 : 4), &p); break;
      default: {
        const size_t n = c.U(4);
        if (c.Take(n, &p) && cTag == 'd') a_pstr->assign((const char*)p, n);
        break;
      }
    }
  }
  return true;
}

long DevHistoryToXml(const unsigned char* a_pu8, size_t a_sizet, const char* a_szPath, int64_t a_i64Since,
                     std::string* a_pstrOut) {
  if (!a_pstrOut) return -1;
  a_pstrOut->clear();
  return DevHistoryToXmlStream(a_pu8, a_sizet, a_szPath, a_i64Since, AppendToString, a_pstrOut);
}

long DevHistoryToXmlStream(const unsigned char* a_pu8, size_t a_sizet, const char* a_szPath, int64_t a_i64Since,
                           PFNDEVHISTORYWRITE a_pfnWrite, void* a_pvWrite) {
  if (!a_pfnWrite) return -1;
  Reader r;
  r.pfnWrite = a_pfnWrite;
  r.pvWrite = a_pvWrite;
  r.strChunk.reserve(kChunk + 4096);
  r.pstrOut = &r.strChunk;
  std::string* pstrOut = r.pstrOut;
  r.szPath = a_szPath;
  r.i64Since = a_i64Since;
  Cursor c{a_pu8, a_pu8 ? a_sizet : 0, 0, false};
  std::string strLastBlock;
  const unsigned char* p = nullptr;
  while (c.i < c.sizet && !c.blBad) {
    const char cTag = (char)c.pu8[c.i++];
    switch (cTag) {
      case '0':
        if (c.Take(32, &p)) r.strSerial = Bounded(p, 32);
        if (!r.blGlobal) *pstrOut += "<history>\n";
        r.blGlobal = true;
        break;
      case '1':
        if (c.Take(32, &p)) r.strModel = Bounded(p, 32);
        break;
      case '2': c.Take(8, &p); break;
      case '3':
        if (c.Take(192, &p))
          for (int k = 0; k < 6; k++) r.astrApp[k] = Bounded(p + 32 * k, 32);
        break;
      case '4': c.Take(4, &p); break;
      case 'a': c.Take(2, &p); break;
      case 'b': c.Take(4, &p); break;
      case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': {
        r.EndRecord();
        const size_t n = (size_t)(cTag - 'A' + 1);
        if (!c.Take(6, &p)) break;
        r.rec = Record();
        r.rec.iStatus = -1;
        memcpy(r.rec.au8Start, p, 6);
        memcpy(r.rec.au8End, p, 6);
        if (!c.Take(n, &p)) break;
        memcpy(r.rec.au8End + 6 - n, p, n);
        r.rec.blOpen = true;
        break;
      }
      case 'G': {
        const size_t n = strnlen((const char*)c.pu8 + c.i, c.sizet - c.i);
        if (c.Take(n, &p)) r.rec.strApplication = std::string((const char*)p, n);
        c.Take(1, &p);
        break;
      }
      case 'H': case 'I': case 'J': case 'K': case 'L': case 'M':
        r.rec.strApplication = r.astrApp[cTag - 'H'];
        break;
      case 'N': case 'O': case 'P':
        r.rec.uImages = c.U(cTag == 'N' ? 1 : cTag == 'O' ? 2 : 4);
        r.rec.blImages = true;
        break;
      case 'Q': case 'R': case 'S':
        r.rec.uSheets = c.U(cTag == 'Q' ? 1 : cTag == 'R' ? 2 : 4);
        r.rec.blSheets = true;
        break;
      case 'T': case 'U': case 'V':
        r.rec.uMultifeeds = c.U(cTag == 'T' ? 1 : cTag == 'U' ? 2 : 4);
        r.rec.blMultifeeds = true;
        break;
      case 'W': r.rec.iStatus = (int)c.U(1); break;
      case 'X': case 'Y': case 'Z': {
        const size_t n = c.U(cTag == 'X' ? 1 : cTag == 'Y' ? 2 : 4);
        if (c.Take(n, &p)) strLastBlock = std::string((const char*)p, n);
        r.rec.strBlock = strLastBlock;
        break;
      }
      case 'z': r.rec.strBlock = strLastBlock; break;
      default: {
        const size_t n = c.U(4);
        if (!c.Take(n, &p)) break;
        const std::string str((const char*)p, n);
        if (cTag == 'c') {
          r.blLookup = r.dblookup.Open2(DB_API_NATIVE, nullptr, str.data(), str.size(), false) == OS_STS_SUCCESS;
          if (!r.blLookup) OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_szPath ? a_szPath : "");
          r.blRendered = false;
        }
        if (cTag == 'd') r.LoadAttributes(str);
        if (cTag == 'e') r.LoadStatus(str);
        if (cTag == 'y') r.rec.strUser = str.substr(0, 255);
        break;
      }
    }
  }
  // A cut tail (a record whose append was torn) is dropped; the records
  // before it stand.
  if (c.blBad) r.rec.blOpen = false;
  r.EndRecord();
  if (r.blGlobal) *pstrOut += "</history>";
  r.Flush();
  return r.blWriteFailed ? -1 : r.lRecords;
}
