// drv_cdbc_labels.cpp: the labels step, "labels.dbc" into "labels.bintag":
// a head with one byte-count column per language, then per item its key and
// its texts in the 19 languages, in a fixed order.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drv_cdbc.h"
#include "drv_cdbc_impl.h"
#include "os_coslog.h"

using namespace dbc;

namespace {

// The languages in their order; element letter = 'c' + index.
const char* const kaszLanguage[kLanguages] = {"en_usa", "ar_arb", "ch_chn", "ch_twn", "cs_cze", "de_deu", "el_grc",
                                              "es_esp", "fr_fra", "hu_hun", "it_ita", "jp_jpn", "ko_kor", "nl_nld",
                                              "pl_pol", "pt_bra", "ro_rom", "ru_rus", "tr_tur"};

// State of one run of the labels step, passed through the functions below. CompileLanguage
// allocates it zeroed, so a counter starts at 0 unless it is set there.
struct LabelsWork {
  COsXml* posxml;
  DbcText dbctext;
  long lRecords;
  long lNameBytes;
  // Bytes of the language's texts after ApplyEscapes, with a terminating NUL counted for each
  // text; the markup around them is not counted.
  long alBytes[kLanguages];
  // Texts per language since the start of the run, not per item; ExitItem compares these running
  // totals.
  long alItems[kLanguages];
  int lLast;  // index of the last language of the item, -1 at its start
  // Key of the current item, cut to fit; it is kept apart for messages because EnterText
  // overwrites szText.
  char szLabel[kLabelName];
  char szText[kLabelText];
  char szEscaped[kLabelText];
};

// The index returned serves as the place in alBytes and alItems and as the offset of the element
// letter; -1 marks an element that is no language.
int LanguageIndex(const char* a_szName) {
  for (int i = 0; i < kLanguages; i++)
    if (strcmp(a_szName, kaszLanguage[i]) == 0) return i;
  return -1;
}

// '@' is dropped; "@r", "@t", "@n" give CR, TAB, LF.
void ApplyEscapes(const char* a_szIn, char* a_szOut) {
  // The output is never longer than the input, so a buffer of the same size is enough. "a@nb@x"
  // becomes a, LF, b, x. In "@@n" the first '@' is dropped and the second starts "@n", which
  // leaves a single LF. A '@' at the very end is simply dropped.
  size_t n = 0;
  for (const char* psz = a_szIn; *psz; psz++) {
    if (*psz != '@') {
      a_szOut[n++] = *psz;
      continue;
    }
    char c = psz[1];
    if (c == 'r' || c == 't' || c == 'n') {
      a_szOut[n++] = c == 'r' ? '\r' : c == 't' ? '\t' : '\n';
      psz++;
    }
  }
  a_szOut[n] = '\0';
}

// Starts an item with its key. The byte count includes the NUL, so the key "OK" adds 3 to
// lNameBytes. Setting lLast back to -1 makes EnterText expect language 0 next, which is why the
// label stands ahead of the texts of its item.
EOSSTS EnterLabel(LabelsWork* a_pwork) {
  if (NodeText(a_pwork->posxml, a_pwork->szText, sizeof(a_pwork->szText), "label") != OS_STS_SUCCESS)
    return OS_STS_FAIL;
  a_pwork->lRecords++;
  a_pwork->lNameBytes += (long)strlen(a_pwork->szText) + 1;
  size_t n = strnlen(a_pwork->szText, sizeof(a_pwork->szLabel) - 1);
  memcpy(a_pwork->szLabel, a_pwork->szText, n);
  a_pwork->szLabel[n] = '\0';
  a_pwork->lLast = -1;
  EOSSTS eossts = TextAppend(&a_pwork->dbctext, "<a>");
  if (eossts == OS_STS_SUCCESS) eossts = TextAppendSafe(&a_pwork->dbctext, a_pwork->szText, false);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(&a_pwork->dbctext, "</a>");
  return eossts;
}

EOSSTS EnterText(LabelsWork* a_pwork, int a_lLanguage) {
  // Texts must follow the language table without a gap: after cs_cze (4) only de_deu (5) is
  // accepted, and a repeated language fails too. An item may stop early; ExitItem then compares
  // the totals.
  if (a_lLanguage != a_pwork->lLast + 1) {
    Print("Labels for a language are not in the proper order <%s at %d>...\n", a_pwork->szLabel, a_lLanguage);
    DBCLOG(OS_LOG_ERROR, "Labels for a language are not in the proper order <%s at %d>...", a_pwork->szLabel,
          a_lLanguage);
    return OS_STS_FAIL;
  }
  a_pwork->lLast = a_lLanguage;
  if (NodeText(a_pwork->posxml, a_pwork->szText, sizeof(a_pwork->szText), kaszLanguage[a_lLanguage]) !=
      OS_STS_SUCCESS)
    return OS_STS_FAIL;
  ApplyEscapes(a_pwork->szText, a_pwork->szEscaped);
  // For example de_deu, index 5, gets the letter 'h'.
  char cTag = (char)(kLanguageFirst + a_lLanguage);
  // Markup in the source text goes into CDATA, so a text cannot add records.
  bool blCdata = strpbrk(a_pwork->szText, "<>&") != nullptr;
  EOSSTS eossts = TextAppendf(&a_pwork->dbctext, "<%c>", cTag);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppendSafe(&a_pwork->dbctext, a_pwork->szEscaped, blCdata);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppendf(&a_pwork->dbctext, "</%c>", cTag);
  a_pwork->alBytes[a_lLanguage] += (long)strlen(a_pwork->szEscaped) + 1;
  a_pwork->alItems[a_lLanguage]++;
  return eossts;
}

// After an item, the languages used so far must have equal totals. Two items with three languages
// each give 2, 2, 2; if the second has only two, the totals are 2, 2, 1 and its label is named.
// Languages without a text are passed over. A mismatch is reported but does not stop the step.
void ExitItem(LabelsWork* a_pwork) {
  long lItems = -1;
  for (int i = 0; i < kLanguages; i++) {
    if (a_pwork->alItems[i] == 0) continue;
    if (lItems >= 0 && a_pwork->alItems[i] != lItems) {
      Print("Wrong number of languages at label <%s>...\n", a_pwork->szLabel);
      DBCLOG(OS_LOG_ERROR, "Wrong number of languages at label <%s>...", a_pwork->szLabel);
      return;
    }
    lItems = a_pwork->alItems[i];
  }
}

EOSSTS LabelItem(LabelsWork* a_pwork) {
  COsXml* posxml = a_pwork->posxml;
  EOSSTS eossts = ForEachChild(posxml, [&]() {
    char szName[kTaskName];
    if (NodeName(posxml, szName, sizeof(szName)) != OS_STS_SUCCESS) return OS_STS_FAIL;
    if (strcmp(szName, "label") == 0) return EnterLabel(a_pwork);
    int lLanguage = LanguageIndex(szName);
    return lLanguage >= 0 ? EnterText(a_pwork, lLanguage) : OS_STS_SUCCESS;
  });
  if (eossts == OS_STS_SUCCESS) ExitItem(a_pwork);
  return eossts;
}

// Puts the head in front of the items: "<labels bytes records>", the byte
// column of the keys, one column per language that has texts, "<endlangs>".
EOSSTS PutHead(LabelsWork* a_pwork) {
  DbcText dbctextHead = {nullptr, 0, 0, 2048};
  EOSSTS eossts = TextAppendf(&dbctextHead, "<labels bytes='%06lx' records='%06lx'><a>bytes=%06lx,0</a>",
                              (unsigned long)a_pwork->dbctext.sizetLength, (unsigned long)a_pwork->lRecords,
                              (unsigned long)a_pwork->lNameBytes);
  // The key is column 0, so languages count from 1, in hexadecimal; a language without texts takes
  // no number.
  int lColumn = 0;
  for (int i = 0; i < kLanguages && eossts == OS_STS_SUCCESS; i++)
    if (a_pwork->alItems[i] > 0)
      eossts = TextAppendf(&dbctextHead, "<%s>bytes=%06lx,%x</%s>", kaszLanguage[i], (unsigned long)a_pwork->alBytes[i],
                           ++lColumn, kaszLanguage[i]);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(&dbctextHead, "<endlangs></endlangs>");
  if (eossts == OS_STS_SUCCESS) {
    // Head and items are joined in a new text that takes the place of the old one even when an
    // append failed, so the caller has just one text to free.
    DbcText dbctextAll = {nullptr, 0, 0, kOutputMax};
    eossts = TextAppend(&dbctextAll, dbctextHead.psz, dbctextHead.sizetLength);
    if (eossts == OS_STS_SUCCESS) eossts = TextAppend(&dbctextAll, a_pwork->dbctext.psz, a_pwork->dbctext.sizetLength);
    TextFree(&a_pwork->dbctext);
    a_pwork->dbctext = dbctextAll;
  }
  TextFree(&dbctextHead);
  return eossts;
}

}  // namespace

