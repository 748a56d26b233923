// XML task builder: the envelope's exact layout, ordering and depth errors,
// overflow, canned replies, reply rewriting, well-formedness judged by
// xmllint, hostile values, and unique reply ids across threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "os_cosxmltask.h"
#include "testsupport.h"

namespace {

// Builds XML task texts with COsXmlTask and compares them byte for byte with texts put together
// here by hand. A builder goes through a fixed order: start the task, open commands at rising
// depth, add arguments, close the commands from the inside out, finalize; a call out of order is
// refused and latches an error. Because the head states the length of the whole text, most
// expectations first build the body and then pass its size to Head. Text reads the result back,
// while WellFormed and XPath let xmllint judge it independently. Later tests cover full buffers,
// rewritten replies, and builders used from several threads.
OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

// With an id of 20 characters the head is 91 characters long including its line feed, which is
// where the offsets of 91 in the tests come from. The numbers are padded with zeros to 20 places,
// so a different value does not change the length.
std::string Head(int a_iBytes, const char* a_szId, int a_iReply) {
  char sz[128];
  snprintf(sz, sizeof sz, "<task bytes='%020d' id='%s' reply='%020d'>\n", a_iBytes, a_szId, a_iReply);
  return sz;
}

// Takes the length from Size and not from the terminator. That suits tasks only: after
// FinalizeNonTask the size includes the terminator, and the string would end in a zero byte.
std::string Text(COsXmlTask& a_task) { return std::string(a_task.GetTaskBuffer(), a_task.Size()); }

// Asks xmllint whether the text is well formed.
bool WellFormed(const std::string& a_text, std::string* a_pstrOut = nullptr) {
  testsupport::TempDir dir;
  std::string path = dir / "task.xml";
  testsupport::WriteFile(path, a_text);
  // The parser's complaints go to the same output as its answer, so a failing test can print them.
  return testsupport::RunCommand("xmllint --noout '" + path + "' 2>&1", a_pstrOut) == 0;
}

// Evaluates an XPath expression on the text with xmllint.
std::string XPath(const std::string& a_text, const std::string& a_strExpr) {
  testsupport::TempDir dir;
  std::string path = dir / "task.xml";
  testsupport::WriteFile(path, a_text);
  std::string out;
  // The expression is put between single quotes for the shell, so it must not contain a single
  // quote itself.
  testsupport::RunCommand("xmllint --xpath '" + a_strExpr + "' '" + path + "' 2>&1", &out);
  if (!out.empty() && out.back() == '\n') out.pop_back();  // xmllint ends its answer with a line feed
  return out;
}

// The status lines are complete after StartTask alone, with no command to open or close. The
// length is 91 for the head, 60 for the three status lines and 8 for the end tag with its line
// feed, 159 in all.
TEST(COsXmlTask, StatusTaskHasItsExactLayoutAndLength) {
  COsXmlTask task(nullptr, 0);
  task.StartTask(5, 3, "success");
  task.FinalizeTask(false);
  EXPECT_FALSE(task.IsError(false));
  const std::string expected = Head(159, "00000000000000000005", 3) +
                               "\t<reportstatus>\n\t\t<status>success</status>\n\t</reportstatus>\n</task>\n";
  EXPECT_EQ(Text(task), expected);
  EXPECT_EQ(task.Size(), 159u);
  unsigned long ulBytes = 0;
  ASSERT_TRUE(COsXml::GetTaskPropertyBytes(task.GetTaskBuffer(), &ulBytes));
  EXPECT_EQ(ulBytes, 159u);
  EXPECT_EQ(task.GetTaskId(task.GetTaskBuffer()), 5);
}

TEST(COsXmlTask, TaskWithoutIdKeepsThePlaceholder) {
  COsXmlTask task(nullptr, 0);
  // An id of -1 leaves the placeholder in the head, and GetTaskId reads that as 0 because it holds
  // no digits. SetId can fill it in after the task is finalized, since the placeholder is as wide
  // as an id and the length of 99 stays true.
  task.StartTask(-1, 0, nullptr);
  task.FinalizeTask(false);
  EXPECT_EQ(Text(task), Head(99, "@1111111111111111111", 0) + "</task>\n");
  EXPECT_EQ(task.GetTaskId(task.GetTaskBuffer()), 0);  // no valid id
  task.SetId(42);
  EXPECT_EQ(task.GetTaskId(task.GetTaskBuffer()), 42);
  EXPECT_EQ(task.Size(), 99u);
}

// Arguments are indented one tab deeper than the command that holds them, and a nested command
// must name the next depth.
TEST(COsXmlTask, CommandsArgumentsAndNesting) {
  COsXmlTask task(nullptr, 0);
  task.StartTask(1, 0, nullptr);
  task.StartCommand("scan", 1);
  task.AddArgument("name", "front", false);
  task.AddArgument("count", -3, false);
  // The unsigned and long values lie outside the range of a 32-bit signed integer, and the total
  // lies above the largest signed 64-bit value, so a conversion through a narrower or signed type
  // would change the digits.
  task.AddArgument("pages", 4000000000u, false);
  task.AddArgument("offset", -5000000000l, false);
  task.AddArgument("total", 18000000000000000000ul, false);
  task.AddArgumentDouble("gamma", 2.5, false);
  task.AddArgumentHexPtr("ptr", (const void*)0x1234);
  task.StartCommand("inner", 2);
  task.AddArgument("x", "y", false);
  task.FinalizeCommand("inner");
  task.FinalizeCommand("scan");
  task.FinalizeTask(false);
  ASSERT_FALSE(task.IsError(false));
  const std::string body =
      "\t<scan>\n"
      "\t\t<name>front</name>\n"
      "\t\t<count>-3</count>\n"
      "\t\t<pages>4000000000</pages>\n"
      "\t\t<offset>-5000000000</offset>\n"
      "\t\t<total>18000000000000000000</total>\n"
      "\t\t<gamma>2.500000</gamma>\n"
      "\t\t<ptr>0000000000001234</ptr>\n"
      "\t\t<inner>\n"
      "\t\t\t<x>y</x>\n"
      "\t\t</inner>\n"
      "\t</scan>\n"
      "</task>\n";
  const std::string text = Text(task);
  // The length is known only once the body is spelled out: 91 for the head plus the body, which
  // already includes the end tag.
  EXPECT_EQ(text, Head((int)(91 + body.size()), "00000000000000000001", 0) + body);
  std::string out;
  EXPECT_TRUE(WellFormed(text, &out)) << out;
}

// IsError(true) returns the latched error and clears it, while IsError(false) only looks. The test
// clears after each refused call, so that the next check speaks for the next call alone. A size
// still at 91 means that nothing was written behind the head.
TEST(COsXmlTask, OrderAndDepthErrorsWriteNothing) {
  OsLogCapture log;
  COsXmlTask task(nullptr, 0);
  task.StartTask(1, 0, nullptr);
  task.StartCommand("x", 2);  // depth must be 1
  EXPECT_TRUE(task.IsError(true));
  EXPECT_EQ(task.Size(), 91u);
  task.AddArgument("a", "b", false);  // no command open
  EXPECT_TRUE(task.IsError(true));
  EXPECT_EQ(task.Size(), 91u);
  // Without indentation the line has no leading tabs but still ends in a line feed.
  task.AddArgument("a", "b", true);  // no indent: allowed without a command
  EXPECT_FALSE(task.IsError(false));
  EXPECT_EQ(Text(task).substr(91), "<a>b</a>\n");
  task.FinalizeCommand("x");  // nothing open
  EXPECT_TRUE(task.IsError(true));

  task.StartCommand("c", 1);
  // The refused finalize leaves the task open, so closing the command and finalizing again
  // succeeds.
  task.FinalizeTask(false);  // a command is still open
  EXPECT_TRUE(task.IsError(true));
  EXPECT_EQ(Text(task).find("</task>"), std::string::npos);
  task.FinalizeCommand("c");
  task.FinalizeTask(false);
  EXPECT_FALSE(task.IsError(false));
  EXPECT_NE(Text(task).find("</task>"), std::string::npos);

  // These three calls are refused for different reasons: the task is finalized, the name is null,
  // the value is null. The flag is looked at once for all of them; the log shows the reasons.
  task.StartCommand("late", 1);  // not started any more
  task.AddArgument(nullptr, "v", true);
  task.AddArgument("n", (const char*)nullptr, true);
  EXPECT_TRUE(task.IsError(false));

  // A builder that was never started refuses to finalize or to take passed-through text.
  COsXmlTask idle(nullptr, 0);
  idle.FinalizeTask(false);
  idle.AddPassThrough("x", 0, 0);
  idle.FinalizeNonTask("x");
  EXPECT_TRUE(idle.IsError(false));
  for (const char* szMessage : {"os_cosxmltask", "xmltask>>> depth error...2, must be 1", "xmltask>>> out of order...",
                                "xmltask>>> a_pszName or a_pszValue is null..."}) {
    EXPECT_TRUE(log.Has(szMessage)) << szMessage;
  }
}

// AddArgumentCheck wraps a value in CDATA only when it holds markup, while AddArgumentSafe wraps
// it in any case.
TEST(COsXmlTask, CheckedAndSafeArguments) {
  COsXmlTask task(nullptr, 0);
  task.StartTask(2, 0, nullptr);
  task.StartCommand("c", 1);
  task.AddArgumentCheck("plain", "abc");
  task.AddArgumentCheck("markup", "a<b");
  task.AddArgumentCheck("amp", "a&b");
  task.AddArgumentSafe("safe", "x & y");
  // A null name latches an error and writes no line. The error is cleared right after it, and the
  // task can still be completed.
  task.AddArgumentCheck(nullptr, "x");
  EXPECT_TRUE(task.IsError(true));
  task.FinalizeCommand("c");
  task.FinalizeTask(false);
  const std::string text = Text(task);
  EXPECT_NE(text.find("\t\t<plain>abc</plain>\n"), std::string::npos);
  EXPECT_NE(text.find("\t\t<markup><![CDATA[a<b]]></markup>\n"), std::string::npos);
  EXPECT_NE(text.find("\t\t<amp><![CDATA[a&b]]></amp>\n"), std::string::npos);
  EXPECT_NE(text.find("\t\t<safe><![CDATA[x & y]]></safe>\n"), std::string::npos);
  EXPECT_TRUE(WellFormed(text));
}

// Every length of name and value (the short ones are copied in pieces of
// their own), plain and as CDATA, and the whole numbers at their limits are
// written exactly as the lines are spelled out here, at several depths.
TEST(COsXmlTask, ElementsOfEveryLengthAndNumbersAtTheirLimits) {
  // The longest piece taken below starts at letter 7 and has 40 letters, which stays within these
  // 62, so no value comes out shorter than asked.
  const std::string strLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  COsXmlTask task(nullptr, 0);
  task.StartTask(7, 0, nullptr);
  std::string strBody;
  // All three commands stay open together, with names of 7, 14 and 21 letters, so the same lines
  // are written with two, three and four tabs.
  for (unsigned int u32Depth = 1; u32Depth <= 3; u32Depth++) {
    const std::string strName = strLetters.substr(0, u32Depth * 7);
    task.StartCommand(strName.c_str(), u32Depth);
    strBody += std::string(u32Depth, '\t') + "<" + strName + ">\n";
    const std::string strTabs(u32Depth + 1, '\t');
    for (size_t i = 0; i <= 40; i++) {
      // Name and value lengths vary separately: the name goes through 1 to 20 letters, the value
      // through 0 to 40 with a changing first letter. For i = 25 the name has 6 letters and the
      // value has 25, starting at the fourth.
      const std::string strName2 = strLetters.substr(0, i % 20 + 1), strValue = strLetters.substr(i % 11, i);
      task.AddArgument(strName2.c_str(), strValue.c_str(), false);
      task.AddArgumentSafe(strName2.c_str(), strValue.c_str());
      strBody += strTabs + "<" + strName2 + ">" + strValue + "</" + strName2 + ">\n";
      strBody += strTabs + "<" + strName2 + "><![CDATA[" + strValue + "]]></" + strName2 + ">\n";
    }
    // The smallest int and long have no positive counterpart in their own type, so a conversion
    // that just negates the number would fail on them.
    task.AddArgument("i", INT_MIN, false);
    task.AddArgument("i", INT_MAX, false);
    task.AddArgument("i", 0, false);
    task.AddArgument("u", UINT_MAX, false);
    task.AddArgument("l", LONG_MIN, false);
    task.AddArgument("l", LONG_MAX, false);
    task.AddArgument("l", -1l, false);
    task.AddArgument("ul", ULONG_MAX, false);
    task.AddArgument("ul", 0ul, false);
    for (const char* sz : {"-2147483648", "2147483647", "0"}) strBody += strTabs + "<i>" + sz + "</i>\n";
    strBody += strTabs + "<u>" + std::to_string(UINT_MAX) + "</u>\n";
    for (const std::string& str : {std::to_string(LONG_MIN), std::to_string(LONG_MAX), std::string("-1")})
      strBody += strTabs + "<l>" + str + "</l>\n";
    strBody += strTabs + "<ul>" + std::to_string(ULONG_MAX) + "</ul>\n" + strTabs + "<ul>0</ul>\n";
    // Each section end in the value closes the section after its two brackets and opens a new one
    // for the angle bracket. The second one stands at the very end of the value, so the last
    // section holds a single character.
    task.AddArgumentSafe("split", "a]]>b]]>");
    strBody += strTabs + "<split><![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]></split>\n";
  }
  // Commands are closed from the inside out, so the depth runs backwards and the names are cut to
  // the same lengths as when they were opened.
  for (unsigned int u32Depth = 3; u32Depth >= 1; u32Depth--) {
    const std::string strName = strLetters.substr(0, u32Depth * 7);
    task.FinalizeCommand(strName.c_str());
    strBody += std::string(u32Depth, '\t') + "</" + strName + ">\n";
  }
  task.FinalizeTask(false);
  EXPECT_FALSE(task.IsError(true));
  const std::string strText = Text(task);
  // Head with an empty id is 71 characters; 20 for the real id and 8 for the end tag with its line
  // feed complete the envelope around the body.
  const int iBytes = (int)(Head(0, "", 0).size() + 20 + strBody.size() + 8);
  EXPECT_EQ(strText, Head(iBytes, "00000000000000000007", 0) + strBody + "</task>\n");
  EXPECT_TRUE(WellFormed(strText));
}

// A checked value of any length goes as CDATA exactly when it holds '<', '>'
// or '&' (wherever it sits), and a "]]>" anywhere in a CDATA value is split.
TEST(COsXmlTask, MarkupAndSectionEndsAreFoundAtEveryLength) {
  COsXmlTask task(nullptr, 0);
  task.StartTask(8, 0, nullptr);
  task.StartCommand("c", 1);
  std::string strBody = "\t<c>\n";
  // The lengths run on to 100, and for each of them the character in question is put at the very
  // end, where a search that stops too early would miss it.
  for (size_t i = 1; i <= 100; i++) {
    const std::string strPlain(i, 'v');
    task.AddArgumentCheck("p", strPlain.c_str());
    strBody += "\t\t<p>" + strPlain + "</p>\n";
    for (char c : {'<', '>', '&'}) {
      std::string strMarked = strPlain;
      strMarked[i - 1] = c;
      task.AddArgumentCheck("m", strMarked.c_str());
      strBody += "\t\t<m><![CDATA[" + strMarked + "]]></m>\n";
    }
    if (i < 3) continue;
    std::string strEnd = strPlain;
    // The section end takes the last three characters. For i = 5 two letters are left in front of
    // it, which is why lengths below 3 are skipped.
    strEnd.replace(i - 3, 3, "]]>");
    task.AddArgumentSafe("s", strEnd.c_str());
    strBody += "\t\t<s><![CDATA[" + strPlain.substr(0, i - 3) + "]]]]><![CDATA[>]]></s>\n";
  }
  task.FinalizeCommand("c");
  strBody += "\t</c>\n";
  task.FinalizeTask(false);
  EXPECT_FALSE(task.IsError(true));
  const std::string strText = Text(task);
  const int iBytes = (int)(Head(0, "", 0).size() + 20 + strBody.size() + 8);
  EXPECT_EQ(strText, Head(iBytes, "00000000000000000008", 0) + strBody + "</task>\n");
  EXPECT_TRUE(WellFormed(strText));
}

// The same at every place of every length up to past the short-text limit:
// a markup character anywhere makes a checked value CDATA, a "]]>" anywhere
// is split, and a ']' or "]]" alone leaves the section whole.
TEST(COsXmlTask, MarkupAndSectionEndsAreFoundAtEveryPlace) {
  struct Case {
    const char* szInsert;
    bool blSafe;  // AddArgumentSafe, else AddArgumentCheck
  };
  // The last three rows look like a section end but are not one, so the value must stay in a
  // single section. The lone bracket in the checked form is not markup and must not bring in CDATA
  // at all.
  const Case acase[] = {{"<", false}, {">", false}, {"&", false}, {"]", false}, {"]]>", true},
                        {"]", true},  {"]]", true},  {"]>", true}};
  for (size_t sizetLength = 1; sizetLength <= 70; sizetLength++) {
    for (const Case& c : acase) {
      const size_t sizetInsert = strlen(c.szInsert);
      // The inserted text would not fit into a value this short, and the count of places below
      // would have no valid start.
      if (sizetInsert > sizetLength) continue;
      // Each length and insert gets a builder of its own, so a failure names one combination and
      // the text stays far below the size of the buffer.
      COsXmlTask task(nullptr, 0);
      task.StartTask(8, 0, nullptr);
      task.StartCommand("c", 1);
      std::string strBody = "\t<c>\n";
      for (size_t sizetAt = 0; sizetAt + sizetInsert <= sizetLength; sizetAt++) {
        std::string strValue(sizetLength, 'v');
        strValue.replace(sizetAt, sizetInsert, c.szInsert);
        // Works out from the value itself which form is expected, and does not rely on the row of
        // the table.
        const bool blMarkup = strValue.find_first_of("<>&") != std::string::npos;
        std::string strInside = strValue;
        // The replacement is 15 characters long and contains a section end itself, so the search
        // goes on behind it. Starting again at the same place would find that one and never
        // finish.
        for (size_t at = strInside.find("]]>"); at != std::string::npos; at = strInside.find("]]>", at + 15))
          strInside.replace(at, 3, "]]]]><![CDATA[>");
        if (c.blSafe) {
          task.AddArgumentSafe("s", strValue.c_str());
          strBody += "\t\t<s><![CDATA[" + strInside + "]]></s>\n";
        } else {
          task.AddArgumentCheck("m", strValue.c_str());
          strBody += blMarkup ? "\t\t<m><![CDATA[" + strInside + "]]></m>\n" : "\t\t<m>" + strValue + "</m>\n";
        }
      }
      task.FinalizeCommand("c");
      strBody += "\t</c>\n";
      task.FinalizeTask(false);
      ASSERT_FALSE(task.IsError(true)) << sizetLength << " " << c.szInsert;
      const std::string strText = Text(task);
      const int iBytes = (int)(Head(0, "", 0).size() + 20 + strBody.size() + 8);
      ASSERT_EQ(strText, Head(iBytes, "00000000000000000008", 0) + strBody + "</task>\n")
          << sizetLength << " " << c.szInsert;
    }
  }
}

// Outside text that tries to close the section and add elements stays one
// value, for every form that is meant for such text.
TEST(COsXmlTask, HostileValuesStayOneValue) {
  // Every value holds at least one angle bracket or ampersand, so the checked form has to wrap all
  // of them just as the safe form does.
  const std::vector<std::string> hostile = {
      "a]]><evil/><![CDATA[b",
      "]]>",
      "]]]]>>",
      "x]]></file><evil>1</evil><file><![CDATA[",
      "<evil/>&amp;'\"",
      "]]><!-- --><?pi x?>]]>",
  };
  for (const std::string& value : hostile) {
    for (int iForm = 0; iForm < 2; iForm++) {
      COsXmlTask task(nullptr, 0);
      task.StartTask(7, 0, nullptr);
      task.StartCommand("open", 1);
      if (iForm == 0) {
        task.AddArgumentSafe("file", value.c_str());
      } else {
        task.AddArgumentCheck("file", value.c_str());
      }
      task.FinalizeCommand("open");
      task.FinalizeTask(false);
      ASSERT_FALSE(task.IsError(false));
      const std::string text = Text(task);
      std::string out;
      ASSERT_TRUE(WellFormed(text, &out)) << value << "\n" << out << text;
      // Three questions to the parser: no foreign element came into being, the command has exactly
      // one child, and the text of that child is the value as it was given. The last one shows
      // that the split sections join up again when they are read.
      EXPECT_EQ(XPath(text, "count(//evil)"), "0") << value;
      EXPECT_EQ(XPath(text, "count(/task/open/*)"), "1") << value;
      EXPECT_EQ(XPath(text, "string(/task/open/file)"), value) << value;
      unsigned long ulBytes = 0;
      ASSERT_TRUE(COsXml::GetTaskPropertyBytes(text.c_str(), &ulBytes));
      // The length in the head must count the characters added by the wrapping and splitting too.
      EXPECT_EQ(ulBytes, text.size());
    }
  }
}

// The second argument is the length to take, with 0 for the text up to its terminator, and the
// third is the number of tabs put before each line.
TEST(COsXmlTask, PassThroughPlainAndIndented) {
  COsXmlTask task(nullptr, 0);
  task.StartTask(1, 0, nullptr);
  task.AddPassThrough("<a>1</a>\n<b>2</b>\n", 0, 2);
  EXPECT_EQ(Text(task).substr(91), "\t\t<a>1</a>\n\t\t<b>2</b>\n");
  task.AddPassThrough("\n<c/>\n\t", 0, 0);  // leading LF dropped, trailing tab removed
  EXPECT_EQ(Text(task).substr(91), "\t\t<a>1</a>\n\t\t<b>2</b>\n<c/>\n");
  task.AddPassThrough("<d/>IGNORED", 4, 0);
  task.AddPassThrough("\n<e/>IGNORED", 5, 0);  // the dropped LF counts in the length
  task.AddPassThrough("<f/>", 1000, 0);  // a length past the text stops at its end
  task.AddPassThrough("<g/>\n<h/>", 0, 99);  // at most 10 tabs; last line without LF
  EXPECT_EQ(Text(task).substr(91),
            "\t\t<a>1</a>\n\t\t<b>2</b>\n<c/>\n<d/><e/><f/>\t\t\t\t\t\t\t\t\t\t<g/>\n\t\t\t\t\t\t\t\t\t\t<h/>");
  task.AddPassThrough(nullptr, 0, 0);
  EXPECT_TRUE(task.IsError(false));
}

// A bare element has no head and no length attribute. With indent 0 an argument needs an open
// command, as in a task; with indent 2 it may follow at once and gets one tab more than the
// element.
TEST(COsXmlTask, BareElementCountsItsTerminator) {
  COsXmlTask task(nullptr, 0);
  task.StartNonTask("profile", 0);
  task.AddArgument("x", "1", false);  // depth 0 needs a command first
  EXPECT_TRUE(task.IsError(true));
  task.StartCommand("settings", 1);
  task.AddArgument("dpi", 300, false);
  task.AddArgumentSafe("name", "A4 <scan>");
  task.FinalizeCommand("settings");
  task.FinalizeNonTask("profile");
  EXPECT_FALSE(task.IsError(false));
  const std::string expected =
      "<profile>\n\t<settings>\n\t\t<dpi>300</dpi>\n\t\t<name><![CDATA[A4 <scan>]]></name>\n\t</settings>\n</profile>\n";
  EXPECT_EQ(std::string(task.GetTaskBuffer()), expected);
  // Once the element is finalized, Size is one more than the string length, so a caller that
  // copies Size bytes copies the terminator as well.
  EXPECT_EQ(task.Size(), expected.size() + 1);
  EXPECT_EQ(task.GetTaskBuffer()[task.Size() - 1], '\0');
  EXPECT_TRUE(WellFormed(expected));

  // Starting again on the same builder replaces the earlier element, as the comparison of the
  // whole buffer shows.
  task.StartNonTask("item", 2);  // indented: arguments may follow directly
  task.AddArgument("v", "1", false);
  task.FinalizeNonTask("item");
  EXPECT_EQ(std::string(task.GetTaskBuffer()), "\t\t<item>\n\t\t\t<v>1</v>\n\t\t</item>\n");
}

// A canned reply is 151 characters plus the status word, so fail gives 155 and disconnected gives
// 163. Id and reply are zero, and no line feed follows the end tag, unlike in a finalized task.
TEST(COsXmlTask, CannedRepliesCarryTheirLength) {
  struct {
    const char* (*pfn)();
    const char* szWord;
    size_t sizetBytes;
  } cases[] = {
      {COsXmlTask::ReportStatusSuccess, "success", 158},
      {COsXmlTask::ReportStatusFail, "fail", 155},
      {COsXmlTask::ReportStatusBusy, "busy", 155},
      {COsXmlTask::ReportStatusDisconnected, "disconnected", 163},
      {COsXmlTask::ReportStatusNotavailable, "notavailable", 163},
      {COsXmlTask::ReportStatusNotowner, "notowner", 159},
  };
  for (const auto& c : cases) {
    const std::string text = c.pfn();
    EXPECT_EQ(text.size(), c.sizetBytes) << c.szWord;
    EXPECT_EQ(text, Head((int)c.sizetBytes, "00000000000000000000", 0) + "\t<reportstatus>\n\t\t<status>" + c.szWord +
                        "</status>\n\t</reportstatus>\n</task>");
    unsigned long ulBytes = 0;
    ASSERT_TRUE(COsXml::GetTaskPropertyBytes(text.c_str(), &ulBytes));
    EXPECT_EQ(ulBytes, text.size());
    EXPECT_TRUE(WellFormed(text)) << c.szWord;
  }
}

TEST(COsXmlTask, OverflowNeverPassesTheBuffer) {
  OsLogCapture log;
  COsXmlTask task(nullptr, 0);  // 65536 bytes
  task.StartTask(1, 0, nullptr);
  task.StartCommand("big", 1);
  const std::string value(1000, 'v');
  // A line takes 1,010 bytes: the value, two tabs, both tags and the line feed. The head and the
  // open command use 98, so 64 lines fit and the 65th is refused.
  for (int i = 0; i < 100; i++) task.AddArgument("a", value.c_str(), false);
  EXPECT_TRUE(task.IsError(false));
  EXPECT_LT(task.Size(), 65536u);
  EXPECT_EQ(strlen(task.GetTaskBuffer()), task.Size());
  // Each line is written whole or not at all.
  const std::string text = Text(task);
  EXPECT_EQ(text.substr(text.size() - 5), "</a>\n");

  const std::string huge(70000, 'h');
  task.AddArgumentSafe("h", huge.c_str());
  // Passed-through text is tried without and with indentation, as neither may leave part of itself
  // in the buffer.
  task.AddPassThrough(huge.c_str(), 0, 0);
  task.AddPassThrough(huge.c_str(), 0, 3);
  EXPECT_EQ(Text(task), text);

  task.AddArgumentDouble("d", 1e300, false);  // does not fit 32 characters: refused, not cut
  EXPECT_EQ(Text(task), text);

  task.FinalizeCommand("big");
  task.IsError(true);
  while (!task.IsError(false)) task.AddPassThrough("x", 0, 0);  // fill to the last byte
  // Adding single characters until one is refused leaves exactly the last byte for the terminator.
  EXPECT_EQ(task.Size(), 65535u);
  task.FinalizeTask(false);
  EXPECT_TRUE(task.IsError(false));
  EXPECT_EQ(Text(task).find("</task>"), std::string::npos);
  EXPECT_LT(task.Size(), 65536u);
  EXPECT_TRUE(log.Has("xmltask>>> overflow..."));
  // The end tag with its line feed needs 8 bytes on top of the 65,535 in use, and that sum is what
  // the log states.
  EXPECT_TRUE(log.Has("buffer overflow...65543"));

  // The second constructor argument sets the buffer size. 90 lines come to about 91,000 bytes,
  // more than the default buffer holds but less than the 100,000 asked for.
  COsXmlTask bigger(nullptr, 100000);
  bigger.StartTask(1, 0, nullptr);
  bigger.StartCommand("big", 1);
  for (int i = 0; i < 90; i++) bigger.AddArgument("a", value.c_str(), false);
  EXPECT_FALSE(bigger.IsError(false));
}

// Every kind of element line at the edge of the buffer: a line that fits
// with its terminator is written whole, one byte more is refused whole and
// latched as an error, and the text stays as it was.
TEST(COsXmlTask, ElementLinesFitExactlyOrNotAtAll) {
  struct Case {
    const char* szLine;                      // the line as written
    void (*pfnAdd)(COsXmlTask& a_task);      // writes it
  };
  // The rows cover plain, checked, safe and numeric arguments and the opening and closing of a
  // command. Each line must be exactly what its function writes, since the filler is measured from
  // its length.
  const Case acase[] = {
      {"\t\t<a>value</a>\n", [](COsXmlTask& t) { t.AddArgument("a", "value", false); }},
      {"\t\t<a>v</a>\n", [](COsXmlTask& t) { t.AddArgumentCheck("a", "v"); }},
      {"\t\t<a><![CDATA[x<y]]></a>\n", [](COsXmlTask& t) { t.AddArgumentCheck("a", "x<y"); }},
      {"\t\t<name><![CDATA[text]]></name>\n", [](COsXmlTask& t) { t.AddArgumentSafe("name", "text"); }},
      {"\t\t<s><![CDATA[a]]]]><![CDATA[>b]]></s>\n", [](COsXmlTask& t) { t.AddArgumentSafe("s", "a]]>b"); }},
      {"\t\t<n>-12</n>\n", [](COsXmlTask& t) { t.AddArgument("n", -12, false); }},
      {"\t\t<u>4294967295</u>\n", [](COsXmlTask& t) { t.AddArgument("u", UINT_MAX, false); }},
      {"\t</c>\n", [](COsXmlTask& t) { t.FinalizeCommand("c"); }},
      {"\t\t<inner>\n", [](COsXmlTask& t) { t.StartCommand("inner", 2); }},
  };
  const size_t sizetBuffer = 65536;
  for (const Case& c : acase) {
    const size_t sizetLine = strlen(c.szLine);
    for (int iSlack = -1; iSlack <= 1; iSlack++) {
      COsXmlTask task(nullptr, 0);
      task.StartTask(1, 0, nullptr);
      task.StartCommand("c", 1);
      // Fill so that the line plus its terminator has iSlack bytes to spare.
      const size_t sizetFill = sizetBuffer - 1 - task.Size() - sizetLine - iSlack;
      // For the closing line of 6 characters and no slack, 96 bytes are in use and the filler is
      // 65,433. The line then ends at 65,535 and the terminator takes the last byte. A slack of -1
      // makes the filler one longer, and the line no longer fits.
      const std::string strFill(sizetFill, 'x');
      task.AddPassThrough(strFill.c_str(), 0, 0);
      ASSERT_FALSE(task.IsError(false));
      const std::string strBefore = Text(task);
      c.pfnAdd(task);
      const std::string strAfter = Text(task);
      // Compared whole, reported by what follows the filler only.
      const std::string strAdded = strAfter.substr(std::min(strAfter.size(), strBefore.size()));
      EXPECT_EQ(task.IsError(false), iSlack < 0) << c.szLine << " slack " << iSlack;
      EXPECT_EQ(strAdded, iSlack < 0 ? "" : c.szLine) << " slack " << iSlack;
      EXPECT_TRUE(strAfter.compare(0, strBefore.size(), strBefore) == 0) << c.szLine << " slack " << iSlack;
      // The terminator must follow directly behind the text after a refused line as well as after
      // a written one.
      EXPECT_EQ(strlen(task.GetTaskBuffer()), task.Size());
    }
  }
}

// A copy of the text's own lines is the text those lines had; where it
// cannot be made (no command open, a range outside the text, no room) it
// writes, logs and latches nothing, so the caller can write the lines.
TEST(COsXmlTask, OwnTextIsCopiedWholeOrNotAtAll) {
  const std::string strLines = "\t\t<value>a</value>\n\t\t<text><![CDATA[A]]></text>\n";
  // Writes the lines once; answers where they start.
  auto start = [](COsXmlTask& a_task) {
    a_task.StartTask(1, 0, nullptr);
    a_task.StartCommand("enum", 1);
    // The offset is taken after the command line is written, so the range from here to the later
    // size holds just the two argument lines.
    const unsigned long ulFrom = a_task.Size();
    a_task.AddArgumentCheck("value", "a");
    a_task.AddArgumentSafe("text", "A");
    return ulFrom;
  };
  {
    COsXmlTask task(nullptr, 0);
    const unsigned long ulFrom = start(task);
    const unsigned long ulTo = task.Size();
    ASSERT_TRUE(task.AddOwnText(ulFrom, ulTo));
    // An empty range inside the text counts as success and adds nothing, as the text compared
    // below holds the lines only twice.
    EXPECT_TRUE(task.AddOwnText(ulTo, ulTo));  // nothing to copy
    task.FinalizeCommand("enum");
    const std::string strText = Text(task);
    EXPECT_NE(std::string::npos, strText.find("\t<enum>\n" + strLines + strLines + "\t</enum>\n")) << strText;
    EXPECT_EQ(strlen(task.GetTaskBuffer()), task.Size());
    EXPECT_FALSE(task.IsError(false));
  }
  struct Case {
    const char* szWhy;
    bool (*pfnCopy)(COsXmlTask& a_task, unsigned long a_ulFrom, unsigned long a_ulTo);
  };
  // Each function first brings about its own obstacle and then tries the copy. All four must
  // return false, and the error flag must stay clear, so a caller can go by the return value
  // alone.
  const Case acase[] = {
      {"command closed", [](COsXmlTask& t, unsigned long f, unsigned long e) {
         t.FinalizeCommand("enum");
         return t.AddOwnText(f, e);
       }},
      {"past the end", [](COsXmlTask& t, unsigned long f, unsigned long e) { return t.AddOwnText(f, e + 1); }},
      {"backwards", [](COsXmlTask& t, unsigned long f, unsigned long e) { return t.AddOwnText(e, f); }},
      {"no room", [](COsXmlTask& t, unsigned long f, unsigned long e) {
         // One byte short of the copy with its terminator.
         const std::string strFill(65536 - 1 - t.Size() - (e - f) + 1, 'x');
         t.AddPassThrough(strFill.c_str(), 0, 0);
         return t.AddOwnText(f, e);
       }},
  };
  for (const Case& c : acase) {
    COsXmlTask task(nullptr, 0);
    const unsigned long ulFrom = start(task);
    const unsigned long ulTo = task.Size();
    // Logging is captured only after the task is set up, so the check for silence covers just the
    // attempt to copy.
    OsLogCapture capture;
    const bool blCopied = c.pfnCopy(task, ulFrom, ulTo);
    const std::string strBefore = Text(task);
    EXPECT_FALSE(blCopied) << c.szWhy;
    EXPECT_FALSE(task.IsError(false)) << c.szWhy;
    EXPECT_EQ(strBefore.size(), task.Size()) << c.szWhy;
    EXPECT_EQ(std::string::npos, capture.Text().find("xmltask")) << c.szWhy;
  }
}

// A list of arguments writes exactly what one call per argument writes:
// names by turns (the kept lengths), null names and values, markup, section
// ends, and a list that runs into the buffer's end.
TEST(COsXmlTask, ArgumentListWritesWhatSingleCallsWrite) {
  using A = COsXmlTask::Argument;
  const std::string strLong(300, 'l');
  // The names are held in variables so that repeated entries pass the very same pointer: alpha and
  // b take turns, then charlie comes in between and both return.
  const char* const szA = "alpha";
  const char* const szB = "b";
  const char* const szC = "charlie";
  // Of the 18 entries 14 have both a name and a value. The four with a null in them must be
  // refused one by one without ending the list.
  const A aarg[] = {
      {szA, "1", COsXmlTask::ARGUMENT_CHECK},   {szB, "x<y", COsXmlTask::ARGUMENT_CHECK},
      {szA, "a]]>b", COsXmlTask::ARGUMENT_SAFE}, {szB, "", COsXmlTask::ARGUMENT_SAFE},
      {szA, "2", COsXmlTask::ARGUMENT_CHECK},   {szB, "two", COsXmlTask::ARGUMENT_SAFE},
      {szA, "3", COsXmlTask::ARGUMENT_PLAIN},   {szB, "3", COsXmlTask::ARGUMENT_CHECK},
      {szC, "plain", COsXmlTask::ARGUMENT_PLAIN}, {szA, "again", COsXmlTask::ARGUMENT_CHECK},
      {szB, "&amp", COsXmlTask::ARGUMENT_PLAIN}, {szC, "c", COsXmlTask::ARGUMENT_SAFE},
      {nullptr, "v", COsXmlTask::ARGUMENT_CHECK}, {szC, nullptr, COsXmlTask::ARGUMENT_CHECK},
      {nullptr, "v", COsXmlTask::ARGUMENT_SAFE}, {szA, nullptr, COsXmlTask::ARGUMENT_PLAIN},
      {szC, strLong.c_str(), COsXmlTask::ARGUMENT_SAFE}, {szC, strLong.c_str(), COsXmlTask::ARGUMENT_CHECK},
  };
  const size_t sizetCount = sizeof aarg / sizeof aarg[0];
  // Room to spare, then so little that the list runs out of it part way.
  // (0: no command open, so every line is out of order.)
  for (size_t sizetSpare : {size_t(100000), size_t(40), size_t(400), size_t(0)}) {
    OsLogCapture log;
    COsXmlTask single(nullptr, 0), list(nullptr, 0);
    // Both builders are brought to the same state, so any difference later comes from the way the
    // arguments were added.
    for (COsXmlTask* ptask : {&single, &list}) {
      ptask->StartTask(3, 0, nullptr);
      if (sizetSpare == 0) continue;
      ptask->StartCommand("c", 1);
      if (sizetSpare < 65536) {
        // The filler stops sizetSpare bytes before the place of the terminator.
        const std::string strFill(65535 - ptask->Size() - sizetSpare, 'x');
        ptask->AddPassThrough(strFill.c_str(), 0, 0);
      }
    }
    // Stands for the loop that AddArguments replaces: one call for each entry, with the method
    // chosen by its kind.
    for (const A& arg : aarg) {
      if (arg.ekind == COsXmlTask::ARGUMENT_CHECK)
        single.AddArgumentCheck(arg.pszName, arg.pszValue);
      else if (arg.ekind == COsXmlTask::ARGUMENT_SAFE)
        single.AddArgumentSafe(arg.pszName, arg.pszValue);
      else
        single.AddArgument(arg.pszName, arg.pszValue, false);
    }
    list.AddArguments(aarg, sizetCount);
    // A count of 0 must add nothing and leave the error flag as it is.
    list.AddArguments(aarg, 0);
    EXPECT_EQ(list.IsError(false), single.IsError(false)) << sizetSpare;
    EXPECT_TRUE(Text(list) == Text(single)) << sizetSpare;
    EXPECT_EQ(list.Size(), single.Size()) << sizetSpare;
    if (sizetSpare == 0) {
      // Each line refused with its own message, in both builders.
      size_t sizetWhole = 0, sizetMessages = 0;
      // Entries with a null name or value are left out of the count, as they are not expected to
      // give the message about order.
      for (const A& arg : aarg) sizetWhole += arg.pszName && arg.pszValue;
      const std::string strLog = log.Text();
      for (size_t at = strLog.find("out of order"); at != std::string::npos; at = strLog.find("out of order", at + 1))
        sizetMessages++;
      // Both builders write to the same log, so 14 complete entries give 28 messages.
      EXPECT_EQ(sizetMessages, 2 * sizetWhole);
    }
    // When nothing runs short, two neighbouring lines are also compared with literal text, so that
    // both builders being wrong in the same way would still be noticed.
    if (sizetSpare > 65536) {
      EXPECT_NE(Text(list).find("\t\t<b><![CDATA[x<y]]></b>\n\t\t<alpha><![CDATA[a]]]]><![CDATA[>b]]></alpha>\n"),
                std::string::npos);
    }
  }
}

// A clear zeroes what the text used, so a shorter text that follows leaves
// nothing of the longer one behind it.
TEST(COsXmlTask, ClearLeavesNothingOfTheLongerText) {
  COsXmlTask task(nullptr, 0);
  task.StartTask(1, 0, nullptr);
  task.StartCommand("c", 1);
  task.AddArgument("long", std::string(5000, 'x').c_str(), false);
  task.FinalizeCommand("c");
  task.FinalizeTask(false);
  const size_t sizetLong = strlen(task.GetTaskBuffer());
  // The same builder is started again without an explicit Clear, so StartTask has to drop the old
  // text itself.
  task.StartTask(2, 0, "success");
  task.FinalizeTask(false);
  const char* sz = task.GetTaskBuffer();
  const size_t sizetShort = strlen(sz);
  ASSERT_LT(sizetShort, sizetLong);
  EXPECT_EQ(task.Size(), sizetShort);
  // The check runs up to the place of the old terminator and covers every byte the longer text had
  // used.
  for (size_t i = sizetShort; i <= sizetLong; i++) ASSERT_EQ(sz[i], 0) << i;
}

// However a shorter text follows (clears between, unfinished, set whole), the
// text handed out has nothing of the longest earlier one behind it.
TEST(COsXmlTask, AHandedOutTextHasNothingOfAnEarlierTextBehindIt) {
  // Returns the length of the text as handed out. GetTaskBuffer is called here on purpose: the
  // long text must have been given to a caller before the shorter one follows.
  auto writeLong = [](COsXmlTask& a_task, size_t a_sizetValue) {
    a_task.StartTask(1, 0, nullptr);
    a_task.StartCommand("c", 1);
    a_task.AddArgument("long", std::string(a_sizetValue, 'x').c_str(), false);
    a_task.FinalizeCommand("c");
    a_task.FinalizeTask(false);
    return strlen(a_task.GetTaskBuffer());
  };
  // pfnAfter does whatever comes between the long text and the next time the buffer is handed out.
  struct Case {
    const char* szName;
    void (*pfnAfter)(COsXmlTask&);
  } acase[] = {
      {"two clears, then a short task",
       [](COsXmlTask& t) {
         t.Clear();
         t.Clear();
         t.StartTask(2, 0, "success");
         t.FinalizeTask(false);
       }},
      {"an unfinished task",
       [](COsXmlTask& t) {
         t.StartTask(2, 0, nullptr);
         t.StartCommand("c", 1);
       }},
      {"a middle text not handed out, then a short one",
       [](COsXmlTask& t) {
         // The middle text is longer than the last one but is never fetched, so the builder must
         // clean up for the longest text since the start and not only for the one before.
         t.StartTask(2, 0, nullptr);
         t.StartCommand("c", 1);
         t.AddArgument("mid", std::string(2000, 'y').c_str(), false);
         t.Clear();
         t.StartTask(3, 0, "success");
         t.FinalizeTask(false);
       }},
      {"a text set whole", [](COsXmlTask& t) { t.SetTaskBuffer("<task id='1'></task>"); }},
      {"a clear alone", [](COsXmlTask& t) { t.Clear(); }},
      {"a bare element",
       [](COsXmlTask& t) {
         t.StartNonTask("n", 0);
         t.FinalizeNonTask("n");
       }},
  };
  for (const Case& c : acase) {
    COsXmlTask task(nullptr, 0);
    const size_t sizetLong = writeLong(task, 5000);
    c.pfnAfter(task);
    const char* sz = task.GetTaskBuffer();
    ASSERT_NE(sz, nullptr) << c.szName;
    const size_t sizetShort = strlen(sz);
    ASSERT_LT(sizetShort, sizetLong) << c.szName;
    // Everything from the new terminator to the old one must be zero, since the 5,000 characters
    // of the first text lay there.
    for (size_t i = sizetShort; i <= sizetLong; i++) ASSERT_EQ(sz[i], 0) << c.szName << " at " << i;
    // A later longer text is written over it whole.
    EXPECT_EQ(writeLong(task, 6000), sizetLong + 1000) << c.szName;
  }
}

// A caller's id is written whole: every value of 64 bits has 20 digits.
TEST(COsXmlTask, ReplyIdsAreWrittenWholeOver64Bits) {
  // The first value does not fit a signed 32-bit integer, the second would become 1 if cut to 32
  // bits, and the third uses all 20 digits of the field.
  for (unsigned long ul : {2147483648ul, 4294967297ul, 18446744073709551615ul}) {
    COsXmlTask task(nullptr, 0);
    task.StartTask(3, ul, "success");
    task.FinalizeTask(false);
    unsigned long ulRead = 0;
    ASSERT_TRUE(COsXml::GetTaskPropertyReply(task.GetTaskBuffer(), &ulRead));
    EXPECT_EQ(ulRead, ul);
    task.SetId(ul);
    ASSERT_TRUE(COsXml::GetTaskPropertyId(task.GetTaskBuffer(), &ulRead));
    EXPECT_EQ(ulRead, ul);
    EXPECT_FALSE(task.IsError(false));
    // The request's id is written without leading zeros here, and both rewriting functions must
    // still carry it over as the reply number.
    const std::string strRequest = "<task id='" + std::to_string(ul) + "'>";
    int nCounter = 0;
    // The rebuilt reply goes into a second builder, because the first one still holds the text
    // that is being read.
    COsXmlTask fixed(nullptr, 0);
    COsXmlTask::FixReplyTaskAttributes(strRequest.c_str(), task.GetTaskBuffer(), &fixed, &nCounter);
    ASSERT_TRUE(COsXml::GetTaskPropertyReply(fixed.GetTaskBuffer(), &ulRead));
    EXPECT_EQ(ulRead, ul);
    // The in-place form needs a writable text, so it gets a copy.
    std::string strDestroy = task.GetTaskBuffer();
    COsXmlTask::FixDestroyReplyTaskAttributes(strRequest.c_str(), &strDestroy[0], &nCounter);
    ASSERT_TRUE(COsXml::GetTaskPropertyReply(strDestroy.c_str(), &ulRead));
    EXPECT_EQ(ulRead, ul);
  }
}

TEST(COsXmlTask, SetTaskBufferFindsHeadValues) {
  COsXmlTask task(nullptr, 0);
  const std::string text = std::string(COsXmlTask::ReportStatusBusy());
  EXPECT_EQ(task.SetTaskBuffer(text.c_str()), OS_STS_SUCCESS);
  EXPECT_EQ(task.Size(), text.size());
  // Both numbers are written over the 20 characters already in the text, so its length stays the
  // same.
  task.SetId(77);
  task.SetReplyId(12);
  EXPECT_EQ(task.GetTaskId(task.GetTaskBuffer()), 77);
  unsigned long ul = 0;
  ASSERT_TRUE(COsXml::GetTaskPropertyReply(task.GetTaskBuffer(), &ul));
  EXPECT_EQ(ul, 12u);
  task.AddArgument("late", "x", true);  // not started: nothing appended
  EXPECT_TRUE(task.IsError(true));
  EXPECT_EQ(task.Size(), text.size());

  // A value that is not 20 characters, or an id attribute beyond the head,
  // is never overwritten.
  const char kShort[] = "<task id='5'>\n\t<device id='00000000000000000000'>x</device>\n</task>\n";
  // The value has one character where the field needs 20. Writing there would run over the rest of
  // the head, so SetId latches an error.
  EXPECT_EQ(task.SetTaskBuffer(kShort), OS_STS_SUCCESS);
  task.SetId(99);
  EXPECT_TRUE(task.IsError(true));
  const char kNoId[] = "<task bytes='1'>\n\t<device id='00000000000000000000'>x</device>\n</task>\n";
  EXPECT_EQ(task.SetTaskBuffer(kNoId), OS_STS_SUCCESS);
  // The device has an id of the right width, but it lies behind the head. It belongs to the
  // content and must come through unchanged.
  task.SetId(99);
  EXPECT_STREQ(task.GetTaskBuffer(), kNoId);

  const std::string tooLong(65536, 't');
  // 65,536 characters leave no room for a terminator in a buffer of that size.
  EXPECT_EQ(task.SetTaskBuffer(tooLong.c_str()), OS_STS_FAIL);
  EXPECT_EQ(task.SetTaskBuffer(nullptr), OS_STS_FAIL);
}

// GetTaskId skips blanks and line ends before the task, which the readers in COsXml do not. It
// looks for the id within the head only, so one that follows the first closing bracket is not
// taken, and it returns 0 when there is none.
TEST(COsXmlTask, GetTaskIdOfOddTexts) {
  OsLogCapture log;
  COsXmlTask task(nullptr, 0);
  struct {
    const char* szText;
    int iId;
  } cases[] = {
      {" \r\n\t<task id='00000000000000000031'>", 31},
      {"<task id='31'>", 31},  // logged as invalid, digits still taken
      {"<task bytes='x'><id='00000000000000000031'>", 0},
      {"<other id='00000000000000000031'>", 0},
      {"<task", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(task.GetTaskId(c.szText), c.iId) << (c.szText ? c.szText : "null");
  EXPECT_TRUE(log.Has("a_szTask does not have a valid id="));
  EXPECT_TRUE(log.Has("a_szTask does not start with: <task"));
  EXPECT_TRUE(log.Has("a_szTask is NULL..."));
}

// The rebuilt reply gets a new head: its id is the counter after it was raised, its reply number
// is the id of the request, and its length is worked out anew. The body is taken over and always
// ends in a line feed.
TEST(COsXmlTask, FixReplyTaskAttributesRebuildsTheHead) {
  const std::string request = Head(100, "00000000000000000042", 0) + "\t<scan>\n\t</scan>\n</task>\n";
  COsXmlTask task(nullptr, 0);
  int nCounter = 9;
  // The reply's head is not followed by a line feed.
  const std::string reply = Head(1, "00000000000000000000", 0).substr(0, 90) + "\t<x>1</x>\n</task>\n";
  // The result is copied into a string, because the same builder is used again for the next reply.
  std::string result = COsXmlTask::FixReplyTaskAttributes(request.c_str(), reply.c_str(), &task, &nCounter);
  EXPECT_EQ(nCounter, 10);
  const std::string body = "\t<x>1</x>\n</task>\n";
  EXPECT_EQ(result, Head((int)(91 + body.size()), "00000000000000000010", 42) + body);
  EXPECT_TRUE(WellFormed(result));

  // CR LF after the head, canned reply without line feed after </task>.
  std::string crlf = COsXmlTask::ReportStatusSuccess();
  // Position 90 is the line feed that ends the head.
  crlf.replace(90, 1, "\r\n");
  result = COsXmlTask::FixReplyTaskAttributes(request.c_str(), crlf.c_str(), &task, &nCounter);
  // The canned text had 158 characters; the line feed added after the end tag makes it 159.
  EXPECT_EQ(result, Head(159, "00000000000000000011", 42) +
                        "\t<reportstatus>\n\t\t<status>success</status>\n\t</reportstatus>\n</task>\n");

  // An empty body adds nothing.
  const std::string empty = Head(1, "00000000000000000000", 0) + "</task>\n";
  result = COsXmlTask::FixReplyTaskAttributes(request.c_str(), empty.c_str(), &task, &nCounter);
  EXPECT_EQ(result, Head(99, "00000000000000000012", 42) + "</task>\n");

  OsLogCapture log;
  // An empty or null reply is answered with the canned failure.
  EXPECT_STREQ(COsXmlTask::FixReplyTaskAttributes(request.c_str(), "", &task, &nCounter),
               COsXmlTask::ReportStatusFail());
  EXPECT_TRUE(log.Has("Lexicon call returned NULL"));
  EXPECT_STREQ(COsXmlTask::FixReplyTaskAttributes(request.c_str(), nullptr, &task, &nCounter),
               COsXmlTask::ReportStatusFail());
  const char* szNotTask = "<task bytes='1'";
  // Compares pointers, not text: a reply without a complete head, or a call without a builder,
  // hands back the caller's own pointer.
  EXPECT_EQ(COsXmlTask::FixReplyTaskAttributes(request.c_str(), szNotTask, &task, &nCounter), szNotTask);
  EXPECT_EQ(COsXmlTask::FixReplyTaskAttributes(request.c_str(), reply.c_str(), nullptr, &nCounter), reply.c_str());
  // None of the refused calls drew a number, so the counter still stands at 12 from the third
  // reply.
  EXPECT_EQ(nCounter, 12);
}

// Only the head is rewritten, without a builder: the id comes from the counter and the reply
// number from the request. The length attribute stays at 159, because the size of the text does
// not change.
TEST(COsXmlTask, FixDestroyReplyTaskAttributesRewritesInPlace) {
  const std::string request = Head(100, "00000000000000000007", 0) + "</task>\n";
  std::string reply = COsXmlTask::ReportStatusNotowner();
  int nCounter = 0;
  COsXmlTask::FixDestroyReplyTaskAttributes(request.c_str(), &reply[0], &nCounter);
  EXPECT_EQ(nCounter, 1);
  EXPECT_EQ(reply.substr(0, 91), Head(159, "00000000000000000001", 7));

  // Anything without the envelope's head is left alone (no write past it).
  for (std::string bad : {std::string("<task bytes='1'>"), std::string("<task x>") + std::string(100, ' '),
                          std::string()}) {
    std::string copy = bad;
    // For the empty string this is the address of its terminator, so even a single written byte
    // would be out of place. The other two have a task head without the attributes to fill in.
    COsXmlTask::FixDestroyReplyTaskAttributes(request.c_str(), &copy[0], &nCounter);
    EXPECT_EQ(copy, bad);
  }
  EXPECT_EQ(nCounter, 1);
}

// The counter is a plain int shared by all threads, and the test takes no lock around the calls,
// so handing out each number once is up to the two rewriting functions.
TEST(COsXmlTask, ReplyIdsAreUniqueAcrossThreads) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  int nCounter = 0;
  const std::string request = Head(100, "00000000000000000003", 0) + "</task>\n";
  // The outer vector has its full size before the threads start, and each thread appends only to
  // its own entry, so the lists need no lock.
  std::vector<std::vector<int>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      COsXmlTask task(nullptr, 0);
      for (int i = 0; i < kRounds; i++) {
        // Half of the rounds rewrite in place and half rebuild, so both ways draw from the same
        // counter at the same time.
        if (i % 2) {
          std::string reply = COsXmlTask::ReportStatusSuccess();
          COsXmlTask::FixDestroyReplyTaskAttributes(request.c_str(), &reply[0], &nCounter);
          ids[t].push_back(task.GetTaskId(reply.c_str()));
        } else {
          const char* sz =
              COsXmlTask::FixReplyTaskAttributes(request.c_str(), COsXmlTask::ReportStatusBusy(), &task, &nCounter);
          // The id is read before the next round, which writes over the builder's text.
          ids[t].push_back(task.GetTaskId(sz));
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<int> all;
  for (const auto& v : ids) all.insert(v.begin(), v.end());
  // A set drops duplicates, so 1,800 entries mean that no number was given out twice. With 1 as
  // the smallest and 1,800 as the largest there are no gaps either.
  EXPECT_EQ(all.size(), (size_t)(kThreads * kRounds));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kThreads * kRounds);
}

// Reserve grows the own buffer (by at least what is asked and to at least
// twice its size) keeping the text, its head values and its state; what
// fits already changes nothing; a named builder never grows.
TEST(COsXmlTask, ReserveGrowsTheOwnBufferKeepingTheText) {
  OsLogCapture log;
  COsXmlTask task(nullptr, 0);  // 65536 bytes
  task.StartTask(7, 0, "success");
  task.StartCommand("list", 1);
  const std::string value(1000, 'v');
  for (int i = 0; i < 60; i++) task.AddArgument("a", value.c_str(), false);
  ASSERT_FALSE(task.IsError(false));
  const std::string before = Text(task);
  const char* szBefore = task.GetTaskBuffer();
  // Asks for exactly what is left beside the terminator. Getting the same pointer back shows that
  // the buffer stayed where it was.
  EXPECT_TRUE(task.Reserve(65535 - task.Size()));  // fits: nothing moves
  EXPECT_EQ(task.GetTaskBuffer(), szBefore);
  // More lines of 1,008 characters: the buffer grows to 2 x 65536, then by
  // what was asked, and every line is written.
  struct Case {
    size_t sizetMore;
    int iLines;
  } const acase[] = {{65536, 60}, {300000, 280}};
  for (const Case& c : acase) {
    // After a growing call the test fetches the text afresh; szBefore is not used again, since the
    // buffer may have moved.
    ASSERT_TRUE(task.Reserve(c.sizetMore)) << c.sizetMore;
    EXPECT_EQ(Text(task).substr(0, before.size()), before);
    for (int i = 0; i < c.iLines; i++) task.AddArgument("a", value.c_str(), false);
    EXPECT_FALSE(task.IsError(false)) << c.sizetMore;
  }
  task.FinalizeCommand("list");
  // The id is set after both growths, so the builder must still find its place in the head of the
  // larger buffer.
  task.SetId(99);
  task.FinalizeTask(false);
  EXPECT_FALSE(task.IsError(false));
  const std::string text = Text(task);
  EXPECT_EQ(task.GetTaskId(text.c_str()), 99);
  // The length field starts at character 13, right after its opening quote, and is 20 digits wide.
  EXPECT_EQ(strtoull(text.substr(13, 20).c_str(), nullptr, 10), text.size());
  // One line for the head, three for the status, one each for opening and closing the list and for
  // the end tag, and between them 60, 60 and 280 arguments.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 3 + 1 + 400 + 1 + 1);
  EXPECT_FALSE(log.Has("xmltask>>> overflow..."));
  // Cleared and written again, the grown buffer holds nothing of the old text.
  task.Clear();
  task.StartTask(8, 0, "busy");
  task.FinalizeTask(false);
  // The letter v filled the old values and occurs nowhere in a busy reply.
  EXPECT_EQ(std::string(task.GetTaskBuffer()).find('v'), std::string::npos);

  COsXmlTask named("TaskTestReserve", 0);
  named.StartTask(1, 0, nullptr);
  EXPECT_TRUE(named.Reserve(1000));
  // Being refused more room is an answer and not an error, so the flag checked next stays clear.
  EXPECT_FALSE(named.Reserve(70000));
  EXPECT_FALSE(named.IsError(false));
}

// One builder object is used by two threads, and each sees only the text it wrote itself.
TEST(COsXmlTask, NamedBuilderKeepsOneTextPerThread) {
  COsXmlTask task("TaskTestReply", 0);
  task.StartTask(1, 0, "success");
  task.FinalizeTask(false);
  const std::string mine = task.GetTaskBuffer();
  std::string theirs;
  std::thread th([&] {
    task.StartTask(2, 0, "busy");
    task.FinalizeTask(false);
    // The text is copied inside the thread that wrote it, because the same call from the main
    // thread returns the main thread's text.
    theirs = task.GetTaskBuffer();
  });
  th.join();
  EXPECT_EQ(std::string(task.GetTaskBuffer()), mine) << "another thread's task must not overwrite this one";
  EXPECT_NE(theirs.find("busy"), std::string::npos);
  EXPECT_EQ(task.GetTaskId(theirs.c_str()), 2);

  COsXmlTask bad("with:colon", 0);  // no per-thread buffer can be had
  // Without a buffer the start latches an error. GetTaskBuffer then returns null, so the result
  // must be tested before it is used as a string.
  bad.StartTask(1, 0, nullptr);
  EXPECT_TRUE(bad.IsError(false));
  EXPECT_EQ(bad.GetTaskBuffer(), nullptr);
  EXPECT_EQ(bad.SetTaskBuffer("<task/>"), OS_STS_FAIL);
}

}  // namespace
