// Tests of the INI profile conversion: the values of the fixture, the tables,
// the header forms, the ".bck" copy and its return when the write fails, and
// outside text that must not break the XML (xmllint judges every output).
#include "db_profileini.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "db_profilefolder.h"
#include "os_oschild.h"
#include "os_osenv.h"
#include "testpaths.h"
#include "testsupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_SERVICES);

// Tests only read this file and work on copies in a temporary folder, because a conversion in
// place renames its source and would otherwise alter the source tree.
const std::string kFixture = std::string(testsupport::SourceDir()) + "/peers/simscanner/profiles/ini/legacy.profile";

// When xmllint is not installed the shell's status is not 0 either, so its absence fails the tests
// instead of passing them unchecked.
bool XmlLintAccepts(const std::string& a_path) {
  return system(("xmllint --noout " + a_path + " 2>/dev/null").c_str()) == 0;
}

// The body of <d i='name'> ... </d>, "" when absent.
std::string D(const std::string& a_xml, const std::string& a_name) {
  // The line end belongs to the tag searched for, so the body starts with the first value line and
  // keeps its three tabs.
  std::string open = "<d i='" + a_name + "'>\n";
  size_t at = a_xml.find(open);
  if (at == std::string::npos) return "";
  at += open.size();
  // The closing tag is left out but the line end before it stays, so expected strings end in "\n".
  // Without a closing tag, npos - at is still a huge count and the rest of the text comes back,
  // which then fails the comparison.
  return a_xml.substr(at, a_xml.find("\t\t</d>\n", at) - at);
}

// Puts the INI beside the "user" folder, so the XML gets the same file name inside it and no name
// clash arises. The checks are EXPECTs because a function returning a value cannot hold an ASSERT;
// after a failure the caller still gets whatever can be read.
std::string Convert(const TempDir& a_tmp, const std::string& a_ini, const char* a_szModel = "SIMDUPLEX1") {
  std::string strIni = a_tmp / "in.profile";
  WriteFile(strIni, a_ini);
  mkdir((a_tmp / "user").c_str(), 0755);
  // A named string, because src takes a bare pointer and a temporary would be gone before the
  // conversion runs.
  const std::string strFolder = a_tmp / "user";
  DbProfileIniSource src = {strFolder.c_str(), "01000000", a_szModel};
  // Starts non-empty so that a conversion that never sets the output path is noticed.
  char szOut[512] = "x";
  EXPECT_EQ(0, DbProfileConvertIni2Xml(strIni.c_str(), false, src, szOut, sizeof(szOut)));
  EXPECT_EQ(a_tmp / "user/in.profile", szOut);
  EXPECT_TRUE(XmlLintAccepts(szOut)) << ReadFile(szOut);
  return ReadFile(szOut);
}

// Source and destination are the same path here, so the INI has to be moved aside before the XML
// can take its name.
TEST(DbProfileIni, TheFixtureConvertsInPlaceKeepingTheIniAsBck) {
  TempDir tmp;
  mkdir((tmp / "user").c_str(), 0755);
  std::string strIni = tmp / "user/legacy.profile";
  const std::string ini = ReadFile(kFixture);
  WriteFile(strIni, ini);
  const std::string strFolder = tmp / "user";
  DbProfileIniSource src = {strFolder.c_str(), "01000000", "SIMDUPLEX1"};
  char szOut[512];
  ASSERT_EQ(0, DbProfileConvertIni2Xml(strIni.c_str(), true, src, szOut, sizeof(szOut)));
  EXPECT_EQ(strIni, szOut);
  EXPECT_EQ(ini, ReadFile(strIni + ".bck"));
  EXPECT_TRUE(XmlLintAccepts(strIni));
  std::string xml = ReadFile(strIni);
  // Position 0 is required, not just a match: the file begins with <profile>, with no XML
  // declaration or blank before it.
  EXPECT_EQ(0u, xml.find("<profile>\n\t<header>\n\t\t<id><![CDATA[Old]]></id>\n\t\t<driverversion>01000000</driverversion>\n"));
  EXPECT_NE(std::string::npos, xml.find("\t\t<group>profilenormalsave</group>\n"));
  EXPECT_NE(std::string::npos, xml.find("<graphicfilename><![CDATA[bitonaldocument.png]]></graphicfilename>"));
  EXPECT_EQ("\t\t\t<fb00>50</fb00>\n\t\t\t<rb00>50</rb00>\n\t\t\t<fc00>50</fc00>\n\t\t\t<rc00>50</rc00>\n",
            D(xml, "contrast"));
  EXPECT_NE(std::string::npos, D(xml, "imagerotateorthogonal").find("<fb00>0_degrees</fb00>"));
  // The space before SY1T is part of the value; comparing the whole body catches a conversion that
  // trims it.
  EXPECT_EQ("\t\t\t<m> SY1T</m>\n", D(xml, "printerwritesequencestring"));
  EXPECT_EQ("\t\t\t<m>true</m>\n", D(xml, "adfunique"));
  // An empty value still writes its <m> element. That differs from the missing section below, for
  // which D finds no <d> at all.
  EXPECT_EQ("\t\t\t<m></m>\n", D(xml, "multifeedlength"));
  EXPECT_EQ("", D(xml, "imageresolutionx"));  // missing sections write nothing
  EXPECT_EQ('>', xml.back());                  // no line end after the last line
}

