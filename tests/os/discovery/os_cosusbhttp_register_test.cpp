// os_cosusbhttp_register_test.cpp: the operator-panel button set read from
// the buttons file and the registration with a scanner (the stand-in network
// scanner): the exact body, unchanged files not sent again, 403 and the
// pairing status, withdrawal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "os_barecfg.h"
#include "os_coslnk.h"
#include "os_cosmem.h"
#include "os_cossocket.h"
#include "os_cosusb.h"
#include "os_cosusbhttp.h"
#include "os_cosusbhttp_picture.h"
#include "os_cosusbhttp_state.h"
#include "os_netscanner.h"
#include "os_oschild.h"
#include "os_oslogcapture.h"
#include "os_memscope.h"
#include "os_otheruser.h"
#include "testsupport.h"

namespace {

// A full object on a test folder, with the service's folders below a
// temporary shared root (model "NET1").
struct Channel {
  // The order of these members matters: strRoot and strTest are built from tmp, and mem, declared
  // first, is destroyed last.
  MemScope mem;
  BareCfg cfg;
  testsupport::TempDir tmp;
  std::string strRoot = tmp / "shared";
  std::string strTest = tmp / "test";
  // Made in the constructor's body, after the folders and settings are in place, and deleted in
  // the destructor's body while the members it works with still exist.
  COsUsbHttp* posusbhttp = nullptr;
  explicit Channel(uint32_t a_u32Max = 0xFFFFFFFFu) {
    testsupport::RunArgv({"mkdir", "-p", strRoot + "/zpscannerservice/filters", strTest});
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, strRoot.c_str());
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORYREAL, "NET1");
    posusbhttp = new COsUsbHttp(a_u32Max, strTest.c_str(), nullptr, true, nullptr, 0, false);
  }
  ~Channel() { delete posusbhttp; }
  OsUsbHttpState* State() { return posusbhttp->State(); }
  // Dispatches a buttons text; the EventButtons member built from it.
  std::string Buttons(const std::string& a_strXml) {
    // Dispatching leaves its result in the state. A null szButtonsJson is reported as "(none)",
    // which keeps it apart from an empty member and avoids building a string from null.
    State()->posxmlButtons->DocumentLoadAndDispatch(a_strXml.c_str(), nullptr);
    return State()->szButtonsJson ? State()->szButtonsJson : "(none)";
  }
  // Serves the scanner over the network.
  void Connect(const std::string& a_strBaseUrl) {
    // A socket and a base URL in the state are enough for the registration calls, so these tests
    // need neither MonitorStart nor its threads.
    State()->possocket = new COsSocket();
    snprintf(State()->szBaseUrl, sizeof(State()->szBaseUrl), "%s", a_strBaseUrl.c_str());
  }
  // The file names begin with the model set in the constructor: ".pi" gives filters/NET1.pi.
  std::string Filter(const std::string& a_strSuffix) const {
    return strRoot + "/zpscannerservice/filters/NET1" + a_strSuffix;
  }
};

// The text goes into the XML as it is, so a caller must not pass markup characters it does not
// mean. The default program exists on purpose: a button whose program is missing is dropped.
std::string Button(const std::string& a_strNumber, const std::string& a_strText, const std::string& a_strExtra = "",
                   const std::string& a_strProgram = "/bin/true") {
  return "<button><buttonnumber>" + a_strNumber + "</buttonnumber><text>" + a_strText + "</text>" + a_strExtra +
         "<program>" + a_strProgram + "</program></button>";
}

// The result is compared as a whole string, so the order of the fields counts, and a value that is
// not given appears as an empty string, not as a missing field.
std::string Object(const std::string& a_strNumber, const std::string& a_strText, const std::string& a_strPaper = "",
                   const std::string& a_strLocation = "", const std::string& a_strImage = "") {
  return "{\"ButtonNumber\":\"" + a_strNumber + "\",\"Text\":\"" + a_strText + "\",\"PaperSource\":\"" + a_strPaper +
         "\",\"OcpGraphicLocation\":\"" + a_strLocation + "\",\"Image\":\"" + a_strImage + "\"}";
}

// The eight bytes of the PNG signature and "IHDR", 12 bytes in all; users take sizeof less 1 to
// leave out the closing zero.
const char kPng[] = "\x89PNG\r\n\x1a\nIHDR";

}  // namespace

