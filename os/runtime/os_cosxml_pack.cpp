// os_cosxml_pack.cpp: the packed token form of an XML tree (COsXml::Pack
// and COsXml::Unpack). Names and values found in a string list are stored as
// 12-bit offsets into it; small numbers take one to four bytes.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "os_cosstring.h"
#include "os_cosxml.h"
#include "os_cosxml_impl.h"

namespace {

// Token kinds of the packed form (low four bits of a token's first byte).
enum EOSXMLPACKTOKEN : unsigned char {
  // These values are part of the packed data, and their order matters: Unpack gets the byte count
  // of a number from its distance to OS_XML_PACKTOKEN_UNSIGNED1 and takes number kinds from
  // OS_XML_PACKTOKEN_NEGATIVE1 on as negative.
  OS_XML_PACKTOKEN_TAG_INLINE = 0,
  OS_XML_PACKTOKEN_TAG_LISTED = 1,
  OS_XML_PACKTOKEN_LEAF_INLINE = 2,
  OS_XML_PACKTOKEN_LEAF_LISTED = 3,
  OS_XML_PACKTOKEN_TAG_END = 4,
  OS_XML_PACKTOKEN_TEXT_INLINE = 5,
  OS_XML_PACKTOKEN_TEXT_LISTED = 6,
  OS_XML_PACKTOKEN_UNSIGNED1 = 7,
  OS_XML_PACKTOKEN_UNSIGNED2 = 8,
  OS_XML_PACKTOKEN_UNSIGNED3 = 9,
  OS_XML_PACKTOKEN_UNSIGNED4 = 10,
  OS_XML_PACKTOKEN_NEGATIVE1 = 11,
  OS_XML_PACKTOKEN_NEGATIVE2 = 12,
  OS_XML_PACKTOKEN_NEGATIVE3 = 13,
  OS_XML_PACKTOKEN_NEGATIVE4 = 14,
};

// The largest offset that fits in two bytes beside the four bits of the token kind: 65535 / 16 is
// 4095.
constexpr unsigned int kMaxListOffset = 4095;
constexpr size_t kPackName = 64;       // element names: at most 63 characters
constexpr size_t kPackContent = 1024;  // leaf contents: at most 1023 characters
// Unpack's output buffer, terminator included. Text beyond it is cut.
constexpr size_t kUnpackSize = 65536;
constexpr int kUnpackLevels = 64;      // as deep as a loadable document
constexpr int kUnpackTabs = 20;

// ---- Packing ------------------------------------------------------------

// Byte length of a string list (up to and without its ending empty string).
size_t StringListLength(const char* a_szStringList) {
  // A null list has length 0, which makes Unpack refuse listed tokens.
  if (!a_szStringList) return 0;
  const char* p = a_szStringList;
  while (*p) p += strlen(p) + 1;
  return (size_t)(p - a_szStringList);
}

// Offset of the first list entry equal to a_szText, or -1.
long ListOffset(const char* a_szStringList, const char* a_szText) {
  if (!a_szStringList) return -1;
  // The list is a run of zero-terminated strings closed by an empty one. In a list of "id" and
  // "name", "name" is at offset 3. An empty text is not found, since the search ends at the empty
  // string.
  for (const char* p = a_szStringList; *p; p += strlen(p) + 1) {
    if (!strcmp(p, a_szText)) return (long)(p - a_szStringList);
  }
  return -1;
}

// A decimal integer as a whole (leading white space and a sign accepted).
bool ParseNumber(const char* a_szText, long long* a_pllValue) {
  const char* p = a_szText;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') p++;
  if (*p == '+' || *p == '-') p++;
  // strtoll returns 0 for text without digits, so a digit is required first. This turns down an
  // empty text and a lone sign.
  if (*p < '0' || *p > '9') return false;
  // strtoll leaves errno alone when it succeeds, so an old ERANGE would otherwise make a good
  // number fail.
  errno = 0;
  char* pEnd = nullptr;
  long long ll = strtoll(a_szText, &pEnd, 10);
  // The number must reach the end of the text: "12a" stays text, and so does a value outside the
  // range of long long.
  if (errno == ERANGE || !pEnd || *pEnd) return false;
  *a_pllValue = ll;
  return true;
}

// Appends tokens to a buffer that belongs to the caller. Each token's full size is checked before
// its first byte is written, so a refused token leaves nothing half written.
class CPackWriter {
 public:
  CPackWriter(unsigned char* a_puch, size_t a_sizetSize) : m_puch(a_puch), m_sizetSize(a_sizetSize) {}
  bool Room(size_t a_sizetBytes) {
    if (m_sizetUsed + a_sizetBytes > m_sizetSize) {
      XMLLOG(OS_LOG_ERROR, "overflow...");
      return false;
    }
    return true;
  }
  bool Byte(unsigned char a_uch) {
    if (!Room(1)) return false;
    m_puch[m_sizetUsed++] = a_uch;
    return true;
  }
  bool Listed(unsigned int a_uOffset, unsigned char a_uchKind) {
    if (!Room(2)) return false;
    // The kind goes into the low four bits and the offset above it. Offset 300 with kind 3 is
    // 4803, or 0x12C3, stored as C3 12, so the first byte still shows the kind.
    unsigned int u = a_uOffset * 16 + a_uchKind;
    OsMemPutLe16(m_puch + m_sizetUsed, (uint16_t)u);
    m_sizetUsed += 2;
    return true;
  }
  bool Inline(unsigned char a_uchKind, const char* a_szText) {
    size_t sizetText = strlen(a_szText);
    // Two bytes more than the text: the kind in front and the terminating zero, by which Unpack
    // finds the end.
    if (!Room(sizetText + 2)) return false;
    m_puch[m_sizetUsed++] = a_uchKind;
    memcpy(m_puch + m_sizetUsed, a_szText, sizetText + 1);
    m_sizetUsed += sizetText + 1;
    return true;
  }
  bool Number(unsigned char a_uchKind, uint32_t a_u32Value, int a_iBytes) {
    if (!Room((size_t)a_iBytes + 1)) return false;
    m_puch[m_sizetUsed++] = a_uchKind;
    // The lowest byte goes first: 70000 is 0x011170 and is stored in three bytes as 70 11 01.
    for (int i = 0; i < a_iBytes; i++) m_puch[m_sizetUsed++] = (unsigned char)(a_u32Value >> (8 * i));
    return true;
  }
  size_t Used() const { return m_sizetUsed; }

