// pdfras_state.h: the writer's encoder state, shared by the sources of the
// writer library only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os_pdfras_api.h"

// One page: its image as collected from the strips, and its XMP packet.
struct PdfrPage {
  int m_iWidth = 0;
  int m_iRows = 0;
  int m_iStrips = 0;
  double m_dXdpi = 0, m_dYdpi = 0;
  PdfrPixelFormat m_format = PDFR_BITONAL;
  PdfrCompression m_compression = PDFR_UNCOMPRESSED;
  std::string m_strData;
  std::string m_strXmp;
};

struct PdfrDigitalSignature {
  std::string m_strContactInfo, m_strLocation, m_strName, m_strReason;
};

struct PdfrEncryption {
  enum Kind { NONE, AES256, PUBSEC } m_kind = NONE;
  std::string m_strUser, m_strOwner;  // AES256
  int32_t m_i32Perms = 0;
  bool m_blEncryptMetadata = true;
  std::vector<PdfrRecipient> m_recipients;  // PUBSEC: pubkey points into m_recipientFiles
  std::vector<std::string> m_recipientFiles;
  PdfrPubsecAlgorithm m_algorithm = PDFR_PUBSEC_AES256;
};

struct PdfrEncoder {
  PdfrPlatform m_platform{};
  unsigned m_uSerial = 0;  // names the encoder in the trace
  bool m_blSigned = false;
  std::string m_strCertFile;
  bool m_blCertPassword = false;
  PdfrDigitalSignature m_signature;
  std::string m_strCreator;
  double m_dXdpi = 0, m_dYdpi = 0;
  PdfrPixelFormat m_format = PDFR_BITONAL;
  PdfrCompression m_compression = PDFR_UNCOMPRESSED;
  std::vector<PdfrPage> m_pages;
  bool m_blPageOpen = false;
  bool m_blBroken = false;  // a page could not be ended: the document is refused
  PdfrEncryption m_encryption;
  bool m_blEnded = false;
  uint64_t m_u64Written = 0;  // bytes handed to the output writer
};

// The keys and entries of an AES-256 (revision 6) encrypted document.
struct PdfrSecurity {
  std::string m_strFileKey;  // 32 bytes
  std::string m_strU, m_strO, m_strUE, m_strOE, m_strPerms;
  int32_t m_i32P = 0;
  bool m_blEncryptMetadata = true;
};

// pdfras_trace.cpp: appends one line to the file named by QVM_PDFRAS_TRACE.
void PdfrTrace(const char* a_szFormat, ...) __attribute__((format(printf, 1, 2)));

// pdfras_security.cpp: computes the keys and entries for the passwords
// (PDFR_OK or PDFR_ERR_CRYPTO).
int PdfrSecuritySetup(const PdfrEncryption& a_encryption, PdfrSecurity* a_psecurity);
// Encrypts data for a stream or string: a random IV, then AES-256-CBC with
// padding under the file key; false when the cipher failed.
bool PdfrSecurityEncrypt(const std::string& a_strKey, const std::string& a_strPlain, std::string* a_pstrOut);
// n random bytes into a_pstr; false when the generator failed.
bool PdfrRandomBytes(size_t a_n, std::string* a_pstr);

// pdfras_xmp.cpp: the document's XMP packet describing a page.
std::string PdfrDocumentXmp(const PdfrPage& a_page, const std::string& a_strCreator);

// pdfras_document.cpp: writes the whole document through the output writer.
int PdfrWriteDocument(PdfrEncoder& a_enc);

// Bytes per raw row of a page.
size_t PdfrRowBytes(PdfrPixelFormat a_format, int a_iWidth);
// The names the trace and the XMP use.
const char* PdfrFormatName(PdfrPixelFormat a_format);
const char* PdfrCompressionName(PdfrCompression a_compression);
