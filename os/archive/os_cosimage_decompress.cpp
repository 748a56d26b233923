// Decoding Group 4 and JPEG images for the bitmap writer: the decoder a host
// registered, else the one the crash-report library offers by name.
#include <cstring>

#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_coslog.h"
#include "os_cosfile.h"
#include "os_cosimage_impl.h"
#include "os_logfolder.h"

namespace {

const char kOfferedName[] = "OsImageDecompress";
const char kOfferedEntry[] = "<functionname>OsImageDecompress</functionname>";

// The crash-report library's decoder when its function list offers one. The
// function is resolved by its name in the loaded library: an address written
// in the list text is never called.
PFNOSIMAGEDECOMPRESS OfferedDecompressFunction() {
  if (!g_poscfg) return nullptr;
  const char* szList = g_poscfg->CrashhookGetReportFunctions();
  if (!szList || !strstr(szList, kOfferedEntry)) return nullptr;
  return reinterpret_cast<PFNOSIMAGEDECOMPRESS>(g_poscfg->CrashhookGetProc(kOfferedName));
}

}  // namespace

EOSSTS COsImageImpl::Decompress(char* a_szDecoded, unsigned long a_sizetDecoded) {
  if (!a_szDecoded || !a_sizetDecoded) return OS_STS_FAIL;
  a_szDecoded[0] = 0;
  if (!m_pfnDecompress) {
    // The list is searched once per object; without a decoder every later
    // compressed image fails at once.
    if (m_blFunctionListSearched) {
      OSLOG(OS_LOG_ASSERT, "no compression function registered...");
      return OS_STS_FAIL;
    }
    m_blFunctionListSearched = true;
    m_pfnDecompress = OfferedDecompressFunction();
    m_pvDecompressContext = nullptr;
    if (!m_pfnDecompress) {
      OSLOG(OS_LOG_ERROR, "no compression function registered...");
      return OS_STS_FAIL;
    }
  }
  const char* szLogDir = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY) : nullptr;
  char szDecoded[512] = "";
  if (!szLogDir || !szLogDir[0] ||
      COsFile::GetTempName(szLogDir, szDecoded, "osi", sizeof(szDecoded)) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "decompression function failed...");
    return OS_STS_FAIL;
  }
  // The function writes the file it is named: in the held log folder, it is
  // named through the folder's descriptor.
  char szReach[600];
  if (!OsLogFolderReach(szDecoded, szReach, sizeof(szReach))) {
    COsFile::Delete(szDecoded, OS_FILETYPE_FILE, 0, false);
    return OS_STS_FAIL;
  }
  const uint32_t u32Compressed = m_u32ImageSize;
  const EOSSTS eossts = m_pfnDecompress(m_pvDecompressContext, m_szSource, m_u32ImageSize, m_eosimagecompression,
                                        m_eosimageformat, m_u32Width, m_u32Height, szReach, &m_u32ImageSize);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "decompression function failed...");
    COsFile::Delete(szDecoded, OS_FILETYPE_FILE, 0, false);
    m_u32ImageSize = u32Compressed;
    return eossts;
  }
  if (strlen(szDecoded) + 1 > a_sizetDecoded) {
    OSLOG(OS_LOG_ASSERT, "decompression function failed...");
    COsFile::Delete(szDecoded, OS_FILETYPE_FILE, 0, false);
    m_u32ImageSize = u32Compressed;
    return OS_STS_FAIL;
  }
  memcpy(a_szDecoded, szDecoded, strlen(szDecoded) + 1);
  return OS_STS_SUCCESS;
}