 private:
  unsigned char* m_puch;
  size_t m_sizetSize;
  size_t m_sizetUsed = 0;
};

// A name token (element or leaf), listed when the list holds the name.
bool PackName(CPackWriter& a_writer, const char* a_szStringList, const char* a_szName, bool a_blLeaf) {
  long lOffset = ListOffset(a_szStringList, a_szName);
  // A name found too far into the list fails the whole packing; it is not written inline instead.
  if (lOffset > (long)kMaxListOffset) {
    XMLLOG(OS_LOG_ERROR, "offset overflow...");
    return false;
  }
  if (lOffset >= 0) {
    return a_writer.Listed((unsigned int)lOffset, a_blLeaf ? OS_XML_PACKTOKEN_LEAF_LISTED : OS_XML_PACKTOKEN_TAG_LISTED);
  }
  return a_writer.Inline(a_blLeaf ? OS_XML_PACKTOKEN_LEAF_INLINE : OS_XML_PACKTOKEN_TAG_INLINE, a_szName);
}

bool PackValue(CPackWriter& a_writer, const char* a_szStringList, const char* a_szContent) {
  long long llValue;
  // Numbers are tried before the list, so a number that is also a list entry is still packed as a
  // number.
  if (ParseNumber(a_szContent, &llValue)) {
    uint32_t u32 = (uint32_t)(unsigned long long)llValue;
    if (llValue >= 0) {
      if (llValue <= 0xFF) return a_writer.Number(OS_XML_PACKTOKEN_UNSIGNED1, u32, 1);
      if (llValue <= 0xFFFF) return a_writer.Number(OS_XML_PACKTOKEN_UNSIGNED2, u32, 2);
      if (llValue <= 0xFFFFFF) return a_writer.Number(OS_XML_PACKTOKEN_UNSIGNED3, u32, 3);
      return a_writer.Number(OS_XML_PACKTOKEN_UNSIGNED4, u32, 4);
    }
    // The kind carries the sign, so one byte reaches down to -255 and not just to -128. -255 is
    // 0xFFFFFF01 and is stored as 01; Unpack fills the upper bytes with ones again.
    if (llValue >= -0xFF) return a_writer.Number(OS_XML_PACKTOKEN_NEGATIVE1, u32, 1);
    if (llValue >= -0xFFFF) return a_writer.Number(OS_XML_PACKTOKEN_NEGATIVE2, u32, 2);
    if (llValue >= -0xFFFFFF) return a_writer.Number(OS_XML_PACKTOKEN_NEGATIVE3, u32, 3);
    return a_writer.Number(OS_XML_PACKTOKEN_NEGATIVE4, u32, 4);
  }
  long lOffset = ListOffset(a_szStringList, a_szContent);
  if (lOffset > (long)kMaxListOffset) {
    XMLLOG(OS_LOG_ERROR, "offset overflow...");
    return false;
  }
  if (lOffset >= 0) return a_writer.Listed((unsigned int)lOffset, OS_XML_PACKTOKEN_TEXT_LISTED);
  return a_writer.Inline(OS_XML_PACKTOKEN_TEXT_INLINE, a_szContent);
}

// Walks the loaded document depth first from its first element.
bool PackTree(COsXml* a_posxml, CPackWriter& a_writer, const char* a_szStringList) {
  if (a_posxml->NodeRewind() != OS_STS_SUCCESS) return false;
  int iLevel = 0;  // positions pushed below the current node
  char szName[kPackName];
  char szContent[kPackContent];
  for (;;) {
    if (a_posxml->NodeGetName(szName, (int)sizeof szName) != OS_STS_SUCCESS) {
      XMLLOG(OS_LOG_ERROR, "overflow...");
      return false;
    }
    // The position is saved before the descent. If there is a child, the saved entry stays as the
    // way back to the parent.
    if (a_posxml->NodePush() != OS_STS_SUCCESS) return false;
    if (a_posxml->NodeChild() == OS_STS_SUCCESS) {
      // An element with children: its token, then its first child.
      if (!PackName(a_writer, a_szStringList, szName, false)) return false;
      iLevel++;
      continue;
    }
    // Drops the position saved for a descent that did not take place, and leaves the cursor on the
    // leaf whose content is read next.
    a_posxml->NodePop();
    if (!PackName(a_writer, a_szStringList, szName, true)) return false;
    if (a_posxml->NodeGetContent(szContent, (int)sizeof szContent, false) != OS_STS_SUCCESS) {
      XMLLOG(OS_LOG_ERROR, "overflow...");
      return false;
    }
    if (!PackValue(a_writer, a_szStringList, szContent)) return false;
    // Next sibling, or close parents until one has a next sibling.
    for (;;) {
      // Checked before moving to a sibling, so the walk ends with the first element and its
      // subtree.
      if (iLevel == 0) return true;
      if (a_posxml->NodeSibling() == OS_STS_SUCCESS) break;
      a_posxml->NodePop();
      iLevel--;
      // Only elements with children get an end token. A leaf needs none, because Unpack closes it
      // after its value.
      if (!a_writer.Byte(OS_XML_PACKTOKEN_TAG_END)) return false;
    }
  }
}

// Output of Unpack: appends with bounded formatting, cutting what does not fit.
class CUnpackWriter {
 public:
  explicit CUnpackWriter(char* a_sz) : m_sz(a_sz) {}
  void Add(const char* a_szFormat, ...) __attribute__((format(printf, 2, 3))) {
    // Once only the terminator's byte is left, further pieces are dropped.
    if (m_sizetUsed + 1 >= kUnpackSize) return;
    va_list va;
    va_start(va, a_szFormat);
    int n = COsString::SStrVprintf(m_sz + m_sizetUsed, kUnpackSize - m_sizetUsed, a_szFormat, va);
    va_end(va);
    // On a negative result the length is measured in the buffer itself, so that later pieces
    // continue at its present end.
    if (n < 0) {
      m_sizetUsed = strlen(m_sz);
    } else {
      m_sizetUsed += (size_t)n;
    }
  }
  void DropFinalLineFeed() {
    if (m_sizetUsed && m_sz[m_sizetUsed - 1] == '\n') m_sz[--m_sizetUsed] = 0;
  }

