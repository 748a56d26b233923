// The PDF/raster writer of COsImage driven against the writer stand-in (its
// call trace through QVM_PDFRAS_TRACE): the writer's own state is set as a
// parsed <reportimage> leaves it and the library bound into it as
// construction binds it, then the document is judged by qpdf, pdfinfo and
// pdfimages and searched where the image reader looks. Encryption profiles
// that cannot be applied fail the call and leave no file; secrets never
// reach the log; the output block is never written past.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_cosimage.h"
#include "os_cosimage_fixture.h"
#include "os_cosmem.h"
#include "os_oslogcapture.h"
#include "os_cosimage_impl.h"
#include "os_cosimage_pdf_impl.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

IMAGETEST_SERVICES_ENVIRONMENT();

using testsupport::ReadFile;
using testsupport::RunArgv;
using testsupport::TempDir;
using testsupport::WriteFile;

#define OS_PDFRAS_NAME(name) #name,
const char* const s_aszWriterNames[] = {OS_PDFRAS_WRITER_ENTRIES(OS_PDFRAS_NAME)};
#undef OS_PDFRAS_NAME

const char* Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

bool HaveTools() {
  static const bool s_bl = [] {
    for (const char* psz : {"qpdf", "pdfinfo", "pdfimages"})
      if (testsupport::RunCommand(std::string("command -v ") + psz + " >/dev/null") != 0) return false;
    return RunArgv({Python(), "-c", "import PIL.Image"}) == 0;
  }();
  return s_bl;
}
#define REQUIRE_TOOLS() \
  if (!HaveTools()) GTEST_SKIP() << "qpdf, poppler-utils or python3-pil missing (scripts/deps.sh installs them)"

// A JPEG of a colour pattern and the Group 4 strip of a checker board, both
// of the size given, coded by the imaging library.
bool MakeCompressed(const std::string& a_strJpeg, const std::string& a_strG4, int a_iWidth, int a_iHeight) {
  const char* szScript =
      "import sys, PIL.Image as I\n"
      "w, h = int(sys.argv[1]), int(sys.argv[2])\n"
      "c = I.new('RGB', (w, h)); p = c.load()\n"
      "for y in range(h):\n"
      "  for x in range(w): p[x, y] = (x * 4 % 256, y * 5 % 256, (x + y) % 256)\n"
      "c.save(sys.argv[3], 'JPEG', quality=90)\n"
      "b = I.new('1', (w, h)); q = b.load()\n"
      "for y in range(h):\n"
      "  for x in range(w): q[x, y] = 255 if (x // 8 + y // 8) % 2 else 0\n"
      "b.save(sys.argv[4] + '.tif', compression='group4')\n"
      "t = I.open(sys.argv[4] + '.tif'); o = t.tag_v2[273][0]; n = t.tag_v2[279][0]\n"
      "open(sys.argv[4], 'wb').write(open(sys.argv[4] + '.tif', 'rb').read()[o:o + n])\n";
  std::string out;
  const int iRc = RunArgv({Python(), "-c", szScript, std::to_string(a_iWidth), std::to_string(a_iHeight), a_strJpeg,
                           a_strG4},
                          &out);
  EXPECT_EQ(0, iRc) << out;
  return iRc == 0;
}

// What the image reader takes from a document: the image between the first
// "\r\nstream\r\n" after "/ColorSpace" in the first 4096 bytes and the
// "\r\nendstream\r\n" in the last 4096, then the TWAIN Direct description.
struct ReadBack {
  bool blFound = false;
  size_t sizetImage = 0;
  std::string strDescription;
};
ReadBack ReadLikeTheReader(const std::string& a_strPdf) {
  ReadBack r;
  const std::string head = a_strPdf.substr(0, 4096);
  const size_t uColor = head.find("/ColorSpace");
  const size_t uStream = uColor == std::string::npos ? uColor : head.find("\r\nstream\r\n", uColor);
  const size_t uTail = a_strPdf.size() > 4096 ? a_strPdf.size() - 4096 : 0;
  const size_t uEnd = a_strPdf.find("\r\nendstream\r\n", uTail);
  const size_t uOpen = uEnd == std::string::npos ? uEnd : a_strPdf.find("<twaindirect:twaindirect>", uEnd);
  const size_t uClose = uOpen == std::string::npos ? uOpen : a_strPdf.find("</twaindirect:twaindirect>", uOpen);
  if (uStream == std::string::npos || uClose == std::string::npos) return r;
  r.blFound = true;
  r.sizetImage = uEnd - (uStream + 10);
  r.strDescription = a_strPdf.substr(uOpen, uClose - uOpen);
  return r;
}