// The entries 0 to 3 go to fb00, rb00, fc00 and rc00 when all four are given. With only 0 and 1,
// several sections give entry 0 to both fb00 and rb00 and entry 1 to both fc00 and rc00, while
// others use the two entries for front and rear.
TEST(DbProfileIni, ValuesByTheirTables) {
  TempDir tmp;
  std::string xml = Convert(tmp,
                            "[Header]\nl_en_usa=T\ngroup=1\nreadonly=3\nid=20200101000000000\n"
                            "[ICAP_CONTRAST]\n0=-250\n1=0\n2=40\n3=-20\n"
                            "[ICAP_AUTOCOLORCONTENT]\n0=TWCL_HIGH\n1=nonsense\n"
                            "[ICAP_XRESOLUTION]\n0=#300\n1=#300\n2=#200\n3=#7\n"
                            "[ICAP_GRAYSCALE]\n0=TRUE\n1=false\n"
                            "[ICAP_JPEGQUALITY]\n0=#40\n1=#35\n"
                            "[ICAP_FRAMES]\n0=1 2 3 4\n1=5 6 7\n"
                            "[ICAP_ROTATION]\n0=90\n1=270\n"
                            "[CAP_CAMERAORDER]\n0=TWCM_BW_BOTH_X\n"
                            "[CAP_CAMERAENABLE]\n0=false\n1=True\n"
                            "[CAP_PAGESIZELIMIT]\n0=0\n"
                            "[CAP_BLANKPAGECOMPSIZEBW]\n0=10\n"
                            "[CAP_BLANKPAGECOMPSIZEGRAY]\n0=0\n1=0\n"
                            "[CAP_BLANKPAGECOMPSIZERGB]\n0=30\n");
  // The numbers fit a division by 20 that drops the fraction towards zero: -250 gives -12, not
  // -13, 40 gives 2 and -20 gives -1.
  EXPECT_EQ("\t\t\t<fb00>-12</fb00>\n\t\t\t<rb00>0</rb00>\n\t\t\t<fc00>2</fc00>\n\t\t\t<rc00>-1</rc00>\n",
            D(xml, "contrast"));
  EXPECT_EQ("\t\t\t<fb00>high</fb00>\n\t\t\t<rb00>high</rb00>\n\t\t\t<fc00>?\?\?</fc00>\n\t\t\t<rc00>?\?\?</rc00>\n",
            D(xml, "autocolorcontent"));
  EXPECT_EQ("\t\t\t<fb00>300_dpi</fb00>\n\t\t\t<rb00>300_dpi</rb00>\n\t\t\t<fc00>200_dpi</fc00>\n\t\t\t<rc00>?\?\?</rc00>\n",
            D(xml, "imageresolutionx"));
  // Grayscale touches only the colour elements: entry 0 (TRUE) makes fc00 gray_8, entry 1 (false)
  // makes rc00 rgb_24, and both bitonal ones stay bw.
  EXPECT_EQ("\t\t\t<fb00>bw</fb00>\n\t\t\t<rb00>bw</rb00>\n\t\t\t<fc00>gray_8</fc00>\n\t\t\t<rc00>rgb_24</rc00>\n",
            D(xml, "imageformat"));
  EXPECT_EQ("\t\t\t<fc00>draft</fc00>\n\t\t\t<rc00>35</rc00>\n", D(xml, "compressionjpegquality"));
  // Height is the fourth number of a frame taken as it stands: "1 2 3 4" gives 4, not 4 - 2. "5 6
  // 7" has no fourth, so its elements are written empty.
  EXPECT_EQ("\t\t\t<fb00>4</fb00>\n\t\t\t<rb00>4</rb00>\n\t\t\t<fc00></fc00>\n\t\t\t<rc00></rc00>\n",
            D(xml, "imageheight"));
  // The second number of each frame; the short frame still delivers its 6.
  EXPECT_EQ("\t\t\t<fb00>2</fb00>\n\t\t\t<rb00>2</rb00>\n\t\t\t<fc00>6</fc00>\n\t\t\t<rc00>6</rc00>\n",
            D(xml, "imageoffsety"));
  EXPECT_EQ("\t\t\t<fb00>90_degrees</fb00>\n\t\t\t<rb00>90_degrees</rb00>\n\t\t\t<fc00>270_degrees</fc00>\n"
            "\t\t\t<rc00>270_degrees</rc00>\n",
            D(xml, "imagerotateorthogonal"));
  // TWCM_BW_BOTH_X lists both sides, bitonal before colour on each. The 0=false under
  // CAP_CAMERAENABLE takes no window off this list.
  EXPECT_EQ("\t\t\t<enum>\n\t\t\t\t<v>frontbitonal_00</v>\n\t\t\t\t<v>frontcolor_00</v>\n\t\t\t\t<v>rearbitonal_00</v>\n"
            "\t\t\t\t<v>rearcolor_00</v>\n\t\t\t</enum>\n",
            D(xml, "windowtag"));
  // One section feeds two settings: a page size limit of 0 switches the check off and is also
  // written as the length.
  EXPECT_EQ("\t\t\t<m>false</m>\n", D(xml, "multifeedlengthenabled"));
  EXPECT_EQ("\t\t\t<m>0</m>\n", D(xml, "multifeedlength"));
  // Three sections merge into one setting. Bitonal elements take the 10 of the BW section, colour
  // ones the 30 of the RGB section rather than the zeros of the gray one.
  EXPECT_EQ("\t\t\t<fb00>10</fb00>\n\t\t\t<rb00>10</rb00>\n\t\t\t<fc00>30</fc00>\n\t\t\t<rc00>30</rc00>\n",
            D(xml, "blankimagesize"));
  EXPECT_NE(std::string::npos, xml.find("<group>profileiaprinter</group>"));
  EXPECT_NE(std::string::npos, xml.find("<readonly>true</readonly>"));
  EXPECT_NE(std::string::npos, xml.find("<profileid>20200101000000000</profileid>"));
  EXPECT_NE(std::string::npos, xml.find("<![CDATA[colordocument.png]]>"));
}

