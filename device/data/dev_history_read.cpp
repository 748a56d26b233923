// dev_history_read.cpp: the XML form of a scan history file: one scan
// element per record that passes the time filter.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db_cdblookup.h"
#include "db_cdbsorter.h"
#include "dev_history.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_costime.h"

namespace {

constexpr int kLastAttributeId = DB_ID_MAX;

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

// A short text kept padded to a fixed width, so that it is copied in one
// move of that width (the room written past its end is overwritten next);
// a longer one is kept apart and copied by its length. Small, so that the
// pieces of a history's settings stay in the processor's caches.
constexpr size_t kPiece = 40;
struct Piece {
  char ach[kPiece] = {};
  uint32_t u32Size = 0;
  std::unique_ptr<char[]> pchLong;
  void Set(const std::string& a_str) {
    u32Size = (uint32_t)a_str.size();
    pchLong.reset();
    if (a_str.size() > kPiece) {
      pchLong.reset(new char[a_str.size()]);
      memcpy(pchLong.get(), a_str.data(), a_str.size());
    } else {
      memcpy(ach, a_str.data(), a_str.size());
    }
  }
  // Writes the text at a_p, which has Room() bytes.
  char* Put(char* a_p) const {
    if (u32Size <= kPiece)
      memcpy(a_p, ach, kPiece);
    else
      memcpy(a_p, pchLong.get(), u32Size);
    return a_p + u32Size;
  }
  size_t Room() const { return std::max((size_t)u32Size, kPiece); }
};

// Writes the decimal digits of a_u (what "%u" writes) at a_p.
char* PutUnsigned(char* a_p, unsigned a_u) {
  int iDigits = 1;
  for (unsigned u = a_u; u >= 10; u /= 10) iDigits++;
  char* p = a_p + iDigits;
  do {
    *--p = (char)('0' + a_u % 10);
    a_u /= 10;
  } while (a_u);
  return a_p + iDigits;
}

// Appends a_u in decimal, zeros before it up to a_iWidth digits (what "%0Nu" writes).
void AppendPadded(std::string* a_pstr, unsigned a_u, int a_iWidth) {
  char ach[16];
  char* const pEnd = ach + sizeof ach;
  char* p = pEnd;
  do {
    *--p = (char)('0' + a_u % 10);
    a_u /= 10;
  } while (a_u);
  while (pEnd - p < a_iWidth) *--p = '0';
  a_pstr->append(p, (size_t)(pEnd - p));
}

// Appends a record's time: the year (four digits) and the month, day,
// hour, minute and second (at least two digits), a_szDate between the
// first three, a_szBetween before the hour, a_szTime between the last three.
void AppendTime(std::string* a_pstr, const unsigned char* a_pu8, const char* a_szDate, const char* a_szBetween,
                const char* a_szTime) {
  AppendPadded(a_pstr, 1900u + a_pu8[0], 4);
  for (int i = 1; i < 6; i++) {
    *a_pstr += i < 3 ? a_szDate : i == 3 ? a_szBetween : a_szTime;
    AppendPadded(a_pstr, a_pu8[i], 2);
  }
}

// The XML of one settings block, written through a pointer: its lines are
// made of short pieces, and a string append per piece costs more than
// the text.
class BlockText {
 public:
  void Clear() { m_sizetUsed = 0; }
  const char* Data() const { return m_pch.get(); }
  size_t Size() const { return m_sizetUsed; }
  // Where the next a_sizet bytes go; Commit() then takes up to where they end.
  char* Room(size_t a_sizet) {
    if (m_sizetUsed + a_sizet > m_sizetCapacity) {
      const size_t sizetCapacity = std::max(2 * m_sizetCapacity, m_sizetUsed + a_sizet + 4096);
      std::unique_ptr<char[]> pch(new char[sizetCapacity]);
      if (m_sizetUsed) memcpy(pch.get(), m_pch.get(), m_sizetUsed);
      m_pch = std::move(pch);
      m_sizetCapacity = sizetCapacity;
    }
    return m_pch.get() + m_sizetUsed;
  }
  void Commit(const char* a_pEnd) { m_sizetUsed = (size_t)(a_pEnd - m_pch.get()); }
  void Append(const char* a_pch, size_t a_sizet) {
    char* p = Room(a_sizet);
    memcpy(p, a_pch, a_sizet);
    Commit(p + a_sizet);
  }

