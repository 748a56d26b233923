// pdfras_document.cpp: serialises an encoder's pages into one PDF document
// and hands it, in order, to the output writer. Layout: header; catalog and
// page tree; per page its page object, content stream, XMP stream and image
// XObject; the document XMP; the info dictionary; the encryption
// dictionary; the cross-reference table and trailer. Only image streams use
// "\r\nstream\r\n" and "\r\nendstream\r\n", so a reader that looks for those
// texts finds the image and nothing else.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "pdfras_state.h"

namespace {

// PdfrWriteDocument checks the encoder and prepares the keys, then a DocumentWriter makes one
// forward pass over the pages. Plan gives out all object numbers first, so the catalog and page
// objects can name objects that come later in the file. Object and Stream both go through Begin,
// which notes the Emitter's position, and Trailer turns those positions into the cross-reference
// table. Cipher and output errors do not stop the pass: they stick in two status fields that Write
// looks at once, at the end.
enum : size_t { OUTPUT_STEP = 1u << 20 };

// The object numbers of one page's objects.
struct PageObjects {
  int iPage, iContents, iXmp, iImage;  // iXmp 0: the page has no XMP
};

// Hands bytes to the output writer and keeps the file position.
class Emitter {
 public:
  explicit Emitter(PdfrEncoder& a_enc) : m_enc(a_enc) {}
  void Put(const std::string& a_str) { Put(a_str.data(), a_str.size()); }
  void Put(const char* a_pb, size_t a_n) {
    // Ends at the first failed step, and as m_iStatus keeps the error, later calls send nothing.
    // An empty string makes no call at all.
    for (size_t uDone = 0; uDone < a_n && m_iStatus == PDFR_OK;) {
      // At most 1 MiB goes out per call: 2.5 MiB takes three, of 1 MiB, 1 MiB and 512 KiB.
      const unsigned uStep = (unsigned)std::min<size_t>(a_n - uDone, OUTPUT_STEP);
      const int iTaken = m_enc.m_platform.writeout((const unsigned char*)a_pb, (unsigned)uDone, uStep,
                                                   m_enc.m_platform.writeout_cookie);
      if (iTaken != (int)uStep) m_iStatus = PDFR_ERR_OUTPUT;
      uDone += uStep;
      m_u64Pos += uStep;
    }
  }
  uint64_t Pos() const { return m_u64Pos; }
  int Status() const { return m_iStatus; }

 private:
  PdfrEncoder& m_enc;
  uint64_t m_u64Pos = 0;
  int m_iStatus = PDFR_OK;
};

class DocumentWriter {
 public:
  DocumentWriter(PdfrEncoder& a_enc, const PdfrSecurity* a_psecurity)
      : m_enc(a_enc), m_psecurity(a_psecurity), m_out(a_enc) {}
  int Write();

 private:
  void Plan();
  void Begin(int a_iObject);
  void Object(int a_iObject, const std::string& a_strBody);
  // A stream object; a_blImage uses the CRLF keywords, a_blMetadata may stay clear.
  void Stream(int a_iObject, const std::string& a_strDict, const std::string& a_strData, bool a_blImage,
              bool a_blMetadata);
  void Page(const PdfrPage& a_page, const PageObjects& a_objects);
  std::string Text(const std::string& a_str);  // a string object, encrypted when due
  std::string Encrypted(const std::string& a_str, bool a_blMetadata);
  void Trailer();

