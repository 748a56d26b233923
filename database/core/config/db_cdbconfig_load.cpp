// db_cdbconfig_load.cpp: the model configuration's reading side: the
// report-inquiry template and its element handlers, and the DBCONFIG entry
// with its "common" and per-model blocks.
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "db_cdbconfig_impl.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_cosstring.h"

namespace {

// These item elements are accepted at three places in the template below, with the same handlers
// each time. A handler therefore can't tell from its call which block it is in; the side comes
// from blFlatbed in the state. The id has to precede the bounds or value of its item, because the
// value handlers look up the id already read.
#define RI_ITEMS(scope)                                                                                        \
  "<range enter='this.EnterReportinquiryRange'><id enter='this.EnterReportinquiryRangeId'></id>"               \
  "<rangemin enter='this.EnterReportinquiryRangeRangemin'></rangemin>"                                         \
  "<rangemax enter='this.EnterReportinquiryRangeRangemax'></rangemax></range>"                                 \
  "<enum enter='this.EnterReportinquiryEnum'><id enter='this.EnterReportinquiryEnumId'></id>"                  \
  "<value enter='this.EnterReportinquiryEnumValue'></value></enum>"                                            \
  "<string enter='this.EnterReportinquiryString'><id enter='this.EnterReportinquiryStringId'></id>"            \
  "<value enter='this.EnterReportinquiryStringValue'></value></string>"                                        \
  "<supported><id enter='this.EnterReportinquirySupportedId'></id></supported>"

// Each attribute names a handler as 'this.Name'; "this" is the object name that CreateParser
// registers, so the two must stay equal. A supported entry has no enter handler of its own, since
// its id is the whole item and nothing has to be reset.
const char s_szDispatchReportinquiry[] =
    "<reportinquiry exit='this.ExitReportinquiry'>" RI_ITEMS(root)
    "<sortbarcode enter='this.EnterReportinquirySortbarcode'></sortbarcode>"
    "<sortmultifeed enter='this.EnterReportinquirySortmultifeed'></sortmultifeed>"
    "<sortpatch enter='this.EnterReportinquirySortpatch'></sortpatch>"
    "<sortsize enter='this.EnterReportinquirySortsize'></sortsize>"
    "<sortapp enter='this.EnterReportinquirySortapp'></sortapp>"
    "<inquiryflatbed enter='this.EnterReportinquiryInquiryflatbed' exit='this.ExitReportinquiryInquiryflatbed'>"
    RI_ITEMS(flatbed) "</inquiryflatbed>"
    "<stamp enter='this.EnterReportinquiryStamp' exit='this.ExitReportinquiryStamp'>" RI_ITEMS(stamp) "</stamp>"
    "<devdevicelist enter='this.EnterReportinquiryDevdevicelist'><flatbedviaadf><device>"
    "<devicefriendlyname enter='this.EnterReportinquiryFlatbedDevicefriendlyname'></devicefriendlyname>"
    "</device></flatbedviaadf></devdevicelist>"
    "</reportinquiry>";

#undef RI_ITEMS

// Handler results: go on, or stop the document.
constexpr EOSSTS RI_GOON = OS_STS_SUCCESS;
// Returned when an item has a value but no id, a second id, an id too long for the state, or when
// a sort block gets no memory. A name that gets too long only through its prefix or marker is
// logged and skipped with RI_GOON instead.
constexpr EOSSTS RI_STOP = (EOSSTS)1;

// Enum ids whose values differ per side.
const char* const s_aszSideEnums[] = {"illumination",  "language",          "background",         "backgroundrear",
                                      "diagnostictype", "calibrationtype",  "metertype",          "usenotificationonly",
                                      "sheetalignment", "frontside",        "barcodesearchmode",  "barcodesearcharea",
                                      "barcodetype",    "imagerotateorthogonalcharset"};
// Range ids whose bounds differ per side.
const char* const s_aszSideRanges[] = {"sheetheight", "sheetwidth", "barcodecount"};
// Supported ids that are side flags.
const char* const s_aszSideSupported[] = {"metertypeenabled", "calibrationtypeenabled", "ecdo",
                                          "ecdoincludenondropped"};

// The comparison is exact and case-sensitive. The table's length is deduced, so an entry can be
// added to a table without touching a count.
template <size_t N>
bool InTable(const char* const (&a_asz)[N], const char* a_sz) {
  for (const char* sz : a_asz)
    if (!strcmp(sz, a_sz)) return true;
  return false;
}

CDbConfigImpl* ImplOf(OsXmlCallback* a_p) { return (CDbConfigImpl*)a_p->pvObject; }

// blFlatbed is set before a text is dispatched and again inside an inquiryflatbed element, so the
// result is valid only for the element being handled at that moment.
EDBCONFIGTARGET SideTarget(const DbConfigState* a_p) {
  return a_p->blFlatbed ? DB_CONFIGTARGET_FLATBED : DB_CONFIGTARGET_ADF;
}

// An element without content yields an empty string, so the handlers can pass the result to
// strlen, strcmp and strtoll without a null check.
const char* Content(OsXmlCallback* a_p) { return a_p->szContent ? a_p->szContent : ""; }

// The item name "[prefix_][marker]id"; false (logged) when it does not fit.
bool PrefixedId(const DbConfigState* a_p, char* a_szId, size_t a_sizetId, const char* a_szMarker, const char* a_szId2) {
  // A null and an empty prefix count the same, so no name starts with a stray underscore. With
  // prefix "x", marker "tapir" and id "language" the name is "x_tapirlanguage"; without a prefix
  // it is "tapirlanguage".
  const bool blPrefix = a_p->szNamePrefix && a_p->szNamePrefix[0];
  if (COsString::SStrPrintf(a_szId, a_sizetId, "%s%s%s%s", blPrefix ? a_p->szNamePrefix : "", blPrefix ? "_" : "",
                            a_szMarker, a_szId2) >= 0)
    return true;
  OSLOG(OS_LOG_ASSERT, "cfg>>> id too long...<%.64s>", a_szId2);
  return false;
}

// Start of the first a_szStart and the end of the first a_szEnd after it.
bool ElementSpan(char* a_szText, const char* a_szStart, const char* a_szEnd, char** a_pszBegin, size_t* a_psizet) {
  char* szBegin = strstr(a_szText, a_szStart);
  if (!szBegin) return false;
  // The search for the end tag starts behind the start tag, so an end tag standing earlier in the
  // text is ignored. The length covers both tags: "<db>x</db>" gives 10. On failure the outputs
  // are left untouched.
  char* szEnd = strstr(szBegin + strlen(a_szStart), a_szEnd);
  if (!szEnd) return false;
  *a_pszBegin = szBegin;
  *a_psizet = (size_t)(szEnd + strlen(a_szEnd) - szBegin);
  return true;
}

}  // namespace