// One row of `pdfimages -list` for the only image: "width height color bpc enc".
std::string ImageRow(const std::string& a_strPdf, const std::string& a_strPassword = "") {
  std::string out;
  std::vector<std::string> args{"pdfimages", "-list"};
  if (!a_strPassword.empty()) args.insert(args.end(), {"-upw", a_strPassword});
  args.push_back(a_strPdf);
  if (RunArgv(args, &out) != 0) return "pdfimages failed: " + out;
  // Columns: page num type width height color comp bpc enc ...
  std::istringstream lines(out);
  for (std::string strLine; std::getline(lines, strLine);) {
    std::istringstream words(strLine);
    std::vector<std::string> v;
    for (std::string strWord; words >> strWord;) v.push_back(strWord);
    if (v.size() > 8 && v[0] == "1" && v[1] == "0" && v[2] == "image")
      return v[3] + " " + v[4] + " " + v[5] + " " + v[7] + " " + v[8];
  }
  return "no image in: " + out;
}

class PdfImageTest : public imagetest::ImageTest {
 protected:
  void SetUp() override {
    SetKey(OS_CFGTAG_FORCE_PDFRASTERENCRYPTMETADATA, "1");
    m_pimpl = static_cast<COsImageImpl*>(calloc(1, sizeof(COsImageImpl)));
    ASSERT_NE(m_pimpl, nullptr);
    Bind();
  }
  void TearDown() override {
    COsImageImpl::ReleaseBlock(&m_pimpl->m_pvKept);
    COsImageImpl::ReleaseBlock(&m_pimpl->m_pvOutput);
    m_pimpl->CloseOutputFile();
    if (m_pimpl->m_posfilePdfWriter) m_pimpl->m_posfilePdfWriter->SharedLibraryFree();
    delete m_pimpl->m_posfilePdfWriter;
    OSMEMFREE(m_pimpl->m_szMetadata);
    free(m_pimpl);
  }

  // The writer library loaded and its twenty entry points bound by name.
  void Bind() {
    m_pimpl->m_posfilePdfWriter = new COsFile();
    ASSERT_EQ(OS_STS_SUCCESS,
              m_pimpl->m_posfilePdfWriter->SharedLibraryLoad(testsupport::PeerPdfrasWriter(), OS_FILEOPEN_CREATE, nullptr, 0));
    for (int i = 0; i < OS_PDFRAS_WRITER_COUNT; i++) {
      m_pimpl->m_apvPdfWriter[i] = m_pimpl->m_posfilePdfWriter->SharedLibraryGetProc(
          s_aszWriterNames[i], OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE);
      ASSERT_NE(m_pimpl->m_apvPdfWriter[i], nullptr) << s_aszWriterNames[i];
    }
  }

  // The source block and the description a parsed <reportimage> leaves.
  void Describe(const std::string& a_strImage, EOSIMAGEFORMAT a_eosformat, EOSIMAGECOMPRESSION a_eoscompression,
                uint32_t a_u32Width, uint32_t a_u32Height, uint32_t a_u32ImageSize = 0) {
    const std::string strSource = m_tmp / "source.img";
    WriteFile(strSource, a_strImage);
    snprintf(m_pimpl->m_szSource, sizeof(m_pimpl->m_szSource), "%s", strSource.c_str());
    m_pimpl->m_eosimageformat = a_eosformat;
    m_pimpl->m_eosimagecompression = a_eoscompression;
    m_pimpl->m_u32Width = a_u32Width;
    m_pimpl->m_u32Height = a_u32Height;
    m_u32ImageSize = a_u32ImageSize ? a_u32ImageSize : (uint32_t)a_strImage.size();
    m_pimpl->m_u32Resolution = 300;
  }
  // A gray image of the given width whose rows are a_uRow bytes apart.
  void DescribeGray(uint32_t a_u32Width, uint32_t a_u32Height, uint32_t a_u32Row) {
    std::string s(a_u32Row * a_u32Height, '\0');
    for (uint32_t y = 0; y < a_u32Height; y++)
      for (uint32_t x = 0; x < a_u32Row; x++) s[y * a_u32Row + x] = x < a_u32Width ? (char)(x * 2 + y) : '\xEE';
    Describe(s, OS_IMAGEFORMAT_GRAY, OS_IMAGECOMPRESSION_NONE, a_u32Width, a_u32Height);
  }
  void SetMetadata(const std::string& a_str) {
    OSMEMFREE(m_pimpl->m_szMetadata);
    m_pimpl->m_szMetadata = static_cast<char*>(OSMEMALLOC(a_str.size() + 1, "test"));
    memcpy(m_pimpl->m_szMetadata, a_str.c_str(), a_str.size() + 1);
  }
  EOSSTS Write(const std::string& a_strName, const char* a_szEncryption = nullptr, bool a_blSignConfigured = false,
               bool a_blTemporary = false, bool a_blKeep = false, bool a_blPlain = false,
               const char* a_szCertificate = nullptr, const char* a_szPassword = nullptr) {
    // A written document leaves its own size as the image size.
    m_pimpl->m_u32ImageSize = m_u32ImageSize;
    return m_pimpl->CreatePdfraster(a_strName.c_str(), a_blTemporary, a_blKeep, a_blPlain, 0, a_szCertificate,
                                    a_szPassword, a_szEncryption, a_blSignConfigured);
  }
  std::string Trace() { return ReadFile(m_strTrace); }
  // Files of the test's folder whose names start with "." (documents being written).
  std::string HiddenFiles() {
    std::string str;
    DIR* pdir = opendir(m_tmp.path().c_str());
    for (struct dirent* pent = pdir ? readdir(pdir) : nullptr; pent; pent = readdir(pdir))
      if (pent->d_name[0] == '.' && strcmp(pent->d_name, ".") && strcmp(pent->d_name, "..")) str += pent->d_name;
    if (pdir) closedir(pdir);
    return str;
  }
  // True when the trace holds the text, each encoder's number in it written "enc=N".
  bool Traced(const std::string& a_strText) {
    std::string str = Trace();
    for (size_t u = str.find("enc="); u != std::string::npos; u = str.find("enc=", u + 4)) {
      size_t uEnd = u + 4;
      while (uEnd < str.size() && isdigit((unsigned char)str[uEnd])) uEnd++;
      str.replace(u + 4, uEnd - (u + 4), "N");
    }
    return str.find(a_strText) != std::string::npos;
  }
  std::string Qpdf(const std::string& a_strPdf, const std::string& a_strPassword = "") {
    std::string out;
    std::vector<std::string> args{"qpdf"};
    if (!a_strPassword.empty()) args.push_back("--password=" + a_strPassword);
    args.insert(args.end(), {"--check", a_strPdf});
    return RunArgv(args, &out) == 0 ? "" : out;
  }

