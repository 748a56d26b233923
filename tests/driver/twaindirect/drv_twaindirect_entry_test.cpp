// TWAIN Direct through the exported DriverEntry, simulated scanner below a
// temporary root (one child process per case): the data-file reply and
// twaindirect.json (judged by python3's json), a configure task's settings
// read back with get, errors before the session, the pretty form, and an
// encryption profile chosen by a task turning the next scan's images into
// encrypted PDF/raster files (judged by qpdf), with no password anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../frontend/drv_entryfixture.h"
#include "../frontend/drv_sessionsteps.h"
#include "testpaths.h"

#ifdef QVM_HAVE_PEER_SIMSCANNER

namespace {

using drventrytest::EntryProcess;
using drvsessionsteps::Element;
using drvsessionsteps::Get;
using drvsessionsteps::kBeginStep;
using drvsessionsteps::kCloseStep;
using drvsessionsteps::kEndStep;
using drvsessionsteps::kOpenStep;
using drvsessionsteps::Status;
using drvsessionsteps::Task;

std::string TwainDirect(int a_iId, const std::string& a_strJson) {
  return Task(a_iId, "<twaindirect><task><![CDATA[" + a_strJson + "]]></task></twaindirect>");
}

// The driver's keys of the installed model (its const.ini).
void DriverKeys(EntryProcess& a_process, const std::string& a_strLines) {
  a_process.MakeFolders("var/zunar/simduplex1/driver");
  testsupport::WriteFile(a_process.Root() + "/var/zunar/simduplex1/driver/const.ini", a_strLines);
}

// python3's reading of a JSON text: "ok <compact form>" or its error.
std::string Python(const std::string& a_strPath) {
  std::string strOut;
  testsupport::RunArgv({"python3", "-c",
                        "import json,sys\n"
                        "t=open(sys.argv[1],'rb').read().decode()\n"
                        "print('ok', json.dumps(json.loads(t), separators=(',',':')))",
                        a_strPath},
                       &strOut);
  while (!strOut.empty() && strOut.back() == '\n') strOut.pop_back();
  return strOut;
}

// The image address in the TWAIN Direct metadata packet of a decrypted
// PDF: "ok imageNumber sheetNumber source".
std::string TwainDirectAddress(const std::string& a_strPath) {
  std::string strOut;
  testsupport::RunArgv({"python3", "-c",
                        "import base64,json,re,sys\n"
                        "t=open(sys.argv[1],'rb').read()\n"
                        "m=re.search(rb'<twaindirect:metadata>([^<]*)</twaindirect:metadata>',t)\n"
                        "a=json.loads(base64.b64decode(m.group(1)))['metadata']['address']\n"
                        "print('ok',a['imageNumber'],a['sheetNumber'],a['source'])",
                        a_strPath},
                       &strOut);
  while (!strOut.empty() && strOut.back() == '\n') strOut.pop_back();
  return strOut;
}

std::string Folder(const std::string& a_strPath) { return a_strPath.substr(0, a_strPath.rfind('/')); }

const std::string kScanBegin = Task(20, "<scanbegin></scanbegin>");
const std::string kScanEnd = Task(30, "<scanend></scanend>");
std::string Output(int a_iId) { return "UNTILNOT:noimageready|" + Task(a_iId, "<getoutput></getoutput>"); }

// Before the session the command is refused; a configure task's settings
// read back with get; a command without a task answers "fail"; the reply
// file of the empty task is its text and nothing more (json reads it whole).
TEST(DriverTwainDirect, ATaskConfiguresTheSessionAndAnswersWithItsReplyFile) {
  EntryProcess process(true, true);
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, TwainDirect(3, "{}"), kBeginStep,
       TwainDirect(4, R"({"actions":[{"action":"configure","streams":[{"name":'a"b',"sources":[{"source":"feeder",)"
                      R"("pixelFormats":[{"pixelFormat":"bw1","attributes":[{"attribute":"resolution","values":)"
                      R"([{"value":"2400"},{"value":"300"}]}]},{"pixelFormat":"rgb24"}]}]}]}]})"),
       Get(5, "imageresolutionx"), Get(6, "autocolorcontent"), Get(7, "imageformat"),
       Task(8, "<twaindirect></twaindirect>"), TwainDirect(9, R"({"actions":[]})"), kEndStep, kCloseStep});
  EXPECT_EQ(Status(replies[1]), "invalidstate") << replies[1];
  EXPECT_EQ(Status(replies[3]), "success") << replies[3];
  EXPECT_EQ(Element(replies[3], "id"), "twaindirect") << replies[3];
  EXPECT_EQ(Element(replies[4], "valuecurrent"), "300_dpi") << replies[4];
  EXPECT_EQ(Element(replies[4], "windowtag"), "frontcolor_00") << replies[4];
  EXPECT_EQ(Element(replies[5], "valuecurrent"), "low") << replies[5];
  EXPECT_EQ(Element(replies[6], "valuecurrent"), "rgb_24") << replies[6];
  EXPECT_EQ(Status(replies[7]), "fail") << replies[7];
  const std::string strFile = Element(replies[8], "filename");
  EXPECT_EQ(Element(replies[8], "datasize"), "54") << replies[8];
  EXPECT_EQ(Python(strFile), R"(ok {"actions":[{"action":"","results":{"success":true}}]})");
  EXPECT_EQ(testsupport::ReadFile(strFile).size(), 54u);
}

