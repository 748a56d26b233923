// dev_cdevtapir_freememory.cpp: the free memory a side's image-processing
// host reports (its own "passthroughrimexe" command "getfreememory"), read
// into a list of fixed capacity.
#include <cstdlib>
#include <cstring>

#include "dev_cdevtapir.h"
#include "dev_cdevtapir_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

namespace {

// Holds the longest names and status words compared here, such as "ecdocustomlearnfail" with 19
// characters and its terminator.
constexpr int DEV_FREEMEMORY_FIELDSIZE = 32;

// The device status of the reply's status word.
EDEVSTS StatusOfWord(const char* a_szWord) {
  if (strcmp(a_szWord, "success") == 0) return DEV_STS_SUCCESS;
  if (strcmp(a_szWord, "nomemory") == 0) return DEV_STS_LOWMEMORY;
  if (strcmp(a_szWord, "endofoutput") == 0) return DEV_STS_ENDOFOUTPUT;
  if (strcmp(a_szWord, "ecdocustomlearnfail") == 0) return DEV_STS_ECDOCUSTOMLEARNFAIL;
  // Unknown words land here, and so does the empty word that TapirParseFreeMemory substitutes for
  // an unreadable status.
  return DEV_STS_FAIL;
}

bool NameIs(COsXml* a_posxml, const char* a_szName) {
  char szName[DEV_FREEMEMORY_FIELDSIZE];
  return a_posxml->NodeGetName(szName, sizeof(szName)) == OS_STS_SUCCESS && strcmp(szName, a_szName) == 0;
}

// Every <freememory> below the cursor's <reportfreememory>, while the list has room.
void ReadValues(COsXml* a_posxml, OsMemList* a_posmemlist) {
  // This moves the cursor down and does not bring it back, so the caller has to push before and
  // pop after.
  if (a_posxml->NodeChild() != OS_STS_SUCCESS) return;
  do {
    // In this do-while loop, continue still evaluates the condition, so skipping an element moves
    // on to its sibling.
    if (!NameIs(a_posxml, "freememory")) continue;
    // Tested before the write, so the count never passes the capacity; the values already stored
    // are kept.
    if (a_posmemlist->u32Count >= (uint32_t)OS_MEMLIST_VALUES) {
      OSLOG(OS_LOG_ERROR, "getfreememory: more values than the list holds, the rest dropped...");
      return;
    }
    char szValue[DEV_FREEMEMORY_FIELDSIZE];
    if (a_posxml->NodeGetContent(szValue, sizeof(szValue), false) != OS_STS_SUCCESS) continue;
    // Text without leading digits converts to 0 and still takes a slot.
    a_posmemlist->ai64Value[a_posmemlist->u32Count++] = strtoll(szValue, nullptr, 10);
  } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
}

}  // namespace

EDEVSTS TapirParseFreeMemory(COsXml* a_posxml, const char* a_szReply, OsMemList* a_posmemlist) {
  // Reset first, so every failure leaves an empty list.
  a_posmemlist->u32Count = 0;
  if (!a_szReply || a_posxml->DocumentLoad(a_szReply) != OS_STS_SUCCESS || a_posxml->NodeChild() != OS_STS_SUCCESS ||
      !NameIs(a_posxml, "reportstatus"))
    return DEV_STS_FAIL;
  char szWord[DEV_FREEMEMORY_FIELDSIZE] = "";
  // The status is read one level down; the pop returns the cursor to "reportstatus", where the
  // sibling walk below has to start.
  a_posxml->NodePush();
  if (a_posxml->NodeChild() != OS_STS_SUCCESS || !NameIs(a_posxml, "status") ||
      a_posxml->NodeGetContent(szWord, sizeof(szWord), false) != OS_STS_SUCCESS)
    szWord[0] = '\0';
  a_posxml->NodePop();
  const EDEVSTS edevsts = StatusOfWord(szWord);
  if (edevsts != DEV_STS_SUCCESS) return edevsts;
  while (a_posxml->NodeSibling() == OS_STS_SUCCESS) {
    if (!NameIs(a_posxml, "reportfreememory")) continue;
    a_posxml->NodePush();
    // Values are appended, so several <reportfreememory> elements add up in one list.
    ReadValues(a_posxml, a_posmemlist);
    a_posxml->NodePop();
  }
  return DEV_STS_SUCCESS;
}

EDEVSTS CDevTapir::GetFreeMemory(const char* a_szSide, OsMemList* a_posmemlist) {
  if (!m_p || !a_posmemlist) return DEV_STS_FAIL;
  a_posmemlist->u32Count = 0;
  const EDBID_FIRMWARE edbidfirmware =
      a_szSide && strcmp(a_szSide, "flatbed") == 0 ? DB_ID_FIRMWARE_ENUM_FLATBED : DB_ID_FIRMWARE_ENUM_ADF;
  if (!m_p->HaveSide(edbidfirmware)) return DEV_STS_SUCCESS;
  m_p->StartCommand("passthroughrimexe");
  // The host's own command is nested inside passthroughrimexe and must be closed before it.
  m_p->m_posxmltask->StartCommand("getfreememory", 2);
  m_p->m_posxmltask->FinalizeCommand("getfreememory");
  m_p->FinishCommand("passthroughrimexe");
  const EDEVSTS edevsts = TapirParseFreeMemory(m_p->m_posxml, TapEntry(edbidfirmware, m_p->m_posxmltask), a_posmemlist);
  if (edevsts != DEV_STS_SUCCESS) OSLOG(OS_LOG_ERROR, "Tapir <getfreememory> failed...%d", (int)edevsts);
  return edevsts;
}
