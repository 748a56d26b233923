// pdfras_writer.cpp: libpdfras_writer.so, the twenty entry points of the
// PDF/raster writer (the interface is the image code's own header,
// os/archive/pdfras/os_pdfras_api.h). Each encoder keeps what it was told
// (settings, pages and their strips, XMP, encryption, signer) and every call
// is traced to QVM_PDFRAS_TRACE (passwords only as "set" or "empty"); the
// document is written by pdfras_document.cpp when it ends. Password
// encryption is applied; public-key encryption and signatures are recorded
// (state and trace) but not applied, so such a document is written
// unencrypted and unsigned.
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "pdfras_state.h"

// Hosts take an encoder through fixed steps: create it, set resolution, format and compression,
// start a page, write its strips and XMP, end it, and at last end the document. Those three
// settings are only stored when set; pdfr_encoder_start_page checks them and copies them into the
// new page, so pages already begun keep theirs. An open page is the last one in m_pages, and the
// calls that close it go through EndPage. Pools live apart, in a list under s_mutex, until an
// encoder whose platform table names them is destroyed or the library unloads.
struct PdfrMemPool {
  const PdfrPlatform* m_pplatform;  // the table it was made for (compared only)
};

namespace {

// Guards the serial counter and the pool list, which encoders on different threads share. An
// encoder has no lock of its own, so its calls must not overlap.
std::mutex s_mutex;
unsigned s_uSerial;                   // numbers encoders and pools in the trace
std::vector<PdfrMemPool*>* s_ppools;  // pools not yet released

// The pools an exiting host never released go with the library.
__attribute__((destructor)) void PdfrUnload() {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (!s_ppools) return;
  for (PdfrMemPool* p : *s_ppools) delete p;
  delete s_ppools;
  s_ppools = nullptr;
}

unsigned NextSerial() {
  std::lock_guard<std::mutex> lock(s_mutex);
  // Counting starts at 1, as the trace prints 0 for a null encoder.
  return ++s_uSerial;
}

void ReleasePool(PdfrMemPool* a_ppool) {
  if (!a_ppool) return;
  std::lock_guard<std::mutex> lock(s_mutex);
  if (!s_ppools) return;
  // Only a pool found in the list is deleted, so a pointer this library did not make, or a pool
  // already released through another encoder with the same table, is left alone.
  for (size_t i = 0; i < s_ppools->size(); i++) {
    if ((*s_ppools)[i] == a_ppool) {
      delete a_ppool;
      s_ppools->erase(s_ppools->begin() + (long)i);
      return;
    }
  }
}

const char* Said(const char* a_sz) { return a_sz && *a_sz ? "set" : "empty"; }
const char* Text(const char* a_sz) { return a_sz ? a_sz : "(null)"; }

PdfrEncoder* NewEncoder(int a_iApiLevel, const PdfrPlatform* a_pplatform) {
  if (a_iApiLevel != PDFR_API_LEVEL || !a_pplatform) return nullptr;
  PdfrEncoder* penc = new (std::nothrow) PdfrEncoder();
  if (!penc) return nullptr;
  // The table is copied, so later changes to the host's own have no effect here. A pool has to be
  // in it by now for pdfr_encoder_destroy to release it.
  penc->m_platform = *a_pplatform;
  penc->m_uSerial = NextSerial();
  return penc;
}

// Bitonal pages may be raw or Group 4, gray8 and rgb24 pages raw or JPEG; the 16-bit formats are
// refused with any compression. ImageDict relies on this when it writes 8 bits for all that is not
// bitonal.
bool ValidPage(PdfrPixelFormat a_format, PdfrCompression a_compression) {
  switch (a_compression) {
    case PDFR_UNCOMPRESSED: return a_format == PDFR_BITONAL || a_format == PDFR_GRAY8 || a_format == PDFR_RGB24;
    case PDFR_JPEG: return a_format == PDFR_GRAY8 || a_format == PDFR_RGB24;
    case PDFR_CCITTG4: return a_format == PDFR_BITONAL;
  }
  return false;
}

// Closes the open page: it must hold rows (raw pages whole rows). A page
// that cannot be ended is dropped and marks the document broken, so a
// document never lacks a page its host began.
int EndPage(PdfrEncoder& a_enc) {
  if (!a_enc.m_blPageOpen) return PDFR_ERR_STATE;
  a_enc.m_blPageOpen = false;
  const PdfrPage& page = a_enc.m_pages.back();
  // Compressed data cannot be measured against its rows, so there only the row count is tested. A
  // raw bitonal page 10 pixels wide with 5 rows must hold 2 * 5 = 10 bytes.
  if (page.m_iRows > 0 && (page.m_compression != PDFR_UNCOMPRESSED ||
                           page.m_strData.size() == PdfrRowBytes(page.m_format, page.m_iWidth) * (size_t)page.m_iRows))
    return PDFR_OK;
  a_enc.m_pages.pop_back();
  a_enc.m_blBroken = true;
  return PDFR_ERR_STATE;
}

}  // namespace

