// The PDF/raster writer's protection: which encoder signs the document, and
// the encryption profile applied to it. Passwords never reach the log: only
// whether one was given.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_coslog_refusal.h"
#include "os_cosstring.h"
#include "os_cosimage_pdf_impl.h"
#include "os_fs.h"

namespace {

enum : uint32_t { PDF_PERMISSIONS = 260 };
enum : size_t { PDF_TEXT = 512, PDF_SHORT = 128 };

// a_szText copied into a_szDst; a text that does not fit is passed on empty.
void CopyWhole(char* a_szDst, size_t a_sizetDst, const char* a_szText) {
  a_szDst[0] = 0;
  if (a_szText && strlen(a_szText) < a_sizetDst) COsString::SStrCpy(a_szDst, a_sizetDst, a_szText);
}

// The content of the first <a_szName> element of the profile; empty when it
// is missing or does not fit. Read here rather than through the XML helper,
// whose overflow report would log the whole profile, passwords included.
void ProfileValue(const char* a_szProfile, const char* a_szName, char* a_szValue, size_t a_sizetValue) {
  char szOpen[64], szClose[64];
  snprintf(szOpen, sizeof(szOpen), "<%s>", a_szName);
  snprintf(szClose, sizeof(szClose), "</%s>", a_szName);
  a_szValue[0] = 0;
  const char* pBegin = strstr(a_szProfile, szOpen);
  if (!pBegin) return;
  pBegin += strlen(szOpen);
  const char* pEnd = strstr(pBegin, szClose);
  if (!pEnd || (size_t)(pEnd - pBegin) >= a_sizetValue) return;
  memcpy(a_szValue, pBegin, (size_t)(pEnd - pBegin));
  a_szValue[pEnd - pBegin] = 0;
}

// ForcePdfRasterEncryptMetadata; 0 without a configuration store.
int EncryptMetadata() {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_PDFRASTERENCRYPTMETADATA) : nullptr;
  return sz ? (int)strtol(sz, nullptr, 0) : 0;
}

const char* Config(unsigned int a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, a_uTag) : nullptr;
  return sz ? sz : "";
}

EOSSTS Incomplete(const char* a_szWhat) {
  OSLOG(OS_LOG_ERROR, "Encryption profile incomplete, the document is not written...<%s>", a_szWhat);
  return OS_STS_FAIL;
}

EOSSTS ApplyPassword(COsImageImpl& a_impl, PdfrEncoder* a_penc, const char* a_szProfile) {
  char szUser[PDF_TEXT], szOwner[PDF_TEXT];
  ProfileValue(a_szProfile, "passwordUser", szUser, sizeof(szUser));
  ProfileValue(a_szProfile, "passwordOwner", szOwner, sizeof(szOwner));
  if (OSLOGDEBUG())
    OSLOG(OS_LOG_DEBUG, "<td> encryption passwords: user=%s owner=%s", PdfLoggedSecret(szUser),
          PdfLoggedSecret(szOwner));
  EOSSTS eossts = OS_STS_SUCCESS;
  if (!szUser[0]) {
    eossts = Incomplete("passwordUser");
  } else if (!szOwner[0]) {
    eossts = Incomplete("passwordOwner");
  } else if (PdfEntry<pfn_pdfr_encoder_set_AES256_encrypter>(a_impl, OS_PDFRAS_pdfr_encoder_set_AES256_encrypter)(
                 a_penc, szUser, szOwner, (int32_t)PDF_PERMISSIONS, EncryptMetadata()) != PDFR_OK) {
    OSLOG(OS_LOG_ERROR, "pdfr_encoder_set_AES256_encrypter failed...");
    eossts = OS_STS_FAIL;
  }
  // The passwords leave no copy behind on the stack.
  explicit_bzero(szUser, sizeof(szUser));
  explicit_bzero(szOwner, sizeof(szOwner));
  return eossts;
}

EOSSTS ApplyPublicKey(COsImageImpl& a_impl, PdfrEncoder* a_penc, const char* a_szProfile) {
  char szType[PDF_SHORT], szKey[PDF_TEXT];
  ProfileValue(a_szProfile, "publicKeyType", szType, sizeof(szType));
  ProfileValue(a_szProfile, "publicKey", szKey, sizeof(szKey));
  if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "<td> encryption certificate: type=%s file=%s", szType, szKey);
  if (!szKey[0]) return Incomplete("publicKey");
  if (strcasecmp(szType, "aes256") != 0) {
    OSLOG(OS_LOG_ERROR, "Unrecognized encryption algorithm...<%s>", szType);
    return OS_STS_FAIL;
  }
  const PdfrRecipient recipient{szKey, PDF_PERMISSIONS};
  if (PdfEntry<pfn_pdfr_encoder_set_pubsec_encrypter>(a_impl, OS_PDFRAS_pdfr_encoder_set_pubsec_encrypter)(
          a_penc, &recipient, 1, PDFR_PUBSEC_AES256, EncryptMetadata()) != PDFR_OK) {
    OSLOG(OS_LOG_ERROR, "pdfr_encoder_set_pubsec_encrypter failed...");
    return OS_STS_FAIL;
  }
  return OS_STS_SUCCESS;
}