 private:
  char* m_sz;
  size_t m_sizetUsed = 0;
};

}  // namespace

// ---- Packed form ----------------------------------------------------------------

int COsXml::Pack(unsigned char** a_ppuchPacked, unsigned long* a_pulLength, const char* a_szXml,
                 const char* a_szStringList) {
  // The result is 0 only when an output pointer is missing. Later failures return 1 with
  // *a_ppuchPacked null, so callers have to test that pointer. On success the buffer comes from
  // g_posmem and passes to the caller.
  if (!a_ppuchPacked || !a_pulLength) {
    XMLLOG(OS_LOG_ERROR, "null arg...");
    return 0;
  }
  *a_ppuchPacked = nullptr;
  *a_pulLength = 0;
  if (!a_szXml || !g_posmem) {
    XMLLOG(OS_LOG_ERROR, "null arg...");
    return 1;
  }
  size_t sizetXml = strlen(a_szXml);
  COsXml* posxml = new (std::nothrow) COsXml();
  if (!posxml) {
    XMLLOG(OS_LOG_ERROR, "OsXml failed...");
    return 1;
  }
  if (OSLOGDEBUG()) XMLLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)posxml, (int)sizeof(COsXml), "COsXml");
  // The packed form may take no more bytes than the XML text; beyond that the writer refuses and
  // the packing fails. <a>7</a> is 8 bytes of text and 5 packed: 3 for the name, 2 for the number.
  unsigned char* puch = (unsigned char*)g_posmem->Alloc(sizetXml ? sizetXml : 1, __FILE__, __LINE__, OS_LOG_MEM,
                                                        true, "COsXml::Pack");
  bool blOk = false;
  size_t sizetUsed = 0;
  if (!puch) {
    XMLLOG(OS_LOG_ERROR, "OsXml failed...");
  } else if (posxml->DocumentLoad(a_szXml) != OS_STS_SUCCESS) {
    XMLLOG(OS_LOG_ERROR, "DocumentLoad failed...");
  } else {
    CPackWriter writer(puch, sizetXml);
    blOk = PackTree(posxml, writer, a_szStringList);
    sizetUsed = writer.Used();
  }
  if (blOk) {
    *a_ppuchPacked = puch;
    *a_pulLength = (unsigned long)sizetUsed;
  } else if (puch) {
    g_posmem->Free(puch, __FILE__, __LINE__, OS_LOG_MEM, true);
  }
  if (OSLOGDEBUG()) XMLLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)posxml);
  delete posxml;
  return 1;
}

