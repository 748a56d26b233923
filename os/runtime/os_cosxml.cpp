// os_cosxml.cpp: the XML document: loading into atoms, the cursor, reading the
// current node and the two dumps. The dispatcher is in os_cosxml_dispatch.cpp.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <unistd.h>
#endif

#include "os_cosfile.h"
#include "os_cosxml_impl.h"
#include "os_hot.h"
#include "os_logfolder.h"

namespace {

constexpr int kDefaultIncrement = 256;
constexpr int kDeclarationIncrement = 8;
// The first atom array: one atom per this many characters of text, plus a few.
constexpr int kTextPerAtom = 16;
constexpr int kFirstAtoms = 16;

// Atoms of the first array for a text of a_lLength characters.
inline int FirstAtoms(int a_lLength, int a_lIncrement) {
  return std::min(a_lIncrement, a_lLength / kTextPerAtom + kFirstAtoms);
}

// Characters that end the name of a start tag: ' ', '/', '>' and the end of the text.
struct NameStops {
  bool ab[256];
  constexpr NameStops() : ab() {
    ab[0] = true;
    ab[(unsigned char)' '] = true;
    ab[(unsigned char)'/'] = true;
    ab[(unsigned char)'>'] = true;
  }
};
constexpr NameStops s_namestops;

// Spans in markup are short: a few characters are tested inline before the
// library search takes over for long content.
inline const char* FindChar(const char* a_p, const char* a_pEnd, char a_c) {
  const char* pStop = a_pEnd - a_p > 16 ? a_p + 16 : a_pEnd;
  for (; a_p < pStop; a_p++)
    if (*a_p == a_c) return a_p;
  return a_p < a_pEnd ? (const char*)memchr(a_p, a_c, (size_t)(a_pEnd - a_p)) : nullptr;
}

// Names are mostly a few characters: compared in words (the last one
// overlapping the one before), each read within the a_l bytes.
inline bool SameBytes(const char* a_p1, const char* a_p2, int a_l) {
  if (a_l >= 8) {
    uint64_t u64A, u64B;
    for (int i = 0; i + 8 < a_l; i += 8) {
      memcpy(&u64A, a_p1 + i, 8);
      memcpy(&u64B, a_p2 + i, 8);
      if (u64A != u64B) return false;
    }
    memcpy(&u64A, a_p1 + a_l - 8, 8);
    memcpy(&u64B, a_p2 + a_l - 8, 8);
    return u64A == u64B;
  }
  if (a_l >= 4) {
    uint32_t u32A, u32B, u32C, u32D;
    memcpy(&u32A, a_p1, 4);
    memcpy(&u32B, a_p2, 4);
    memcpy(&u32C, a_p1 + a_l - 4, 4);
    memcpy(&u32D, a_p2 + a_l - 4, 4);
    return u32A == u32B && u32C == u32D;
  }
  for (int i = 0; i < a_l; i++)
    if (a_p1[i] != a_p2[i]) return false;
  return true;
}

inline bool IsSkippedSpace(char a_c) { return a_c == ' ' || a_c == '\t' || a_c == '\r' || a_c == '\n'; }

// Copies a_szSrc up to its first NUL, at most a_lMax characters, to a_szDst
// (before it or elsewhere) and returns the length copied. Piece by piece: each
// piece is copied while the search for the NUL has just brought it into the
// cache, instead of reading the whole text twice.
int CopyToNul(char* a_szDst, const char* a_szSrc, int a_lMax) {
  constexpr int kPiece = 16384;
  for (int l = 0; l < a_lMax; l += kPiece) {
    const int lPiece = std::min(kPiece, a_lMax - l);
    const char* const pNul = (const char*)memchr(a_szSrc + l, '\0', (size_t)lPiece);
    const int lCopy = pNul ? (int)(pNul - (a_szSrc + l)) : lPiece;
    memmove(a_szDst + l, a_szSrc + l, (size_t)lCopy);
    if (pNul) return l + lCopy;
  }
  return a_lMax;
}

// Copies at most a_lMax characters and a terminator (the records of the
// attribute lists cut long names and values).
void CopyCut(char* a_szDst, int a_lSize, const char* a_szSrc, int a_lSrc) {
  int l = a_lSrc < a_lSize - 1 ? a_lSrc : a_lSize - 1;
  memcpy(a_szDst, a_szSrc, (size_t)l);
  a_szDst[l] = '\0';
}

const char* TypeName(int a_eosxmltype) {
  static const char* const s_aszNames[] = {"OS_XML_TYPE_UNDEFINED", "OS_XML_TYPE_TAG", "OS_XML_TYPE_PROPERTY",
                                           "OS_XML_TYPE_TEXT", "OS_XML_TYPE_LAST"};
  return (a_eosxmltype >= 0 && a_eosxmltype <= 4) ? s_aszNames[a_eosxmltype] : "<<invalid>>";
}

const char s_szDashes[] = "-------------------------------------------------------";
const char s_szTabs[] = "\t\t\t\t\t\t\t\t\t\t";

}  // namespace

// Every abort names the first problem and its position, and fails the load.
#define XML_ABORT(...)                   \
  do {                                   \
    XMLLOG(OS_LOG_ASSERT, __VA_ARGS__);  \
    return false;                        \
  } while (0)

// ============================================================================
// Life cycle
// ============================================================================

OS_HOT COsXml::COsXml() : m_posxmlimpl(nullptr) {
  COsXmlImpl* posxmlimpl = new (std::nothrow) COsXmlImpl;
  if (!posxmlimpl) {
    XMLLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  XMLLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)posxmlimpl, (int)sizeof(COsXmlImpl), "COsXmlImpl");
  posxmlimpl->m_eosxmlstate.store(OS_XML_STATE_FREE, std::memory_order_release);
  posxmlimpl->m_lAtomIncrement = kDefaultIncrement;
  posxmlimpl->m_lDispatchAtomIncrement = kDefaultIncrement;
  posxmlimpl->m_posxmlOwner = this;
  posxmlimpl->ResetCursor(nullptr);
  m_posxmlimpl = posxmlimpl;
}

OS_HOT COsXml::~COsXml() {
  if (!m_posxmlimpl) return;
  XMLLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posxmlimpl);
  m_posxmlimpl->Destroy();
  delete m_posxmlimpl;
  m_posxmlimpl = nullptr;
}

OS_HOT void COsXmlImpl::Destroy() {
  // The arrays go now: nothing in them needs clearing first, and the cursor
  // and state of an object being destroyed are read no more.
  m_lAtomsInUse = 0;
  m_lDeclarationsInUse = 0;
  DispatchFree();
  ReleaseBlock(m_szDocument, m_sizetDocumentBlock);
  m_szDocument = nullptr;
  ReleaseBlock(m_posxmlatom, m_sizetAtomBlock);
  m_posxmlatom = nullptr;
  OsXmlMemFree(m_posxmlatomDeclarations, __LINE__, OS_LOG_MEM);
  m_posxmlatomDeclarations = nullptr;
  OsXmlMemFree(m_posxmldispatchobject, __LINE__, OS_LOG_MEM);
  m_posxmldispatchobject = nullptr;
  OsXmlMemFree(m_posxmlhandlerset, __LINE__, OS_LOG_MEM);
  m_posxmlhandlerset = nullptr;
  if (m_posfile) {
    XMLLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posfile);
    delete m_posfile;
    m_posfile = nullptr;
  }
  std::free(m_pbFirstBlock);
  m_pbFirstBlock = nullptr;
  m_sizetFirstBlock = 0;
}

