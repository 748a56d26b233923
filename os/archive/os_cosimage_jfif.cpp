// The JFIF writer: the JPEG stream is copied as it is, into a mapped block
// (whose header is then read back, so the description becomes the file's) or
// through a plain file.
#include <unistd.h>

#include "os_coslog.h"
#include "os_cosfile.h"
#include "os_cosimage_impl.h"
#include "os_cosmem.h"

namespace {
constexpr unsigned long kKeptViewBytes = 2048;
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

  if (a_blPlainFile) {
    COsFile* posfile = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsFile);
    if (!posfile) {
      OSLOG(OS_LOG_ASSERT, "OsMemNew failed...<%s>", a_szFilename);
      ReleaseBlock(&pvSource);
      return OS_STS_FAIL;
    }
    const bool blExisted = access(a_szFilename, F_OK) == 0;
    EOSSTS eossts = posfile->Open(a_szFilename, OS_FILEOPEN_ALWAYS, OS_FILEACCESS_READWRITE, OS_FILESHARE_READ);
    if (eossts != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ASSERT, "Open failed...<%s>", a_szFilename);
    } else {
      eossts = CopyToFile(&pvSource, a_ulDataOffset, posfile, m_u32ImageSize);
      // An older, longer file must not keep its tail after the stream.
      if (eossts == OS_STS_SUCCESS) eossts = posfile->SetEndOfFile();
      posfile->Close();
      if (eossts != OS_STS_SUCCESS && !blExisted) COsFile::Delete(a_szFilename, OS_FILETYPE_FILE, 0, false);
    }
    OSMEMDELETE(posfile);
    ReleaseBlock(&pvSource);
    m_blKept = false;
    return eossts == OS_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL;
  }

  void* pvOutput = g_posmem ? g_posmem->SharedAlloc(a_blTemporary ? OS_SHAREDALLOC_CREATETEMPORARY : OS_SHAREDALLOC_CREATE,
                                                    a_szFilename, m_u32ImageSize, 0, kKeptViewBytes, OS_SHAREDLOCK_NONE,
                                                    a_blKeep ? 0 : OS_SHAREDFLAG_TRUNCATE, __FILE__, __LINE__, nullptr)
                            : nullptr;
  if (!pvOutput) {
    OSLOG(OS_LOG_ASSERT, "OsMemSharedAlloc failed...");
    ReleaseBlock(&pvSource);
    return OS_STS_FAIL;
  }
  EOSSTS eossts = CopyToBlock(&pvSource, a_ulDataOffset, &pvOutput, 0, m_u32ImageSize);
  ReleaseBlock(&pvSource);
  if (eossts == OS_STS_SUCCESS) {
    // The header parser reads the kept view: the description becomes the
    // file's own (it has logged why when it cannot read it).
    ReleaseBlock(&m_pvKept);
    m_pvKept = pvOutput;
    pvOutput = nullptr;
    eossts = ParseJfifHeader();
    if (eossts == OS_STS_SUCCESS && a_blKeep && !MoveView(&m_pvKept, 0, kKeptViewBytes)) eossts = OS_STS_FAIL;
    if (eossts != OS_STS_SUCCESS || !a_blKeep) {
      pvOutput = m_pvKept;
      m_pvKept = nullptr;
    }
  }
  ReleaseBlock(&pvOutput);
  if (eossts != OS_STS_SUCCESS) {
    // A half-written file is nobody's: the call created it.
    if (!a_blTemporary) COsFile::Delete(a_szFilename, OS_FILETYPE_FILE, 0, false);
    m_blKept = false;
    return OS_STS_FAIL;
  }
  m_blKept = a_blKeep;
  return OS_STS_SUCCESS;
}