// The name is matched without regard to case, and any other name gives null. The result is static
// text that must not be freed.
const char* CDbConfigImpl::GetDispatchString(const char* a_szName) {
  return (a_szName && !strcasecmp(a_szName, "reportinquiry")) ? s_szDispatchReportinquiry : nullptr;
}

// ---- Parser and DBCONFIG --------------------------------------------------------

bool CDbConfigImpl::CreateParser() {
  COsXml* posxml = new (std::nothrow) COsXml();
  if (!posxml) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return false;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)posxml, (int)sizeof(COsXml), "COsXml");
  // The parser is stored before it is set up so that DeleteParser can release it on the failure
  // paths below. No parser may exist at this point, because the pointer is simply overwritten.
  m_p->posxmlReportinquiry = posxml;
  if (posxml->DispatchAddObject("this", "CDbConfigImpl", this) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> DispatchAddObject failed...");
    DeleteParser();
    return false;
  }
  // The result goes to strlen unchecked, so the name given here has to be one that
  // GetDispatchString knows.
  const char* szTemplate = GetDispatchString("reportinquiry");
  if (posxml->DispatchLoad(szTemplate, (int)strlen(szTemplate)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> DispatchLoad failed...<%s>", "reportinquiry");
    DeleteParser();
    return false;
  }
  return true;
}

void CDbConfigImpl::DeleteParser() {
  // Without a parser this does nothing, so it can be called on any path.
  if (!m_p->posxmlReportinquiry) return;
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_p->posxmlReportinquiry);
  delete m_p->posxmlReportinquiry;
  // The null pointer makes DispatchText refuse further texts, and it is what LoadDbConfigText and
  // ProcessReportInquiryXml test to decide whether to create a new parser.
  m_p->posxmlReportinquiry = nullptr;
}

