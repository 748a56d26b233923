// db_cdbsortmultifeed.cpp: the multifeed sorting feature: its texts, values,
// forms and checks.
#include "db_cdbsortmultifeed.h"

#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbconfig.h"
#include "db_cdbsortstring.h"
#include "db_csortmultifeeddispatch.h"
#include "db_sorttext.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosxml.h"

namespace {

// Holds the two multifeed settings both as XML texts in m_texts and as string holders.
// ParseCurrent turns a text into values: the loader calls the static handlers, which find the
// object through the callback and go through the public setters. Validate then judges the holders,
// and ReconstructXML turns them back into text for reports, the comparison with the profile and
// backups. The constructor cannot pass on a failed Initialize, so setters and getters test the
// holders for null.
const char s_szSortMultifeedConfigDefault[] =
    "<sortmultifeedconfig>\n\t<sortmultifeedenable>false</sortmultifeedenable>\n"
    "\t<sortmultifeedpaperdestination>uppertray</sortmultifeedpaperdestination>\n</sortmultifeedconfig>";
const char s_szBegin[] = "<sortmultifeedconfig>";
const char s_szEnd[] = "</sortmultifeedconfig>";

const SorterUIOrder s_sortMultifeedPaperDestinationUI[] = {{"uppertray", 0}, {"lowertray", 0}, {"rearexit", 0}, {"", 0}};

// The object comes back as an untyped pointer, so the cast holds only if the parse was started
// with a CDbSortMultifeed, as ParseCurrent does by passing this. A missing callback or object
// gives null, which the value handlers turn into a failure.
CDbSortMultifeed* MultifeedOf(OsXmlCallback* a_p) { return a_p ? static_cast<CDbSortMultifeed*>(a_p->pvObject) : nullptr; }

}  // namespace

CDbSortMultifeed::CDbSortMultifeed(CDbSorter* a_pdbsorter)
    : m_texts{nullptr, nullptr, nullptr, s_szSortMultifeedConfigDefault, s_szBegin, s_szEnd},
      m_pdbsorter(a_pdbsorter),
      m_pdispatch(nullptr),
      m_pEnable(nullptr),
      m_pPaperDestination(nullptr) {
  Initialize();
}

CDbSortMultifeed::~CDbSortMultifeed() {
  OSMEMFREE(m_texts.szCurrent);
  OSMEMFREE(m_texts.szProfile);
  OSMEMFREE(m_texts.szBackup);
  OSMEMDELETE(m_pEnable);
  OSMEMDELETE(m_pPaperDestination);
  OSMEMDELETE(m_pdispatch);
}

EOSSTS CDbSortMultifeed::Initialize() {
  OSMEMFREE(m_texts.szCurrent);
  // The built-in text is copied to the heap because szCurrent is freed later, by the next
  // Initialize or the destructor. The length leaves out the closing null that sizeof counts.
  m_texts.szCurrent = SortCopy(s_szSortMultifeedConfigDefault, sizeof s_szSortMultifeedConfigDefault - 1);
  // Holders survive a repeated call and only get their defaults again, so a pointer to one stays
  // valid through Cleanup.
  if (!m_pEnable) m_pEnable = OSMEMNEW(CDbSortString);
  if (!m_pPaperDestination) m_pPaperDestination = OSMEMNEW(CDbSortString);
  if (!m_texts.szCurrent || !m_pEnable || !m_pPaperDestination) return DB_STS_NOMEMORY;
  m_pEnable->InitString(DB_ACCESS_ENABLED, "false");
  m_pPaperDestination->InitString(DB_ACCESS_DISABLED, "uppertray");
  return DB_STS_SUCCESS;
}

// ---- Texts --------------------------------------------------------------------------

EOSSTS CDbSortMultifeed::Set(EDB_SORTER_DATATYPE a_edt, const char* a_szText) {
  if (a_edt != DB_SORTER_DATATYPE_INQUIRY) return SetText(&m_texts, a_edt, a_szText);
  // The lists live in the sort manager's configuration; nothing to take.
  OSLOG(OS_LOG_DEBUG, "Can't set 'Inquiry' value...%d", 1);
  return DB_STS_SUCCESS;
}