TEST(DbProfileIni, WithoutANameItIsADataFileOfTheWholeProfile) {
  TempDir tmp;
  std::string xml = Convert(tmp, "[ICAP_CONTRAST]\n0=100\n");
  // Matched by pattern because the INI gives no number to expect; only the prefix and the 17
  // digits are fixed.
  EXPECT_TRUE(std::regex_search(xml, std::regex("<id><!\\[CDATA\\[profileall-[0-9]{17}\\]\\]></id>")));
  EXPECT_TRUE(std::regex_search(xml, std::regex("<profileid>[0-9]{17}</profileid>")));
  EXPECT_NE(std::string::npos, xml.find("<family>simduplex1</family>"));
  EXPECT_NE(std::string::npos, xml.find("<group>profileall</group>"));
  EXPECT_NE(std::string::npos, xml.find("<![CDATA[default.png]]>"));
  // Convert reuses the same file names, so a fresh folder keeps the first run's INI and XML out of
  // the second.
  TempDir tmp2;
  EXPECT_NE(std::string::npos, Convert(tmp2, "[ICAP_CONTRAST]\n0=100\n", nullptr).find("<family>?\?\?</family>"));
}

TEST(DbProfileIni, OutsideTextStaysInsideItsValues) {
  TempDir tmp;
  // The family and the printer message have no check of their own below; a bare < or & from them
  // would make xmllint refuse the output inside Convert.
  std::string xml = Convert(tmp,
                            "[Header]\nl_en_usa=a]]>b<c>&d\nfamily=<x>\nid=../../etc/passwd\n"
                            "[ICAP_AUTOCOLORAMOUNT]\n0=1</fb00><evil/>\n"
                            "[CAP_MULTIFEEDSOUND]\n0=../../../etc/sounds/ding.wav\n"
                            "[CAP_PRINTERWRITESEQUENCEMESSAGE1]\n0=]]>&<\n");
  // "]]>" would end a CDATA section early, so it is split over two: the first holds "a]]", the
  // second starts with ">b". A reader joins them to the original name.
  EXPECT_NE(std::string::npos, xml.find("<id><![CDATA[a]]]]><![CDATA[>b<c>&d]]></id>"));
  EXPECT_EQ(std::string::npos, xml.find("<evil/>\n"));
  // Only the last path component survives, so the folders named in the INI never reach the XML.
  EXPECT_EQ("\t\t\t<m><![CDATA[ding.wav]]></m>\n", D(xml, "multifeedsound"));
  // The INI has no entry for this switch; naming a sound turns it on.
  EXPECT_EQ("\t\t\t<m><![CDATA[true]]></m>\n", D(xml, "multifeedsoundenabled"));
  EXPECT_EQ(std::string::npos, xml.find("passwd"));  // an id that is no plain token is replaced
  EXPECT_TRUE(std::regex_search(xml, std::regex("<profileid>[0-9]{17}</profileid>")));
}