// Keeps a zero-terminated copy of the DBCONFIG text; false (logged) without memory.
static bool KeepDbConfig(DbConfigState* a_p, const char* a_szText, size_t a_sizetText) {
  // The extra byte is for the terminator. Nothing here writes it, so the copy depends on
  // OSMEMALLOC handing out zeroed memory.
  char* sz = (char*)OSMEMALLOC(a_sizetText + 1, "CDbConfig");
  if (!sz) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> OsMemAlloc failed...");
    return false;
  }
  // An empty text may come with a null pointer, which memcpy must not get; the kept copy is then
  // an empty string.
  if (a_sizetText) memcpy(sz, a_szText, a_sizetText);
  // The former text is released only once the new copy exists, so a failed allocation leaves it in
  // place.
  OSMEMFREE(a_p->szDbConfig);
  a_p->szDbConfig = sz;
  return true;
}

void CDbConfigImpl::LoadDbConfig() {
  // The parser comes first because the "common" block is dispatched at the end of this method.
  // Failures are only logged here; the caller learns of a missing text later, when
  // ProcessReportInquiry finds szDbConfig null and returns false.
  if (!CreateParser()) return;
  COsResource* posresource = new (std::nothrow) COsResource();
  if (!posresource) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> OsMemNew failed...");
    return;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)posresource, (int)sizeof(COsResource),
        "COsResource");
  bool blKept = false;
  if (posresource->Open("OsResourceGetLocal", "DBCONFIG", OS_RESOURCETYPE_DATA) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> DBCONFIG resource not found...");
  } else {
    // The text is copied because the resource that owns the pointer is closed and deleted right
    // after.
    blKept = KeepDbConfig(m_p, (const char*)posresource->GetPointer(), (size_t)posresource->GetSize());
    posresource->Close();
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)posresource);
  delete posresource;
  if (!blKept) return;
  OSLOG(OS_LOG_DEBUG, "cfg>>> DBCONFIG=%s", m_p->szDbConfig);
  // Only the block shared by the models can be applied now, as the model is not known yet. The
  // text stays in memory for the model's own block, which ProcessReportInquiry dispatches before
  // it frees the text.
  DispatchDbConfig("common");
}

void CDbConfigImpl::LoadDbConfigText(const char* a_szText, size_t a_sizetText) {
  // An existing parser is reused, so this can follow LoadDbConfig and replace its text. Items
  // already stored from the earlier text are not removed here.
  if (!m_p->posxmlReportinquiry && !CreateParser()) return;
  if (!a_szText || !KeepDbConfig(m_p, a_szText, a_sizetText)) return;
  DispatchDbConfig("common");
}

bool CDbConfigImpl::DispatchText(const char* a_szText) {
  // A null text counts as a failure, which is how ProcessReportInquiryXml rejects one.
  if (!m_p->posxmlReportinquiry || !a_szText) return false;
  // The handlers run within this call and read blFlatbed, blImageComponent and szNamePrefix, so
  // the caller sets these first and may free the text afterwards. Items stored before a failure
  // are not taken back here.
  return m_p->posxmlReportinquiry->DocumentLoadAndDispatch(a_szText, nullptr) == OS_STS_SUCCESS;
}

// Keeps the block's <db> element (tags included) as the model database text.
static void KeepModelDb(DbConfigState* a_p, char* a_szBlock) {
  char* szBegin = nullptr;
  size_t sizet = 0;
  // The caller has already seen "<db>", so a failure means that the end tag is missing behind it.
  // The block is still dispatched in that case.
  if (!ElementSpan(a_szBlock, "<db>", "</db>", &szBegin, &sizet)) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> <db> without </db>...");
    return;
  }
  // As in KeepDbConfig, the terminator comes from the allocation and not from the copy below.
  char* sz = (char*)OSMEMALLOC(sizet + 1, "CDbConfig");
  if (!sz) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> OsMemAlloc failed...");
    return;
  }
  memcpy(sz, szBegin, sizet);
  OSMEMFREE(a_p->szModelDb);
  a_p->szModelDb = sz;
}