size_t PdfrRowBytes(PdfrPixelFormat a_format, int a_iWidth) {
  const size_t uWidth = a_iWidth > 0 ? (size_t)a_iWidth : 0;
  switch (a_format) {
    // Rounds up to whole bytes: 8 pixels take 1 byte, 10 take (10 + 7) / 8 = 2.
    case PDFR_BITONAL: return (uWidth + 7) / 8;
    case PDFR_GRAY8: return uWidth;
    case PDFR_GRAY16: return 2 * uWidth;
    case PDFR_RGB24: return 3 * uWidth;
    case PDFR_RGB48: return 6 * uWidth;
  }
  return 0;
}

const char* PdfrFormatName(PdfrPixelFormat a_format) {
  switch (a_format) {
    case PDFR_BITONAL: return "bw1";
    case PDFR_GRAY8: return "gray8";
    case PDFR_GRAY16: return "gray16";
    case PDFR_RGB24: return "rgb24";
    case PDFR_RGB48: return "rgb48";
  }
  return "unknown";
}

const char* PdfrCompressionName(PdfrCompression a_compression) {
  switch (a_compression) {
    case PDFR_UNCOMPRESSED: return "none";
    case PDFR_JPEG: return "jpeg";
    case PDFR_CCITTG4: return "group4";
  }
  return "unknown";
}

