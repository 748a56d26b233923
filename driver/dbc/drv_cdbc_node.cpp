// drv_cdbc_node.cpp: bounded reads of the loaded source documents.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "drv_cdbc_impl.h"
#include "os_coslog.h"

namespace dbc {

// Reads the name of the current node; failures of any kind become OS_STS_FAIL, so callers need to
// test for success only.
EOSSTS NodeName(COsXml* a_posxml, char* a_szName, size_t a_sizetName) {
  EOSSTS eossts = a_posxml->NodeGetName(a_szName, (int)a_sizetName);
  if (eossts != OS_STS_SUCCESS) {
    DBCLOG(OS_LOG_ERROR, "NodeGetName failed...%d", (int)eossts);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// Content that does not fit is an error, not cut short: a buffer of 64 bytes takes at most 63
// characters. a_szWhat is used only in the messages.
EOSSTS NodeText(COsXml* a_posxml, char* a_szText, size_t a_sizetText, const char* a_szWhat) {
  EOSSTS eossts = a_posxml->NodeGetContent(a_szText, (int)a_sizetText, false);
  if (eossts == OS_STS_NOMEMORY) {
    DBCLOG(OS_LOG_ERROR, "Text too long for <%s> (at most %u characters)...", a_szWhat, (unsigned)a_sizetText - 1);
    Print("\r\nText too long for <%s>\n", a_szWhat);
    return OS_STS_FAIL;
  }
  if (eossts != OS_STS_SUCCESS) {
    DBCLOG(OS_LOG_ERROR, "NodeGetContent failed...<%s>", a_szWhat);
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

EOSSTS NodeRaw(COsXml* a_posxml, DbcText* a_pdbctext) {
  int lOffset = 0, lSize = 0;
  // The first call gives the size, the second copies. The upper limit keeps lSize + 13 within an
  // int, as NodeGetContent takes its size as one; content of 100 characters gets a buffer of 113
  // bytes.
  if (a_posxml->NodeGetContentLocation(&lOffset, &lSize) != OS_STS_SUCCESS || lSize < 0 || lSize > INT_MAX - 16)
    return OS_STS_FAIL;
  size_t sizet = (size_t)lSize + 13;
  char* psz = (char*)malloc(sizet);
  if (!psz) return OS_STS_NOMEMORY;
  EOSSTS eossts = a_posxml->NodeGetContent(psz, (int)sizet, true);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(a_pdbctext, psz);
  free(psz);
  return eossts;
}

// Has three results that callers tell apart: success, OS_STS_FAIL for a value that is too long,
// and OS_STS_NOTFOUND, with an empty value, for any other failure.
EOSSTS NodeAttribute(COsXml* a_posxml, const char* a_szName, char* a_szValue, size_t a_sizetValue) {
  a_szValue[0] = '\0';
  EOSSTS eossts = a_posxml->NodeGetProperty(a_szName, a_szValue, (int)a_sizetValue);
  if (eossts == OS_STS_SUCCESS) return OS_STS_SUCCESS;
  if (eossts == OS_STS_NOMEMORY) {
    DBCLOG(OS_LOG_ERROR, "Attribute %s too long (at most %u characters)...", a_szName, (unsigned)a_sizetValue - 1);
    Print("\r\nAttribute %s too long\n", a_szName);
    return OS_STS_FAIL;
  }
  a_szValue[0] = '\0';
  return OS_STS_NOTFOUND;
}

COsXml* LoadDocument(const char* a_szText, size_t a_sizetText, const char* a_szWhat) {
  // DocumentLoad takes the length as an int, so a longer text is refused before the cast.
  if (a_sizetText > (size_t)INT_MAX) return nullptr;
  COsXml* posxml = new (std::nothrow) COsXml;
  if (!posxml) {
    DBCLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return nullptr;
  }
  // Room for about one element or attribute per 16 characters at once, so a
  // large source does not grow its tables step by step.
  size_t sizetIncrement = a_sizetText / 16;
  // 16000 characters give 1000; 1000 characters give 62, raised to 256; 2000000 give 125000,
  // lowered to 65536.
  posxml->SetAtomIncrement(sizetIncrement < 256 ? 256 : sizetIncrement > 65536 ? 65536 : (int)sizetIncrement);
  if (posxml->DocumentLoad(a_szText, (int)a_sizetText) != OS_STS_SUCCESS) {
    DBCLOG(OS_LOG_ASSERT, "DocumentLoad failed...<%s>", a_szWhat);
    delete posxml;
    return nullptr;
  }
  // Callers read the root's name right after loading, so the position is set before the document
  // is handed out.
  if (posxml->NodeRewind() != OS_STS_SUCCESS) {
    DBCLOG(OS_LOG_ASSERT, "NodeRewind failed...<%s>", a_szWhat);
    delete posxml;
    return nullptr;
  }
  return posxml;
}

// Counterpart of LoadDocument; null is allowed, since delete ignores it.
void FreeDocument(COsXml* a_posxml) { delete a_posxml; }

}  // namespace dbc
