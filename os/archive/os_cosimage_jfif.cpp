// The JFIF writer: the JPEG stream is copied as it is, into a mapped block
// (whose header is then read back, so the description becomes the file's) or
// through a plain file.
#include <fcntl.h>
#include <unistd.h>

#include "os_coslog.h"
#include "os_cosimage_impl.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_fs.h"

namespace {

constexpr unsigned long kJfifKeptViewBytes = 2048;

// Writes the stream into a_szWrite, opened as itself.
EOSSTS WriteJfifFile(COsImageImpl* a_pimpl, void** a_ppvSource, const char* a_szWrite, unsigned long a_ulDataOffset) {
  EOSSTS eossts = OS_STS_FAIL;
  const int iFd = COsImageImpl::OpenFile(a_szWrite, O_RDWR | O_TRUNC, OS_FSFILE_CREATE | OS_FSFILE_OWN);
  if (iFd < 0) {
    OSLOG(OS_LOG_ASSERT, "Open failed...<%s>", a_szWrite);
  } else {
    eossts = a_pimpl->CopyToFile(a_ppvSource, a_ulDataOffset, iFd, a_pimpl->m_u32ImageSize);
    close(iFd);
  }
  a_pimpl->m_blKept = false;
  return eossts == OS_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL;
}

// Writes the stream into a block of a_szWrite and reads its header back
// through the kept view (the parser logs why it cannot); with keep the view
// of the file's first bytes stays.
EOSSTS WriteJfifBlock(COsImageImpl* a_pimpl, void** a_ppvSource, const char* a_szWrite, bool a_blTemporary,
                      bool a_blKeep, unsigned long a_ulDataOffset) {
  void* pvOutput =
      g_posmem ? g_posmem->SharedAlloc(a_blTemporary ? OS_SHAREDALLOC_CREATETEMPORARY : OS_SHAREDALLOC_CREATE,
                                       a_szWrite, a_pimpl->m_u32ImageSize, 0, kJfifKeptViewBytes, OS_SHAREDLOCK_NONE,
                                       a_blKeep ? 0 : OS_SHAREDFLAG_TRUNCATE, __FILE__, __LINE__, nullptr)
               : nullptr;
  if (!pvOutput) {
    OSLOG(OS_LOG_ASSERT, "OsMemSharedAlloc failed...");
    return OS_STS_FAIL;
  }
  EOSSTS eossts = a_pimpl->CopyToBlock(a_ppvSource, a_ulDataOffset, &pvOutput, 0, a_pimpl->m_u32ImageSize);
  if (eossts == OS_STS_SUCCESS) {
    COsImageImpl::ReleaseBlock(&a_pimpl->m_pvKept);
    a_pimpl->m_pvKept = pvOutput;
    pvOutput = nullptr;
    eossts = a_pimpl->ParseJfifHeader();
    if (eossts == OS_STS_SUCCESS && a_blKeep && !COsImageImpl::MoveView(&a_pimpl->m_pvKept, 0, kJfifKeptViewBytes))
      eossts = OS_STS_FAIL;
    if (eossts != OS_STS_SUCCESS || !a_blKeep) {
      pvOutput = a_pimpl->m_pvKept;
      a_pimpl->m_pvKept = nullptr;
    }
  }
  COsImageImpl::ReleaseBlock(&pvOutput);
  a_pimpl->m_blKept = eossts == OS_STS_SUCCESS && a_blKeep;
  return eossts == OS_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL;
}

}  // namespace

EOSSTS COsImageImpl::CreateJfif(const char* a_szFilename, bool a_blTemporary, bool a_blKeep, bool a_blPlainFile,
                                unsigned long a_ulDataOffset) {
  if (!a_szFilename || !m_u32Width || !m_u32Height || !m_u32ImageSize || !m_u32Resolution || !m_eosimageformat ||
      !m_eosimagecompression || !m_szSource[0]) {
    OSLOG(OS_LOG_ASSERT, "Parse data has a problem, something is missing from <reportimage>...");
    return OS_STS_FAIL;
  }
  if (a_blPlainFile && (a_blTemporary || a_blKeep)) {
    OSLOG(OS_LOG_ASSERT, "Flag error...");
    return OS_STS_FAIL;
  }
  m_u32PageStart = 0;
  void* pvSource = OpenSource(a_ulDataOffset, m_u32ImageSize);
  if (!pvSource) return OS_STS_FAIL;
  // A temporary output goes with its block under its own name; any other is
  // written under a temporary name and renamed once complete.
  char szWrite[512];
  COsString::SStrCpy(szWrite, sizeof(szWrite), a_szFilename);
  if (!a_blTemporary && ReserveOutput(a_szFilename, szWrite, sizeof(szWrite)) != OS_STS_SUCCESS) {
    ReleaseBlock(&pvSource);
    return OS_STS_FAIL;
  }
  EOSSTS eossts = a_blPlainFile ? WriteJfifFile(this, &pvSource, szWrite, a_ulDataOffset)
                                : WriteJfifBlock(this, &pvSource, szWrite, a_blTemporary, a_blKeep, a_ulDataOffset);
  ReleaseBlock(&pvSource);
  if (a_blTemporary) return eossts;
  if (eossts != OS_STS_SUCCESS) {
    RemoveFile(szWrite);
    return eossts;
  }
  if (PublishOutput(szWrite, a_szFilename) != OS_STS_SUCCESS) {
    ReleaseBlock(&m_pvKept);
    m_blKept = false;
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}
