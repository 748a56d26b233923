// drv_cdbc_merge.cpp: merging a source with its include files by id. The
// main source comes first, then the include files from the last name of the
// include list to the first; the first occurrence of an id wins, and an
// element with a `remove` attribute drops its id (its own text included).
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "drv_cdbc_impl.h"
#include "os_coslog.h"

using namespace dbc;

namespace {

// The ids taken so far (compared without case) and the text kept.
struct Merge {
  const char* szRoot;
  // True for the database source, false for labels; it decides which elements are merged and where
  // their id is found.
  bool blDatabase;
  int lIds;
  // Copies made with strdup, lIds of them in use; MergeSource frees them and the array.
  char** apszId;
  DbcText dbctextKept;
};

// Builds the text of one element of the database source: the element with
// its id, type and device attributes and its content as it stands.
EOSSTS DatabaseElement(COsXml* a_posxml, const char* a_szName, char* a_szId, DbcText* a_pdbctext) {
  // The id is required, even on an element that only removes one. a_szId must have room for
  // kIdText bytes.
  if (NodeAttribute(a_posxml, "id", a_szId, kIdText) != OS_STS_SUCCESS) {
    DBCLOG(OS_LOG_ERROR, "Unable to get id property.");
    return OS_STS_FAIL;
  }
  EOSSTS eossts = TextAppendf(a_pdbctext, "<%s", a_szName);
  static const char* const aszAttribute[] = {"id", "type", "device"};
  for (const char* szAttribute : aszAttribute) {
    char szValue[kIdText];
    EOSSTS eosstsAttribute = NodeAttribute(a_posxml, szAttribute, szValue, sizeof(szValue));
    // An absent attribute is left out, but one that is too long stops the merge, so it cannot
    // vanish from the output unnoticed. Attributes outside the list, "remove" among them, are not
    // copied.
    if (eosstsAttribute == OS_STS_FAIL) return OS_STS_FAIL;
    if (eossts == OS_STS_SUCCESS && eosstsAttribute == OS_STS_SUCCESS)
      eossts = TextAppendf(a_pdbctext, " %s='%s'", szAttribute, szValue);
  }
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(a_pdbctext, ">");
  if (eossts == OS_STS_SUCCESS) eossts = NodeRaw(a_posxml, a_pdbctext);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppendf(a_pdbctext, "</%s>\r\n", a_szName);
  return eossts;
}

// Builds the text of one labels item; its key is the content of its first child.
EOSSTS LabelsElement(COsXml* a_posxml, const char* a_szName, char* a_szId, DbcText* a_pdbctext) {
  a_szId[0] = '\0';
  // The position is saved, moved to the first child to read the key, and restored even when that
  // read failed; NodeRaw below must stand on the item again to copy its whole content.
  if (a_posxml->NodePush() != OS_STS_SUCCESS) return OS_STS_FAIL;
  EOSSTS eossts = a_posxml->NodeChild();
  if (eossts == OS_STS_SUCCESS) eossts = NodeText(a_posxml, a_szId, kIdText, "label");
  a_posxml->NodePop();
  if (eossts != OS_STS_SUCCESS) {
    DBCLOG(OS_LOG_ERROR, "Unable to get <item> child");
    return OS_STS_FAIL;
  }
  eossts = TextAppendf(a_pdbctext, "<%s>", a_szName);
  if (eossts == OS_STS_SUCCESS) eossts = NodeRaw(a_posxml, a_pdbctext);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppendf(a_pdbctext, "</%s>\r\n", a_szName);
  return eossts;
}

// Elements of other names are passed over and do not reach the merged text.
bool IsMergedElement(const Merge& a_merge, const char* a_szName) {
  if (!a_merge.blDatabase) return strcmp(a_szName, "item") == 0;
  return strcmp(a_szName, "enum") == 0 || strcmp(a_szName, "range") == 0 || strcmp(a_szName, "string") == 0;
}

// Takes the merged elements of one document, in order.
EOSSTS MergeDocument(Merge* a_pmerge, const char* a_szText, size_t a_sizetText, const char* a_szWhat) {
  COsXml* posxml = LoadDocument(a_szText, a_sizetText, a_szWhat);
  if (!posxml) {
    DBCLOG(OS_LOG_ERROR, "DocumentLoadAndDispatch failed...");
    return OS_STS_FAIL;
  }
  // One buffer is reused for the elements of the document; setting its length to 0 empties it
  // before each.
  DbcText dbctextElement = {nullptr, 0, 0, kSourceMax};
  EOSSTS eossts = ForEachChild(posxml, [&]() {
    char szName[kTaskName];
    if (NodeName(posxml, szName, sizeof(szName)) != OS_STS_SUCCESS) return OS_STS_FAIL;
    if (!IsMergedElement(*a_pmerge, szName)) return OS_STS_SUCCESS;
    char szId[kIdText];
    dbctextElement.sizetLength = 0;
    // The text is built before the duplicate check because the id comes out of the same call.
    EOSSTS eosstsElement = a_pmerge->blDatabase ? DatabaseElement(posxml, szName, szId, &dbctextElement)
                                                : LabelsElement(posxml, szName, szId, &dbctextElement);
    if (eosstsElement != OS_STS_SUCCESS) return eosstsElement;
    // "Size" and "SIZE" are the same id here. The search is linear, with at most kMergeIds
    // entries.
    for (int i = 0; i < a_pmerge->lIds; i++)
      if (strcasecmp(a_pmerge->apszId[i], szId) == 0) return OS_STS_SUCCESS;
    // A full table and a failed copy take the same error path.
    char* pszId = a_pmerge->lIds < kMergeIds ? strdup(szId) : nullptr;
    if (!pszId) {
      DBCLOG(OS_LOG_ERROR, "Out of Memory");
      Print("\r\nMore than %d merged ids\n", kMergeIds);
      return OS_STS_NOMEMORY;
    }
    // The id is recorded before "remove" is looked at, so a removed id also shuts out the same id
    // in documents merged later.
    a_pmerge->apszId[a_pmerge->lIds++] = pszId;
    char szRemove[kIdText];
    // What counts is that the attribute is there, not its value: only OS_STS_NOTFOUND keeps the
    // element, so even an overlong value removes it.
    if (NodeAttribute(posxml, "remove", szRemove, sizeof(szRemove)) != OS_STS_NOTFOUND) return OS_STS_SUCCESS;
    return TextAppend(&a_pmerge->dbctextKept, dbctextElement.psz, dbctextElement.sizetLength);
  });
  TextFree(&dbctextElement);
  FreeDocument(posxml);
  return eossts;
}

}  // namespace