bool CDbConfigImpl::DispatchDbConfig(const char* a_szName) {
  if (!m_p->szDbConfig || !a_szName) return false;
  // The end tag is the longer one: three characters around the name plus the terminator leave room
  // for 60 characters in 64 bytes. A longer name is reported as an unsupported model.
  char szStart[64], szEnd[64];
  if (COsString::SStrPrintf(szStart, sizeof szStart, "<%s>", a_szName) < 0 ||
      COsString::SStrPrintf(szEnd, sizeof szEnd, "</%s>", a_szName) < 0) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> Model is not supported...<%.64s> <%s>", a_szName, m_p->szDbConfig);
    return false;
  }
  // The block is cut out in place, so this works on a copy; szDbConfig has to stay whole for the
  // blocks dispatched later.
  char* szBlock = COsString::StrDuplicate(m_p->szDbConfig, __FILE__, __LINE__);
  if (!szBlock) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> OsStrDup failed...");
    return false;
  }
  // The same buffer is source and destination. A block that is found but empty is treated like a
  // missing one.
  if (!COsXml::GetContent(szBlock, szStart, szEnd, szBlock, 0, true, false) || !szBlock[0]) {
    OSLOG(OS_LOG_ERROR, "cfg>>> Model is not supported...<%s> <%s>", a_szName, m_p->szDbConfig);
    OSMEMFREE(szBlock);
    return false;
  }
  // A model block may hold a database element beside its inquiry. The database part is kept as
  // text, and only the reportinquiry element goes to the parser, whose template has that element
  // as its root. A block without "<db>" is dispatched as it stands.
  if (strcasecmp(a_szName, "common") != 0 && strstr(szBlock, "<db>")) {
    KeepModelDb(m_p, szBlock);
    char* szBegin = nullptr;
    size_t sizet = 0;
    if (ElementSpan(szBlock, "<reportinquiry>", "</reportinquiry>", &szBegin, &sizet)) {
      // Source and destination overlap in one buffer, hence memmove. The element is part of the
      // block, so it fits together with its terminator: if it starts at offset 10 and is 31 long,
      // bytes 10 to 40 move to 0 and the terminator goes to 31.
      memmove(szBlock, szBegin, sizet);
      szBlock[sizet] = '\0';
    }
  }
  // A DBCONFIG block is read as the adf side; its flatbed items have to stand inside an
  // inquiryflatbed element, which switches the flag while it is open.
  m_p->blFlatbed = false;
  const bool bl = DispatchText(szBlock);
  if (!bl) OSLOG(OS_LOG_ASSERT, "cfg>>> DispatchLoadAndDispatch failed...");
  OSMEMFREE(szBlock);
  return bl;
}

// ---- Element handlers -------------------------------------------------------------

EOSSTS CDbConfigImpl::CDbConfigImpl_ExitReportinquiry(OsXmlCallback* a_p) {
  // Sorting waits for the end of the root element, so it runs once for a document and not after
  // each added item.
  ImplOf(a_p)->Sort();
  return RI_GOON;
}

// range, enum, string: a new item begins without an id.
static EOSSTS ClearId(OsXmlCallback* a_p) {
  // Without this, TakeId would refuse the id of the second item as a duplicate, and a value
  // lacking an id would be stored under the previous item's name.
  ImplOf(a_p)->m_p->szCurrentId[0] = '\0';
  return RI_GOON;
}
EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryRange(OsXmlCallback* a_p) { return ClearId(a_p); }
EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryEnum(OsXmlCallback* a_p) { return ClearId(a_p); }
EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryString(OsXmlCallback* a_p) { return ClearId(a_p); }

// The id of the item being read: one per item, and it must fit the store's names.
static EOSSTS TakeId(OsXmlCallback* a_p) {
  DbConfigState* p = ImplOf(a_p)->m_p;
  const char* sz = Content(a_p);
  // The first id of an item stands; a second one stops the document rather than silently moving
  // the values to another name.
  if (p->szCurrentId[0]) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> we already have an id...<%s> vs <%.64s>", p->szCurrentId, sz);
    return RI_STOP;
  }
  // The terminator needs one byte, so an id as long as the buffer is already refused. Cutting it
  // could turn it into the name of a different item.
  if (strlen(sz) >= sizeof p->szCurrentId) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> id too long...<%.64s>", sz);
    return RI_STOP;
  }
  // An empty id passes here but leaves szCurrentId empty, so the bound or value that follows is
  // rejected as having no id.
  COsString::SStrCpy(p->szCurrentId, sizeof p->szCurrentId, sz);
  return RI_GOON;
}
EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryRangeId(OsXmlCallback* a_p) { return TakeId(a_p); }
EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryEnumId(OsXmlCallback* a_p) { return TakeId(a_p); }
EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryStringId(OsXmlCallback* a_p) { return TakeId(a_p); }