  PdfrEncoder& m_enc;
  const PdfrSecurity* m_psecurity;
  Emitter m_out;
  int m_iStatus = PDFR_OK;
  std::vector<PageObjects> m_pages;
  int m_iDocXmp = 0, m_iInfo = 0, m_iEncrypt = 0, m_iCount = 0;
  std::vector<uint64_t> m_offsets;  // by object number
};

std::string Number(double a_d) {
  char sz[64];
  snprintf(sz, sizeof(sz), "%.4f", a_d);
  std::string s = sz;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string Hex(const std::string& a_str) {
  static const char s_szDigits[] = "0123456789ABCDEF";
  std::string out = "<";
  // The unsigned type keeps c >> 4 within 0 to 15; a negative char would index before the table.
  for (unsigned char c : a_str) {
    out += s_szDigits[c >> 4];
    out += s_szDigits[c & 15];
  }
  return out + ">";
}

// A bare parenthesis could end the string early or leave it open, and a backslash would start an
// escape.
std::string Literal(const std::string& a_str) {
  std::string out = "(";
  for (char c : a_str) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// The dictionary is left open, without /Length or its closing brackets, as Stream adds both once
// it knows the size of the data.
std::string ImageDict(const PdfrPage& a_page) {
  std::string d = "<</Type/XObject/Subtype/Image/Width " + std::to_string(a_page.m_iWidth) + "/Height " +
                  std::to_string(a_page.m_iRows);
  d += a_page.m_format == PDFR_RGB24 ? "/ColorSpace/DeviceRGB" : "/ColorSpace/DeviceGray";
  d += a_page.m_format == PDFR_BITONAL ? "/BitsPerComponent 1" : "/BitsPerComponent 8";
  if (a_page.m_compression == PDFR_JPEG) d += "/Filter/DCTDecode";
  if (a_page.m_compression == PDFR_CCITTG4)
    d += "/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns " + std::to_string(a_page.m_iWidth) + "/Rows " +
         std::to_string(a_page.m_iRows) + ">>";
  return d;
}

// Numbers follow the order of writing. With two pages, the first with XMP, page one gets 3 to 6,
// page two 7 to 9, the document XMP 10, the info dictionary 11 and, if encrypted, the encryption
// dictionary 12; m_iCount is then 13, counting object 0.
void DocumentWriter::Plan() {
  int iNext = 3;  // 1 catalog, 2 page tree
  for (const PdfrPage& page : m_enc.m_pages) {
    PageObjects objects{};
    objects.iPage = iNext++;
    objects.iContents = iNext++;
    if (!page.m_strXmp.empty()) objects.iXmp = iNext++;
    objects.iImage = iNext++;
    m_pages.push_back(objects);
  }
  m_iDocXmp = iNext++;
  m_iInfo = iNext++;
  if (m_psecurity) m_iEncrypt = iNext++;
  m_iCount = iNext;
  m_offsets.assign((size_t)m_iCount, 0);
}

void DocumentWriter::Begin(int a_iObject) {
  // Must come before the object header is put, as the table has to point at the first digit of the
  // number.
  m_offsets[(size_t)a_iObject] = m_out.Pos();
  m_out.Put(std::to_string(a_iObject) + " 0 obj\n");
}

void DocumentWriter::Object(int a_iObject, const std::string& a_strBody) {
  Begin(a_iObject);
  m_out.Put(a_strBody + "\nendobj\n");
}

// XMP passes through unchanged when the settings leave metadata readable. After a cipher failure
// the result is empty and the pass goes on; Write returns the error.
std::string DocumentWriter::Encrypted(const std::string& a_str, bool a_blMetadata) {
  if (!m_psecurity || (a_blMetadata && !m_psecurity->m_blEncryptMetadata)) return a_str;
  std::string out;
  if (!PdfrSecurityEncrypt(m_psecurity->m_strFileKey, a_str, &out)) m_iStatus = PDFR_ERR_CRYPTO;
  return out;
}

std::string DocumentWriter::Text(const std::string& a_str) {
  // Ciphertext can hold any byte value, so it goes out as hex.
  return m_psecurity ? Hex(Encrypted(a_str, false)) : Literal(a_str);
}

void DocumentWriter::Stream(int a_iObject, const std::string& a_strDict, const std::string& a_strData,
                            bool a_blImage, bool a_blMetadata) {
  // Encrypt first, since /Length must count the bytes as stored: 100 plain bytes become a 16-byte
  // IV plus 112 padded bytes, 128 in all. The line break before endstream is not counted.
  const std::string data = Encrypted(a_strData, a_blMetadata);
  Begin(a_iObject);
  m_out.Put(a_strDict + "/Length " + std::to_string(data.size()) + ">>" + (a_blImage ? "\r\nstream\r\n" : "\nstream\n"));
  m_out.Put(data);
  m_out.Put(a_blImage ? "\r\nendstream\r\nendobj\n" : "\nendstream\nendobj\n");
}

void DocumentWriter::Page(const PdfrPage& a_page, const PageObjects& a_objects) {
  // A point is 1/72 inch, so 2550 pixels at 300 dpi give 612. pdfr_encoder_start_page refuses a
  // resolution that is not above zero, which keeps the divisor from being zero.
  const std::string width = Number(a_page.m_iWidth * 72.0 / a_page.m_dXdpi);
  const std::string height = Number(a_page.m_iRows * 72.0 / a_page.m_dYdpi);
  std::string page = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 " + width + " " + height + "]";
  page += "/Resources<</XObject<</Im0 " + std::to_string(a_objects.iImage) + " 0 R>>>>";
  page += "/Contents " + std::to_string(a_objects.iContents) + " 0 R";
  if (a_objects.iXmp) page += "/Metadata " + std::to_string(a_objects.iXmp) + " 0 R";
  Object(a_objects.iPage, page + ">>");
  Stream(a_objects.iContents, "<<", "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q", false, false);
  if (a_objects.iXmp) Stream(a_objects.iXmp, "<</Type/Metadata/Subtype/XML", a_page.m_strXmp, false, true);
  Stream(a_objects.iImage, ImageDict(a_page), a_page.m_strData, true, false);
}

void DocumentWriter::Trailer() {
  const uint64_t u64Xref = m_out.Pos();
  std::string x = "xref\n0 " + std::to_string(m_iCount) + "\n0000000000 65535 f\r\n";
  char sz[32];
  for (int i = 1; i < m_iCount; i++) {
    // Each entry must be exactly 20 bytes, CR LF included, because readers reach entry i by
    // multiplying.
    snprintf(sz, sizeof(sz), "%010llu 00000 n\r\n", (unsigned long long)m_offsets[(size_t)i]);
    x += sz;
  }
  std::string id;
  if (!PdfrRandomBytes(16, &id)) m_iStatus = PDFR_ERR_CRYPTO;
  x += "trailer\n<</Size " + std::to_string(m_iCount) + "/Root 1 0 R/Info " + std::to_string(m_iInfo) + " 0 R";
  if (m_iEncrypt) x += "/Encrypt " + std::to_string(m_iEncrypt) + " 0 R";
  // A new file has the same value in both /ID parts, and these strings stay unencrypted even in an
  // encrypted document.
  x += "/ID[" + Hex(id) + Hex(id) + "]>>\nstartxref\n" + std::to_string(u64Xref) + "\n%%EOF\n";
  m_out.Put(x);
}

int DocumentWriter::Write() {
  Plan();
  m_out.Put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  Object(1, "<</Type/Catalog/Pages 2 0 R/Metadata " + std::to_string(m_iDocXmp) + " 0 R>>");
  std::string kids;
  for (const PageObjects& objects : m_pages) kids += (kids.empty() ? "" : " ") + std::to_string(objects.iPage) + " 0 R";
  Object(2, "<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(m_pages.size()) + ">>");
  for (size_t i = 0; i < m_pages.size(); i++) Page(m_enc.m_pages[i], m_pages[i]);
  // The packet describes the last page; back() relies on PdfrWriteDocument having refused an empty
  // page list.
  Stream(m_iDocXmp, "<</Type/Metadata/Subtype/XML", PdfrDocumentXmp(m_enc.m_pages.back(), m_enc.m_strCreator),
         false, true);
  char szDate[32];
  const time_t t = time(nullptr);
  struct tm tmUtc;
  gmtime_r(&t, &tmUtc);
  strftime(szDate, sizeof(szDate), "D:%Y%m%d%H%M%SZ", &tmUtc);
  Object(m_iInfo, "<</Producer " + Text("libpdfras_writer") + "/Creator " + Text(m_enc.m_strCreator) +
                      "/CreationDate " + Text(szDate) + ">>");
  if (m_psecurity) {
    const PdfrSecurity& s = *m_psecurity;
    // Hex is called directly instead of Text, as a reader needs these entries unencrypted to
    // recover the file key.
    Object(m_iEncrypt, "<</Filter/Standard/V 5/R 6/Length 256"
                       "/CF<</StdCF<</AuthEvent/DocOpen/CFM/AESV3/Length 32>>>>/StmF/StdCF/StrF/StdCF"
                       "/P " + std::to_string(s.m_i32P) + "/U" + Hex(s.m_strU) + "/O" + Hex(s.m_strO) +
                       "/UE" + Hex(s.m_strUE) + "/OE" + Hex(s.m_strOE) + "/Perms" + Hex(s.m_strPerms) +
                       "/EncryptMetadata " + (s.m_blEncryptMetadata ? "true" : "false") + ">>");
  }
  Trailer();
  m_enc.m_u64Written = m_out.Pos();
  return m_iStatus != PDFR_OK ? m_iStatus : m_out.Status();
}

}  // namespace

int PdfrWriteDocument(PdfrEncoder& a_enc) {
  if (a_enc.m_pages.empty() || !a_enc.m_platform.writeout) return PDFR_ERR_STATE;
  PdfrSecurity security;
  const bool blAes = a_enc.m_encryption.m_kind == PdfrEncryption::AES256;
  if (blAes) {
    // Keys are set up before the first byte goes out, so a failure here leaves the output
    // untouched.
    const int iStatus = PdfrSecuritySetup(a_enc.m_encryption, &security);
    if (iStatus != PDFR_OK) return iStatus;
  }
  return DocumentWriter(a_enc, blAes ? &security : nullptr).Write();
}