// ============================================================================
// Public forwarders
// ============================================================================


OS_HOT EOSSTS COsXml::DocumentLoad(const char* a_szDocument) {
  XML_NEED_IMPL(OS_STS_FAIL);
  if (!a_szDocument) {
    XMLLOG(OS_LOG_ASSERT, "a_szDocument is null...");
    return OS_STS_FAIL;
  }
  size_t sizet = strlen(a_szDocument);
  return m_posxmlimpl->Load(a_szDocument, sizet > (size_t)INT_MAX ? INT_MAX : (int)sizet, true);
}

OS_HOT EOSSTS COsXml::DocumentLoad(const char* a_szDocument, int a_lDocumentLength) {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->Load(a_szDocument, a_lDocumentLength);
}

OS_HOT void COsXml::DocumentFree() {
  XML_NEED_IMPL();
  m_posxmlimpl->Free();
}

int COsXml::DocumentGetState() {
  XML_NEED_IMPL(0);
  return m_posxmlimpl->m_eosxmlstate.load(std::memory_order_acquire);
}

void COsXml::DocumentSetStateSkip() {
  XML_NEED_IMPL();
  if (m_posxmlimpl->m_eosxmlstate.load(std::memory_order_acquire) != OS_XML_STATE_FREE)
    XMLLOG(OS_LOG_ERROR, "Setting to skip something that wasn't free...");
  m_posxmlimpl->m_eosxmlstate.store(OS_XML_STATE_SKIP, std::memory_order_release);
}

int COsXml::SetAtomIncrement(int a_lIncrement) {
  XML_NEED_IMPL(0);
  int lOld = m_posxmlimpl->m_lAtomIncrement;
  if (a_lIncrement >= kDefaultIncrement) m_posxmlimpl->m_lAtomIncrement = a_lIncrement;
  return lOld;
}

OS_HOT int COsXml::GetAtomsInuse() {
  XML_NEED_IMPL(0);
  return m_posxmlimpl->m_lAtomsInUse;
}

OS_HOT EOSSTS COsXml::NodeRewind() {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->Rewind();
}

OS_HOT EOSSTS COsXml::NodeChild() {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->Child();
}

OS_HOT EOSSTS COsXml::NodeSibling() {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->Sibling();
}

OS_HOT EOSSTS COsXml::NodePush() {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->Push();
}

OS_HOT EOSSTS COsXml::NodePop() {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->Pop();
}

OS_HOT int COsXml::NodeGetDepth() {
  XML_NEED_IMPL(-1);
  return m_posxmlimpl->GetDepth();
}

OS_HOT EOSSTS COsXml::NodeGetName(char* a_szName, int a_lName) {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->GetName(a_szName, a_lName);
}

OS_HOT EOSSTS COsXml::NodeGetContent(char* a_szContent, int a_lContent, bool a_bKeepCdata) {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->GetContent(a_szContent, a_lContent, a_bKeepCdata);
}

OS_HOT EOSSTS COsXml::NodeGetContentLocation(int* a_plOffset, int* a_plSize) {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->GetContentLocation(a_plOffset, a_plSize);
}

OS_HOT EOSSTS COsXml::NodeGetProperty(const char* a_szProperty, char* a_szValue, int a_lValue) {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->GetProperty(a_szProperty, a_szValue, a_lValue);
}

OsXmlProperty* COsXml::NodeGetProperty() {
  XML_NEED_IMPL(nullptr);
  return m_posxmlimpl->GetProperties();
}

EOSSTS COsXml::DocumentGetProperty(const char* a_szProperty, char* a_szValue, int a_lValue) {
  XML_NEED_IMPL(OS_STS_FAIL);
  return m_posxmlimpl->GetDocumentProperty(a_szProperty, a_szValue, a_lValue);
}

OsXmlProperty* COsXml::DocumentGetProperty() {
  XML_NEED_IMPL(nullptr);
  return m_posxmlimpl->GetDocumentProperties();
}

void COsXml::Dump() {
  XML_NEED_IMPL();
  m_posxmlimpl->DumpAtoms();
}

void COsXml::Dump(const char* a_szPath, bool a_bCompact, const char* a_szText, unsigned long a_u64Length) {
  XML_NEED_IMPL();
  m_posxmlimpl->DumpFile(a_szPath, a_bCompact, a_szText, a_u64Length);
}

// ============================================================================
// Loading
// ============================================================================

OS_HOT EOSSTS COsXmlImpl::Load(const char* a_szDocument, int a_lDocumentLength, bool a_bExact) {
  if (!a_szDocument) {
    XMLLOG(OS_LOG_ASSERT, "a_szDocument is null...");
    return OS_STS_FAIL;
  }
  if (a_lDocumentLength <= 6) {
    XMLLOG(OS_LOG_ASSERT, "a_lDocumentLength is too small...");
    return OS_STS_FAIL;
  }
  // Each load starts with empty element and declaration tables.
  m_lAtomsInUse = 0;
  if (m_lDeclarationsInUse > 0)
    memset(m_posxmlatomDeclarations, 0, sizeof(OsXmlAtom) * (size_t)m_lDeclarationsInUse);
  m_lDeclarationsInUse = 0;

  // Drop the leading white space; the copy starts at the first other
  // character (white space is never the NUL that may end the text).
  int lSkip = 0;
  while (lSkip < a_lDocumentLength && IsSkippedSpace(a_szDocument[lSkip])) lSkip++;

  int lText = a_bExact ? -1 : CopyMeasured(a_szDocument + lSkip, a_lDocumentLength, lSkip);
  if (lText < 0) {
    const int lLength = a_bExact ? a_lDocumentLength : (int)strnlen(a_szDocument, (size_t)a_lDocumentLength);
    lText = lLength - lSkip;
    if (!LoadCopy(a_szDocument + lSkip, lLength, lText)) return OS_STS_NOMEMORY;
  }
  m_szDocument[lText] = '\0';
  m_lDocumentLength = lText;

  if (Parse(m_szDocument, lText)) {
    EndAtoms();
    ResetCursor(m_posxmlatom);
    m_eosxmlstate.store(OS_XML_STATE_LOADED, std::memory_order_release);
    return OS_STS_SUCCESS;
  }

  // Failed: no document; the state word is left as it was.
  ReleaseBlock(m_szDocument, m_sizetDocumentBlock);
  m_szDocument = nullptr;
  m_sizetDocumentBlock = 0;
  m_lDocumentCapacity = 0;
  m_lDocumentLength = 0;
  m_lAtomsInUse = 0;
  ResetCursor(nullptr);
  return OS_STS_FAIL;
}

OS_HOT int COsXmlImpl::CopyMeasured(const char* a_szText, int a_lMost, int a_lSkip) {
  if (m_szDocument) return m_lDocumentCapacity > a_lMost ? CopyToNul(m_szDocument, a_szText, a_lMost - a_lSkip) : -1;
  if ((long long)a_lMost + m_lAtomIncrement >= INT_MAX) return -1;
  const size_t sizetMost = (size_t)a_lMost + (size_t)m_lAtomIncrement + 1;
  size_t sizetGot = 0;
  char* const sz = (char*)OsXmlBlockTakeKept(sizetMost, sizetMost, 4 * sizetMost, &sizetGot);
  if (!sz) return -1;
  const int lText = CopyToNul(sz, a_szText, a_lMost - a_lSkip);
  // Kept only when TakeDocumentBlock would have taken it for this text.
  if (sizetGot > 4 * ((size_t)a_lSkip + (size_t)lText + (size_t)m_lAtomIncrement + 1)) {
    OsXmlBlockGive(sz, sizetGot);
    return -1;
  }
  m_szDocument = sz;
  m_sizetDocumentBlock = sizetGot;
  m_lDocumentCapacity = (int)std::min(sizetGot - 1, (size_t)INT_MAX - 1);
  return lText;
}