const char kSecrets[] =
    "[EncryptionProfiles]\nEncryptionProfile00=<name>Secure</name><profile>td</profile><type>password</type>"
    "<passwordUser>UserPw9</passwordUser><passwordOwner>OwnerPw8</passwordOwner>\n";

// A profile chosen by name (any case): the scan's two images are encrypted
// PDF/raster files that open with the user password; the report lists the
// stored profiles by name (pretty form here); no password reaches the log
// folder.
TEST(DriverTwainDirect, AChosenEncryptionProfileEncryptsTheNextScansImages) {
  if (system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf missing (scripts/deps.sh installs it)";
  EntryProcess process(true, true);
  process.Scenario("pages 1\n");
  ASSERT_TRUE(DrvInstallPdfras(process.Lib(), testsupport::PeerPdfrasWriter(), testsupport::PeerPdfrasReader()));
  DriverKeys(process, "[dsIdentity]\nForcePdfRasterSupported=1\nForceTwainDirectPackJson=0\n" + std::string(kSecrets));
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep,
       TwainDirect(3, R"({"actions":[{"action":"encryptionProfiles","encryptionProfiles":[{"name":"secure"}]}]})"),
       kScanBegin, Output(11), Output(12), Output(13), kScanEnd, TwainDirect(4, R"({"actions":[{"action":"encryptionReport"}]})"),
       kEndStep, kCloseStep});
  EXPECT_EQ(Status(replies[2]), "success") << replies[2];
  EXPECT_EQ(Status(replies[6]), "endofoutput") << replies[6];
  const std::string strFile = Element(replies[8], "filename");
  const std::string strLog = Folder(strFile);
  for (const char* sz : {"/tmp00000000.pdf", "/tmp00000001.pdf"}) {
    SCOPED_TRACE(sz);
    std::string out;
    EXPECT_EQ(0, testsupport::RunArgv({"qpdf", "--requires-password", strLog + sz}, &out)) << "encrypted: " << out;
    EXPECT_EQ(0, testsupport::RunArgv({"qpdf", "--check", "--password=UserPw9", strLog + sz}, &out)) << out;
    // Decrypted, the page carries the image's TWAIN Direct metadata packet.
    const std::string strPlain = strLog + sz + std::string(".plain.pdf");
    ASSERT_EQ(0, testsupport::RunArgv({"qpdf", "--decrypt", "--password=UserPw9", "--qdf", "--object-streams=disable",
                                       strLog + sz, strPlain},
                                      &out))
        << out;
    EXPECT_EQ(TwainDirectAddress(strPlain), std::string("ok ") + (sz[11] == '0' ? "1 1 feederFront" : "2 1 feederRear"));
  }
  const std::string strText = testsupport::ReadFile(strFile);
  EXPECT_EQ(strText.substr(0, 15), "{\n\t\"actions\":[\n") << strText;
  EXPECT_EQ(Python(strFile),
            R"(ok {"actions":[{"action":"encryptionReport","encryptionReport":{"encryptionProfiles":)"
            R"([{"name":"Secure","profile":"td"}],"encryptionPublicKeys":[]}}]})");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(strLog)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".pdf") continue;
    const std::string str = testsupport::ReadFile(entry.path().string());
    for (const char* szSecret : {"UserPw9", "OwnerPw8"})
      EXPECT_EQ(str.find(szSecret), std::string::npos) << szSecret << " in " << entry.path();
  }
}