  std::string m_strTrace = m_tmp / "pdfras.trace";
  testsupport::ScopedEnv m_trace{"QVM_PDFRAS_TRACE", m_strTrace.c_str()};
  OsLogCapture m_log{1};
  std::string m_strKey;  // a key's text set by a test (the store keeps the pointer)
  COsImageImpl* m_pimpl = nullptr;
  uint32_t m_u32ImageSize = 0;  // the source's, as described
};

// Every kind of image: the library is told the pixel format and compression
// of the description, the document passes qpdf and carries the image as
// pdfimages lists it, and the reader's places hold the image and its
// description. Padded gray rows are handed over without their padding.
TEST_F(PdfImageTest, EveryImageKindIsWrittenAsTheLibraryAndTheReaderExpect) {
  REQUIRE_TOOLS();
  const std::string strJpeg = m_tmp / "c.jpg", strG4 = m_tmp / "b.g4";
  ASSERT_TRUE(MakeCompressed(strJpeg, strG4, 64, 48));
  struct Case {
    const char* szName;
    EOSIMAGEFORMAT eosformat;
    EOSIMAGECOMPRESSION eoscompression;
    uint32_t u32Row;  // gray: bytes from one source row to the next
    int iFormat, iCompression;
    const char* szListed;  // pdfimages: width height color bpc enc
    const char* szDescribed;
  };
  const Case acase[] = {
      {"group4", OS_IMAGEFORMAT_BITONAL, OS_IMAGECOMPRESSION_GROUP4, 0, 0, 2, "64 48 gray 1 ccitt",
       "<s:compression>group4</s:compression><n:resolution>300</n:resolution><n:pixelWidth>64</n:pixelWidth>"
       "<n:pixelHeight>48</n:pixelHeight><s:pixelFormat>bw1</s:pixelFormat>"},
      {"jpeg_colour", OS_IMAGEFORMAT_COLOR, OS_IMAGECOMPRESSION_JPEG, 0, 3, 1, "64 48 rgb 8 jpeg",
       "<s:compression>jpeg</s:compression>"},
      {"gray_padded", OS_IMAGEFORMAT_GRAY, OS_IMAGECOMPRESSION_NONE, 104, 1, 0, "101 3 gray 8 image",
       "<n:pixelWidth>101</n:pixelWidth><n:pixelHeight>3</n:pixelHeight><s:pixelFormat>gray8</s:pixelFormat>"},
      {"gray_unpadded", OS_IMAGEFORMAT_GRAY, OS_IMAGECOMPRESSION_NONE, 101, 1, 0, "101 3 gray 8 image",
       "<s:compression>none</s:compression>"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    unlink(m_strTrace.c_str());
    if (c.eoscompression == OS_IMAGECOMPRESSION_NONE)
      DescribeGray(101, 3, c.u32Row);
    else
      Describe(ReadFile(c.eoscompression == OS_IMAGECOMPRESSION_JPEG ? strJpeg : strG4), c.eosformat,
               c.eoscompression, 64, 48);
    const size_t sizetStrip = c.eoscompression == OS_IMAGECOMPRESSION_NONE ? 303 : m_u32ImageSize;
    const std::string strPdf = m_tmp / (std::string(c.szName) + ".pdf");
    ASSERT_EQ(OS_STS_SUCCESS, Write(strPdf));
    EXPECT_TRUE(Traced("pdfr_encoder_set_pixelformat enc=N " + std::to_string(c.iFormat) + "\n"));
    EXPECT_TRUE(Traced("pdfr_encoder_set_compression enc=N " + std::to_string(c.iCompression) + "\n"));
    EXPECT_TRUE(Traced("pdfr_encoder_set_resolution enc=N 300 300\n"));
    EXPECT_TRUE(Traced("pdfr_encoder_set_creator enc=N <Zunar Pelmit Inc.>\n"));
    EXPECT_TRUE(Traced("pdfr_encoder_write_strip enc=N rows=" + std::to_string(m_pimpl->m_u32Height) +
                       " bytes=" + std::to_string(sizetStrip) + " -> 0\n"))
        << Trace();
    EXPECT_EQ("", Qpdf(strPdf));
    EXPECT_EQ(c.szListed, ImageRow(strPdf));
    const std::string strFile = ReadFile(strPdf);
    EXPECT_EQ(strFile.size(), m_pimpl->m_u32ImageSize) << "the image size becomes the document's";
    const ReadBack r = ReadLikeTheReader(strFile);
    ASSERT_TRUE(r.blFound);
    EXPECT_EQ(sizetStrip, r.sizetImage);
    EXPECT_NE(std::string::npos, r.strDescription.find(c.szDescribed)) << r.strDescription;
    EXPECT_TRUE(m_log.Has("<td> CreatePdfraster: <" + strPdf + "> 0 0 0 0 <> <false> <false> <0>"));
  }
  // The padding never reaches the document.
  EXPECT_EQ(std::string::npos, ReadFile(m_tmp / "gray_padded.pdf").find("\xEE\xEE\xEE"));
}

// Each encryption profile: applied ones reach the library as the profile says
// (AES-256 with permissions 260 and the metadata flag; public key with
// algorithm 3 for one recipient, "aes256" in any case); one that cannot be
// applied fails the call, logs why and leaves no document (not even one in
// clear). No password ever reaches the log.
TEST_F(PdfImageTest, EncryptionProfilesAreAppliedOrFailTheCall) {
  REQUIRE_TOOLS();
  const std::string strLong(600, 'L');
  struct Case {
    const char* szName;
    std::string strProfile;
    const char* szTraced;  // success: the library's trace; failure: nullptr
    const char* szLogged;  // the log line
  };
  const Case acase[] = {
      {"password",
       "<name>n1</name><profile>p1</profile><type>password</type><passwordUser>UserSecret1</passwordUser>"
       "<passwordOwner>OwnerSecret2</passwordOwner>",
       "pdfr_encoder_set_AES256_encrypter enc=N user=set owner=set perms=260 metadata=1 -> 0\n",
       "<td> encryption passwords: user=true owner=true"},
      {"public_key_capitals",
       "<name>n2</name><profile>p2</profile><type>publicKey</type><publicKeyType>AES256</publicKeyType>"
       "<publicKey>/certs/recipient.cer</publicKey>",
       "pdfr_encoder_set_pubsec_encrypter enc=N count=1 algorithm=3 metadata=1 -> 0\n"
       "  recipient </certs/recipient.cer> perms=260\n",
       "<td> encryption certificate: type=AES256 file=/certs/recipient.cer"},
      {"owner_empty",
       "<type>password</type><passwordUser>UserSecret1</passwordUser><passwordOwner></passwordOwner>", nullptr,
       "Encryption profile incomplete, the document is not written...<passwordOwner>"},
      {"owner_too_long",
       "<type>password</type><passwordUser>UserSecret1</passwordUser><passwordOwner>" + strLong +
           "</passwordOwner>",
       nullptr, "Encryption profile incomplete, the document is not written...<passwordOwner>"},
      {"unknown_type", "<type>rot13</type><passwordUser>UserSecret1</passwordUser>", nullptr,
       "Unrecognized encryption profile type...<rot13>"},
      {"unknown_key_type", "<type>publicKey</type><publicKeyType>rsa</publicKeyType><publicKey>c.cer</publicKey>",
       nullptr, "Unrecognized encryption algorithm...<rsa>"},
      {"no_certificate", "<type>publicKey</type><publicKeyType>aes256</publicKeyType><publicKey></publicKey>",
       nullptr, "Encryption profile incomplete, the document is not written...<publicKey>"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    unlink(m_strTrace.c_str());
    DescribeGray(16, 4, 16);
    const std::string strPdf = m_tmp / (std::string(c.szName) + ".pdf");
    const EOSSTS eossts = Write(strPdf, c.strProfile.c_str());
    EXPECT_TRUE(m_log.Has(c.szLogged));
    if (c.szTraced) {
      ASSERT_EQ(OS_STS_SUCCESS, eossts);
      EXPECT_TRUE(Traced(c.szTraced)) << Trace();
      EXPECT_EQ("", Qpdf(strPdf, "UserSecret1"));
    } else {
      EXPECT_EQ(OS_STS_FAIL, eossts);
      EXPECT_FALSE(testsupport::PathExists(strPdf.c_str()));
      EXPECT_EQ("", HiddenFiles());
      EXPECT_FALSE(Traced("pdfr_encoder_end_document")) << Trace();
      EXPECT_TRUE(Traced("pdfr_encoder_destroy")) << Trace();
    }
  }
  // The AES-256 document opens with either password only.
  std::string out;
  EXPECT_EQ("", Qpdf(m_tmp / "password.pdf", "OwnerSecret2"));
  EXPECT_NE("", Qpdf(m_tmp / "password.pdf"));
  EXPECT_EQ(0, RunArgv({"qpdf", "--password=UserSecret1", "--show-encryption", m_tmp / "password.pdf"}, &out));
  EXPECT_NE(std::string::npos, out.find("R = 6")) << out;
  for (const char* szSecret : {"UserSecret1", "OwnerSecret2", "LLLLLLLL"}) {
    EXPECT_TRUE(m_log.HasNot(szSecret)) << szSecret;
    EXPECT_EQ(std::string::npos, Trace().find(szSecret)) << szSecret;
  }
}

// Signing: a given certificate with its password, the configured one, or
// none when the configured file is missing (logged, unsigned, still written).
TEST_F(PdfImageTest, SigningUsesTheGivenOrConfiguredCertificate) {
  m_strKey = m_tmp / "signer.pfx";
  const std::string& strPfx = m_strKey;
  WriteFile(strPfx, "not read by the stand-in");
  DescribeGray(16, 4, 16);

  SetKey(OS_CFGTAG_PDFRASTERPFXFILE00, "");
  ASSERT_EQ(OS_STS_SUCCESS, Write(m_tmp / "unsigned.pdf", nullptr, true));
  EXPECT_TRUE(m_log.Has("Can't find PdfrasterPfxFile...<>"));
  EXPECT_TRUE(Traced("pdfr_encoder_create level=1 enc=N\n"));
  EXPECT_TRUE(Traced("encryption=none signed=0 bytes="));

  unlink(m_strTrace.c_str());
  SetKey(OS_CFGTAG_PDFRASTERPFXFILE00, strPfx.c_str());
  SetKey(OS_CFGTAG_PDFRASTERPFXPASSWORD00, "PfxSecret3");
  ASSERT_EQ(OS_STS_SUCCESS, Write(m_tmp / "configured.pdf", nullptr, true));
  EXPECT_TRUE(Traced("pdfr_signed_encoder_create level=1 cert=<" + strPfx + "> password=set enc=N\n"));
  EXPECT_TRUE(Traced("pdfr_digitalsignature_set_contactinfo <contact info>\n"
                     "pdfr_digitalsignature_set_location <PC>\n"
                     "pdfr_digitalsignature_set_name <TWAIN-Direct-on-TWAIN>\n"
                     "pdfr_digitalsignature_set_reason <Scanning>\n"))
      << Trace();
  EXPECT_TRUE(m_log.Has("<td> digitalsignature: file=<" + strPfx + "> pass=true"));

  // A given certificate wins; without its password it is not used.
  unlink(m_strTrace.c_str());
  ASSERT_EQ(OS_STS_SUCCESS, Write(m_tmp / "given.pdf", nullptr, false, false, false, false, strPfx.c_str(), "Given4"));
  EXPECT_TRUE(Traced("pdfr_signed_encoder_create level=1 cert=<" + strPfx + "> password=set"));
  unlink(m_strTrace.c_str());
  ASSERT_EQ(OS_STS_SUCCESS, Write(m_tmp / "nopass.pdf", nullptr, false, false, false, false, strPfx.c_str(), ""));
  EXPECT_TRUE(Traced("pdfr_encoder_create level=1"));
  for (const char* szSecret : {"PfxSecret3", "Given4"}) EXPECT_TRUE(m_log.HasNot(szSecret)) << szSecret;
}

// A certificate another user could have put or changed is not signed with
// (logged once, the document written unsigned): one others may write, and
// one in a folder others may write without the sticky bit.
TEST_F(PdfImageTest, ACertificateOthersCouldChangeIsNotUsed) {
  DescribeGray(16, 4, 16);
  const std::string strOpen = m_tmp / "open";
  ASSERT_EQ(0, mkdir(strOpen.c_str(), 0700));
  ASSERT_EQ(0, chmod(strOpen.c_str(), 0777));
  struct Case {
    std::string strPfx;
    mode_t mode;
  } const acase[] = {{m_tmp / "shared.pfx", 0666}, {strOpen + "/signer.pfx", 0600}};
  for (const Case& c : acase) {
    SCOPED_TRACE(c.strPfx);
    WriteFile(c.strPfx, "not read by the stand-in");
    ASSERT_EQ(0, chmod(c.strPfx.c_str(), c.mode));
    unlink(m_strTrace.c_str());
    ASSERT_EQ(OS_STS_SUCCESS,
              Write(m_tmp / "given.pdf", nullptr, false, false, false, false, c.strPfx.c_str(), "Given5"));
    EXPECT_TRUE(Traced("pdfr_encoder_create level=1 enc=N\n")) << Trace();
    EXPECT_FALSE(Traced("pdfr_signed_encoder_create")) << Trace();
    EXPECT_TRUE(m_log.Has("signing certificate not trusted")) << m_log.Text();
  }
}

// The metadata text lands in the page's XMP packet as Base64: 3 bytes as 4
// characters, one line, the packet's namespaces and wrapper as XMP wants.
TEST_F(PdfImageTest, MetadataIsEmbeddedAsBase64InThePageXmp) {
  REQUIRE_TOOLS();
  DescribeGray(16, 4, 16);
  SetMetadata("abc");
  const std::string strPdf = m_tmp / "meta.pdf";
  ASSERT_EQ(OS_STS_SUCCESS, Write(strPdf));
  const std::string strFile = ReadFile(strPdf);
  EXPECT_NE(std::string::npos,
            strFile.find("<?xpacket begin=\"?\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpdata xmlns:x=\"adobe:ns:meta/\">"
                         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                         "xmlns:twaindirect=\"http://www.twaindirect.org/twaindirect/\">"
                         "<rdf:Description rdf:about=\"http://www.twaindirect.org/twaindirect/#metadata\">"
                         "<twaindirect:metadata>YWJj</twaindirect:metadata></rdf:Description></rdf:RDF>"
                         "</x:xmpdata><?xpacket end=\"w\"?>"));
  EXPECT_EQ("", Qpdf(strPdf));
  EXPECT_TRUE(ReadLikeTheReader(strFile).blFound);
}

// A document larger than the output block (image size + 65536): a block of
// its own file grows; a temporary block (whose file cannot be reopened) is
// refused, failing the call. Never a byte is written past the block.
TEST_F(PdfImageTest, ADocumentLargerThanTheBlockGrowsItOrFails) {
  REQUIRE_TOOLS();
  DescribeGray(64, 64, 64);
  SetMetadata(std::string(60000, 'm'));  // a page XMP of 65534 bytes
  const std::string strPdf = m_tmp / "grown.pdf";
  ASSERT_EQ(OS_STS_SUCCESS, Write(strPdf));
  const std::string strFile = ReadFile(strPdf);
  EXPECT_GT(strFile.size(), 4096u + 65536u);
  EXPECT_EQ(strFile.size(), m_pimpl->m_u32ImageSize);
  EXPECT_EQ("", Qpdf(strPdf));

  const std::string strTemporary = m_tmp / "temporary.pdf";
  EXPECT_EQ(OS_STS_FAIL, Write(strTemporary, nullptr, false, true));
  EXPECT_TRUE(m_log.Has("OsMemSharedRemap failed..."));
  EXPECT_TRUE(Traced("-> -4\n")) << "the library saw the output refused";
  EXPECT_FALSE(testsupport::PathExists(strTemporary.c_str()));
  EXPECT_EQ(nullptr, m_pimpl->m_pvOutput);
}

// Output kinds: kept (the view and the document's size stay), plain file
// (replacing a longer file whole), the flags refused together, a failed
// document leaving the file that was there before as it was and nothing of
// its own.
TEST_F(PdfImageTest, KeptPlainAndFailedOutputs) {
  REQUIRE_TOOLS();
  DescribeGray(16, 4, 16);
  const std::string strKept = m_tmp / "kept.pdf";
  ASSERT_EQ(OS_STS_SUCCESS, Write(strKept, nullptr, false, false, true));
  EXPECT_TRUE(m_pimpl->m_blKept);
  ASSERT_NE(nullptr, m_pimpl->m_pvKept);
  EXPECT_EQ(0, memcmp(m_pimpl->m_pvKept, "%PDF-", 5));
  const std::string strKeptFile = ReadFile(strKept);
  EXPECT_EQ(strKeptFile.find("%%EOF\n") + 6, m_pimpl->m_u32ImageSize);
  COsImageImpl::ReleaseBlock(&m_pimpl->m_pvKept);

  const std::string strPlain = m_tmp / "plain.pdf";
  WriteFile(strPlain, std::string(200000, 'x'));
  DescribeGray(16, 4, 16);
  ASSERT_EQ(OS_STS_SUCCESS, Write(strPlain, nullptr, false, false, false, true));
  const std::string strPlainFile = ReadFile(strPlain);
  EXPECT_EQ(strPlainFile.size(), strPlainFile.find("%%EOF\n") + 6);
  EXPECT_EQ("", Qpdf(strPlain));
  EXPECT_FALSE(m_pimpl->m_blOutputFile);

  EXPECT_EQ(OS_STS_FAIL, Write(m_tmp / "flags.pdf", nullptr, false, false, true, true));
  EXPECT_TRUE(m_log.Has("Flag error..."));

  // The library refuses a bitonal JPEG page: the document is not delivered.
  Describe(std::string(64, 'j'), OS_IMAGEFORMAT_BITONAL, OS_IMAGECOMPRESSION_JPEG, 16, 4);
  const std::string strRefused = m_tmp / "refused.pdf";
  for (bool blPlain : {false, true}) {
    EXPECT_EQ(OS_STS_FAIL, Write(strRefused, nullptr, false, false, false, blPlain));
    EXPECT_FALSE(testsupport::PathExists(strRefused.c_str()));
    WriteFile(strRefused, "an older document");
    EXPECT_EQ(OS_STS_FAIL, Write(strRefused, nullptr, false, false, false, blPlain));
    EXPECT_EQ("an older document", ReadFile(strRefused));
    unlink(strRefused.c_str());
  }
  EXPECT_TRUE(m_log.Has("pdfr_encoder_end_document failed..."));
  EXPECT_EQ("", HiddenFiles());
}

// What is refused before anything is written: a description missing a value,
// an unsupported type, a source block shorter than the image size or an image
// size shorter than its rows (never read past), and no library bound.
TEST_F(PdfImageTest, RefusedBeforeWriting) {
  struct Case {
    const char* szName;
    EOSIMAGEFORMAT eosformat;
    EOSIMAGECOMPRESSION eoscompression;
    uint32_t u32ImageSize;  // 0: the source's size
    const char* szLogged;
  };
  const Case acase[] = {
      {"no_compression", OS_IMAGEFORMAT_GRAY, OS_IMAGECOMPRESSION_UNSET, 0,
       "Parse data has a problem, something is missing from <reportimage>..."},
      {"pixel_type", (EOSIMAGEFORMAT)7, OS_IMAGECOMPRESSION_NONE, 0, "Unsupported pixel type: 7"},
      {"compression", OS_IMAGEFORMAT_GRAY, (EOSIMAGECOMPRESSION)9, 0, "Unsupported compression: 9"},
      {"source_short", OS_IMAGEFORMAT_GRAY, OS_IMAGECOMPRESSION_NONE, 65, "OsMemSharedAlloc failed..."},
      {"rows_short", OS_IMAGEFORMAT_GRAY, OS_IMAGECOMPRESSION_NONE, 60, "image size too small for its rows...60"},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    Describe(std::string(64, 'g'), c.eosformat, c.eoscompression, 16, 4, c.u32ImageSize);
    const std::string strPdf = m_tmp / (std::string(c.szName) + ".pdf");
    EXPECT_EQ(OS_STS_FAIL, Write(strPdf));
    EXPECT_TRUE(m_log.Has(c.szLogged));
    EXPECT_FALSE(testsupport::PathExists(strPdf.c_str()));
  }
  m_pimpl->m_apvPdfWriter[OS_PDFRAS_pdfr_encoder_end_document] = nullptr;
  Describe(std::string(64, 'g'), OS_IMAGEFORMAT_GRAY, OS_IMAGECOMPRESSION_NONE, 16, 4);
  EXPECT_EQ(OS_STS_FAIL, Write(m_tmp / "unbound.pdf"));
  EXPECT_TRUE(m_log.Has("COsImageImpl::CreatePdfraster not supported..."));
}

// The launchpad passes only complete calls on; without any output the
// writer counts nothing and takes everything.
TEST_F(PdfImageTest, LaunchpadAndOutputWithoutTarget) {
  const unsigned char ab[4] = {1, 2, 3, 4};
  EXPECT_EQ(0, OutputWriterLaunchpad(nullptr, 0, 4, m_pimpl));
  EXPECT_EQ(0, OutputWriterLaunchpad(ab, 0, 0, m_pimpl));
  EXPECT_EQ(0, OutputWriterLaunchpad(ab, 0, 4, nullptr));
  EXPECT_EQ(2, OutputWriterLaunchpad(ab, 2, 2, m_pimpl));
  EXPECT_EQ(0u, m_pimpl->m_u64Written);
}

// Through the public object, as the driver front end makes it: the
// libraries installed below the model folder, format 10, signing with the
// configured certificate, a password profile; then a plain document chosen
// by its extension and read back by Open.
TEST_F(PdfImageTest, PublicCreateWritesAnEncryptedDocumentAndOpenReadsAPlainOne) {
  REQUIRE_TOOLS();
  m_strKey = m_tmp / "system";
  const std::string strFolder = m_strKey + "/model/lib/pdfras";
  ASSERT_EQ(0, RunArgv({"mkdir", "-p", strFolder}));
  ASSERT_EQ(0, symlink(testsupport::PeerPdfrasWriter(), (strFolder + "/libpdfras_writer.so").c_str()));
  ASSERT_EQ(0, symlink(testsupport::PeerPdfrasReader(), (strFolder + "/libpdfras_reader.so").c_str()));
  SetKey(OS_CFGTAG_SYSTEMDIRECTORY, m_strKey.c_str());
  SetKey(OS_CFGTAG_MODELDIRECTORY, "model");
  SetKey(OS_CFGTAG_FORCE_PDFRASTERSUPPORTED, "1");
  SetKey(OS_CFGTAG_PDFRASTERPFXFILE00, "");
  std::string strImage(101 * 3, '\0');
  for (size_t i = 0; i < strImage.size(); i++) strImage[i] = (char)i;
  imagetest::ReportImage ri;
  ri.strSource = MakeBlock("front.img", strImage);
  ri.uWidth = 101;
  ri.uHeight = 3;
  ri.uSize = 303;
  const std::string strProfile =
      "<name>n</name><profile>p</profile><type>password</type><passwordUser>U5</passwordUser>"
      "<passwordOwner>O6</passwordOwner>";
  COsImage image;
  const std::string strEncrypted = m_tmp / "tmp00000001.pdf";
  char* szMetadata = static_cast<char*>(OSMEMALLOC(4, "test"));
  ASSERT_NE(nullptr, szMetadata);
  memcpy(szMetadata, "abc", 4);
  image.SetMetadata(szMetadata);
  ASSERT_EQ(OS_STS_SUCCESS, image.Create(strEncrypted.c_str(), ri.Text().c_str(), false, false,
                                         OS_IMAGEFILE_PDFRASTER, OS_IMAGEPAGE_SINGLE, false, false, 0, nullptr,
                                         nullptr, strProfile.c_str(), true));
  image.Close(false, false, false);
  EXPECT_TRUE(m_log.Has("Can't find PdfrasterPfxFile...<>"));
  EXPECT_EQ("", Qpdf(strEncrypted, "U5"));
  EXPECT_NE("", Qpdf(strEncrypted));
  EXPECT_EQ("101 3 gray 8 image", ImageRow(strEncrypted, "U5"));
  EXPECT_TRUE(m_log.HasNot("O6</"));

  const std::string strPlain = m_tmp / "plain.pdf";
  ASSERT_EQ(OS_STS_SUCCESS, image.Create(strPlain.c_str(), ri.Text().c_str(), false, false, OS_IMAGEFILE_BYEXTENSION,
                                         OS_IMAGEPAGE_SINGLE, false, false, 0, nullptr, nullptr, nullptr, false));
  image.Close(false, false, false);
  char szDescription[2048] = "";
  EOSIMAGEFILEFORMAT eosformat = OS_IMAGEFILE_UNDEFINED;
  ASSERT_EQ(OS_STS_SUCCESS, image.Open(strPlain.c_str(), szDescription, sizeof(szDescription), &eosformat));
  EXPECT_EQ(OS_IMAGEFILE_PDFRASTER, eosformat);
  EXPECT_NE(nullptr, strstr(szDescription, "<imagesize>303</imagesize>")) << szDescription;
  unsigned char abData[303];
  unsigned long ulGot = 0;
  ASSERT_EQ(OS_STS_SUCCESS, image.GetImageData(abData, 0, sizeof(abData), &ulGot));
  EXPECT_EQ(strImage, std::string((const char*)abData, ulGot));
  image.Close(false, false, false);
}

}  // namespace