extern "C" {

PdfrDigitalSignature* pdfr_encoder_get_digitalsignature(PdfrEncoder* enc) {
  PdfrTrace("pdfr_encoder_get_digitalsignature enc=%u signed=%d", enc ? enc->m_uSerial : 0u,
            enc && enc->m_blSigned ? 1 : 0);
  // The pointer leads into the encoder, so it must not be used after pdfr_encoder_destroy. An
  // unsigned encoder gives null, which the setters below accept and ignore.
  return enc && enc->m_blSigned ? &enc->m_signature : nullptr;
}

void pdfr_digitalsignature_set_contactinfo(PdfrDigitalSignature* sig, const char* text) {
  PdfrTrace("pdfr_digitalsignature_set_contactinfo <%s>", Text(text));
  // A null text clears the field, since a std::string must not be assigned from null; the other
  // three setters do the same.
  if (sig) sig->m_strContactInfo = text ? text : "";
}

void pdfr_digitalsignature_set_location(PdfrDigitalSignature* sig, const char* text) {
  PdfrTrace("pdfr_digitalsignature_set_location <%s>", Text(text));
  if (sig) sig->m_strLocation = text ? text : "";
}

void pdfr_digitalsignature_set_name(PdfrDigitalSignature* sig, const char* text) {
  PdfrTrace("pdfr_digitalsignature_set_name <%s>", Text(text));
  if (sig) sig->m_strName = text ? text : "";
}

void pdfr_digitalsignature_set_reason(PdfrDigitalSignature* sig, const char* text) {
  PdfrTrace("pdfr_digitalsignature_set_reason <%s>", Text(text));
  if (sig) sig->m_strReason = text ? text : "";
}

PdfrEncoder* pdfr_encoder_create(int apiLevel, const PdfrPlatform* platform) {
  PdfrEncoder* penc = NewEncoder(apiLevel, platform);
  PdfrTrace("pdfr_encoder_create level=%d enc=%u", apiLevel, penc ? penc->m_uSerial : 0u);
  return penc;
}

PdfrEncoder* pdfr_signed_encoder_create(int apiLevel, const PdfrPlatform* platform, const char* certFile,
                                        const char* password) {
  PdfrEncoder* penc = certFile && *certFile ? NewEncoder(apiLevel, platform) : nullptr;
  if (penc) {
    penc->m_blSigned = true;
    penc->m_strCertFile = certFile;
    // Keeps only whether a password was given, not the password.
    penc->m_blCertPassword = password && *password;
  }
  PdfrTrace("pdfr_signed_encoder_create level=%d cert=<%s> password=%s enc=%u", apiLevel, Text(certFile),
            Said(password), penc ? penc->m_uSerial : 0u);
  return penc;
}

void pdfr_encoder_set_creator(PdfrEncoder* enc, const char* creator) {
  PdfrTrace("pdfr_encoder_set_creator enc=%u <%s>", enc ? enc->m_uSerial : 0u, Text(creator));
  if (enc) enc->m_strCreator = creator ? creator : "";
}

// Nothing is checked here: a bad value shows up as PDFR_ERR_STATE at the next
// pdfr_encoder_start_page.
void pdfr_encoder_set_resolution(PdfrEncoder* enc, double xdpi, double ydpi) {
  PdfrTrace("pdfr_encoder_set_resolution enc=%u %g %g", enc ? enc->m_uSerial : 0u, xdpi, ydpi);
  if (enc) {
    enc->m_dXdpi = xdpi;
    enc->m_dYdpi = ydpi;
  }
}

// Format and compression can be set in either order, since only pdfr_encoder_start_page tests the
// pair.
void pdfr_encoder_set_pixelformat(PdfrEncoder* enc, PdfrPixelFormat format) {
  PdfrTrace("pdfr_encoder_set_pixelformat enc=%u %d", enc ? enc->m_uSerial : 0u, (int)format);
  if (enc) enc->m_format = format;
}

void pdfr_encoder_set_compression(PdfrEncoder* enc, PdfrCompression compression) {
  PdfrTrace("pdfr_encoder_set_compression enc=%u %d", enc ? enc->m_uSerial : 0u, (int)compression);
  if (enc) enc->m_compression = compression;
}

// Ends a page still open first; if that fails, its error is returned and no new page begins. A
// broken document still takes further pages, but pdfr_encoder_end_document will refuse it.
int pdfr_encoder_start_page(PdfrEncoder* enc, int width) {
  int iStatus = PDFR_OK;
  if (!enc || width <= 0) {
    iStatus = PDFR_ERR_ARGUMENT;
  } else if (enc->m_blEnded || !(enc->m_dXdpi > 0) || !(enc->m_dYdpi > 0) ||
             !ValidPage(enc->m_format, enc->m_compression)) {
    // The !(dpi > 0) form also catches NaN, which a <= 0 test would let through.
    iStatus = PDFR_ERR_STATE;
  } else if (!enc->m_blPageOpen || (iStatus = EndPage(*enc)) == PDFR_OK) {
    PdfrPage page;
    page.m_iWidth = width;
    page.m_dXdpi = enc->m_dXdpi;
    page.m_dYdpi = enc->m_dYdpi;
    page.m_format = enc->m_format;
    page.m_compression = enc->m_compression;
    enc->m_pages.push_back(std::move(page));
    enc->m_blPageOpen = true;
  }
  PdfrTrace("pdfr_encoder_start_page enc=%u width=%d -> %d", enc ? enc->m_uSerial : 0u, width, iStatus);
  return iStatus;
}

int pdfr_encoder_write_strip(PdfrEncoder* enc, int rows, const unsigned char* data, size_t length) {
  int iStatus = PDFR_OK;
  if (!enc || rows <= 0 || (!data && length)) {
    iStatus = PDFR_ERR_ARGUMENT;
  } else if (!enc->m_blPageOpen) {
    iStatus = PDFR_ERR_STATE;
  } else {
    PdfrPage& page = enc->m_pages.back();
    // A compressed image is one stream: a second strip could not be joined to it.
    if (page.m_compression != PDFR_UNCOMPRESSED && page.m_iStrips > 0) {
      iStatus = PDFR_ERR_STATE;
    } else if (page.m_compression == PDFR_UNCOMPRESSED &&
               length != PdfrRowBytes(page.m_format, page.m_iWidth) * (size_t)rows) {
      // A raw strip must match its rows exactly: 8 rows of rgb24 at width 100 need 300 * 8 = 2400
      // bytes.
      iStatus = PDFR_ERR_ARGUMENT;
    } else {
      try {
        // Append first, as it alone can throw: when memory runs out, the row and strip counts
        // still match the data already held.
        page.m_strData.append((const char*)data, length);
        page.m_iRows += rows;
        page.m_iStrips++;
      } catch (const std::bad_alloc&) {
        iStatus = PDFR_ERR_MEMORY;
      }
    }
  }
  PdfrTrace("pdfr_encoder_write_strip enc=%u rows=%d bytes=%zu -> %d", enc ? enc->m_uSerial : 0u, rows, length,
            iStatus);
  return iStatus;
}

// A second call replaces the open page's packet. An empty string leaves the page without an XMP
// object, as Plan gives it no number.
int pdfr_encoder_write_page_xmp(PdfrEncoder* enc, const char* xmp) {
  int iStatus = PDFR_OK;
  if (!enc || !xmp)
    iStatus = PDFR_ERR_ARGUMENT;
  else if (!enc->m_blPageOpen)
    iStatus = PDFR_ERR_STATE;
  else
    enc->m_pages.back().m_strXmp = xmp;
  PdfrTrace("pdfr_encoder_write_page_xmp enc=%u bytes=%zu -> %d", enc ? enc->m_uSerial : 0u,
            xmp ? strlen(xmp) : (size_t)0, iStatus);
  return iStatus;
}

int pdfr_encoder_end_page(PdfrEncoder* enc) {
  const int iStatus = enc ? EndPage(*enc) : PDFR_ERR_ARGUMENT;
  PdfrTrace("pdfr_encoder_end_page enc=%u -> %d", enc ? enc->m_uSerial : 0u, iStatus);
  return iStatus;
}

int pdfr_encoder_end_document(PdfrEncoder* enc) {
  int iStatus = PDFR_OK;
  if (!enc) {
    iStatus = PDFR_ERR_ARGUMENT;
  } else if (enc->m_blEnded) {
    iStatus = PDFR_ERR_STATE;
  } else {
    if (enc->m_blPageOpen) iStatus = EndPage(*enc);
    if (enc->m_blBroken) iStatus = PDFR_ERR_STATE;
    // Set before writing, so a failed attempt cannot be repeated: the output writer may already
    // have taken part of the document.
    enc->m_blEnded = true;
    if (iStatus == PDFR_OK) {
      try {
        iStatus = PdfrWriteDocument(*enc);
      } catch (const std::bad_alloc&) {
        iStatus = PDFR_ERR_MEMORY;
      }
    }
  }
  PdfrTrace("pdfr_encoder_end_document enc=%u pages=%zu encryption=%s signed=%d bytes=%llu -> %d",
            enc ? enc->m_uSerial : 0u, enc ? enc->m_pages.size() : (size_t)0,
            !enc ? "none"
            : enc->m_encryption.m_kind == PdfrEncryption::AES256 ? "aes256"
            : enc->m_encryption.m_kind == PdfrEncryption::PUBSEC ? "pubsec(recorded)"
                                                                  : "none",
            enc && enc->m_blSigned ? 1 : 0, enc ? (unsigned long long)enc->m_u64Written : 0ull, iStatus);
  return iStatus;
}

// Does not end the document: one that was not ended before is never written. The trace line comes
// first because it reads the serial.
void pdfr_encoder_destroy(PdfrEncoder* enc) {
  PdfrTrace("pdfr_encoder_destroy enc=%u", enc ? enc->m_uSerial : 0u);
  if (!enc) return;
  ReleasePool(enc->m_platform.pool);
  delete enc;
}

int pdfr_encoder_set_AES256_encrypter(PdfrEncoder* enc, const char* userPassword, const char* ownerPassword,
                                      int32_t perms, int encryptMetadata) {
  int iStatus = PDFR_OK;
  if (!enc || !userPassword || !ownerPassword) {
    iStatus = PDFR_ERR_ARGUMENT;
  } else if (enc->m_blEnded) {
    iStatus = PDFR_ERR_STATE;
  } else {
    PdfrEncryption& e = enc->m_encryption;
    // Starting from a fresh PdfrEncryption drops what an earlier call stored, so the last
    // encrypter set wins. PdfrWriteDocument reads it only at the end, so it may be set after pages
    // were added and still covers them.
    e = PdfrEncryption();
    e.m_kind = PdfrEncryption::AES256;
    e.m_strUser = userPassword;
    e.m_strOwner = ownerPassword;
    e.m_i32Perms = perms;
    e.m_blEncryptMetadata = encryptMetadata != 0;
  }
  PdfrTrace("pdfr_encoder_set_AES256_encrypter enc=%u user=%s owner=%s perms=%d metadata=%d -> %d",
            enc ? enc->m_uSerial : 0u, Said(userPassword), Said(ownerPassword), (int)perms, encryptMetadata,
            iStatus);
  return iStatus;
}

int pdfr_encoder_set_pubsec_encrypter(PdfrEncoder* enc, const PdfrRecipient* recipients, size_t count,
                                      PdfrPubsecAlgorithm algorithm, int encryptMetadata) {
  int iStatus = PDFR_OK;
  if (!enc || !recipients || count == 0) {
    iStatus = PDFR_ERR_ARGUMENT;
  } else if (enc->m_blEnded) {
    iStatus = PDFR_ERR_STATE;
  } else {
    PdfrEncryption& e = enc->m_encryption;
    e = PdfrEncryption();
    e.m_kind = PdfrEncryption::PUBSEC;
    e.m_algorithm = algorithm;
    e.m_blEncryptMetadata = encryptMetadata != 0;
    // All file names are stored before a pointer to one is taken: a growing vector moves its
    // strings, and the text of a short string moves with it, which would leave c_str() pointers
    // dangling.
    for (size_t i = 0; i < count; i++) e.m_recipientFiles.push_back(recipients[i].pubkey ? recipients[i].pubkey : "");
    for (size_t i = 0; i < count; i++) e.m_recipients.push_back({e.m_recipientFiles[i].c_str(), recipients[i].perms});
  }
  PdfrTrace("pdfr_encoder_set_pubsec_encrypter enc=%u count=%zu algorithm=%d metadata=%d -> %d",
            enc ? enc->m_uSerial : 0u, count, (int)algorithm, encryptMetadata, iStatus);
  // Runs for refused calls too, hence the null test in the loop condition.
  for (size_t i = 0; recipients && i < count; i++)
    PdfrTrace("  recipient <%s> perms=%u", Text(recipients[i].pubkey), recipients[i].perms);
  return iStatus;
}

PdfrMemPool* pd_alloc_new_pool(const PdfrPlatform* platform) {
  PdfrMemPool* ppool = nullptr;
  if (platform) {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_ppools) s_ppools = new (std::nothrow) std::vector<PdfrMemPool*>();
    // Without the list no pool is made, since an unlisted one could never be released.
    ppool = s_ppools ? new (std::nothrow) PdfrMemPool{platform} : nullptr;
    if (ppool) s_ppools->push_back(ppool);
  }
  PdfrTrace("pd_alloc_new_pool -> %s", ppool ? "pool" : "(null)");
  return ppool;
}

}  // extern "C"