static EOSSTS RangeBound(OsXmlCallback* a_p, bool a_blMax) {
  CDbConfigImpl* pimpl = ImplOf(a_p);
  DbConfigState* p = pimpl->m_p;
  if (!p->szCurrentId[0]) {
    if (a_blMax) OSLOG(OS_LOG_ASSERT, "cfg>>> id not specified...<%.64s>", Content(a_p));
    else OSLOG(OS_LOG_ASSERT, "cfg>>> id had not been specified...<%.64s>", Content(a_p));
    return RI_STOP;
  }
  // Text without digits gives 0. A negative number keeps its bit pattern in the unsigned value, so
  // "-1" becomes 18446744073709551615.
  const uint64_t u64 = (uint64_t)strtoll(Content(a_p), nullptr, 10);
  // Sheet sizes are kept per side so that DeriveCommonMax can later compare them: an adf maximum
  // of 300 and a flatbed maximum of 216 give a common maximum of 300. The id is passed on bare,
  // without the prefix that enum and string names get.
  const EDBCONFIGTARGET e = InTable(s_aszSideRanges, p->szCurrentId) ? SideTarget(p) : DB_CONFIGTARGET_COMMON;
  if (a_blMax) pimpl->RangeSetMax(p->szCurrentId, u64, e);
  else pimpl->RangeSetMin(p->szCurrentId, u64, e);
  return RI_GOON;
}
EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryRangeRangemin(OsXmlCallback* a_p) { return RangeBound(a_p, false); }
EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryRangeRangemax(OsXmlCallback* a_p) { return RangeBound(a_p, true); }

EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryEnumValue(OsXmlCallback* a_p) {
  CDbConfigImpl* pimpl = ImplOf(a_p);
  DbConfigState* p = pimpl->m_p;
  if (!p->szCurrentId[0]) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> id not specified...<%.64s>", Content(a_p));
    return RI_STOP;
  }
  char szId[256];
  // The marker keeps the image component's values apart from the device's: its "language" enum
  // becomes "tapirlanguage", the name UseLanguage asks for. If the name doesn't fit, only this
  // value is lost and the document goes on.
  if (!PrefixedId(p, szId, sizeof szId, p->blImageComponent ? "tapir" : "", p->szCurrentId)) return RI_GOON;
  // The table is searched with the bare id, because a name with prefix or marker would not match
  // and the value would end up as common.
  const EDBCONFIGTARGET e = InTable(s_aszSideEnums, p->szCurrentId) ? SideTarget(p) : DB_CONFIGTARGET_COMMON;
  pimpl->EnumAdd(szId, Content(a_p), e);
  return RI_GOON;
}

EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryStringValue(OsXmlCallback* a_p) {
  CDbConfigImpl* pimpl = ImplOf(a_p);
  DbConfigState* p = pimpl->m_p;
  if (!p->szCurrentId[0]) {
    OSLOG(OS_LOG_ASSERT, "cfg>>> id had not been specified...<%.64s>", Content(a_p));
    return RI_STOP;
  }
  char szId[256];
  // Strings get the prefix but no marker, so those of the image component carry the same names as
  // the device's.
  if (!PrefixedId(p, szId, sizeof szId, "", p->szCurrentId)) return RI_GOON;
  // Each serial number becomes one value of an enum.
  if (!strcmp(p->szCurrentId, "serialnumber")) pimpl->EnumAdd(szId, Content(a_p), SideTarget(p));
  else pimpl->SetString(szId, Content(a_p), DB_CONFIGTARGET_COMMON);
  return RI_GOON;
}

// Whether the caller is a gate-link application (configuration key).
static bool ApplicationGatelink() {
  // Base 0 accepts decimal, octal and hexadecimal numbers. A missing configuration object, a
  // missing key, "0" and text without digits all mean false.
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_APPLICATION_GATELINK) : nullptr;
  return sz && strtol(sz, nullptr, 0) != 0;
}

EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquirySupportedId(OsXmlCallback* a_p) {
  CDbConfigImpl* pimpl = ImplOf(a_p);
  DbConfigState* p = pimpl->m_p;
  const char* sz = Content(a_p);
  // An empty id names nothing, so it is passed over without stopping the document.
  if (!sz[0]) return RI_GOON;
  if (InTable(s_aszSideSupported, sz)) {
    pimpl->Add(sz, SideTarget(p));
  } else if (!strcmp(sz, "ia")) {
    // This id is not stored as a flag; it is translated into the two values of the indexingformat
    // enum.
    pimpl->EnumAdd("indexingformat", "none", DB_CONFIGTARGET_COMMON);
    pimpl->EnumAdd("indexingformat", "imageaddress", DB_CONFIGTARGET_COMMON);
  } else if (!strcmp(sz, "paperdetectable")) {
    // The item is stored for the flatbed only when it comes from the flatbed side and the
    // application is not a gate-link one; the other three combinations make it common.
    const bool blCommon = ApplicationGatelink() || !p->blFlatbed;
    pimpl->Add(sz, blCommon ? DB_CONFIGTARGET_COMMON : DB_CONFIGTARGET_FLATBED);
  } else {
    pimpl->Add(sz, DB_CONFIGTARGET_COMMON);
  }
  return RI_GOON;
}

