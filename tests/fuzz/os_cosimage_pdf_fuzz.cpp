// Fuzz target: arbitrary texts as the PDF/raster writer's encryption profile
// and as the metadata it embeds. The writer library is replaced by entry
// points that check what reaches them: passwords and the certificate name as
// terminated texts within their buffers, one recipient with algorithm 3, an
// XMP packet that fits its buffer. Nothing may be read past the input (the
// sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os_cosimage_pdf_impl.h"
#include "os_cosmem.h"

namespace {

void Check(bool a_bl) {
  if (!a_bl) abort();
}

int FakeAes256(PdfrEncoder*, const char* a_szUser, const char* a_szOwner, int32_t a_i32Perms, int) {
  Check(a_szUser && a_szOwner && *a_szUser && *a_szOwner && strlen(a_szUser) < 512 && strlen(a_szOwner) < 512);
  Check(a_i32Perms == 260);
  return PDFR_OK;
}

int FakePubsec(PdfrEncoder*, const PdfrRecipient* a_precipient, size_t a_sizetCount, PdfrPubsecAlgorithm a_algorithm,
               int) {
  Check(a_sizetCount == 1 && a_algorithm == PDFR_PUBSEC_AES256 && a_precipient->perms == 260);
  Check(a_precipient->pubkey && *a_precipient->pubkey && strlen(a_precipient->pubkey) < 512);
  return PDFR_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
  (void)s_posmem;
  static COsImageImpl* s_pimpl = [] {
    COsImageImpl* p = static_cast<COsImageImpl*>(calloc(1, sizeof(COsImageImpl)));
    p->m_apvPdfWriter[OS_PDFRAS_pdfr_encoder_set_AES256_encrypter] = reinterpret_cast<void*>(FakeAes256);
    p->m_apvPdfWriter[OS_PDFRAS_pdfr_encoder_set_pubsec_encrypter] = reinterpret_cast<void*>(FakePubsec);
    return p;
  }();
  const std::string strText(reinterpret_cast<const char*>(a_pu8Data), a_sizetData);
  PdfApplyEncryption(*s_pimpl, nullptr, strText.c_str());
  static char s_szXmp[65535];
  if (PdfBuildXmp(strText.c_str(), s_szXmp, sizeof(s_szXmp)))
    Check(strncmp(s_szXmp, "<?xpacket begin=", 16) == 0 && strlen(s_szXmp) < sizeof(s_szXmp));
  return 0;
}