// Replaces dbctextSource with the merged text under a single root. If reading or merging a
// document fails, dbctextSource is left as it was and the error is returned.
EOSSTS CDbcImpl::MergeSource(const char* a_szRoot) {
  Merge merge = {a_szRoot, strcmp(a_szRoot, "db") == 0, 0, nullptr, {nullptr, 0, 0, kSourceMax}};
  merge.apszId = (char**)calloc(kMergeIds, sizeof(char*));
  if (!merge.apszId) return OS_STS_NOMEMORY;
  EOSSTS eossts = MergeDocument(&merge, dbctextSource.psz, dbctextSource.sizetLength, "source");
  // With three includes the order is 2, 1, 0, so for an id found in several of them the last name
  // in the list wins, and the main source wins over them all.
  for (int i = lIncludes - 1; i >= 0 && eossts == OS_STS_SUCCESS; i--) {
    char szPath[kPath];
    char* pszText = nullptr;
    size_t sizetText = 0;
    // ReadWholeFile leaves pszText null when it fails, so the break below has nothing to free.
    if (!JoinPath(szPath, szSource, aszInclude[i]) ||
        ReadWholeFile(szPath, kSourceMax, true, &pszText, &sizetText) != OS_STS_SUCCESS) {
      DBCLOG(OS_LOG_ERROR, "Read failed...<%s>", aszInclude[i]);
      eossts = OS_STS_FAIL;
      break;
    }
    eossts = MergeDocument(&merge, pszText, sizetText, szPath);
    free(pszText);
  }
  if (eossts == OS_STS_SUCCESS) {
    DbcText dbctextMerged = {nullptr, 0, 0, kSourceMax};
    eossts = TextAppendf(&dbctextMerged, "<%s>\r\n", a_szRoot);
    // If no element was kept there is no text to add, and the result is an empty root.
    if (eossts == OS_STS_SUCCESS && merge.dbctextKept.psz)
      eossts = TextAppend(&dbctextMerged, merge.dbctextKept.psz, merge.dbctextKept.sizetLength);
    if (eossts == OS_STS_SUCCESS) eossts = TextAppendf(&dbctextMerged, "\r\n</%s>\r\n", a_szRoot);
    TextFree(&dbctextSource);
    // The merged text is handed over even if an append failed; from here it belongs to the object
    // and must not be freed here.
    dbctextSource = dbctextMerged;
  }
  for (int i = 0; i < merge.lIds; i++) free(merge.apszId[i]);
  free(merge.apszId);
  TextFree(&merge.dbctextKept);
  return eossts;
}

// Returns a document that the caller must release with FreeDocument, or null. On null the source
// may still be held, so the callers run ClearSource on that path as well.
COsXml* CDbcImpl::LoadStepSource(const char* a_szName, const char* a_szMergeRoot) {
  ClearSource();
  dbctextSource.sizetMax = kSourceMax;
  EOSSTS eossts = OpenSource(a_szName, true);
  if (eossts != OS_STS_SUCCESS) {
    DBCLOG(OS_LOG_ASSERT, "OpenSource failed...<%s>", a_szName);
    return nullptr;
  }
  // Without a merge root or without includes the source is loaded just as it was read.
  if (a_szMergeRoot && lIncludes > 0 && (eossts = MergeSource(a_szMergeRoot)) != OS_STS_SUCCESS) {
    DBCLOG(OS_LOG_ASSERT, "MergeDbSource failed...");
    return nullptr;
  }
  if (!dbctextSource.psz) return nullptr;
  return LoadDocument(dbctextSource.psz, dbctextSource.sizetLength, a_szName);
}