TEST(DbProfileIni, SkipsAFileAlreadyConverted) {
  TempDir tmp;
  mkdir((tmp / "user").c_str(), 0755);
  std::string strIni = tmp / "legacy.profile";
  WriteFile(strIni, ReadFile(kFixture));
  const std::string strFolder = tmp / "user";
  DbProfileIniSource src = {strFolder.c_str(), "01000000", nullptr};
  char szOut[512];
  ASSERT_EQ(0, DbProfileConvertIni2Xml(strIni.c_str(), true, src, szOut, sizeof(szOut)));
  EXPECT_EQ(tmp / "user/legacy.profile", szOut);
  // The XML takes the INI's times.
  struct stat st, stXml;
  ASSERT_EQ(0, stat(strIni.c_str(), &st));
  ASSERT_EQ(0, stat(szOut, &stXml));
  EXPECT_EQ(st.st_mtim.tv_sec, stXml.st_mtim.tv_sec);
  // The nanoseconds must match as well, since equal times are what marks the pair as unchanged on
  // the next call.
  EXPECT_EQ(st.st_mtim.tv_nsec, stXml.st_mtim.tv_nsec);
  // An unchanged pair is skipped.
  ASSERT_EQ(0, DbProfileConvertIni2Xml(strIni.c_str(), true, src, szOut, sizeof(szOut)));
  // Status 0 with an empty path means skipped; a conversion that was made returns 0 with the path
  // filled in.
  EXPECT_EQ("", std::string(szOut));
  WriteFile(tmp / "user/legacy.profile", "mine");  // newer time: converted again
  ASSERT_EQ(0, stat(strIni.c_str(), &st));
  // utimensat expects the access time first, then the modification time.
  struct timespec ats[2] = {st.st_atim, st.st_mtim};
  // With the INI's times put back, the pair looks unchanged although the content differs. "mine"
  // surviving the next call shows that the times decide, not the content.
  ASSERT_EQ(0, utimensat(AT_FDCWD, (tmp / "user/legacy.profile").c_str(), ats, 0));
  ASSERT_EQ(0, DbProfileConvertIni2Xml(strIni.c_str(), true, src, szOut, sizeof(szOut)));
  EXPECT_EQ("", std::string(szOut));  // same time: nothing done
  EXPECT_EQ("mine", ReadFile(tmp / "user/legacy.profile"));
}