// Whether a signing certificate is at a_szPath: a trusted file (root's or
// the user's, one name, not writable by group or others) in a folder that
// passes the chain of trust, a link at the name followed only where the
// chain allows it. A document is never signed with a key another user could
// have put or changed there (that refusal is logged once).
bool CertificateFound(const char* a_szPath) {
  OsFsCallerDir dir;
  int iRc = OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir);
  if (iRc == -EACCES) OsTrustLogRefusal("signing certificate not trusted", a_szPath);
  if (iRc < 0) return false;
  iRc = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, OS_FSFILE_TRUSTED);
  close(dir.iDir);
  if (iRc == -EACCES) OsTrustLogOnce("signing certificate not trusted", "not a trusted file", a_szPath);
  if (iRc < 0) return false;
  close(iRc);
  return true;
}

}  // namespace

PdfrEncoder* PdfCreateEncoder(COsImageImpl& a_impl, const PdfrPlatform* a_pplatform, const char* a_szCertificate,
                              const char* a_szCertificatePassword, bool a_blSignConfigured) {
  char szFile[PDF_TEXT] = "", szPassword[PDF_SHORT] = "";
  if (a_szCertificate && a_szCertificate[0] && CertificateFound(a_szCertificate) && a_szCertificatePassword &&
      a_szCertificatePassword[0]) {
    CopyWhole(szFile, sizeof(szFile), a_szCertificate);
    CopyWhole(szPassword, sizeof(szPassword), a_szCertificatePassword);
  } else if (a_blSignConfigured) {
    const char* szConfigured = Config(OS_CFGTAG_PDFRASTERPFXFILE00);
    if (szConfigured[0] && CertificateFound(szConfigured)) {
      CopyWhole(szFile, sizeof(szFile), szConfigured);
      CopyWhole(szPassword, sizeof(szPassword), Config(OS_CFGTAG_PDFRASTERPFXPASSWORD00));
    } else {
      OSLOG(OS_LOG_ERROR, "Can't find PdfrasterPfxFile...<%s>", szConfigured);
    }
  }
  PdfrEncoder* penc =
      szFile[0] ? PdfEntry<pfn_pdfr_signed_encoder_create>(a_impl, OS_PDFRAS_pdfr_signed_encoder_create)(
                      PDFR_API_LEVEL, a_pplatform, szFile, szPassword)
                : PdfEntry<pfn_pdfr_encoder_create>(a_impl, OS_PDFRAS_pdfr_encoder_create)(PDFR_API_LEVEL, a_pplatform);
  const bool blPassword = szPassword[0] != 0;
  explicit_bzero(szPassword, sizeof(szPassword));
  if (!penc) return nullptr;
  PdfEntry<pfn_pdfr_encoder_set_creator>(a_impl, OS_PDFRAS_pdfr_encoder_set_creator)(penc, "Zunar Pelmit Inc.");
  if (!szFile[0]) return penc;
  if (OSLOGDEBUG())
    OSLOG(OS_LOG_DEBUG, "<td> digitalsignature: file=<%s> pass=%s", szFile, blPassword ? "true" : "false");
  PdfrDigitalSignature* psig =
      PdfEntry<pfn_pdfr_encoder_get_digitalsignature>(a_impl, OS_PDFRAS_pdfr_encoder_get_digitalsignature)(penc);
  if (psig) {
    struct Text {
      EOSPDFRASWRITER e;
      const char* sz;
    };
    static const Text s_atext[] = {{OS_PDFRAS_pdfr_digitalsignature_set_contactinfo, "contact info"},
                                   {OS_PDFRAS_pdfr_digitalsignature_set_location, "PC"},
                                   {OS_PDFRAS_pdfr_digitalsignature_set_name, "TWAIN-Direct-on-TWAIN"},
                                   {OS_PDFRAS_pdfr_digitalsignature_set_reason, "Scanning"}};
    for (const Text& text : s_atext) PdfEntry<pfn_pdfr_digitalsignature_set_text>(a_impl, text.e)(psig, text.sz);
  }
  return penc;
}

EOSSTS PdfApplyEncryption(COsImageImpl& a_impl, PdfrEncoder* a_penc, const char* a_szProfile) {
  if (!a_szProfile || !a_szProfile[0]) return OS_STS_SUCCESS;
  char szName[PDF_TEXT], szProfile[PDF_TEXT], szType[PDF_SHORT];
  ProfileValue(a_szProfile, "name", szName, sizeof(szName));
  ProfileValue(a_szProfile, "profile", szProfile, sizeof(szProfile));
  ProfileValue(a_szProfile, "type", szType, sizeof(szType));
  if (OSLOGDEBUG())
    OSLOG(OS_LOG_DEBUG, "<td> encryption: name=<%s> profile=<%s> type=<%s>", szName, szProfile, szType);
  if (!strcmp(szType, "password")) return ApplyPassword(a_impl, a_penc, a_szProfile);
  if (!strcmp(szType, "publicKey")) return ApplyPublicKey(a_impl, a_penc, a_szProfile);
  OSLOG(OS_LOG_ERROR, "Unrecognized encryption profile type...<%s>", szType);
  return OS_STS_FAIL;
}
