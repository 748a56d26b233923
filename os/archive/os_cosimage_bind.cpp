// Construction: the configuration values and the PDF/raster library bindings.
#include <cstdlib>
#include <cstring>

#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_cosimage_impl.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"

namespace {

#define OS_PDFRAS_NAME(name) #name,
const char* const s_aszWriterEntries[OS_PDFRAS_WRITER_COUNT] = {OS_PDFRAS_WRITER_ENTRIES(OS_PDFRAS_NAME)};
const char* const s_aszReaderEntries[OS_PDFRAS_READER_COUNT] = {OS_PDFRAS_READER_ENTRIES(OS_PDFRAS_NAME)};
#undef OS_PDFRAS_NAME

// One library and what binding it needs.
struct PdfrasLibrary {
  const char* szFile;          // the library's file name
  const char* szNotFound;      // debug line when it does not load
  const char* szIncomplete;    // debug line when an entry point is missing
  const char* const* aszEntries;
  int iEntries;
  bool blListOnFailure;        // log every entry point's address when one is missing
};

const PdfrasLibrary s_pdfrasReader = {"libpdfras_reader.so", "pdfras_reader not found...<%s>",
                                      "failed to load all PDF/raster reader functions...", s_aszReaderEntries,
                                      OS_PDFRAS_READER_COUNT, false};
const PdfrasLibrary s_pdfrasWriter = {"libpdfras_writer.so", "pdfras_writer not found...<%s>",
                                      "failed to load all PDF/raster writer functions...", s_aszWriterEntries,
                                      OS_PDFRAS_WRITER_COUNT, true};

// A main-section key as strtol (base 0) reads it; 0 without a configuration.
long ConfigLong(unsigned a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  return sz ? strtol(sz, COsCfg::GetThrowAwayPointer(), 0) : 0;
}

// ForcePdfRasterSupported: 1 binds, 2 binds while QVM_TWAINPROTOCOL is set.
bool PdfrasWanted() {
  switch (ConfigLong(OS_CFGTAG_FORCE_PDFRASTERSUPPORTED)) {
    case 1:
      return true;
    case 2: {
      char szProtocol[16] = "";
      // A value too long for the buffer is still a value.
      return COsCfg::GetEnv("QVM_TWAINPROTOCOL", "", sizeof(szProtocol), szProtocol) == OS_STS_NOMEMORY ||
             szProtocol[0] != 0;
    }
    default:
      return false;
  }
}

// The library's path below the installation: SystemDirectory, ModelDirectory,
// "lib", "pdfras". Never the working directory: whoever controls the current
// folder would otherwise run code in the driver. Empty when it is not an
// absolute path.
void LibraryPath(char* a_szPath, size_t a_sizetPath, const char* a_szFile) {
  const char* szSystem = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY) : nullptr;
  const char* szModel = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY) : nullptr;
  COsFile::PathSet(a_szPath, a_sizetPath, szSystem ? szSystem : "");
  for (const char* szPart : {szModel ? szModel : "", "lib", "pdfras", a_szFile})
    COsFile::PathAppend(a_szPath, a_sizetPath, szPart);
  if (a_szPath[0] != '/') a_szPath[0] = 0;
}

// Loads the library into *a_pposfile and binds every entry point into
// a_apvEntries, or none: on any failure the object is deleted and the
// entries cleared.
void BindLibrary(const PdfrasLibrary& a_library, COsFile** a_pposfile, void** a_apvEntries) {
  char szPath[512];
  LibraryPath(szPath, sizeof(szPath), a_library.szFile);
  // Kept mapped after the object goes: the writer comes with one object per image.
  if (!szPath[0] ||
      (*a_pposfile)->SharedLibraryLoad(szPath, OS_FILEOPEN_CREATE, nullptr, OS_SHAREFLAG_NODELETE) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_DEBUG, a_library.szNotFound, szPath);
    OSMEMDELETE(*a_pposfile);
    return;
  }
  bool blAll = true;
  for (int ii = 0; ii < a_library.iEntries; ii++) {
    a_apvEntries[ii] =
        (*a_pposfile)->SharedLibraryGetProc(a_library.aszEntries[ii], OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE);
    if (!a_apvEntries[ii]) blAll = false;
  }
  if (blAll) return;
  OSLOG(OS_LOG_DEBUG, "%s", a_library.szIncomplete);
  if (a_library.blListOnFailure && OSLOGDEBUG()) {
    for (int ii = 0; ii < a_library.iEntries; ii++) {
      // The name padded with dots to 40 characters, then the address.
      char szName[64] = "";
      COsString::SStrCpy(szName, sizeof(szName), a_library.aszEntries[ii]);
      size_t sizet = strlen(szName);
      while (sizet < 40) szName[sizet++] = '.';
      szName[sizet] = 0;
      OSLOG(OS_LOG_DEBUG, "%s%p", szName, a_apvEntries[ii]);
    }
  }
  OSMEMDELETE(*a_pposfile);
  memset(a_apvEntries, 0, sizeof(void*) * (size_t)a_library.iEntries);
}

}  // namespace

void COsImageImpl::Construct() {
  m_lChunkSize = ConfigLong(OS_CFGTAG_FORCE_FILECHUNKSIZE);
  m_lBitmapWidth = ConfigLong(OS_CFGTAG_FORCE_BITMAPWIDTH);
  m_posfile = OSMEMNEW(COsFile);
  if (!PdfrasWanted()) return;

  m_posfilePdfReader = OSMEMNEW(COsFile);
  m_posfilePdfWriter = OSMEMNEW(COsFile);
  if (!m_posfilePdfReader || !m_posfilePdfWriter) {
    OSMEMDELETE(m_posfilePdfReader);
    OSMEMDELETE(m_posfilePdfWriter);
    return;
  }
  BindLibrary(s_pdfrasReader, &m_posfilePdfReader, m_apvPdfReader);
  BindLibrary(s_pdfrasWriter, &m_posfilePdfWriter, m_apvPdfWriter);
}

void COsImageImpl::Destruct() {
  ReleaseBlock(&m_pvKept);
  ReleaseBlock(&m_pvOutput);
  CloseOutputFile();
  OSMEMDELETE(m_posfilePdfReader);
  OSMEMDELETE(m_posfilePdfWriter);
  OSMEMFREE(m_szMetadata);
  m_szMetadata = nullptr;
  OSMEMDELETE(m_posfile);
}