// Loads the source merged with its includes, walks the items and writes the output. Apart from a
// missing m_pimpl, a failure of any kind is returned as OS_STS_FAIL, with the details in the log.
EOSSTS CDbc::CompileLanguage() {
  if (!m_pimpl) return OS_STS_NOMEMORY;
  LabelsWork* pwork = (LabelsWork*)calloc(1, sizeof(LabelsWork));
  if (!pwork) {
    DBCLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return OS_STS_FAIL;
  }
  COsXml* posxml = m_pimpl->LoadStepSource("labels.dbc", "labels");
  if (!posxml) {
    // LoadStepSource can fail after the source was read, so the source is cleared on this path
    // too.
    free(pwork);
    m_pimpl->ClearSource();
    return OS_STS_FAIL;
  }
  pwork->posxml = posxml;
  pwork->dbctext.sizetMax = kOutputMax;
  // Starts at 1, so two labels give records='000003'.
  pwork->lRecords = 1;
  pwork->lLast = -1;
  char szRoot[kTaskName];
  EOSSTS eossts = NodeName(posxml, szRoot, sizeof(szRoot));
  if (eossts == OS_STS_SUCCESS && strcmp(szRoot, "labels") != 0) {
    DBCLOG(OS_LOG_ERROR, "Parse failed...root <%s> is not labels", szRoot);
    eossts = OS_STS_FAIL;
  }
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(&pwork->dbctext, "");
  if (eossts == OS_STS_SUCCESS)
    eossts = ForEachChild(posxml, [&]() {
      char szName[kTaskName];
      if (NodeName(posxml, szName, sizeof(szName)) != OS_STS_SUCCESS) return OS_STS_FAIL;
      return strcmp(szName, "item") == 0 ? LabelItem(pwork) : OS_STS_SUCCESS;
    });
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(&pwork->dbctext, "</labels>");
  // The head holds the totals, so it is built after the items, and after "</labels>" so that its
  // byte count includes that tag.
  if (eossts == OS_STS_SUCCESS) eossts = PutHead(pwork);
  eossts = TextStatus(eossts, "labels.bintag");
  if (eossts == OS_STS_SUCCESS) eossts = m_pimpl->WriteOutput("labels.bintag", &pwork->dbctext);
  if (eossts != OS_STS_SUCCESS) DBCLOG(OS_LOG_ERROR, "Parse failed...");
  TextFree(&pwork->dbctext);
  FreeDocument(posxml);
  free(pwork);
  m_pimpl->ClearSource();
  return eossts == OS_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL;
}