TEST(DbProfileIni, AFailedWriteAnswersOneAndPutsTheIniBack) {
  TempDir tmp;
  mkdir((tmp / "user").c_str(), 0755);
  std::string strIni = tmp / "user/legacy.profile";
  const std::string ini = ReadFile(kFixture);
  WriteFile(strIni, ini);
  // The XML outgrows a file-size limit the INI fits: rename works, write fails.
  OsChild child([&](OsChild&) {
    // By default this signal ends the process at the limit; ignored, the write returns an error
    // that the conversion can handle.
    signal(SIGXFSZ, SIG_IGN);
    // Set in the child so the limit does not stay on the test process. One byte above the INI's
    // size is still too little for the XML.
    struct rlimit rl = {(rlim_t)ini.size() + 1, (rlim_t)ini.size() + 1};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
    const std::string strFolder = tmp / "user";
    DbProfileIniSource src = {strFolder.c_str(), "01000000", nullptr};
    char szOut[512] = "x";
    int i = DbProfileConvertIni2Xml(strIni.c_str(), false, src, szOut, sizeof(szOut));
    // The child reports through its exit status: 99 when the limit could not be set, 98 when a
    // failed call left a path in szOut, otherwise the conversion's own answer.
    return szOut[0] ? 98 : i;
  });
  EXPECT_EQ(1, child.Wait());
  EXPECT_EQ(ini, ReadFile(strIni));
  struct stat st;
  // The backup was renamed back, not copied, so no ".bck" may remain.
  EXPECT_NE(0, stat((strIni + ".bck").c_str(), &st));
  // A folder that cannot take the file: 1, nothing written.
  const std::string strFolder = tmp / "missing";
  DbProfileIniSource src = {strFolder.c_str(), "01000000", nullptr};
  char szOut[512];
  EXPECT_EQ(1, DbProfileConvertIni2Xml(strIni.c_str(), false, src, szOut, sizeof(szOut)));
  // The path is emptied on failure too, so only the status tells a failure (1) from a skipped file
  // (0).
  EXPECT_EQ("", std::string(szOut));
}

// The converted profile goes into the profile folder the list holds, even
// when something else has been put at that folder's name meanwhile: it is
// written through the held folder, never by the name.
TEST(DbProfileIni, TheXmlGoesIntoTheHeldFolderNotWhatItsNameReachesNow) {
  TempDir tmp;
  const std::string strUser = tmp / "user";
  ASSERT_EQ(0, mkdir(strUser.c_str(), 0700));
  DbProfileFolder held;
  // Has to come before the rename: the hold stays with the folder itself, which is later found as
  // "moved".
  ASSERT_TRUE(held.Hold(strUser.c_str(), DB_PROFILEHOLD_NAMED));
  const std::string strIni = tmp / "legacy.profile";
  WriteFile(strIni, ReadFile(kFixture));
  ASSERT_EQ(0, rename(strUser.c_str(), (tmp / "moved").c_str()));
  // A new folder takes the old name, so a write by name would succeed and land here instead of
  // failing visibly.
  ASSERT_EQ(0, mkdir(strUser.c_str(), 0777));
  DbProfileIniSource src = {strUser.c_str(), "01000000", nullptr};
  char szOut[512];
  ASSERT_EQ(0, DbProfileConvertIni2Xml(strIni.c_str(), false, src, szOut, sizeof(szOut)));
  EXPECT_TRUE(XmlLintAccepts(tmp / "moved/legacy.profile"));
  struct stat st;
  EXPECT_NE(0, stat((strUser + "/legacy.profile").c_str(), &st)) << "written by the name";
}

// Only an INI profile of root or this user is converted: another user's file
// at the name is not read.
TEST(DbProfileIni, AnotherUsersIniIsNotConverted) {
  // Only root can give a file away with chown, so without it the case cannot be set up.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user (uid 65534)";
  TempDir tmp;
  ASSERT_EQ(0, mkdir((tmp / "user").c_str(), 0700));
  const std::string strIni = tmp / "his.profile";
  WriteFile(strIni, ReadFile(kFixture));
  ASSERT_EQ(0, chown(strIni.c_str(), 65534, 65534));
  const std::string strFolder = tmp / "user";
  DbProfileIniSource src = {strFolder.c_str(), "01000000", nullptr};
  char szOut[512] = "x";
  EXPECT_EQ(1, DbProfileConvertIni2Xml(strIni.c_str(), false, src, szOut, sizeof(szOut)));
  EXPECT_STREQ("", szOut);
  struct stat st;
  // The refusal must also leave no output behind, not even an empty file.
  EXPECT_NE(0, stat((strFolder + "/his.profile").c_str(), &st));
}

TEST(DbProfileIni, LastComponent) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"a.wav", "a.wav"}, {"/x/y/a.wav", "a.wav"}, {"..\\..\\a.png", "a.png"}, {"dir/", ""}, {"", ""}};
  for (auto& c : cases) EXPECT_STREQ(c.out, DbProfileNameOf(c.in)) << c.in;
  // Null gives an empty string, not null; EXPECT_STREQ tells the two apart.
  EXPECT_STREQ("", DbProfileNameOf(nullptr));
}

}  // namespace
