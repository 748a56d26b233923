// drv_cdbc_source.cpp: loading one source with its includes. Include names
// are plain file names in the source folder; a cycle, a nesting past
// kIncludeDepth or more than kIncludes names is refused.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drv_cdbc_impl.h"
#include "os_coslog.h"

using namespace dbc;

namespace {

// Why an include name is refused, or null when it may be opened.
const char* IncludeRefusal(const char* a_szName, const char* a_szSelf, char a_aszChain[][kIncludeName],
                           int a_lChain) {
  // This test comes first, and its length limit means the later copy into a kIncludeName slot
  // cannot cut the name.
  if (!IsPlainName(a_szName)) return "Include is not a file of the source folder";
  // The file joins the chain only after its names are checked, so the loop below would not catch
  // it naming itself.
  if (strcasecmp(a_szName, a_szSelf) == 0) return "File Includes Itself";
  // The chain holds only the files still being opened, so two siblings may both include the same
  // third file without counting as a cycle.
  for (int i = 0; i < a_lChain; i++)
    if (strcasecmp(a_szName, a_aszChain[i]) == 0) return "Include cycle";
  return nullptr;
}

// The root's include attribute (empty when absent); false when too long.
bool ReadIncludeAttribute(const char* a_szText, size_t a_sizetText, const char* a_szPath, char* a_szInclude,
                          bool* a_pblLoaded) {
  a_szInclude[0] = '\0';
  COsXml* posxml = LoadDocument(a_szText, a_sizetText, a_szPath);
  *a_pblLoaded = posxml != nullptr;
  // The flag tells the caller that parsing failed, as opposed to an attribute that was too long,
  // which NodeAttribute reports itself.
  if (!posxml) return false;
  bool blOk = NodeAttribute(posxml, "include", a_szInclude, kIncludeAttribute) != OS_STS_FAIL;
  FreeDocument(posxml);
  return blOk;
}

}  // namespace

// Recurses through OpenSource and cuts a_szInclude up in place. If A includes B and C, and B
// includes D, aszInclude ends up as D, B, C; the outermost file is not listed.
EOSSTS CDbcImpl::OpenIncludes(const char* a_szName, char* a_szInclude) {
  // The names of this file, split at commas.
  char(*aszName)[kIncludeName] = (char(*)[kIncludeName])calloc(kIncludes, kIncludeName);
  if (!aszName) return OS_STS_NOMEMORY;
  EOSSTS eossts = OS_STS_SUCCESS;
  int lNames = 0;
  char* pszState = nullptr;
  for (char* pszName = strtok_r(a_szInclude, ",", &pszState); pszName; pszName = strtok_r(nullptr, ",", &pszState)) {
    DBCLOG(OS_LOG_DEBUG, "CDbc::OpenSource include <%s>", pszName);
    const char* szRefusal = IncludeRefusal(pszName, a_szName, aszChain, lChain);
    // Keeps the write below inside aszName: the 65th name of one file is refused.
    if (!szRefusal && lNames >= kIncludes) szRefusal = "Too many includes";
    if (szRefusal) {
      DBCLOG(OS_LOG_ASSERT, "%s...<%s>", szRefusal, pszName);
      Print("\r\n%s: %s\n", szRefusal, pszName);
      eossts = OS_STS_FAIL;
      break;
    }
    snprintf(aszName[lNames++], kIncludeName, "%s", pszName);
  }
  // This file joins the chain while its includes are opened.
  snprintf(aszChain[lChain++], kIncludeName, "%s", a_szName);
  // No file is opened until every name has passed. Passing false means an included text is only
  // searched for further includes, not kept.
  for (int i = 0; i < lNames && eossts == OS_STS_SUCCESS; i++) {
    eossts = OpenSource(aszName[i], false);
    if (eossts != OS_STS_SUCCESS) DBCLOG(OS_LOG_ASSERT, "OpenSource Failed to Open Included File");
  }
  // Also reached after a failed open, so the chain is back at the caller's length either way.
  lChain--;
  // The names of this file follow those its includes added (depth first).
  for (int i = 0; i < lNames && eossts == OS_STS_SUCCESS; i++) {
    // This limit covers the whole tree, and a file included twice takes two entries.
    if (lIncludes >= kIncludes) {
      DBCLOG(OS_LOG_ASSERT, "Too many includes...<%s>", aszName[i]);
      Print("\r\nToo many includes: %s\n", aszName[i]);
      eossts = OS_STS_FAIL;
      break;
    }
    memcpy(aszInclude[lIncludes++], aszName[i], kIncludeName);
  }
  free(aszName);
  return eossts;
}

// The counters run on across nested opens, so a new source tree has to start from zero here.
void CDbcImpl::ClearSource() {
  TextFree(&dbctextSource);
  lIncludes = 0;
  lChain = 0;
  lOpens = 0;
}

EOSSTS CDbcImpl::OpenSource(const char* a_szName, bool a_blKeep) {
  char szPath[kPath];
  if (!JoinPath(szPath, szSource, a_szName)) {
    DBCLOG(OS_LOG_ASSERT, "OsFilePathSplit failed...%s", a_szName);
    return OS_STS_FAIL;
  }
  DBCLOG(OS_LOG_DEBUG, "CDbc::OpenSource <%s> %d", szPath, (int)a_blKeep);
  // lChain is the number of files above this one: the outermost sees 0, the eighth level sees 7
  // and passes, the ninth is refused. This also keeps aszChain within its bounds.
  if (lChain >= kIncludeDepth) {
    DBCLOG(OS_LOG_ASSERT, "Includes nested deeper than %d...<%s>", kIncludeDepth, szPath);
    Print("\r\nIncludes nested deeper than %d: %s\n", kIncludeDepth, a_szName);
    return OS_STS_FAIL;
  }
  // Repeats count too, since files shared by siblings are opened again each time; the 257th open
  // fails.
  if (++lOpens > kIncludeOpens) {
    DBCLOG(OS_LOG_ASSERT, "Too many includes...<%s>", szPath);
    Print("\r\nToo many includes: %s\n", a_szName);
    return OS_STS_FAIL;
  }
  char* pszText = nullptr;
  size_t sizetText = 0;
  EOSSTS eossts = ReadWholeFile(szPath, kSourceMax, true, &pszText, &sizetText);
  if (eossts != OS_STS_SUCCESS) {
    DBCLOG(OS_LOG_ASSERT, "OsMemSharedAllocReadonly failed...<%s>", szPath);
    return eossts == OS_STS_NOMEMORY ? OS_STS_NOMEMORY : OS_STS_FAIL;
  }
  char* pszInclude = (char*)malloc(kIncludeAttribute);
  bool blLoaded = false;
  if (!pszInclude) {
    eossts = OS_STS_NOMEMORY;
  } else if (!ReadIncludeAttribute(pszText, sizetText, szPath, pszInclude, &blLoaded)) {
    if (!blLoaded) DBCLOG(OS_LOG_ASSERT, "DocumentLoad failed...<%s>", szPath);
    eossts = OS_STS_FAIL;
  }
  // pszInclude is read only on success, when it is known to be allocated.
  if (eossts == OS_STS_SUCCESS && pszInclude[0]) eossts = OpenIncludes(a_szName, pszInclude);
  free(pszInclude);
  // Appended only after all includes have opened, so a failing include leaves dbctextSource
  // untouched.
  if (eossts == OS_STS_SUCCESS && a_blKeep) eossts = TextAppend(&dbctextSource, pszText, sizetText);
  free(pszText);
  return eossts;
}