// Expectations worth knowing before a change: a number outside 1 to 9 or one that is no number
// gives no button, a second button with the same number takes the first one's place, and a bad
// picture costs only the picture, not the button.
TEST(OsUsbHttpButtons, TheButtonSetBecomesTheEventButtonsMember) {
  Channel ch;
  testsupport::WriteFile(ch.tmp / "b.png", std::string(kPng, sizeof(kPng) - 1));
  testsupport::WriteFile(ch.tmp / "fake.png", "not a picture at all");
  // Starts like a real PNG but is 12 bytes over the limit, so only its size can be the reason to
  // refuse it.
  testsupport::WriteFile(ch.tmp / "big.png", std::string(kPng, sizeof(kPng) - 1) + std::string(kOsUsbHttpPictureMax, 'x'));
  // Base64 of the 12 bytes of kPng: four groups of three bytes give 16 characters with no padding.
  const std::string strPngBase64 = "iVBORw0KGgpJSERS";
  const std::string strLong(400, 'a');
  struct Case {
    const char* szName;
    std::string strXml;
    std::string strJson;
  } const acase[] = {
      {"mappings", Button("1", "A", "<papersource>Adf</papersource><ocpgraphiclocation>TopOfText</ocpgraphiclocation>"),
       Object("1", "A", "ADF", "Left")},
      {"flatbed capital", Button("2", "B", "<papersource>Flatbed</papersource><ocpgraphiclocation>bottomoftext</ocpgraphiclocation>"),
       Object("2", "B", "Either", "Bottom")},
      {"later replaces", Button("3", "first") + Button("3", "second"), Object("3", "second")},
      {"out of range", Button("0", "zero") + Button("10", "ten") + Button("x", "bad"), ""},
      {"missing program", Button("4", "D", "", "/no/such/program"), ""},
      {"encoded text", Button("5", "a \"b\".c-d"), Object("5", "a%20%22b%22%2Ec%2Dd")},
      // Longer than the encoder's fixed field allowed: sent whole.
      {"long text", Button("6", strLong), Object("6", std::string(strLong))},
      {"picture", Button("7", "P", "<filename>" + ch.tmp / "b.png" + "</filename>"), Object("7", "P", "", "", strPngBase64)},
      {"no picture", Button("8", "Q", "<filename>" + ch.tmp / "fake.png" + "</filename>") +
                         Button("9", "R", "<filename>" + ch.tmp / "big.png" + "</filename>"),
       Object("8", "Q") + "," + Object("9", "R")},
  };
  // One channel serves all cases in turn, so a case that expects nothing also shows that the
  // buttons of the case before were cleared.
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szName);
    // With no valid button the whole member is left out: an empty string is expected, not an empty
    // array and not "(none)".
    const std::string strJson = c.strJson.empty() ? "" : "\"EventButtons\":[" + c.strJson + "]";
    EXPECT_EQ(ch.Buttons("<ocpbuttons>" + c.strXml + "</ocpbuttons>"), strJson);
  }
}

// The order of choice is the named .png file, then the avatar of the logged-in user, then the
// placeholder text.
TEST(OsUsbHttpButtons, TheDisplayImageIsAPngFileOrTheAvatarOrThePlaceholder) {
  Channel ch;
  testsupport::WriteFile(ch.tmp / "d.png", std::string(kPng, sizeof(kPng) - 1));
  testsupport::WriteFile(ch.tmp / "d.jpg", "\xFF\xD8\xFF jpeg");
  testsupport::RunArgv({"mkdir", "-p", ch.strRoot + "/zpscannerservice/avatars"});
  // One byte more than d.png, so the two can be told apart: the 13th byte, "A", adds "QQ==" to the
  // base64 text.
  testsupport::WriteFile(ch.strRoot + "/zpscannerservice/avatars/bob.png", std::string(kPng, sizeof(kPng) - 1) + "A");
  snprintf(ch.State()->szUserName, sizeof(ch.State()->szUserName), "bob");
  struct Case {
    const char* szUser;
    std::string strImageFile;
    const char* szImage;
  } const acase[] = {
      {"bob", ch.tmp / "d.png", "iVBORw0KGgpJSERS"},
      {"bob", ch.tmp / "d.jpg", "iVBORw0KGgpJSERSQQ=="},  // not ".png": the avatar
      {"", ch.tmp / "d.jpg", "@@@DISPLAYIMAGE@@@"},
      {"../../etc/x", "", "@@@DISPLAYIMAGE@@@"},  // a user name is no path
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.strImageFile + " " + c.szUser);
    // Set before the dispatch, because the picture is chosen while the buttons text is handled.
    snprintf(ch.State()->szUserName, sizeof(ch.State()->szUserName), "%s", c.szUser);
    ch.Buttons("<ocpbuttons><displayimage>" + c.strImageFile + "</displayimage></ocpbuttons>");
    // Stops here on null, before the string comparison below.
    ASSERT_NE(ch.State()->szDisplayImage, nullptr);
    EXPECT_STREQ(ch.State()->szDisplayImage, c.szImage);
  }
}