int COsXml::Unpack(char** a_pszXml, unsigned char* a_puchPacked, unsigned long a_ulLength, const char* a_szStringList,
                   int a_iIndent) {
  if (!a_pszXml || !a_puchPacked || a_ulLength == 0) {
    XMLLOG(OS_LOG_ERROR, "null arg...");
    return 0;
  }
  *a_pszXml = nullptr;
  char* szOut = g_posmem ? (char*)g_posmem->Alloc(kUnpackSize, __FILE__, __LINE__, OS_LOG_MEM, true, "COsXml::Unpack")
                         : nullptr;
  if (!szOut) {
    XMLLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return 0;
  }
  static const char s_szTabs[kUnpackTabs + 1] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  const size_t sizetList = StringListLength(a_szStringList);
  const int iIndent = a_iIndent < 0 ? 0 : a_iIndent;
  char aszNames[kUnpackLevels][64];
  int iLevel = 0;
  bool blLeafOpen = false;
  CUnpackWriter out(szOut);
  // How many characters of s_szTabs to print: level plus indent, limited to the 20 tabs it holds.
  auto tabs = [&](int a_iLevel) { return a_iLevel + iIndent > kUnpackTabs ? kUnpackTabs : a_iLevel + iIndent; };
  auto fail = [&]() {
    g_posmem->Free(szOut, __FILE__, __LINE__, OS_LOG_MEM, true);
    *a_pszXml = nullptr;
    return 0;
  };

  const unsigned char* p = a_puchPacked;
  const unsigned char* pEnd = a_puchPacked + a_ulLength;
  while (p < pEnd) {
    const unsigned int uKind = *p & 0x0F;
    const char* szText = nullptr;  // name or text of the token
    // Decode the token's operand, refusing anything that runs past the data
    // or points outside the string list.
    switch (uKind) {
      case OS_XML_PACKTOKEN_TAG_INLINE:
      case OS_XML_PACKTOKEN_LEAF_INLINE:
      case OS_XML_PACKTOKEN_TEXT_INLINE: {
        // The search is limited to the bytes left, so a text without its terminating zero is
        // refused instead of being read past the end.
        const unsigned char* pNul = (const unsigned char*)memchr(p + 1, 0, (size_t)(pEnd - p - 1));
        if (!pNul) return fail();
        szText = (const char*)(p + 1);
        p = pNul + 1;
        break;
      }
      case OS_XML_PACKTOKEN_TAG_LISTED:
      case OS_XML_PACKTOKEN_LEAF_LISTED:
      case OS_XML_PACKTOKEN_TEXT_LISTED: {
        if (pEnd - p < 2) return fail();
        unsigned int uOffset = (unsigned int)OsMemGetLe16(p) >> 4;
        // Offsets mean something only in the list that was used for packing. This check keeps them
        // inside the given list.
        if (uOffset >= sizetList) {
          XMLLOG(OS_LOG_ERROR, "offset overflow...");
          return fail();
        }
        szText = a_szStringList + uOffset;
        p += 2;
        break;
      }
      case OS_XML_PACKTOKEN_TAG_END:
        p++;
        break;
      case 15:
        return fail();
      default: {
        // The four unsigned and four negative kinds each run from one to four bytes: kind 9 gives
        // 2 % 4 + 1 = 3, kind 13 gives 6 % 4 + 1 = 3. p stays on the kind byte, since the value is
        // read in the second switch.
        int iBytes = (int)((uKind - OS_XML_PACKTOKEN_UNSIGNED1) % 4) + 1;
        if (pEnd - p < iBytes + 1) return fail();
        break;
      }
    }

    switch (uKind) {
      case OS_XML_PACKTOKEN_TAG_INLINE:
      case OS_XML_PACKTOKEN_TAG_LISTED:
      case OS_XML_PACKTOKEN_LEAF_INLINE:
      case OS_XML_PACKTOKEN_LEAF_LISTED: {
        // Checked before the name is stored, since iLevel is the index into aszNames.
        if (iLevel >= kUnpackLevels) {
          XMLLOG(OS_LOG_ERROR, "OS_XML_PACKTOKEN depth overflow...");
          return fail();
        }
        // The name is kept for its level because the closing tag has to repeat it.
        COsString::SStrNcpy(aszNames[iLevel], sizeof aszNames[iLevel], szText, sizeof aszNames[iLevel] - 1);
        aszNames[iLevel][sizeof aszNames[iLevel] - 1] = 0;
        const bool blLeaf = uKind == OS_XML_PACKTOKEN_LEAF_INLINE || uKind == OS_XML_PACKTOKEN_LEAF_LISTED;
        out.Add(blLeaf ? "%.*s<%s>" : "%.*s<%s>\n", tabs(iLevel), s_szTabs, aszNames[iLevel]);
        iLevel++;
        blLeafOpen = blLeaf;
        break;
      }
      case OS_XML_PACKTOKEN_TAG_END:
        iLevel--;
        blLeafOpen = false;
        // An end without an open element stops the unpacking. Unlike fail(), this hands the text
        // so far to the caller together with the result 0.
        if (iLevel < 0) {
          XMLLOG(OS_LOG_ERROR, "OS_XML_PACKTOKEN_TAG_END underflow...");
          *a_pszXml = szOut;
          return 0;
        }
        if (aszNames[iLevel][0] == '@') {
          out.Add("</%s>\n", aszNames[iLevel] + 1);
        } else {
          out.Add("%.*s</%s>\n", tabs(iLevel), s_szTabs, aszNames[iLevel]);
        }
        break;
      default: {
        if (uKind == OS_XML_PACKTOKEN_TEXT_INLINE) {
          // A "]]>" inside the text is split so the section cannot end early.
          if (szText[0]) {
            // Inside a CDATA section, characters such as '<' and '&' in the text are not read as
            // markup.
            out.Add("%s", kXmlCdataOpen);
            for (const char* q = szText; *q;) {
              const char* pClose = strstr(q, "]]>");
              if (!pClose) {
                out.Add("%s", q);
                break;
              }
              // For "a]]>b" this writes a]], closes the section, and opens a new one that starts
              // with '>'. The loop then goes on at "b".
              out.Add("%.*s]]]]><![CDATA[>", (int)(pClose - q), q);
              q = pClose + 3;
            }
            out.Add("]]>");
          }
        } else if (uKind == OS_XML_PACKTOKEN_TEXT_LISTED) {
          out.Add("%s", szText);
        } else {
          int iBytes = (int)((uKind - OS_XML_PACKTOKEN_UNSIGNED1) % 4) + 1;
          // A negative number starts with all bits set, so the bytes not stored are already right.
          // The single byte FB gives 0xFFFFFFFB, which is -5.
          uint32_t u32 = uKind >= OS_XML_PACKTOKEN_NEGATIVE1 ? 0xFFFFFFFFu : 0;
          for (int i = 0; i < iBytes; i++) {
            u32 &= ~(0xFFu << (8 * i));
            u32 |= (uint32_t)p[1 + i] << (8 * i);
          }
          if (uKind >= OS_XML_PACKTOKEN_NEGATIVE1) {
            out.Add("%d", (int)u32);
          } else {
            out.Add("%u", u32);
          }
          p += iBytes + 1;
        }
        // A value completes the leaf opened just before it, so its end tag is written here, on the
        // same line.
        if (blLeafOpen) {
          blLeafOpen = false;
          iLevel--;
          if (iLevel < 0) {
            XMLLOG(OS_LOG_ERROR, "iAutoEndTag underflow...");
            *a_pszXml = szOut;
            return 0;
          }
          out.Add("</%s>\n", aszNames[iLevel]);
        }
        break;
      }
    }
  }
  out.DropFinalLineFeed();
  *a_pszXml = szOut;
  return 1;
}