// A sort block is kept as text: two tabs, the element and a newline.
static EOSSTS SetCommonXmlString(OsXmlCallback* a_p) {
  CDbConfigImpl* pimpl = ImplOf(a_p);
  const char* szName = a_p->szName ? a_p->szName : "";
  const char* szContent = Content(a_p);
  // The sum follows the format below: tabs, start tag, content, end tag, newline, terminator. For
  // "sortapp" with content "x" that is 2 + 9 + 1 + 10 + 1 + 1 = 24. A change to the format needs
  // the same change here.
  const size_t sizet = 2 + (strlen(szName) + 2) + strlen(szContent) + (strlen(szName) + 3) + 1 + 1;
  char* sz = (char*)OSMEMALLOC(sizet, "CDbConfig");
  if (!sz) {
    OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
    return RI_STOP;
  }
  COsString::SStrPrintf(sz, sizet, "\t\t<%s>%s</%s>\n", szName, szContent, szName);
  char szId[256];
  if (PrefixedId(pimpl->m_p, szId, sizeof szId, "", szName)) pimpl->SetString(szId, sz, DB_CONFIGTARGET_COMMON);
  OSMEMFREE(sz);
  return RI_GOON;
}
EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquirySortbarcode(OsXmlCallback* a_p) { return SetCommonXmlString(a_p); }
EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquirySortmultifeed(OsXmlCallback* a_p) { return SetCommonXmlString(a_p); }
EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquirySortpatch(OsXmlCallback* a_p) { return SetCommonXmlString(a_p); }
EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquirySortsize(OsXmlCallback* a_p) { return SetCommonXmlString(a_p); }
EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquirySortapp(OsXmlCallback* a_p) { return SetCommonXmlString(a_p); }

EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryInquiryflatbed(OsXmlCallback* a_p) {
  CDbConfigImpl* pimpl = ImplOf(a_p);
  // The former value is saved because the whole text may already be a flatbed one, and a plain
  // reset to false on leaving would turn the items after the element into adf items. There is one
  // slot, so these elements must not be nested.
  pimpl->m_p->blFlatbedSaved = pimpl->m_p->blFlatbed;
  pimpl->m_p->blFlatbed = true;
  pimpl->Add("inquiryflatbed", DB_CONFIGTARGET_COMMON);
  // The presence of the block alone turns these two flags on for the flatbed, without a supported
  // entry for them.
  pimpl->Add("metertypeenabled", DB_CONFIGTARGET_FLATBED);
  pimpl->Add("calibrationtypeenabled", DB_CONFIGTARGET_FLATBED);
  return RI_GOON;
}

EOSSTS CDbConfigImpl::CDbConfigImpl_ExitReportinquiryInquiryflatbed(OsXmlCallback* a_p) {
  // Items after the element go back to the side of the text around it.
  ImplOf(a_p)->m_p->blFlatbed = ImplOf(a_p)->m_p->blFlatbedSaved;
  return RI_GOON;
}

EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryStamp(OsXmlCallback* a_p) {
  // The presence of the element makes the flag. The items inside change no state, so they are
  // stored exactly like items of the root element.
  ImplOf(a_p)->Add("stamp", DB_CONFIGTARGET_COMMON);
  return RI_GOON;
}

// Entering a stamp element changes nothing that would have to be restored; the handler is here
// because the template names it.
EOSSTS CDbConfigImpl::CDbConfigImpl_ExitReportinquiryStamp(OsXmlCallback*) { return RI_GOON; }

EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryDevdevicelist(OsXmlCallback* a_p) {
  ImplOf(a_p)->SetString("devdevicelist", Content(a_p), DB_CONFIGTARGET_COMMON);
  return RI_GOON;
}

EOSSTS CDbConfigImpl::CDbConfigImpl_EnterReportinquiryFlatbedDevicefriendlyname(OsXmlCallback* a_p) {
  // The target is fixed and does not depend on blFlatbed: the element is found only below
  // flatbedviaadf, which can stand in a text read as the adf side.
  ImplOf(a_p)->SetString("devicefriendlyname", Content(a_p), DB_CONFIGTARGET_FLATBED);
  return RI_GOON;
}