#ifdef QVM_HAVE_PEER_NETSCANNER

namespace {

// The spelling of the location matters: "topoftext" here gives "Top", while "TopOfText" in the
// button set test gives "Left". The paper source gives "ADF" from both "adf" and "Adf".
const char kButtonsFile[] =
    "<ocpbuttons><displaystring>Hi there</displaystring><securitypin>1234</securitypin>"
    "<button><buttonnumber>1</buttonnumber><text>Scan to PDF</text><papersource>adf</papersource>"
    "<ocpgraphiclocation>topoftext</ocpgraphiclocation><program>/bin/true</program></button></ocpbuttons>";

}  // namespace

TEST(OsUsbHttpRegister, TheRegistrationBodyIsExactAndAnUnchangedFileIsNotSentAgain) {
  NetScanner net;
  OsLogCapture log(1);
  Channel ch;
  ch.Connect(net.BaseUrl());
  testsupport::WriteFile(ch.strTest + "/test.buttons", kButtonsFile);
  EXPECT_EQ(ch.posusbhttp->PostApiScannerEvent(true, true), OS_STS_SUCCESS);
  const std::string strButtons =
      "\"EventButtons\":[{\"ButtonNumber\":\"1\",\"Text\":\"Scan%20to%20PDF\",\"PaperSource\":\"ADF\","
      "\"OcpGraphicLocation\":\"Top\",\"Image\":\"\"}]";
  // The id is the checksum of the EventButtons member alone, from its name to the closing bracket,
  // without the comma before it. The test uses the same checksum function, so it fixes which bytes
  // are covered, not how they are summed.
  const int iJobInfoId = COsMem::ChecksumInternet(strButtons.data(), (int)strButtons.size());
  // The body is compared byte by byte. No event has come yet, so the sequence number is 0; the
  // display string is percent-encoded like the button text; and without a picture element or a
  // user the display image is empty.
  EXPECT_EQ(net.LastBody("http POST /api/scanner/event"),
            "{\"EventType\":\"SetOcpButtons\",\"PCID\":\"" + std::string(ch.State()->szPcid) +
                "\",\"EventSeqNum\":\"0\",\"DisplayString\":\"Hi%20there\",\"SecurityPin\":\"1234\",\"JobInfoId\":\"" +
                std::to_string(iJobInfoId) + "\",\"DisplayImage\":\"\"," + strButtons + "}");
  // The PIN and the identity stay out of the log.
  EXPECT_TRUE(log.HasNot("\"SecurityPin\":\"1234\""));
  EXPECT_TRUE(log.HasNot(ch.State()->szPcid));
  // Unchanged and not forced: nothing sent; forced: sent again.
  EXPECT_EQ(ch.posusbhttp->PostApiScannerEvent(true, false), OS_STS_SUCCESS);
  // Still one request although the call reported success: having nothing new to send is not an
  // error.
  EXPECT_EQ(net.Count("http POST"), 1u);
  EXPECT_EQ(ch.posusbhttp->PostApiScannerEvent(true, true), OS_STS_SUCCESS);
  EXPECT_EQ(net.Count("http POST"), 2u);
  // Withdrawn, then already gone (404): both 0.
  EXPECT_EQ(ch.posusbhttp->DeleteApiScannerEvent(false, false, false), OS_STS_SUCCESS);
  EXPECT_EQ(ch.posusbhttp->DeleteApiScannerEvent(false, true, true), OS_STS_SUCCESS);
  // The scanner noted a single withdrawal, so the second delete found nothing registered and was
  // still a success.
  EXPECT_EQ(net.Count("withdrawn"), 1u);
}