OS_HOT bool COsXmlImpl::LoadCopy(const char* a_szText, int a_lLength, int a_lText) {
  if (!m_szDocument && !m_posxmlatom) TakeFirstBlock(a_lLength);
  if (m_lDocumentCapacity <= a_lLength || !m_szDocument) {
    char* const szOld = m_szDocument;
    const size_t sizetOld = m_sizetDocumentBlock;
    char* szNew = TakeDocumentBlock((long long)a_lLength + m_lAtomIncrement);
    if (!szNew) {
      XMLLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
      ResetCursor(nullptr);
      return false;
    }
    // The text may live in the old buffer (a handler reloading its content):
    // copy before the old buffer goes.
    memcpy(szNew, a_szText, (size_t)a_lText);
    ReleaseBlock(szOld, sizetOld);
    m_szDocument = szNew;
  } else {
    memmove(m_szDocument, a_szText, (size_t)a_lText);
  }
  return true;
}

OS_HOT void COsXmlImpl::EndAtoms() {
  // The array always has one spare atom beyond its capacity.
  memset(&m_posxmlatom[m_lAtomsInUse], 0, sizeof(OsXmlAtom));
  m_posxmlatom[m_lAtomsInUse].lEnd = m_lAtomsInUse + 1;
}

OS_HOT OsXmlAtom* COsXmlImpl::NextSiblingScan(const OsXmlAtom* a_posxmlatom) const {
  const int lDepth = a_posxmlatom->lDepth;
  for (int i = a_posxmlatom->lIndex + 1; i < m_lAtomsInUse; i++) {
    const OsXmlAtom& a = m_posxmlatom[i];
    if (a.lDepth < lDepth) return nullptr;
    if (a.lDepth == lDepth && a.eosxmltype == OS_XML_TYPE_TAG) return &m_posxmlatom[i];
  }
  return nullptr;
}

// A new object's first load: the atom tables (one spare atom, as GrowAtoms
// makes them) at the start of a heap block, the copy after them with the
// room a load asks for (the text and the increment). One block of a few KB
// comes from pages the heap has already touched where it can.
OS_HOT void COsXmlImpl::TakeFirstBlock(int a_lLength) {
  const size_t sizetAtoms = (size_t)FirstAtoms(a_lLength, m_lAtomIncrement) + 1;
  const size_t sizetTables = sizetAtoms * sizeof(OsXmlAtom);
  const size_t sizetCopy = (size_t)a_lLength + (size_t)m_lAtomIncrement + 1;
  if (sizetTables + sizetCopy > kFirstBlockMost) return;
  unsigned char* const pb = (unsigned char*)std::malloc(sizetTables + sizetCopy);
  if (!pb) return;
  m_pbFirstBlock = pb;
  m_sizetFirstBlock = sizetTables + sizetCopy;
  m_posxmlatom = (OsXmlAtom*)(void*)pb;
  m_lAllocatedAtoms = (int)sizetAtoms - 1;
  m_szDocument = (char*)pb + sizetTables;
  m_lDocumentCapacity = (int)sizetCopy - 1;
}

OS_HOT void COsXmlImpl::ReleaseBlock(void* a_pv, size_t a_sizet) const {
  const uintptr_t uptr = (uintptr_t)a_pv;
  const uintptr_t uptrFirst = (uintptr_t)m_pbFirstBlock;
  if (!m_pbFirstBlock || uptr - uptrFirst >= m_sizetFirstBlock) OsXmlBlockGive(a_pv, a_sizet);
}

// A kept block may be larger than asked for (up to four times, so that a
// small document does not hold a large one's block): the capacity takes
// all of it.
OS_HOT char* COsXmlImpl::TakeDocumentBlock(long long a_llCapacity) {
  if (a_llCapacity >= INT_MAX) return nullptr;
  size_t sizetGot = 0;
  const size_t sizetNeed = (size_t)a_llCapacity + 1;
  char* sz = (char*)OsXmlBlockTake(sizetNeed, sizetNeed, 4 * sizetNeed, &sizetGot);
  if (!sz) return nullptr;
  m_sizetDocumentBlock = sizetGot;
  m_lDocumentCapacity = (int)std::min(sizetGot - 1, (size_t)INT_MAX - 1);
  return sz;
}

// Room for one more atom (one spare beyond the capacity). The first array
// holds what a text of this length holds at a task's usual density (one atom
// in kTextPerAtom characters), never more than the increment. The array grows by what it holds, at least by the increment: each
// growth copies it, so a fixed step would make loading quadratic in the
// element count. When the text read so far (up to a_lPos) shows its density
// of atoms, the array grows at once to what the whole text will need at that
// density, with a quarter to spare, so that a large document grows once or
// twice.
OS_HOT bool COsXmlImpl::GrowAtoms(int a_lPos) {
  long long llNew = (long long)m_lAllocatedAtoms + std::max(m_lAtomIncrement, m_lAllocatedAtoms);
  if (!m_posxmlatom) llNew = FirstAtoms(m_lDocumentLength, m_lAtomIncrement);
  if (a_lPos > 0 && m_lAtomsInUse > 0) {
    long long llWhole = (long long)m_lAtomsInUse * m_lDocumentLength / a_lPos;
    llWhole += llWhole / 4 + m_lAtomIncrement;
    if (llWhole > llNew) llNew = llWhole;
  }
  if (llNew >= INT_MAX / 2) XML_ABORT("XML abort...out of memory. pos=<%d>", a_lPos);
  // A kept block is taken when it holds what the text is expected to need
  // (a smaller one would only be outgrown and copied again), up to four
  // times that; the capacity takes all of it.
  const size_t sizetWant = (size_t)(llNew + 1);
  size_t sizetAtoms = 0;
  OsXmlAtom* posxmlatomNew = (OsXmlAtom*)OsXmlBlockTake(sizeof(OsXmlAtom) * sizetWant, sizeof(OsXmlAtom) * sizetWant,
                                                        4 * sizeof(OsXmlAtom) * sizetWant, &sizetAtoms);
  if (!posxmlatomNew) XML_ABORT("XML abort...out of memory. pos=<%d>", a_lPos);
  llNew = std::min((long long)(sizetAtoms / sizeof(OsXmlAtom)), (long long)INT_MAX / 2) - 1;
  if (m_posxmlatom) {
    memcpy(posxmlatomNew, m_posxmlatom, sizeof(OsXmlAtom) * (size_t)m_lAtomsInUse);
    ReleaseBlock(m_posxmlatom, m_sizetAtomBlock);
  }
  m_posxmlatom = posxmlatomNew;
  m_sizetAtomBlock = sizetAtoms;
  m_lAllocatedAtoms = (int)llNew;
  return true;
}