// The share of the colour page's ink pixels that are black in the bitonal
// page of the same side, per pair of files (PIL reads both; a PDF is first
// rendered by pdftoppm at the image's resolution): "ok" and one share per
// pair, or the error.
std::string InkShares(const std::vector<std::string>& a_vecPairs) {
  // The system's interpreter, which has PIL.
  std::vector<std::string> args = {
      "/usr/bin/python3", "-c",
      "import subprocess,sys\n"
      "from PIL import Image, ImageChops\n"
      "def load(p):\n"
      "  if p.endswith('.pdf'):\n"
      "    subprocess.run(['pdftoppm','-r','300','-gray','-upw','UserPw9',p,p],check=True)\n"
      "    p=p+'-1.pgm'\n"
      "  return Image.open(p).convert('L')\n"
      "out=['ok']\n"
      "a=sys.argv[1:]\n"
      "for i in range(0,len(a),2):\n"
      "  c,b=load(a[i]),load(a[i+1])\n"
      "  assert c.size==b.size,(a[i],c.size,a[i+1],b.size)\n"
      "  ink=c.point(lambda v:255 if v<128 else 0)\n"
      "  black=b.point(lambda v:255 if v<128 else 0)\n"
      "  n=ink.histogram()[255]\n"
      "  both=ImageChops.multiply(ink,black).histogram()[255]\n"
      "  out.append('%.3f'%(both/n if n else 0))\n"
      "print(' '.join(out))\n"};
  args.insert(args.end(), a_vecPairs.begin(), a_vecPairs.end());
  std::string strOut;
  testsupport::RunArgv(args, &strOut);
  while (!strOut.empty() && strOut.back() == '\n') strOut.pop_back();
  return strOut;
}