TEST(OsUsbHttpRegister, TheFirstRegistrationFromAButtonsFileQueuesTheMonitoringEventOnce) {
  NetScanner net;
  Channel ch;
  ch.Connect(net.BaseUrl());
  // No monitor runs here, so the test supplies the event queue itself, and nothing takes events
  // out before they are counted.
  ch.State()->poslnkEvents = new COsLnk(sizeof(OsUsbHttpEvent), 8);
  // No buttons file: 257, nothing sent.
  EXPECT_EQ(ch.posusbhttp->PostApiScannerEvent(true, true), OS_STS_FILENOTFOUND);
  // The failed try comes first on purpose: the count at the end then also shows that it queued no
  // event and did not use up the one for the first success.
  EXPECT_EQ(net.Count("http POST"), 0u);
  testsupport::WriteFile(ch.strTest + "/test.buttons", kButtonsFile);
  EXPECT_EQ(ch.posusbhttp->PostApiScannerEvent(true, true), OS_STS_SUCCESS);
  EXPECT_EQ(ch.posusbhttp->PostApiScannerEvent(true, true), OS_STS_SUCCESS);
  int n = 0;
  COsLnk* plnk = ch.State()->poslnkEvents;
  // The list stays locked during the whole walk, so the unlock stands after the loop and not in
  // it.
  for (OsUsbHttpEvent* p = (OsUsbHttpEvent*)plnk->GetFirstAndLock("test", __FILE__, __LINE__, true, false); p;
       p = (OsUsbHttpEvent*)plnk->GetNext(p)) {
    // The queued event has the form of a scanner's answer with status 200, but "skip" stands where
    // a sequence number would be.
    EXPECT_STREQ(p->szText, "{\"EventSeqNum\":\"skip\",\"Event\":\"monitoring\"}");
    EXPECT_EQ(p->i32HttpStatus, 200);
    n++;
  }
  plnk->Unlock();
  // Three calls, two of them successful, leave one event: the second registration adds none.
  EXPECT_EQ(n, 1);
}

TEST(OsUsbHttpRegister, OverHttpsTheScannerIsTrustedThroughTheCaFileSetting) {
  testsupport::TempDir tmpCert;
  const std::string strCert = tmpCert / "cert.pem", strKey = tmpCert / "key.pem";
  // The address is given as subjectAltName because the URL names the host by its IP address, which
  // the certificate has to match. Being self-signed, the certificate can serve as its own CA file
  // below.
  ASSERT_EQ(testsupport::RunArgv({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days",
                                  "1", "-keyout", strKey, "-out", strCert}),
            0);
  NetScanner net("tls " + strCert + " " + strKey + "\n");
  Channel ch;
  ch.Connect("https://127.0.0.1:" + std::to_string(net.HttpPort()));
  testsupport::WriteFile(ch.strTest + "/test.buttons", kButtonsFile);
  {
    // Verification stays on: a certificate nobody vouches for is refused.
    testsupport::ScopedEnv env("QVM_HTTPSCAFILE", nullptr);
    // The inner block limits the variable's removal to this try. The count of 0 shows that the
    // connection failed before a registration reached the scanner.
    EXPECT_EQ(ch.posusbhttp->PostApiScannerEvent(true, true), OS_STS_FAIL);
    EXPECT_EQ(net.Count("registered"), 0u);
  }
  testsupport::ScopedEnv env("QVM_HTTPSCAFILE", strCert.c_str());
  // The same channel succeeds after its failed try, so the CA file setting is neither fixed when
  // the object is made nor kept from the first try.
  EXPECT_EQ(ch.posusbhttp->PostApiScannerEvent(true, true), OS_STS_SUCCESS);
  EXPECT_EQ(net.Count("registered"), 1u);
}