// Where the '=' and the single quotes stand in 64 characters of the text
// from lStart on (bit i of each word for the character at lStart + i): an
// attribute within them is found with a few bit operations instead of a
// search per character. The text does not change during a parse (joined
// CDATA sections are written after its end), so marks hold for the whole
// parse.
struct OsXmlQuoteMarks {
  static constexpr int kWidth = 64;
  int lStart = -kWidth;  // no character is within the marks before the first Mark()
  uint64_t u64Equals = 0;
  uint64_t u64Quotes = 0;

  // Marks the kWidth characters from a_l on (all of them in the text).
  void Mark(const char* a_s, int a_l) {
    lStart = a_l;
    const char* const p = a_s + a_l;
#if defined(__SSE2__)
    const __m128i v128Equals = _mm_set1_epi8('=');
    const __m128i v128Quotes = _mm_set1_epi8('\'');
    u64Equals = 0;
    u64Quotes = 0;
    for (int i = 0; i < kWidth; i += 16) {
      const __m128i v128 = _mm_loadu_si128((const __m128i*)(const void*)(p + i));
      u64Equals |= (uint64_t)(uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(v128, v128Equals)) << i;
      u64Quotes |= (uint64_t)(uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(v128, v128Quotes)) << i;
    }
#else
    uint64_t u64E = 0, u64Q = 0;
    for (int i = 0; i < kWidth; i++) {
      u64E |= (uint64_t)(p[i] == '=') << i;
      u64Q |= (uint64_t)(p[i] == '\'') << i;
    }
    u64Equals = u64E;
    u64Quotes = u64Q;
#endif
  }

  // The attribute from a_a on (a_a < a_L) when it is well formed and within
  // the marks (marking from a_a on when it is not within the present ones):
  // its '=' (not at a_a) at *a_plEquals, a quote right after it, and its
  // closing quote (not the next character) at *a_plClose, where the
  // searches of COsXmlImpl::SearchAttribute find them. False otherwise.
  // Both quotes come straight from the marks; the '=' is only checked: the
  // next attribute need not wait for it.
  bool Find(const char* a_s, int a_L, int a_a, int* a_plEquals, int* a_plClose) {
    for (bool blMarked = false;; blMarked = true) {
      const unsigned uOffset = (unsigned)(a_a - lStart);
      if (uOffset < (unsigned)kWidth) {
        const uint64_t u64Q = u64Quotes >> uOffset;  // bit i: a quote at a_a + i
        if (u64Q & (u64Q - 1)) {
          const int iOpen = __builtin_ctzll(u64Q);
          const int iClose = __builtin_ctzll(u64Q & (u64Q - 1));
          // The one '=' up to the opening quote is right before it.
          if (iOpen < 2 || iClose == iOpen + 1 ||
              ((u64Equals >> uOffset) & ((1ull << iOpen) - 1)) != 1ull << (iOpen - 1))
            return false;
          *a_plEquals = a_a + iOpen - 1;
          *a_plClose = a_a + iClose;
          return true;
        }
      }
      if (blMarked || uOffset == 0 || a_a > a_L - kWidth) return false;
      Mark(a_s, a_a);
    }
  }
};

// The cursor of one parse over the document copy.
struct OsXmlParseRun {
  char* s;                       // the copy, terminated
  int L;                         // its length
  int aiOpen[OS_XML_MAXDEPTH];   // atom index of the open element at each depth
  int aiCdata[OS_XML_MAXDEPTH];  // length of its CDATA section, -1 when none
  int aiCdataEnd[OS_XML_MAXDEPTH];    // where that section ended (after its "]]>")
  int aiCdataAtoms[OS_XML_MAXDEPTH];  // atoms written when it ended
  int lTail;                     // first free byte after the text: joined sections go there
  int d;                         // depth of the innermost open element, -1 for none
  int lPos;                      // where the next markup is looked for
  int lAtoms;                    // atoms written
  OsXmlQuoteMarks marks;         // of the attributes read last
};

namespace {

void SetAtom(OsXmlAtom* a_posxmlatom, int a_eosxmltype, int a_lDepth, int a_lIndex, int a_szName, int a_lName,
             int a_szData, int a_lData) {
  a_posxmlatom->eosxmltype = a_eosxmltype;
  a_posxmlatom->lDepth = a_lDepth;
  a_posxmlatom->lIndex = a_lIndex;
  a_posxmlatom->szName = a_szName;
  a_posxmlatom->lName = a_lName;
  a_posxmlatom->szData = a_szData;
  a_posxmlatom->lData = a_lData;
  a_posxmlatom->lEnd = 0;
}

}  // namespace

// One pass over the copy a_sz of a_lLength characters (terminated). Fills the
// atom and declaration tables; false after logging the first problem.
OS_HOT bool COsXmlImpl::Parse(char* a_sz, int a_lLength) {
  OsXmlParseRun run;
  run.s = a_sz;
  run.L = a_lLength;
  if (run.L <= 0 || run.s[0] != '<') XML_ABORT("XML abort...first char not <");
  if (!m_posxmlatom && !GrowAtoms(0)) return false;
  run.d = -1;
  run.lPos = 0;
  run.lAtoms = 0;
  run.lTail = run.L + 1;

  for (;;) {
    const char* pc = FindChar(run.s + run.lPos, run.s + run.L, '<');
    if (!pc) break;
    const int f = (int)(pc - run.s);
    const char c = run.s[f + 1];
    bool blOk;
    if (c == '/')
      blOk = ParseClosingTag(run, f);
    else if (c == '?')
      blOk = ParseDeclaration(run, f);
    else if (c == '!')
      blOk = ParseCdata(run, f);
    else
      blOk = ParseStartTag(run, f);
    if (!blOk) return false;
  }
  m_lAtomsInUse = run.lAtoms;
  if (run.d != -1) XML_ABORT("XML abort...nesting problem in document.");
  return true;
}

// A closing tag: it must name the innermost open element, which it closes.
__attribute__((always_inline)) inline bool COsXmlImpl::ParseClosingTag(OsXmlParseRun& a_run, int a_f) {
  const char* const s = a_run.s;
  const int L = a_run.L;
  const int q = a_f + 2;
  if (a_run.d < 0) {
    m_lAtomsInUse = a_run.lAtoms;
    XML_ABORT("XML abort...more closing tags than opens. pos=<%d>", q);
  }
  OsXmlAtom* posxmlatomE = &m_posxmlatom[a_run.aiOpen[a_run.d]];
  const int n = posxmlatomE->lName;
  // Fast path: the name and '>' right after it (names never hold '>').
  if (!(q + n < L && s[q + n] == '>' && SameBytes(s + q, s + posxmlatomE->szName, n))) {
    m_lAtomsInUse = a_run.lAtoms;
    const char* pgt = q < L ? (const char*)memchr(s + q, '>', (size_t)(L - q)) : nullptr;
    if (!pgt || pgt == s + q) XML_ABORT("XML abort...didn't find '>' in closing tag.  pos=<%d>", q);
    if (q + n >= L) XML_ABORT("XML abort...ran out of buffer.  pos=<%d>", q);
    XML_ABORT("XML abort...tags out of synch (closing doesn't match opening) %d %d %d %.64s",
              posxmlatomE->szName, q, L, s);
  }
  if (a_run.aiCdata[a_run.d] >= 0) {
    posxmlatomE->lData = a_run.aiCdata[a_run.d];
  } else {
    int lData = a_f - posxmlatomE->szData;
    posxmlatomE->lData = lData > 0 ? lData : 0;
  }
  posxmlatomE->lEnd = a_run.lAtoms;
  a_run.d--;
  a_run.lPos = q + n + 1;
  return true;
}

