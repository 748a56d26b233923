// COsImage: the public operations, each forwarding to the private part.
#include "os_cosimage.h"

#include <cstdlib>
#include <new>

#include "os_coslog.h"
#include "os_cosimage_impl.h"

// Expands to a bare if that returns ret from the calling method, so it must be the first statement
// there, ahead of any use of m_posimageimpl. The pointer is null when the constructor could not
// get its memory.
#define IMAGEIMPL_CHECK(ret) \
  if (OSSTATEMISSING(m_posimageimpl, OS_LOG_ASSERT, "m_posimageimpl is null...")) return ret;
// The same guard for methods without a result: the caller gets no status, only the log line.
#define IMAGEIMPL_CHECK_VOID() \
  if (OSSTATEMISSING(m_posimageimpl, OS_LOG_ASSERT, "m_posimageimpl is null...")) return;

// Running out of memory throws nothing here: the object exists with a null pointer, and the
// failure shows in the first operation called.
COsImage::COsImage() : m_posimageimpl(nullptr) {
  // Zero-filled: every field of the private part starts empty.
  COsImageImpl* p = static_cast<COsImageImpl*>(calloc(1, sizeof(COsImageImpl)));
  if (!p) {
    OSLOG(OS_LOG_ERROR, "OsMemNew failed...");
    return;
  }
  // calloc runs no constructor, so Construct does that work, and the pointer is stored only once
  // it has finished.
  p->Construct();
  m_posimageimpl = p;
}

COsImage::~COsImage() {
  if (!m_posimageimpl) return;
  if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posimageimpl);
  // Destruct has to come before free, which runs no destructor; the block came from calloc, so
  // delete would not match it.
  m_posimageimpl->Destruct();
  free(m_posimageimpl);
  m_posimageimpl = nullptr;
}

EOSSTS COsImage::Create(const char* a_szFilename, const char* a_szReportImage, bool a_blTemporary, bool a_blKeep,
                        EOSIMAGEFILEFORMAT a_eosimagefileformat, EOSIMAGEMULTIPAGE a_eosimagemultipage,
                        bool a_blPlainFile, bool a_blIcc, unsigned long a_ulDataOffset, const char* a_szCertificate,
                        const char* a_szCertificatePassword, const char* a_szEncryption, bool a_blSignConfigured) {
  IMAGEIMPL_CHECK(OS_STS_FAIL);
  return m_posimageimpl->Create(a_szFilename, a_szReportImage, a_blTemporary, a_blKeep, a_eosimagefileformat,
                                a_eosimagemultipage, a_blPlainFile, a_blIcc, a_ulDataOffset, a_szCertificate,
                                a_szCertificatePassword, a_szEncryption, a_blSignConfigured);
}

void COsImage::Close(bool a_blDeleteSource, bool a_blDeleteOutput, bool a_blOnlyCloseFile) {
  IMAGEIMPL_CHECK_VOID();
  m_posimageimpl->Close(a_blDeleteSource, a_blDeleteOutput, a_blOnlyCloseFile);
}

void COsImage::SetMetadata(char* a_szMetadata) {
  IMAGEIMPL_CHECK_VOID();
  m_posimageimpl->SetMetadata(a_szMetadata);
}

void COsImage::RegisterDecompressionFunction(void* a_pvContext, PFNOSIMAGEDECOMPRESS a_pfnDecompress) {
  IMAGEIMPL_CHECK_VOID();
  // Only the two pointers are kept, and a later call replaces both. The context must therefore
  // stay valid for as long as the decoder can be called.
  m_posimageimpl->m_pvDecompressContext = a_pvContext;
  m_posimageimpl->m_pfnDecompress = a_pfnDecompress;
}

EOSSTS COsImage::Open(const char* a_szFilename, char* a_szReportImage, unsigned long a_sizetReportImage,
                      EOSIMAGEFILEFORMAT* a_peosimagefileformat) {
  IMAGEIMPL_CHECK(OS_STS_FAIL);
  return m_posimageimpl->Open(a_szFilename, a_szReportImage, a_sizetReportImage, a_peosimagefileformat);
}

EOSSTS COsImage::GetHeaderData(void* a_pvHeader, unsigned long a_sizetHeader, unsigned long* a_pvTransferred) {
  IMAGEIMPL_CHECK(OS_STS_FAIL);
  return m_posimageimpl->GetHeaderData(a_pvHeader, a_sizetHeader, a_pvTransferred);
}

// For reading in pieces: with 100000 image bytes and a 65536-byte buffer, offset 0 gives 65536
// bytes and offset 65536 the remaining 34464.
EOSSTS COsImage::GetImageData(void* a_pvData, unsigned long a_sizetOffset, unsigned long a_sizetBytes,
                              unsigned long* a_pvTransferred) {
  IMAGEIMPL_CHECK(OS_STS_FAIL);
  return m_posimageimpl->GetImageData(a_pvData, a_sizetOffset, a_sizetBytes, a_pvTransferred);
}

// Works on the image held, so it has to run before Close releases the view.
EOSSTS COsImage::Save(const char* a_szFilename) {
  IMAGEIMPL_CHECK(OS_STS_FAIL);
  return m_posimageimpl->Save(a_szFilename);
}

#undef IMAGEIMPL_CHECK
#undef IMAGEIMPL_CHECK_VOID