const char* CDbSortMultifeed::Get(EDB_SORTER_DATATYPE a_edt) {
  return a_edt == DB_SORTER_DATATYPE_INQUIRY ? GetInquiry(m_pdbsorter, "sortmultifeed") : GetText(&m_texts, a_edt);
}

// ---- Parse and check ----------------------------------------------------------------

EOSSTS CDbSortMultifeed::ParseCurrent(const char* a_szText) {
  return ParseOwnElement(m_pdispatch, this, &m_texts, a_szText, "Multifeed");
}

EOSSTS CDbSortMultifeed::Validate(const char* a_szText, bool a_blValidateOnly) {
  // With a_blValidateOnly the text is not looked at and the checks run on the values already held.
  // Otherwise the parse stores its values in the holders first, and a check that fails afterwards
  // does not put the earlier ones back.
  if (!a_blValidateOnly) {
    const EOSSTS eossts = ParseCurrent(a_szText);
    if (eossts != DB_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Error parsing 'current' Sort by Multifeed XML string...%d", (int)eossts);
      return DB_STS_FAIL;
    }
  }
  if (CDbSorter::ValidateTrueFalse("sortmultifeedenable", GetSortMultifeedEnable()) != DB_STS_SUCCESS)
    return DB_STS_FAIL;
  // A pocket the model does not offer would be sent to the scanner as it stands.
  CDbConfig* pdbconfig = m_pdbsorter ? m_pdbsorter->GetSorterDbConfig() : nullptr;
  // A null first entry means the model lists no pockets, and the pocket then goes unchecked, as it
  // does without a sorter or configuration. With a list of uppertray and lowertray, "rearexit"
  // fails, even while the feature is "false".
  const bool blListed = pdbconfig && pdbconfig->EnumGetFirst("sortmultifeedpaperdestination", DB_CONFIGTARGET_COMMON);
  if (blListed && !m_pdbsorter->ValidateEnum("sortmultifeedpaperdestination", GetSortMultifeedPaperDestination())) {
    OSLOG(OS_LOG_ERROR, "Validation failed: pocket <%s> is not offered...", GetSortMultifeedPaperDestination());
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortMultifeed::SetSortMultifeedEnable(const char* a_szValue) {
  // Both holders must exist before anything changes, because the new enable value also decides the
  // pocket's access.
  if (!m_pEnable || !m_pPaperDestination) {
    OSLOG(OS_LOG_ASSERT, "SetSortMultifeedEnable() - OsMemAlloc failed...");
    return DB_STS_NOMEMORY;
  }
  const EOSSTS eossts = m_pEnable->SetCurrentString(a_szValue);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "SetSortMultifeedEnable() - SetCurrentString() failed...<%d>", (int)eossts);
    return DB_STS_FAIL;
  }
  // Only the exact text "true" opens the pocket; "false" and "TRUE" both disable it. The pocket is
  // marked changed although its value stays the same, since its access may be different now.
  m_pPaperDestination->SetAccess(a_szValue && !strcmp(a_szValue, "true") ? DB_ACCESS_ENABLED : DB_ACCESS_DISABLED);
  m_pPaperDestination->SetModified(true);
  return DB_STS_SUCCESS;
}

EOSSTS CDbSortMultifeed::SetSortMultifeedPaperDestination(const char* a_szValue) {
  if (!m_pPaperDestination) {
    OSLOG(OS_LOG_ASSERT, "SetSortMultifeedPaperDestination() - OsMemAlloc failed...");
    return DB_STS_NOMEMORY;
  }
  // The pocket's access is not looked at here, so a text that says enable "false" can still bring
  // its pocket along. Whether the model offers the pocket is left to Validate.
  const EOSSTS eossts = m_pPaperDestination->SetCurrentString(a_szValue);
  if (eossts != DB_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "SetSortMultifeedPaperDestination() - SetCurrentString() failed...<%d>", (int)eossts);
    return DB_STS_FAIL;
  }
  return DB_STS_SUCCESS;
}

