// TWAIN Direct through the exported DriverEntry, simulated scanner below a
// temporary root (one child process per case): the data-file reply and
// twaindirect.json (judged by python3's json), a configure task's settings
// read back with get, errors before the session, the pretty form, and an
// encryption profile chosen by a task turning the next scan's images into
// encrypted PDF/raster files (judged by qpdf), with no password anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../frontend/drv_entryfixture.h"
#include "../frontend/drv_sessionsteps.h"

#ifdef QVM_PEER_SIMSCANNER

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
  ASSERT_TRUE(DrvInstallPdfras(process.Lib(), QVM_PEER_PDFRAS_WRITER, QVM_PEER_PDFRAS_READER));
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

// Another twaindirect command drops the profile an earlier one chose: the
// scan writes no PDF.
TEST(DriverTwainDirect, AnotherTaskDropsTheChosenProfile) {
  EntryProcess process(true, true);
  process.Scenario("pages 1\n");
  ASSERT_TRUE(DrvInstallPdfras(process.Lib(), QVM_PEER_PDFRAS_WRITER, QVM_PEER_PDFRAS_READER));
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
