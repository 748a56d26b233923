// Decoding Group 4 and JPEG images for the bitmap writer: the decoder a host
// registered, else the one the crash-report library offers by name.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_coslog.h"
#include "os_cosimage_impl.h"
#include "os_cosstring.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

const char kOfferedName[] = "OsImageDecompress";
const char kOfferedEntry[] = "<functionname>OsImageDecompress</functionname>";
// The decoded rows' temporary file in the log folder: this and six letters.
const char kDecodedPrefix[] = "osi";

// The crash-report library's decoder when its function list offers one. The
// function is resolved by its name in the loaded library: an address written
// in the list text is never called.
PFNOSIMAGEDECOMPRESS OfferedDecompressFunction() {
  if (!g_poscfg) return nullptr;
  const char* szList = g_poscfg->CrashhookGetReportFunctions();
  if (!szList || !strstr(szList, kOfferedEntry)) return nullptr;
  return reinterpret_cast<PFNOSIMAGEDECOMPRESS>(g_poscfg->CrashhookGetProc(kOfferedName));
}

// A new, empty, owner-only "osi" file of the log folder a_szLogDir (held
// through the session's descriptor when it is the session's), its path into
// a_szDecoded and the path the decoder is handed into a_szReach: the same
// file through the held folder's descriptor below the session's log folder,
// wherever that folder's name went. The held folder (the caller closes it
// once the decoder is done), or -1 when no file could be made.
int MakeDecodedFile(const char* a_szLogDir, char* a_szDecoded, size_t a_sizetDecoded, char* a_szReach,
                    size_t a_sizetReach) {
  if (!a_szLogDir || !a_szLogDir[0]) return -1;
  bool blInLog = false;
  const int iDir = OsLogFolderOpenDir(a_szLogDir, 0, 0, &blInLog);
  if (iDir < 0) return -1;
  char szMade[64];
  const int iFd = OsFsOpenFreshAt(iDir, kDecodedPrefix, O_WRONLY, 0600, szMade, sizeof(szMade));
  if (iFd >= 0) close(iFd);
  const size_t sizetDir = strlen(a_szLogDir);
  const char* szSlash = sizetDir && a_szLogDir[sizetDir - 1] != '/' ? "/" : "";
  const bool blNamed =
      iFd >= 0 && COsString::SStrPrintf(a_szDecoded, a_sizetDecoded, "%s%s%s", a_szLogDir, szSlash, szMade) >= 0 &&
      (blInLog ? COsString::SStrPrintf(a_szReach, a_sizetReach, "/proc/self/fd/%d/%s", iDir, szMade)
               : COsString::SStrPrintf(a_szReach, a_sizetReach, "%s", a_szDecoded)) >= 0;
  if (blNamed) return iDir;
  if (iFd >= 0) OsFsRemoveAt(iDir, szMade);
  close(iDir);
  a_szDecoded[0] = 0;
  return -1;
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
  char szReach[600] = "";
  const int iDir = MakeDecodedFile(szLogDir, szDecoded, sizeof(szDecoded), szReach, sizeof(szReach));
  if (iDir < 0) {
    OSLOG(OS_LOG_ASSERT, "decompression function failed...");
    return OS_STS_FAIL;
  }
  const uint32_t u32Compressed = m_u32ImageSize;
  const EOSSTS eossts = m_pfnDecompress(m_pvDecompressContext, m_szSource, m_u32ImageSize, m_eosimagecompression,
                                        m_eosimageformat, m_u32Width, m_u32Height, szReach, &m_u32ImageSize);
  close(iDir);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ASSERT, "decompression function failed...");
    RemoveFile(szDecoded);
    m_u32ImageSize = u32Compressed;
    return eossts;
  }
  if (strlen(szDecoded) + 1 > a_sizetDecoded) {
    OSLOG(OS_LOG_ASSERT, "decompression function failed...");
    RemoveFile(szDecoded);
    m_u32ImageSize = u32Compressed;
    return OS_STS_FAIL;
  }
  memcpy(a_szDecoded, szDecoded, strlen(szDecoded) + 1);
  return OS_STS_SUCCESS;
}