const char* CDbSortMultifeed::GetSortMultifeedEnable() {
  const char* sz = m_pEnable ? m_pEnable->GetCurrentString() : nullptr;
  // The result goes straight into checks, XML and %s output, so a missing holder or value reads as
  // empty text instead of null.
  return sz ? sz : "";
}

const char* CDbSortMultifeed::GetSortMultifeedPaperDestination() {
  const char* sz = m_pPaperDestination ? m_pPaperDestination->GetCurrentString() : nullptr;
  return sz ? sz : "";
}

// ---- Forms --------------------------------------------------------------------------

char* CDbSortMultifeed::ReconstructXML(bool a_blReport) {
  SortText text;
  text.Append("<sortmultifeedconfig>\n");
  if (a_blReport) {
    m_pdbsorter->AppendReportEnum(&text, "sortmultifeedenable", m_pEnable, nullptr, false, DB_CONFIGTARGET_COMMON,
                                            nullptr);
    m_pdbsorter->AppendReportEnum(&text, "sortmultifeedpaperdestination", m_pPaperDestination, nullptr, false,
                                            DB_CONFIGTARGET_COMMON, s_sortMultifeedPaperDestinationUI);
  } else {
    // The plain form holds bare values: with the defaults it equals the built-in text plus a final
    // newline. Values are escaped on the way out, and the handlers undo that with
    // SortUnescapeContent.
    text.Append("\t<sortmultifeedenable>");
    text.AppendEscaped(GetSortMultifeedEnable());
    text.Append("</sortmultifeedenable>\n\t<sortmultifeedpaperdestination>");
    text.AppendEscaped(GetSortMultifeedPaperDestination());
    text.Append("</sortmultifeedpaperdestination>\n");
  }
  text.Append("</sortmultifeedconfig>\n");
  return text.Take();
}

bool CDbSortMultifeed::IsProfileModified() {
  // The plain form is built afresh from the holders, so a value changed through a setter counts
  // even though the setter leaves szCurrent alone.
  return DiffersFromProfile(&m_texts, ReconstructXML(false), "multifeed");
}

void CDbSortMultifeed::ClearModifiedFlags() {
  if (m_pEnable) m_pEnable->SetModified(false);
  if (m_pPaperDestination) m_pPaperDestination->SetModified(false);
}

// ---- Backup -------------------------------------------------------------------------

EOSSTS CDbSortMultifeed::SaveBackupCopy(EDB_SORTER_DATATYPE a_edt) {
  return SaveBackup(&m_texts, a_edt, a_edt == DB_SORTER_DATATYPE_CURRENT ? ReconstructXML(false) : nullptr);
}

EOSSTS CDbSortMultifeed::RestoreBackupCopy(EDB_SORTER_DATATYPE a_edt) {
  return RestoreBackup(&m_texts, a_edt, m_pdbsorter, DB_SORTER_FEATURE_MULTIFEED, "Multifeed");
}

void CDbSortMultifeed::DropBackupCopy() {
  OSMEMFREE(m_texts.szBackup);
  // The destructor frees szBackup as well, so the pointer must not keep the freed address.
  m_texts.szBackup = nullptr;
}

// ---- Rule commands (none) -----------------------------------------------------------