// Room for one more declaration attribute.
bool COsXmlImpl::GrowDeclarations(int a_lPos) {
  // Grows by what it holds (at least the step): see GrowAtoms.
  int lNew = m_lAllocatedDeclarations + std::max(kDeclarationIncrement, m_lAllocatedDeclarations);
  OsXmlAtom* posxmlatomNew = (OsXmlAtom*)OsXmlMemAlloc(sizeof(OsXmlAtom) * (size_t)(lNew + 1), __LINE__, OS_LOG_MEM,
                                                       "OsXmlAtom declarations");
  if (!posxmlatomNew) XML_ABORT("XML abort...out of memory. pos=<%d>", a_lPos);
  if (m_posxmlatomDeclarations) {
    memcpy(posxmlatomNew, m_posxmlatomDeclarations, sizeof(OsXmlAtom) * (size_t)m_lDeclarationsInUse);
    OsXmlMemFree(m_posxmlatomDeclarations, __LINE__, OS_LOG_MEM);
  }
  m_posxmlatomDeclarations = posxmlatomNew;
  m_lAllocatedDeclarations = lNew;
  return true;
}

// A declaration: its attributes go to the declaration table.
OS_HOT bool COsXmlImpl::ParseDeclaration(OsXmlParseRun& a_run, int a_f) {
  const char* const s = a_run.s;
  const int L = a_run.L;
  int cur = a_f + 2;
  for (;;) {
    const char* peq = (cur < L && s[cur] != '=') ? (const char*)memchr(s + cur, '=', (size_t)(L - cur)) : nullptr;
    if (!peq) {
      m_lAtomsInUse = a_run.lAtoms;
      XML_ABORT("XML abort...didn't find '=' in property name. pos=<%d>", cur);
    }
    const int v = (int)(peq - s) + 1;
    if (s[v] != '\'') {
      m_lAtomsInUse = a_run.lAtoms;
      XML_ABORT("XML abort...expected single quote. pos=<%d>", v);
    }
    const int vs = v + 1;
    const char* pq = (const char*)memchr(s + vs, '\'', (size_t)(L - vs));
    if (!pq || pq == s + vs) {
      m_lAtomsInUse = a_run.lAtoms;
      XML_ABORT("XML abort...didn't find ending single quote in property. pos=<%d>", vs);
    }
    if (m_lDeclarationsInUse >= m_lAllocatedDeclarations && !GrowDeclarations(a_f + 1)) {
      m_lAtomsInUse = a_run.lAtoms;
      return false;
    }
    SetAtom(&m_posxmlatomDeclarations[m_lDeclarationsInUse], OS_XML_TYPE_PROPERTY, 0, m_lDeclarationsInUse, cur,
            (int)(peq - s) - cur, vs, (int)(pq - s) - vs);
    m_lDeclarationsInUse++;
    const int after = (int)(pq - s) + 1;
    if (s[after] == ' ') {
      cur = after + 1;  // exactly one space separates the attributes
      continue;
    }
    if (s[after] != '?') {
      m_lAtomsInUse = a_run.lAtoms;
      XML_ABORT("XML abort...expected '?' character. pos=<%d>", after);
    }
    if (s[after + 1] != '>') {
      m_lAtomsInUse = a_run.lAtoms;
      XML_ABORT("XML abort...expected '>'. pos=<%d>", after + 1);
    }
    a_run.lPos = after + 2;
    return true;
  }
}

// A CDATA section: becomes the data of the innermost open element.
OS_HOT bool COsXmlImpl::ParseCdata(OsXmlParseRun& a_run, int a_f) {
  const char* const s = a_run.s;
  const int L = a_run.L;
  const int in = a_f + 9;
  if (in >= L || memcmp(s + a_f + 2, "[CDATA[", 7) != 0) {
    m_lAtomsInUse = a_run.lAtoms;
    XML_ABORT("XML abort...invalid CDATA section. pos=<%d>", a_f + 1);
  }
  if (a_run.d < 0) {
    m_lAtomsInUse = a_run.lAtoms;
    XML_ABORT("XML abort...CDATA section outside of any element. pos=<%d>", a_f + 1);
  }
  // The first "]]>": a ']' followed by "]>"; in a longer run of ']' the
  // extra ones stay in the content.
  const char* pend = s + in;
  const char* const pLast = s + L - 2;
  while ((pend = pend < pLast ? FindChar(pend, pLast, ']') : nullptr) != nullptr && (pend[1] != ']' || pend[2] != '>'))
    pend++;
  if (!pend) {
    m_lAtomsInUse = a_run.lAtoms;
    XML_ABORT("XML abort...nesting problem in document.");
  }
  const int lEnd = (int)(pend - s) + 3;
  const int lPrevEnd = a_run.aiCdataEnd[a_run.d];
  // A section that follows another of the same element, with nothing but
  // text between them, continues it: a writer splits a value's "]]>" so.
  if (a_run.aiCdata[a_run.d] >= 0 && a_run.aiCdataAtoms[a_run.d] == a_run.lAtoms &&
      !memchr(s + lPrevEnd, '<', (size_t)(a_f - lPrevEnd))) {
    if (!JoinCdata(a_run, lPrevEnd, a_f, in, (int)(pend - s) - in)) {
      m_lAtomsInUse = a_run.lAtoms;
      return false;
    }
  } else {
    m_posxmlatom[a_run.aiOpen[a_run.d]].szData = in;
    a_run.aiCdata[a_run.d] = (int)(pend - s) - in;
  }
  a_run.aiCdataEnd[a_run.d] = lEnd;
  a_run.aiCdataAtoms[a_run.d] = a_run.lAtoms;
  a_run.lPos = lEnd;
  return true;
}

// Joins to the data of the innermost open element the text between its last
// section's end (a_lGap) and a_f, and the a_lInside characters at a_lIn. The
// joined data is built after the text, wrapped as one section, so that the
// document text itself (read raw by the parents' content) stays as written.
bool COsXmlImpl::JoinCdata(OsXmlParseRun& a_run, int a_lGap, int a_f, int a_lIn, int a_lInside) {
  OsXmlAtom* posxmlatomE = &m_posxmlatom[a_run.aiOpen[a_run.d]];
  const int lData = a_run.aiCdata[a_run.d];
  const bool blInTail = posxmlatomE->szData > a_run.L;
  const long long llAdd = (long long)(a_f - a_lGap) + a_lInside;
  // The block: "<![CDATA[", the data, "]]>" and a terminator.
  const long long llStart = blInTail ? posxmlatomE->szData - 9 : a_run.lTail;
  const long long llNeed = llStart + 9 + lData + llAdd + 4;
  if (llNeed > (long long)m_lDocumentCapacity + 1) {
    char* const szOld = m_szDocument;
    const size_t sizetOld = m_sizetDocumentBlock;
    char* szNew = TakeDocumentBlock(std::max(llNeed, 2LL * m_lDocumentCapacity));
    if (!szNew) XML_ABORT("XML abort...out of memory. pos=<%d>", a_f + 1);
    memcpy(szNew, szOld, (size_t)a_run.lTail);
    ReleaseBlock(szOld, sizetOld);
    m_szDocument = a_run.s = szNew;
  }
  char* const s = a_run.s;
  const int lStart = (int)llStart;
  if (!blInTail) {
    memcpy(s + lStart, "<![CDATA[", 9);
    memcpy(s + lStart + 9, s + posxmlatomE->szData, (size_t)lData);
    posxmlatomE->szData = lStart + 9;
  }
  char* p = s + posxmlatomE->szData + lData;
  memcpy(p, s + a_lGap, (size_t)(a_f - a_lGap));
  p += a_f - a_lGap;
  memcpy(p, s + a_lIn, (size_t)a_lInside);
  p += a_lInside;
  memcpy(p, "]]>", 4);
  a_run.aiCdata[a_run.d] = lData + (int)llAdd;
  a_run.lTail = (int)(p + 4 - s);
  return true;
}