 private:
  std::unique_ptr<char[]> m_pch;
  size_t m_sizetUsed = 0;
  size_t m_sizetCapacity = 0;
};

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
  // The tags of each setting ("\t\t<name>" and "</name>\n", without a bin
  // and with each of the four), and the texts of its enum values, made at
  // their first use under the lexicon in force: every record of a history
  // names the same settings, mostly with the same values. Only the settings
  // a history names get theirs (a table of every setting's was most of a
  // short history's read).
  struct Tags {
    Piece apieceOpen[5];
    Piece apieceClose[5];
  };
  // Per value: 0 not looked up yet, 1 no item (written "ENUM_" and the
  // value), else 2 + the index of its text among the pieces.
  struct EnumTexts {
    uint16_t au16State[256] = {};
    std::vector<Piece> vpiece;
  };
  std::vector<std::unique_ptr<Tags>> vptags = std::vector<std::unique_ptr<Tags>>(kLastAttributeId + 1);
  std::vector<std::unique_ptr<EnumTexts>> vpenums = std::vector<std::unique_ptr<EnumTexts>>(kLastAttributeId + 1);
  // The settings block rendered last and its XML.
  std::string strBlockRendered;
  BlockText blocktext;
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
  // Forgets the names and texts made under the lexicon before.
  void ForgetNames() {
    for (std::unique_ptr<Tags>& p : vptags) p.reset();
    for (std::unique_ptr<EnumTexts>& p : vpenums) p.reset();
  }
  // The tags of setting a_uId (at most kLastAttributeId).
  const Tags& TagsOf(unsigned a_uId) {
    static const char* const s_aszSuffix[5] = {"", ".fb00", ".rb00", ".fc00", ".rc00"};
    std::unique_ptr<Tags>& p = vptags[a_uId];
    if (p) return *p;
    p.reset(new Tags);
    const std::string strName = SettingName(a_uId);
    for (int k = 0; k < 5; k++) {
      p->apieceOpen[k].Set("\t\t<" + strName + s_aszSuffix[k] + ">");
      p->apieceClose[k].Set("</" + strName + s_aszSuffix[k] + ">\n");
    }
    return *p;
  }
  // The text of an enum value (one byte) as it stands between the tags:
  // its item's name (null without one: "ENUM_" and the value).
  const Piece* EnumValueText(unsigned a_uId, unsigned a_uValue) {
    std::unique_ptr<EnumTexts>& p = vpenums[a_uId];
    if (!p) p.reset(new EnumTexts);
    const unsigned uSlot = a_uValue & 0xFF;
    uint16_t& u16State = p->au16State[uSlot];
    if (!u16State) {
      const std::string str = EnumText(a_uId, uSlot);
      u16State = 1;
      if (!str.empty()) {
        p->vpiece.emplace_back();
        p->vpiece.back().Set(str);
        u16State = (uint16_t)(1 + p->vpiece.size());
      }
    }
    return u16State > 1 ? &p->vpiece[u16State - 2] : nullptr;
  }
  // One setting's line; a_iBin -1 without a bin, else 0 to 3. Enum values
  // are one byte.
  void Value(unsigned a_uId, int a_iBin, unsigned a_uContainer, const std::string& a_str, unsigned a_u) {
    const Tags& tags = TagsOf(a_uId);
    const Piece& pieceOpen = tags.apieceOpen[a_iBin + 1];
    const Piece& pieceClose = tags.apieceClose[a_iBin + 1];
    if (a_uContainer == 3) {
      std::string strSafe = "<![CDATA[";
      for (size_t k = 0; k < a_str.size(); k++) {
        if ((unsigned char)a_str[k] < 0x20 && a_str[k] != '\t') continue;
        strSafe.push_back(a_str[k]);
        if (a_str.compare(k, 3, "]]>") == 0) strSafe += "]]><![CDATA[";
      }
      strSafe += "]]>";
      char* p = pieceOpen.Put(blocktext.Room(pieceOpen.Room() + strSafe.size() + pieceClose.Room()));
      memcpy(p, strSafe.data(), strSafe.size());
      blocktext.Commit(pieceClose.Put(p + strSafe.size()));
      return;
    }
    const Piece* ppieceValue = a_uContainer == 2 ? EnumValueText(a_uId, a_u) : nullptr;
    char* p = blocktext.Room(pieceOpen.Room() + (ppieceValue ? ppieceValue->Room() : 15) + pieceClose.Room());
    p = pieceOpen.Put(p);
    if (ppieceValue) {
      p = ppieceValue->Put(p);
    } else {
      if (a_uContainer == 2) {
        memcpy(p, "ENUM_", 5);
        p += 5;
      }
      p = PutUnsigned(p, a_u);
    }
    blocktext.Commit(pieceClose.Put(p));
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
    while (c.i < c.sizet && !c.blBad) {
      unsigned uId = c.U(1);
      if (uId == 255) uId = 255 + c.U(1);
      if (c.blBad || uId > (unsigned)kLastAttributeId || !auAttribute[uId]) return;
      const unsigned u = auAttribute[uId];
      std::string str;
      unsigned uValue = 0;
      if ((u & 0xF0) == 0) {
        if (!ReadValue(&c, u, &str, &uValue)) return;
        Value(uId, -1, u & 3, str, uValue);
        continue;
      }
      if ((u & 3) == 2 && (u & 0xF0) == 0xF0 && c.i < c.sizet && (c.pu8[c.i] & 0x80)) {
        uValue = c.U(1) & 0x7F;
        for (int k = 0; k < 4; k++) Value(uId, k, 2, str, uValue);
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
        Value(uId, k, u & 3, astr[k], au[k]);
      }
    }
  }
  // "\t\t<name>count</name>\n".
  void Count(const char* a_szName, unsigned a_u) {
    *pstrOut += "\t\t<";
    *pstrOut += a_szName;
    *pstrOut += ">";
    AppendPadded(pstrOut, a_u, 1);
    *pstrOut += "</";
    *pstrOut += a_szName;
    *pstrOut += ">\n";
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
    std::string strKey = strModel + "_" + strSerial;
    strKey += "_";
    AppendTime(&strKey, s, "", "", "");
    Line("\t\t<key>%s</key>\n", strKey);
    Line("\t\t<model>%s</model>\n", strModel);
    Line("\t\t<serialnumber>%s</serialnumber>\n", strSerial);
    std::string strPath = szPath ? szPath : "";
    *pstrOut += "\t\t<hstfile><![CDATA[" + strPath + "]]></hstfile>\n";
    *pstrOut += "\t\t<scanstart>";
    AppendTime(pstrOut, s, "/", " ", ":");
    *pstrOut += "</scanstart>\n\t\t<scanend>";
    AppendTime(pstrOut, e, "/", " ", ":");
    *pstrOut += "</scanend>\n";
    int64_t i64Time = Seconds(rec.au8End) - i64Start;
    if (i64Time < 1) i64Time = 1;
    snprintf(sz, sizeof(sz), "\t\t<scantime>%d</scantime>\n", (int)i64Time);
    *pstrOut += sz;
    Line("\t\t<application>%s</application>\n", rec.strApplication);
    if (rec.blImages) Count("totalimagecount", rec.uImages);
    if (rec.blSheets) {
      Count("totalsheetcount", rec.uSheets);
      snprintf(sz, sizeof(sz), "\t\t<ppm>%g</ppm>\n", rec.uSheets / ((double)i64Time / 60.0));
      *pstrOut += sz;
    }
    if (rec.blMultifeeds) Count("totalmultifeed", rec.uMultifeeds);
    if (!rec.strUser.empty()) Line("\t\t<username>%s</username>\n", rec.strUser);
    if (rec.iStatus >= 0) {
      std::string strStatus = rec.iStatus < 64 ? astrStatus[rec.iStatus] : std::string();
      for (char& c : strStatus) c = (char)tolower((unsigned char)c);
      if (strStatus == "endofjob") strStatus = "success";
      Line("\t\t<status>%s</status>\n", strStatus);
    }
    // Records mostly repeat the last block: its XML is rendered once.
    if (rec.strBlock != strBlockRendered || !blRendered) {
      blocktext.Clear();
      Settings(rec.strBlock);
      strRenderedSorter = Sorter(rec.strBlock);
      strBlockRendered = rec.strBlock;
      blRendered = true;
    }
    // The block goes to the writer as it is, not copied into the chunk.
    if (pstrOut->size() + blocktext.Size() > kChunk) {
      Flush();
      Write(blocktext.Data(), blocktext.Size());
    } else {
      pstrOut->append(blocktext.Data(), blocktext.Size());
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
          r.ForgetNames();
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