// Status 200 alone is not enough for a registration: a body that is not the expected answer makes
// it fail. Only 403 is reported as a scanner owned by someone else.
TEST(OsUsbHttpRegister, TheScannersAnswersDecideTheResult) {
  NetScanner net;
  Channel ch;
  ch.Connect(net.BaseUrl());
  testsupport::WriteFile(ch.strTest + "/test.buttons", kButtonsFile);
  struct Case {
    const char* szAnswer;
    EOSSTS eossts;
  } const acase[] = {
      {"answer POST api/scanner/event 200 1 <html>error</html>", OS_STS_FAIL},
      {"answer POST api/scanner/event 200 1 -", OS_STS_FAIL},
      {"answer POST api/scanner/event 403 1 {}", OS_STS_USBHTTP_NOTOWNER},
  };
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szAnswer);
    // Each answer is ordered for one request, so it is used up by the call below and does not
    // reach the next case.
    net.Command(c.szAnswer);
    EXPECT_EQ(ch.posusbhttp->PostApiScannerEvent(true, true), c.eossts);
  }
  // A waiting delete repeats while the scanner answers 429; 405 is success.
  net.Command("answer DELETE api/scanner/event 429 3 {}");
  net.Command("answer DELETE api/scanner/event 405 1 {}");
  EXPECT_EQ(ch.posusbhttp->DeleteApiScannerEvent(false, true, true), OS_STS_SUCCESS);
  EXPECT_EQ(net.Count("http DELETE"), 4u);
  // Not waiting, another status is a failure.
  net.Command("answer DELETE api/scanner/event 500 1 {}");
  // This call passes false for waiting.
  EXPECT_EQ(ch.posusbhttp->DeleteApiScannerEvent(false, false, false), OS_STS_FAIL);
}

// The status is written as the service's own file, also where another user
// (uid 65534) put a link at its name to a file not there yet: the link is
// replaced, and nothing is made where it pointed.
TEST(OsUsbHttpRegister, AScannerOwnedByAnotherPcAnswers16AndThePairingStatusSaysNotowner) {
  // The plain round runs first, so a machine without root still checks it before the second round
  // is skipped.
  for (const bool blLink : {false, true}) {
    SCOPED_TRACE(blLink ? "a link planted at the status" : "plain");
    if (blLink && !CanActAsOtherUser()) GTEST_SKIP() << "needs root to plant the link as uid 65534 (setpriv)";
    // The scanner starts out registered to another PCID, so the registration below is refused.
    NetScanner net("owner 11111111-2222-3333-4444-555555555555\n");
    Channel ch;
    ch.Connect(net.BaseUrl());
    testsupport::WriteFile(ch.strTest + "/test.buttons", kButtonsFile);
    // The set-up wizard runs, with the pairing marker and a pairing id.
    const std::string strWizard = ch.tmp / "set_up_wizard.exe";
    // The link gives an ordinary sleep process the wizard's name, under which IsInstallerRunning
    // finds it.
    ASSERT_EQ(symlink("/bin/sleep", strWizard.c_str()), 0);
    OsChild wizard({strWizard, "60"});
    // The process starts beside the test, so the registration must wait until it can be found.
    ASSERT_TRUE(testsupport::PollUntil([] { return COsUsb::IsInstallerRunning(1, nullptr); }));
    // The content of .pi is the pairing id expected in the request body below; .pifilterset is an
    // empty marker whose presence is what counts.
    testsupport::WriteFile(ch.Filter(".pi"), "pair-42");
    testsupport::WriteFile(ch.Filter(".pifilterset"), "");
    // Never created by the test, so the planted link points to nothing and any file found there
    // later was written through the link.
    const std::string strMade = ch.tmp / "made-by-root";
    if (blLink) {
      // The other user must be able to pass through the temporary folder to reach the filters
      // folder.
      ASSERT_EQ(chmod(ch.tmp.path().c_str(), 0755), 0);
      // Writable for everyone with the sticky bit, as /tmp is: uid 65534 can add the link, but
      // cannot remove files of other users.
      ASSERT_EQ(chmod((ch.strRoot + "/zpscannerservice/filters").c_str(), 01777), 0);
      ASSERT_EQ(AsOtherUser({"ln", "-s", strMade, ch.Filter(".pistatus")}), 0);
    }
    EXPECT_EQ(ch.posusbhttp->PostApiScannerEvent(true, true), OS_STS_USBHTTP_NOTOWNER);
    struct stat st;
    // With lstat the name itself is examined; stat would follow a link that was left in place and
    // hide it.
    ASSERT_EQ(lstat(ch.Filter(".pistatus").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(testsupport::ReadFile(ch.Filter(".pistatus")), "notowner");
    // Access has to fail: a write that followed the link would have made this file.
    EXPECT_NE(access(strMade.c_str(), F_OK), 0);
    EXPECT_NE(net.LastBody("http POST").find("\"PairingId\":\"pair-42\","), std::string::npos);
    // Ends the sleep process now instead of letting it run out its 60 seconds into the next round.
    kill(wizard.Pid(), SIGKILL);
  }
}

#endif