// A start tag: opens an element (closed at once when empty); attributes
// follow its name after a space.
__attribute__((always_inline)) inline bool COsXmlImpl::ParseStartTag(OsXmlParseRun& a_run, int a_f) {
  const char* const s = a_run.s;
  const int L = a_run.L;
  if (++a_run.d >= OS_XML_MAXDEPTH) {
    m_lAtomsInUse = a_run.lAtoms;
    XML_ABORT("XML abort...exceeded max tag depth. pos=<%d>", a_f + 1);
  }
  if (a_run.lAtoms >= m_lAllocatedAtoms) {
    m_lAtomsInUse = a_run.lAtoms;
    if (!GrowAtoms(a_f + 1)) return false;
  }
  int i = a_f + 1;
  while (!s_namestops.ab[(unsigned char)s[i]]) i++;
  if (i == a_f + 1 || i >= L) {
    m_lAtomsInUse = a_run.lAtoms;
    XML_ABORT("XML abort...can't find ' ' or '>' or '/>' in tag. pos=<%d>", a_f + 1);
  }
  const int iElement = a_run.lAtoms++;
  OsXmlAtom* posxmlatomE = &m_posxmlatom[iElement];
  SetAtom(posxmlatomE, OS_XML_TYPE_TAG, a_run.d, iElement, a_f + 1, i - (a_f + 1), 0, 0);
  a_run.aiOpen[a_run.d] = iElement;
  a_run.aiCdata[a_run.d] = -1;

  char cEnd = s[i];
  if (cEnd == '>') {
    posxmlatomE->szData = i + 1;
    a_run.lPos = i + 1;
    return true;
  }
  if (cEnd == '/') {
    // Empty element; the character after '/' is not examined.
    posxmlatomE->lEnd = a_run.lAtoms;
    a_run.d--;
    a_run.lPos = i + 2 <= L ? i + 2 : L;
    posxmlatomE->szData = a_run.lPos;
    return true;
  }
  // ' ': attributes follow.
  return ParseAttributes(a_run, iElement, i + 1);
}

// The '=' and the closing quote of the attribute from a_a on, searched
// character by character; false after logging what is wrong with it.
OS_HOT bool COsXmlImpl::SearchAttribute(OsXmlParseRun& a_run, int a_a, int* a_plEquals, int* a_plClose) {
  const char* const s = a_run.s;
  const int L = a_run.L;
  const char* peq = (a_a < L && s[a_a] != '=') ? FindChar(s + a_a, s + L, '=') : nullptr;
  if (!peq) {
    m_lAtomsInUse = a_run.lAtoms;
    XML_ABORT("XML abort...can't find '=' in property. pos=<%d>", a_a);
  }
  const int v = (int)(peq - s) + 1;
  if (s[v] != '\'') {
    m_lAtomsInUse = a_run.lAtoms;
    XML_ABORT("XML abort...can't find ' after '=' in property (spaces after = not allowed). pos=<%d>", v);
  }
  const int vs = v + 1;
  const char* pq = FindChar(s + vs, s + L, '\'');
  if (!pq || pq == s + vs) {
    m_lAtomsInUse = a_run.lAtoms;
    XML_ABORT("XML abort...can't find closing ' in property data.  pos=<%d>", vs);
  }
  *a_plEquals = (int)(peq - s);
  *a_plClose = (int)(pq - s);
  return true;
}

// The attributes of the element at a_iElement from a_i on, up to the end of
// its start tag ('>' or '/>').
OS_HOT bool COsXmlImpl::ParseAttributes(OsXmlParseRun& a_run, int a_iElement, int a_i) {
  const char* const s = a_run.s;
  const int L = a_run.L;
  // Kept in registers while the tag is read.
  OsXmlQuoteMarks marks = a_run.marks;
  int a = a_i;
  for (;;) {
    while (IsSkippedSpace(s[a])) a++;
    int lEquals, lClose;
    if (!marks.Find(s, L, a, &lEquals, &lClose) && !SearchAttribute(a_run, a, &lEquals, &lClose)) return false;
    if (a_run.lAtoms >= m_lAllocatedAtoms) {
      m_lAtomsInUse = a_run.lAtoms;
      if (!GrowAtoms(a)) return false;
    }
    const int iAttr = a_run.lAtoms++;
    SetAtom(&m_posxmlatom[iAttr], OS_XML_TYPE_PROPERTY, a_run.d, iAttr, a, lEquals - a, lEquals + 2,
            lClose - (lEquals + 2));

    // The element's atom is looked up again: the array may have moved.
    OsXmlAtom* posxmlatomE = &m_posxmlatom[a_iElement];
    const int after = lClose + 1;
    const char cAfter = s[after];
    if (cAfter == ' ') {
      a = after + 1;
      continue;
    }
    a_run.marks = marks;
    if (cAfter == '>') {
      posxmlatomE->szData = after + 1;
      a_run.lPos = after + 1;
      return true;
    }
    if (cAfter == '/') {
      posxmlatomE->lEnd = a_run.lAtoms;
      a_run.d--;
      a_run.lPos = after + 2 <= L ? after + 2 : L;
      posxmlatomE->szData = a_run.lPos;
      return true;
    }
    m_lAtomsInUse = a_run.lAtoms;
    XML_ABORT("XML abort...expected closing bracket '>' or '/>'.  pos=<%d>", after);
  }
}

OS_HOT void COsXmlImpl::Free() {
  m_lAtomsInUse = 0;
  if (m_lDeclarationsInUse > 0)
    memset(m_posxmlatomDeclarations, 0, sizeof(OsXmlAtom) * (size_t)m_lDeclarationsInUse);
  m_lDeclarationsInUse = 0;
  ResetCursor(nullptr);
  // The next load takes a fresh buffer.
  m_lDocumentCapacity = 0;
  m_lDocumentLength = 0;
  // Last: another thread may load into the object as soon as it sees free.
  m_eosxmlstate.store(OS_XML_STATE_FREE, std::memory_order_release);
}

// ============================================================================
// Cursor
// ============================================================================

#define XML_NEED_DOCUMENT()                                      \
  do {                                                           \
    if (!HasDocument()) {                                        \
      XMLLOG(OS_LOG_ASSERT, "Must call COsXmlImpl::Load first..."); \
      return OS_STS_FAIL;                                        \
    }                                                            \
  } while (0)

// The cold paths of the inline cursor and readers (os_cosxml_impl.h): each
// logs its message and gives the status.
EOSSTS COsXmlImpl::NoDocument() const {
  XMLLOG(OS_LOG_ASSERT, "Must call COsXmlImpl::Load first...");
  return OS_STS_FAIL;
}

EOSSTS COsXmlImpl::StackTrouble() const {
  XMLLOG(OS_LOG_ASSERT, "pod.m_lCurrentNode is in trouble...%d", m_lCurrentNode);
  return OS_STS_NOMEMORY;
}

