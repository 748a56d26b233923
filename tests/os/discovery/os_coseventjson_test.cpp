// os_coseventjson_test.cpp: the .events texts made by the encoder: members
// escaped, inserted only at the start of the top-level object (never at an
// inner "{" or inside a string), events that are no JSON object refused, and
// the local button's owner and program put in front of the scanner's members.
#include <gtest/gtest.h>

#include <string>

#include "os_coseventjson.h"
#include "os_cosmem.h"
#include "os_memscope.h"

namespace {

const char kButtons[] =
    "<ocpbuttons><button><buttonnumber>3</buttonnumber><program>/opt/x\\\\y</program><owner>any</owner>"
    "</button><button><buttonnumber>4</buttonnumber><text>no program</text></button></ocpbuttons>";

TEST(EventJson, TheRecordOfAnEventHasTheLocalButtonInFrontOfTheScannersMembers) {
  MemScope mem;
  const struct {
    const char* szEvent;
    bool blRecord;
    const char* szRecord;
    bool blStart;
  } acases[] = {
      {"{\"EventSeqNum\":\"8\",\"Event\":\"3\"}", true,
       "{\"timestamp\":\"5\",\"username\":\"b\\\"o\",\"owner\":\"any\",\"program\":\"/opt/x/y\",\"EventSeqNum\":\"8\","
       "\"Event\":\"3\"}",
       true},
      // Inner objects and braces inside strings get nothing; the scanner's
      // own "program" is kept as data and never started.
      {" {\"a\":{\"b\":\"{x\"},\"program\":\"/bin/touch\",\"Event\":\"9\"} ", true,
       " {\"timestamp\":\"5\",\"username\":\"b\\\"o\",\"a\":{\"b\":\"{x\"},\"program\":\"/bin/touch\",\"Event\":\"9\"} ",
       false},
      {"{}", true, "{\"timestamp\":\"5\",\"username\":\"b\\\"o\"}", false},
      {"{\"Event\":\"4\"}", true, "{\"timestamp\":\"5\",\"username\":\"b\\\"o\",\"Event\":\"4\"}", false},
      {"no braces", false, "", false},
      {"{\"a\":1} {\"b\":2}", false, "", false},
      {"{\"a\":\"unterminated}", false, "", false},
      {"[{\"Event\":\"3\"}]", false, "", false},
  };
  for (const auto& c : acases) {
    std::string strRecord, strButton;
    EXPECT_EQ(OsUsbHttpEventRecord(c.szEvent, kButtons, "5", "b\"o", &strRecord, &strButton), c.blRecord)
        << c.szEvent;
    EXPECT_EQ(strRecord, c.szRecord) << c.szEvent;
    EXPECT_EQ(!strButton.empty(), c.blStart) << c.szEvent;
  }
  // Events of any length are handled whole, or refused: never cut.
  const std::string strLong = "{\"Event\":\"3\",\"pad\":\"" + std::string(5000, 'p') + "\"}";
  std::string strRecord, strButton;
  ASSERT_TRUE(OsUsbHttpEventRecord(strLong.c_str(), kButtons, "5", "u", &strRecord, &strButton));
  EXPECT_EQ(strRecord.substr(strRecord.size() - 5002), std::string(5000, 'p') + "\"}");
  const std::string strHuge = "{\"pad\":\"" + std::string(70000, 'p') + "\"}";
  EXPECT_FALSE(OsUsbHttpEventRecord(strHuge.c_str(), kButtons, "5", "u", &strRecord, &strButton));
  // A program longer than its 511-character field refuses the button.
  const std::string strButtons = "<ocpbuttons><button><buttonnumber>3</buttonnumber><program>/" +
                                 std::string(600, 'a') + "</program></button></ocpbuttons>";
  ASSERT_TRUE(OsUsbHttpEventRecord("{\"Event\":\"3\"}", strButtons.c_str(), "5", "u", &strRecord, &strButton));
  EXPECT_EQ(strRecord, "{\"timestamp\":\"5\",\"username\":\"u\",\"Event\":\"3\"}");
  EXPECT_TRUE(strButton.empty());
}

TEST(EventJson, TheEncoderEscapesEveryValue) {
  COsEventJsonObject object;
  object.Add("k", "a\"b\\c\n\x01/");
  object.Add("e", nullptr);
  EXPECT_EQ(object.Text(), "{\"k\":\"a\\\"b\\\\c\\u000a\\u0001/\",\"e\":\"\"}");
}

}  // namespace
