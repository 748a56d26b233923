// pdfras_security.cpp: the standard security handler of revision 6 (AES-256):
// the password hash, the /U /O /UE /OE /Perms entries and the encryption of
// stream and string data, on the system's libcrypto.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

#include "pdfras_state.h"

namespace {

enum : size_t { KEY_BYTES = 32, SALT_BYTES = 8, HASH_ROUNDS_MIN = 64, PASSWORD_MAX = 127 };

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Runs one cipher over the input; padding only when asked. False on failure.
bool Cipher(const EVP_CIPHER* a_pcipher, const std::string& a_strKey, const unsigned char* a_pbIv,
            const std::string& a_strIn, bool a_blPad, std::string* a_pstrOut) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) return false;
  if (EVP_EncryptInit_ex(ctx.get(), a_pcipher, nullptr, (const unsigned char*)a_strKey.data(), a_pbIv) != 1)
    return false;
  EVP_CIPHER_CTX_set_padding(ctx.get(), a_blPad ? 1 : 0);
  std::string out(a_strIn.size() + 32, '\0');
  int iLen = 0, iFinal = 0;
  if (EVP_EncryptUpdate(ctx.get(), (unsigned char*)&out[0], &iLen, (const unsigned char*)a_strIn.data(),
                        (int)a_strIn.size()) != 1)
    return false;
  if (EVP_EncryptFinal_ex(ctx.get(), (unsigned char*)&out[iLen], &iFinal) != 1) return false;
  out.resize((size_t)(iLen + iFinal));
  *a_pstrOut = std::move(out);
  return true;
}

bool Digest(const EVP_MD* a_pmd, const std::string& a_strIn, std::string* a_pstrOut) {
  unsigned char ab[EVP_MAX_MD_SIZE];
  unsigned int uLen = 0;
  if (EVP_Digest(a_strIn.data(), a_strIn.size(), ab, &uLen, a_pmd, nullptr) != 1) return false;
  a_pstrOut->assign((const char*)ab, uLen);
  return true;
}

// The iterated hash of a password with a salt and (for the owner) the /U
// entry: SHA-256 first, then rounds of AES-128-CBC over 64 copies of
// password + K + udata, each round choosing SHA-256/384/512 by the first 16
// bytes of its output modulo 3, until at least 64 rounds are done and the
// last output byte is at most the round count less 32.
bool Hash(const std::string& a_strPassword, const std::string& a_strSalt, const std::string& a_strUdata,
          std::string* a_pstrOut) {
  std::string k;
  if (!Digest(EVP_sha256(), a_strPassword + a_strSalt + a_strUdata, &k)) return false;
  std::string e;
  for (size_t uRound = 0; uRound < HASH_ROUNDS_MIN || (unsigned char)e.back() > uRound - 32; ) {
    const std::string one = a_strPassword + k + a_strUdata;
    std::string k1;
    k1.reserve(one.size() * 64);
    for (int i = 0; i < 64; i++) k1 += one;
    if (!Cipher(EVP_aes_128_cbc(), k.substr(0, 16), (const unsigned char*)k.data() + 16, k1, false, &e)) return false;
    unsigned uSum = 0;
    for (size_t i = 0; i < 16; i++) uSum += (unsigned char)e[i];
    static const EVP_MD* (*const s_apfnMd[3])() = {EVP_sha256, EVP_sha384, EVP_sha512};
    if (!Digest(s_apfnMd[uSum % 3](), e, &k)) return false;
    uRound++;
  }
  *a_pstrOut = k.substr(0, KEY_BYTES);
  return true;
}

// One of /U or /O with its /UE or /OE: hash, validation salt, key salt, and
// the file key encrypted under the key-salt hash.
bool PasswordEntries(const std::string& a_strPassword, const std::string& a_strUdata, const std::string& a_strFileKey,
                     std::string* a_pstrEntry, std::string* a_pstrKeyEntry) {
  std::string salts, hash, key;
  if (!PdfrRandomBytes(2 * SALT_BYTES, &salts)) return false;
  const std::string validation = salts.substr(0, SALT_BYTES), keysalt = salts.substr(SALT_BYTES);
  if (!Hash(a_strPassword, validation, a_strUdata, &hash)) return false;
  *a_pstrEntry = hash + validation + keysalt;
  if (!Hash(a_strPassword, keysalt, a_strUdata, &key)) return false;
  static const unsigned char s_abZeroIv[16] = {0};
  return Cipher(EVP_aes_256_cbc(), key, s_abZeroIv, a_strFileKey, false, a_pstrKeyEntry);
}

}  // namespace

bool PdfrRandomBytes(size_t a_n, std::string* a_pstr) {
  a_pstr->assign(a_n, '\0');
  return RAND_bytes((unsigned char*)&(*a_pstr)[0], (int)a_n) == 1;
}

int PdfrSecuritySetup(const PdfrEncryption& a_encryption, PdfrSecurity* a_psecurity) {
  PdfrSecurity& s = *a_psecurity;
  // Reserved bits 7, 8 and 13-32 are 1; bits 1 and 2 are 0.
  s.m_i32P = (int32_t)(((uint32_t)a_encryption.m_i32Perms & 0x0F3Cu) | 0xFFFFF0C0u);
  s.m_blEncryptMetadata = a_encryption.m_blEncryptMetadata;
  const std::string user = a_encryption.m_strUser.substr(0, PASSWORD_MAX);
  const std::string owner = a_encryption.m_strOwner.substr(0, PASSWORD_MAX);
  if (!PdfrRandomBytes(KEY_BYTES, &s.m_strFileKey)) return PDFR_ERR_CRYPTO;
  if (!PasswordEntries(user, "", s.m_strFileKey, &s.m_strU, &s.m_strUE)) return PDFR_ERR_CRYPTO;
  if (!PasswordEntries(owner, s.m_strU, s.m_strFileKey, &s.m_strO, &s.m_strOE)) return PDFR_ERR_CRYPTO;
  // /Perms: P little-endian, FF FF FF FF, 'T' or 'F', "adb", four random bytes.
  std::string perms(16, '\0'), tail;
  for (int i = 0; i < 4; i++) perms[i] = (char)(((uint32_t)s.m_i32P >> (8 * i)) & 0xFF);
  for (int i = 4; i < 8; i++) perms[i] = (char)0xFF;
  perms[8] = s.m_blEncryptMetadata ? 'T' : 'F';
  memcpy(&perms[9], "adb", 3);
  if (!PdfrRandomBytes(4, &tail)) return PDFR_ERR_CRYPTO;
  memcpy(&perms[12], tail.data(), 4);
  if (!Cipher(EVP_aes_256_ecb(), s.m_strFileKey, nullptr, perms, false, &s.m_strPerms)) return PDFR_ERR_CRYPTO;
  return PDFR_OK;
}

bool PdfrSecurityEncrypt(const std::string& a_strKey, const std::string& a_strPlain, std::string* a_pstrOut) {
  std::string iv, body;
  if (!PdfrRandomBytes(16, &iv)) return false;
  if (!Cipher(EVP_aes_256_cbc(), a_strKey, (const unsigned char*)iv.data(), a_strPlain, true, &body)) return false;
  *a_pstrOut = iv + body;
  return true;
}