EOSSTS COsXmlImpl::BadNameBuffer(const char* a_szName, int a_lName) const {
  if (!a_szName)
    XMLLOG(OS_LOG_ASSERT, "a_szName is null...");
  else
    XMLLOG(OS_LOG_ASSERT, "a_lName is too small...%d", a_lName);
  return OS_STS_FAIL;
}

EOSSTS COsXmlImpl::BadLocationArgument(const int* a_plOffset) const {
  if (!a_plOffset)
    XMLLOG(OS_LOG_ASSERT, "a_plOffset is null...");
  else
    XMLLOG(OS_LOG_ASSERT, "a_plSize is null...");
  return OS_STS_FAIL;
}

EOSSTS COsXmlImpl::BadPropertyArgument() const {
  XMLLOG(OS_LOG_ASSERT, "a_szProperty is null...");
  return OS_STS_FAIL;
}

OsXmlAtom* COsXmlImpl::NodeGetOsXmlAtom() {
  if (!HasDocument()) {
    XMLLOG(OS_LOG_ASSERT, "Must call COsXmlImpl::Load first...");
    return nullptr;
  }
  return m_aposxmlatomStack[m_lCurrentNode];
}

OS_HOT EOSSTS COsXmlImpl::Rewind() {
  XML_NEED_DOCUMENT();
  ResetCursor(m_posxmlatom);
  return OS_STS_SUCCESS;
}

// ============================================================================
// Reading the current node
// ============================================================================

OS_HOT EOSSTS COsXmlImpl::GetContent(char* a_szContent, int a_lContent, bool a_bKeepCdata) {
  XML_NEED_DOCUMENT();
  OsXmlAtom* posxmlatom = Current();
  if (!posxmlatom) return OS_STS_NOTFOUND;
  if (!a_szContent || a_lContent <= 0) {
    XMLLOG(OS_LOG_ASSERT, "a_szContent is null...");
    return OS_STS_FAIL;
  }
  int lOffset = posxmlatom->szData;
  int lLength = posxmlatom->lData;
  if (a_bKeepCdata && lOffset >= 9 && memcmp(m_szDocument + lOffset - 9, "<![CDATA[", 9) == 0)
    return GetContentCdata(a_szContent, a_lContent, m_szDocument + lOffset, lLength);
  if (lLength >= a_lContent) return OS_STS_NOMEMORY;
  memcpy(a_szContent, m_szDocument + lOffset, (size_t)lLength);
  a_szContent[lLength] = '\0';
  return OS_STS_SUCCESS;
}

// Data of a CDATA section wrapped as one again; a "]]>" the data holds (of
// joined sections) is split as the writers split it.
EOSSTS COsXmlImpl::GetContentCdata(char* a_szContent, int a_lContent, const char* a_szData, int a_lData) {
  static const char kSplit[] = "]]]]><![CDATA[>";
  long long llLength = 12 + (long long)a_lData;
  for (int i = 0; i + 3 <= a_lData; i++)
    if (!memcmp(a_szData + i, "]]>", 3)) llLength += sizeof(kSplit) - 1 - 3;
  if (llLength >= a_lContent) return OS_STS_NOMEMORY;
  char* p = a_szContent;
  memcpy(p, "<![CDATA[", 9);
  p += 9;
  for (int i = 0; i < a_lData; i++) {
    if (i + 3 <= a_lData && !memcmp(a_szData + i, "]]>", 3)) {
      memcpy(p, kSplit, sizeof(kSplit) - 1);
      p += sizeof(kSplit) - 1;
      i += 2;
    } else {
      *p++ = a_szData[i];
    }
  }
  memcpy(p, "]]>", 4);
  return OS_STS_SUCCESS;
}

OsXmlProperty* COsXmlImpl::GetProperties() {
  if (!HasDocument()) {
    XMLLOG(OS_LOG_ASSERT, "Must call COsXmlImpl::Load first...");
    return nullptr;
  }
  OsXmlAtom* posxmlatom = Current();
  const int lRecords = posxmlatom ? 64 : 1;
  OsXmlProperty* posxmlproperty =
      (OsXmlProperty*)OsXmlMemAlloc(sizeof(OsXmlProperty) * lRecords, __LINE__, OS_LOG_MEM, "OsXmlProperty");
  if (!posxmlproperty) {
    XMLLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return nullptr;
  }
  if (!posxmlatom) return posxmlproperty;
  // At most 63 records, so that an empty one always ends the list.
  int lOut = 0;
  for (int i = posxmlatom->lIndex + 1; i < m_lAtomsInUse && lOut < 63; i++) {
    const OsXmlAtom& a = m_posxmlatom[i];
    if (a.eosxmltype != OS_XML_TYPE_PROPERTY || a.lDepth != posxmlatom->lDepth) break;
    CopyCut(posxmlproperty[lOut].szName, sizeof posxmlproperty[lOut].szName, m_szDocument + a.szName, a.lName);
    CopyCut(posxmlproperty[lOut].szValue, sizeof posxmlproperty[lOut].szValue, m_szDocument + a.szData, a.lData);
    lOut++;
  }
  return posxmlproperty;
}

EOSSTS COsXmlImpl::GetDocumentProperty(const char* a_szProperty, char* a_szValue, int a_lValue) {
  if (!a_szProperty) {
    XMLLOG(OS_LOG_ASSERT, "a_szProperty is null...");
    return OS_STS_FAIL;
  }
  if (!a_szValue) {
    XMLLOG(OS_LOG_ASSERT, "a_szValue is null...");
    return OS_STS_FAIL;
  }
  if (a_lValue <= 0) {
    XMLLOG(OS_LOG_ASSERT, "a_lValue is too small...%ld", (long)a_lValue);
    return OS_STS_FAIL;
  }
  a_szValue[0] = '\0';
  if (!HasDocument()) return OS_STS_FAIL;
  if (!m_posxmlatomDeclarations) return OS_STS_NOTFOUND;
  const size_t sizetProperty = strlen(a_szProperty);
  for (int i = 0; i < m_lDeclarationsInUse; i++) {
    const OsXmlAtom& a = m_posxmlatomDeclarations[i];
    if ((size_t)a.lName <= sizetProperty && memcmp(a_szProperty, m_szDocument + a.szName, (size_t)a.lName) == 0) {
      if (a.lData >= a_lValue) return OS_STS_NOMEMORY;
      memcpy(a_szValue, m_szDocument + a.szData, (size_t)a.lData);
      a_szValue[a.lData] = '\0';
      return OS_STS_SUCCESS;
    }
  }
  return OS_STS_FAIL;
}

OsXmlProperty* COsXmlImpl::GetDocumentProperties() {
  if (!HasDocument()) {
    XMLLOG(OS_LOG_ASSERT, "Must call COsXmlImpl::Load first...");
    return nullptr;
  }
  const int lRecords = m_lDeclarationsInUse > 0 ? m_lDeclarationsInUse : 1;
  OsXmlProperty* posxmlproperty =
      (OsXmlProperty*)OsXmlMemAlloc(sizeof(OsXmlProperty) * lRecords, __LINE__, OS_LOG_MEM, "OsXmlProperty");
  if (!posxmlproperty) {
    XMLLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return nullptr;
  }
  for (int i = 0; i < m_lDeclarationsInUse; i++) {
    const OsXmlAtom& a = m_posxmlatomDeclarations[i];
    CopyCut(posxmlproperty[i].szName, sizeof posxmlproperty[i].szName, m_szDocument + a.szName, a.lName);
    CopyCut(posxmlproperty[i].szValue, sizeof posxmlproperty[i].szValue, m_szDocument + a.szData, a.lData);
  }
  return posxmlproperty;
}