// A bitonal and a colour image of each side, saved as TIFF files and written
// as encrypted PDF/raster files: the bitonal page is black where the colour
// page of its side has ink, in both files.
TEST(DriverTwainDirect, BitonalPagesAreBlackWhereTheColourPageHasInk) {
  if (system("command -v qpdf >/dev/null 2>&1 && command -v pdftoppm >/dev/null 2>&1 && "
             "/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "qpdf, pdftoppm or python3-pil missing (scripts/deps.sh installs them)";
  EntryProcess process(true, true);
  process.Scenario("pages 1\n");
  ASSERT_TRUE(DrvInstallPdfras(process.Lib(), testsupport::PeerPdfrasWriter(), testsupport::PeerPdfrasReader()));
  DriverKeys(process, "[dsIdentity]\nForcePdfRasterSupported=1\n" + std::string(kSecrets));
  const std::string strOpen =
      Task(1, "<interfaceopen><callername>entrytest</callername><debug><imagestoapp>on</imagestoapp></debug>"
              "</interfaceopen>");
  const std::vector<std::string> replies = process.Run(
      {strOpen, kBeginStep,
       TwainDirect(3, R"({"actions":[{"action":"configure","streams":[{"sources":[{"source":"feeder",)"
                      R"("pixelFormats":[{"pixelFormat":"bw1","attributes":[{"attribute":"resolution","values":)"
                      R"([{"value":"300"}]}]},{"pixelFormat":"rgb24","attributes":[{"attribute":"resolution",)"
                      R"("values":[{"value":"300"}]}]}]}]}]}]})"),
       TwainDirect(4, R"({"actions":[{"action":"encryptionProfiles","encryptionProfiles":[{"name":"Secure"}]}]})"),
       kScanBegin, Output(11), "IMAGEEND:5", Output(12), "IMAGEEND:7", Output(13), "IMAGEEND:9", Output(14),
       "IMAGEEND:11", Output(15), kScanEnd, kEndStep, kCloseStep});
  // Per side and format: the TIFF and the PDF.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> mapSide;
  std::string strLog;
  for (size_t i = 5; i < 13; i += 2) {
    ASSERT_EQ(Status(replies[i]), "success") << replies[i];
    const std::string strId = Element(replies[i], "imageid");
    std::string strTiff;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(process.Root()))
      if (entry.path().filename() == "app" + strId + ".tif") strTiff = entry.path();
    ASSERT_FALSE(strTiff.empty()) << "app" << strId << ".tif";
    strLog = strTiff.substr(0, strTiff.find("/images/"));
    char szPdf[32];
    snprintf(szPdf, sizeof szPdf, "/tmp%08zu.pdf", (i - 5) / 2);
    mapSide[Element(replies[i], "cameratype")][Element(replies[i], "imageformat")] = {strTiff, strLog + szPdf};
  }
  EXPECT_EQ(Status(replies[13]), "endofoutput") << replies[13];
  std::vector<std::string> vecPairs;
  for (const char* szSide : {"front", "rear"}) {
    ASSERT_EQ(mapSide[szSide]["rgb_24"].size(), 2u) << szSide;
    ASSERT_EQ(mapSide[szSide]["bw"].size(), 2u) << szSide;
    for (size_t j = 0; j < 2; j++) vecPairs.insert(vecPairs.end(), {mapSide[szSide]["rgb_24"][j], mapSide[szSide]["bw"][j]});
  }
  const std::string strShares = InkShares(vecPairs);
  ASSERT_EQ(strShares.substr(0, 3), "ok ") << strShares;
  std::istringstream words(strShares.substr(3));
  int iShares = 0;
  for (double d; words >> d; iShares++) EXPECT_GE(d, 0.99) << strShares;
  EXPECT_EQ(iShares, 4) << strShares;
}

// Another twaindirect command drops the profile an earlier one chose: the
// scan writes no PDF.
TEST(DriverTwainDirect, AnotherTaskDropsTheChosenProfile) {
  EntryProcess process(true, true);
  process.Scenario("pages 1\n");
  ASSERT_TRUE(DrvInstallPdfras(process.Lib(), testsupport::PeerPdfrasWriter(), testsupport::PeerPdfrasReader()));
  DriverKeys(process, "[dsIdentity]\nForcePdfRasterSupported=1\n" + std::string(kSecrets));
  const std::vector<std::string> replies = process.Run(
      {kOpenStep, kBeginStep,
       TwainDirect(3, R"({"actions":[{"action":"encryptionProfiles","encryptionProfiles":[{"name":"Secure"}]}]})"),
       TwainDirect(4, R"({"actions":[]})"), kScanBegin, Output(11), Output(12), Output(13), kScanEnd, kEndStep,
       kCloseStep});
  EXPECT_EQ(Status(replies[7]), "endofoutput") << replies[7];
  EXPECT_FALSE(std::filesystem::exists(Folder(Element(replies[3], "filename")) + "/tmp00000000.pdf"));
}

}  // namespace

#endif
