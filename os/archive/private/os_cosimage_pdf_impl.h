// os_cosimage_pdf_impl.h: the pieces of the PDF/raster writer shared by its
// sources (os_cosimage_pdf*.cpp); nothing else should include it.
#pragma once

#include "os_cosimage_impl.h"
#include "os_pdfras_api.h"

// The platform table's output writer: hands the bytes to the COsImageImpl in
// the cookie (its OutputWriter); 0 unless data, length and cookie are given.
int OutputWriterLaunchpad(const unsigned char* a_pu8Data, unsigned int a_uOffset, unsigned int a_uLength,
                          void* a_pvCookie);

// A bound writer entry point as the type it is called through.
template <class T>
T PdfEntry(const COsImageImpl& a_impl, EOSPDFRASWRITER a_e) {
  return reinterpret_cast<T>(a_impl.m_apvPdfWriter[a_e]);
}

// How a secret is logged: "true" when a_sz holds text, else "false".
inline const char* PdfLoggedSecret(const char* a_sz) { return a_sz && *a_sz ? "true" : "false"; }

// The encoder of a document (os_cosimage_pdf_protect.cpp): signed with the
// given certificate file and password when the file exists and a password is
// given, else (a_blSignConfigured) with PdfrasterPfxFile00/PdfrasterPfxPassword00
// ("Can't find PdfrasterPfxFile...<%s>" when that file is missing), else
// unsigned. A signed encoder gets its signature texts. Null when the library
// made none; *a_pblSigned tells which kind was made.
PdfrEncoder* PdfCreateEncoder(COsImageImpl& a_impl, const PdfrPlatform* a_pplatform, const char* a_szCertificate,
                              const char* a_szCertificatePassword, bool a_blSignConfigured);

// Applies an encryption profile (os_cosimage_pdf_protect.cpp): "password"
// with both passwords gives AES-256, "publicKey" with an "aes256" key type
// (any case) and a certificate gives public-key AES-256 for one recipient.
// OS_STS_SUCCESS when the profile is empty or applied; OS_STS_FAIL, logged,
// when it cannot be applied (unknown type or key type, a value missing, the
// library refusing it): the document must then not be written at all.
// Secrets are logged only as "true"/"false".
EOSSTS PdfApplyEncryption(COsImageImpl& a_impl, PdfrEncoder* a_penc, const char* a_szProfile);

// The page's XMP packet carrying a_szMetadata in Base64 (os_cosimage_pdf_xmp.cpp),
// one line, cut to fit a_sizetXmp. False when the Base64 text cannot be made.
bool PdfBuildXmp(const char* a_szMetadata, char* a_szXmp, size_t a_sizetXmp);