// ============================================================================
// Dumps
// ============================================================================

void COsXmlImpl::DumpAtoms() {
  printf("pod.m_lAllocatedAtoms=%d\n", m_lAllocatedAtoms);
  printf("pod.m_lAtomsInUse=%d\n", m_lAtomsInUse);
  for (int i = 0; i < m_lAtomsInUse; i++) {
    const OsXmlAtom* a = &m_posxmlatom[i];
    printf("\nAtom %d:\n", i);
    printf("%s\n", s_szDashes);
    printf("OsXmlAtom : this=%p\n", (const void*)a);
    printf("eosxmltype=%s\n", TypeName(a->eosxmltype));
    printf("lDepth=%d lIndex=%d\n", a->lDepth, a->lIndex);
    if (m_szDocument) {
      printf("szName,lName=%d,%d \"%.*s\"\n", a->szName, a->lName, a->lName, m_szDocument + a->szName);
      printf("szData,lData=%d,%d \"%.*s\"\n", a->szData, a->lData, a->lData, m_szDocument + a->szData);
    } else {
      printf("szName,lName=%d (szData=null)\n", a->szName);
      printf("szData,lData=%d (szData=null)\n", a->szData);
    }
    const OsXmlHandlerSet* p = m_posxmlimplBinder ? m_posxmlimplBinder->HandlerSetOf(a) : nullptr;
    if (!p) {
      printf("pCallbacks=null\n");
    } else {
      printf("pCallbacks=%s%p:\n", "", (const void*)p);
      printf("\tpvObjectEnter=%s%p\tosxmlcallbackfunctionEnter=%s%p\n", "", p->pvObjectEnter, "",
             (void*)p->osxmlcallbackfunctionEnter);
      printf("\tpvObjectExit =%s%p\tosxmlcallbackfunctionExit =%s%p\n", "", p->pvObjectExit, "",
             (void*)p->osxmlcallbackfunctionExit);
      printf("\tpvObjectUnknown =%s%p\tosxmlcallbackfunctionUnknown =%s%p\n", "", p->pvObjectUnknown, "",
             (void*)p->osxmlcallbackfunctionUnknown);
      printf("\tpvObjectUnordered =%s%p\tosxmlcallbackfunctionUnordered =%s%p\n", "", p->pvObjectUnordered, "",
             (void*)p->osxmlcallbackfunctionUnordered);
      printf("\n\tpvNameArg=%s%p\n", "", (void*)(uintptr_t)p->pvNameArg);
    }
    printf("%s\n\n", s_szDashes);
  }
  fflush(stdout);
}

namespace {
// Opens the file a_szPath (made, or emptied) in its folder held through the
// file layer's seam (the session's log folder through its descriptor),
// never through a link at its name.
bool OpenInItsFolder(COsFile* a_posfile, const char* a_szPath) {
  OsFsCallerDir dir;
  if (OsLogFolderOpenFileDir(a_szPath, &dir) != 0) return false;
  const EOSSTS eossts = a_posfile->OpenAt(dir.iDir, dir.szName, OS_FILEOPEN_CREATE, OS_FILEACCESS_WRITE,
                                          OS_FILESHARE_WRITE);
  close(dir.iDir);
  return eossts == OS_STS_SUCCESS;
}
}  // namespace

void COsXmlImpl::DumpFile(const char* a_szPath, bool a_bCompact, const char* a_szText, unsigned long a_u64Length) {
  const bool bText = a_szText && a_szText[0] && a_u64Length != 0;
  COsFile* posfile = new (std::nothrow) COsFile();
  if (!posfile) {
    XMLLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  XMLLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)posfile, (int)sizeof(COsFile), "COsFile");
  const char* szEol = a_bCompact ? "" : "\r\n";
  if (!a_szPath || !OpenInItsFolder(posfile, a_szPath)) {
    XMLLOG(OS_LOG_ERROR, "Open failed...");
  } else if (bText && Load(a_szText, a_u64Length > (unsigned long)INT_MAX ? INT_MAX : (int)a_u64Length) != OS_STS_SUCCESS) {
    XMLLOG(OS_LOG_ERROR, "DocumentLoad failed...");
  } else if (Current()) {
    // Walk the current node's subtree in atom order; aiOpen holds the open
    // elements that have children, whose end tags are still to be written.
    OsXmlAtom* posxmlatomStart = Current();
    const int lBase = posxmlatomStart->lDepth;
    int aiOpen[OS_XML_MAXDEPTH];
    int lOpen = 0;
    char szContent[1024];
    auto closeOpen = [&](int a_lDepth) {
      // Ends every open element at a_lDepth or deeper.
      while (lOpen > 0 && m_posxmlatom[aiOpen[lOpen - 1]].lDepth >= a_lDepth) {
        const OsXmlAtom& e = m_posxmlatom[aiOpen[--lOpen]];
        char szName[1024];
        CopyCut(szName, sizeof szName, m_szDocument + e.szName, e.lName);
        if (e.lDepth == lBase) {
          posfile->Printf("</%s>", szName);
        } else if (a_bCompact) {
          posfile->Printf("</%s>", szName);
        } else {
          int lTabs = e.lDepth < 10 ? e.lDepth : 10;
          posfile->Printf("%*.*s</%s>%s", e.lDepth, lTabs, s_szTabs, szName, szEol);
        }
      }
    };
    for (int i = posxmlatomStart->lIndex; i < m_lAtomsInUse; i++) {
      OsXmlAtom* e = &m_posxmlatom[i];
      if (e->eosxmltype != OS_XML_TYPE_TAG) continue;
      if (i != posxmlatomStart->lIndex && e->lDepth <= lBase) break;
      closeOpen(e->lDepth);
      char szName[1024];
      CopyCut(szName, sizeof szName, m_szDocument + e->szName, e->lName);
      if (a_bCompact) {
        posfile->Printf("<%s", szName);
      } else {
        int lTabs = e->lDepth < 10 ? e->lDepth : 10;
        posfile->Printf("%*.*s<%s", e->lDepth, lTabs, s_szTabs, szName);
      }
      SetCurrent(e);
      OsXmlProperty* posxmlproperty = GetProperties();
      if (posxmlproperty) {
        for (int p = 0; p < 64 && posxmlproperty[p].szName[0]; p++)
          posfile->Printf(" %s='%s'", posxmlproperty[p].szName, posxmlproperty[p].szValue);
        OsXmlMemFree(posxmlproperty, __LINE__, OS_LOG_MEM);
      }
      posfile->Printf(">");
      if (FirstChild(e)) {
        posfile->Printf("%s", szEol);
        aiOpen[lOpen++] = i;
      } else {
        if (GetContent(szContent, sizeof szContent, true) != OS_STS_SUCCESS) szContent[0] = '\0';
        posfile->Printf("%s</%s>%s", szContent, szName, e->lDepth == lBase ? "" : szEol);
      }
    }
    closeOpen(lBase);
    SetCurrent(posxmlatomStart);
  }
  if (bText) Free();
  posfile->Close();
  XMLLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)posfile);
  delete posfile;
}

#undef XML_ABORT
#undef XML_NEED_DOCUMENT