EOSSTS CDbSortMultifeed::BackupRule(const char*) {
  // The three backup commands report success with nothing done, whereas moving or deleting fails,
  // as there is no rule to act on.
  OSLOG(OS_LOG_DEBUG, "BackupRule() for MULTIFEED is not supported...");
  return DB_STS_SUCCESS;
}
EOSSTS CDbSortMultifeed::RestoreBackupRule(const char*) {
  OSLOG(OS_LOG_DEBUG, "RestoreBackupRule() for MULTIFEED is not supported...");
  return DB_STS_SUCCESS;
}
EOSSTS CDbSortMultifeed::ClearBackupRule(const char*) {
  OSLOG(OS_LOG_DEBUG, "ClearBackupRule() for MULTIFEED is not supported...");
  return DB_STS_SUCCESS;
}
EOSSTS CDbSortMultifeed::MoveRuleGroup(const char*, E_SORTER_CMD_ACTION) {
  OSLOG(OS_LOG_ERROR, "Move Rule not available for 'sort by multifeed'...");
  return DB_STS_FAIL;
}
EOSSTS CDbSortMultifeed::DeleteRuleOrGroup(const char*) {
  OSLOG(OS_LOG_ERROR, "Delete not available for 'sort by multifeed'...");
  return DB_STS_FAIL;
}

// ---- Dump ---------------------------------------------------------------------------

EOSSTS CDbSortMultifeed::Dump(EDB_SORTER_DATATYPE a_edt) {
  static const char* const s_aszWhat[] = {nullptr, "Inquiry", "Default", "Current"};
  // The type indexes the table of words, so the range test comes first and the words must follow
  // the enum's values. Other types skip the text and log just the two values.
  if (a_edt >= DB_SORTER_DATATYPE_INQUIRY && a_edt <= DB_SORTER_DATATYPE_CURRENT) {
    const char* sz = Get(a_edt);
    OSLOG(OS_LOG_DEBUG, "Dumping SortMultifeed %s Data>>> %s", s_aszWhat[a_edt], sz ? sz : "NULL");
  }
  OSLOG(OS_LOG_DEBUG, "Sort Multifeed Config..............................");
  OSLOG(OS_LOG_DEBUG, "      SortMultifeedEnable......................<%s>", GetSortMultifeedEnable());
  OSLOG(OS_LOG_DEBUG, "      SortMultifeedPaperDestination............<%s>", GetSortMultifeedPaperDestination());
  return DB_STS_SUCCESS;
}

// ---- Handlers -----------------------------------------------------------------------

EOSSTS CDbSortMultifeed::CDbSortMultifeed_EnterSortmultifeedconfig(OsXmlCallback*) {
  OSLOG(OS_LOG_DEBUG, "EnterSortmultifeedconfig");
  return OS_STS_SUCCESS;
}

EOSSTS CDbSortMultifeed::CDbSortMultifeed_ExitSortmultifeedconfig(OsXmlCallback*) {
  OSLOG(OS_LOG_DEBUG, "ExitSortmultifeedconfig");
  return OS_STS_SUCCESS;
}

EOSSTS CDbSortMultifeed::CDbSortMultifeed_EnterSortmultifeedconfigSortmultifeedenable(OsXmlCallback* a_p) {
  OSLOG(OS_LOG_DEBUG, "EnterSortmultifeedconfigSortmultifeedenable");
  CDbSortMultifeed* p = MultifeedOf(a_p);
  // The unescaped copy belongs to this handler and is freed right after the setter returns, so the
  // setter must not keep the pointer.
  char* sz = SortUnescapeContent(a_p);
  const EOSSTS eossts = p && sz ? p->SetSortMultifeedEnable(sz) : DB_STS_FAIL;
  OSMEMFREE(sz);
  return eossts;
}

EOSSTS CDbSortMultifeed::CDbSortMultifeed_EnterSortmultifeedconfigSortmultifeedpaperdestination(OsXmlCallback* a_p) {
  OSLOG(OS_LOG_DEBUG, "EnterSortmultifeedconfigSortmultifeedpaperdestination");
  CDbSortMultifeed* p = MultifeedOf(a_p);
  char* sz = SortUnescapeContent(a_p);
  const EOSSTS eossts = p && sz ? p->SetSortMultifeedPaperDestination(sz) : DB_STS_FAIL;
  OSMEMFREE(sz);
  return eossts;
}
