// The scanner's answer to a lock task: fields, ports and their order, the
// stored replies, the waking rule.
#include <gtest/gtest.h>

#include <string>

#include "os_cosusb_lockreply.h"
#include "os_oslogcapture.h"

TEST(OsUsbLockReply, InquiryReplyGivesPortsInReplyOrder) {
  // The vendor id has a 0x prefix and the product id has none, yet both must be read as
  // hexadecimal, while the lock id is decimal.
  const char* sz =
      "<task><reportlock><status>success</status><lockid>42</lockid><vid>0x7a50</vid><pid>5d01</pid></reportlock>"
      "<reportinquiry><mgrin>5007</mgrin><bulkin>5002</bulkin><control>0</control><bulkout>5003</bulkout>"
      "<interrupt>70000</interrupt><imagefront>-5</imagefront><readtimeout>30</readtimeout>"
      "<lockmode>normal</lockmode></reportinquiry></task>";
  OsUsbLockReply r;
  ASSERT_TRUE(OsUsbLockReplyParse(sz, &r));
  EXPECT_EQ(r.eosusblockstatus, OS_USBLOCKSTATUS_SUCCESS);
  EXPECT_EQ(r.iLockId, 42);
  EXPECT_TRUE(r.blVid);
  EXPECT_EQ(r.u32Vid, 0x7a50u);
  EXPECT_EQ(r.u32Pid, 0x5d01u);
  EXPECT_TRUE(r.blInquiry);
  // The reply gives seconds and the record holds milliseconds: 30 becomes 30000.
  EXPECT_EQ(r.iReadTimeoutMs, 30000);
  EXPECT_STREQ(r.szLockMode, "normal");
  // Ports outside 1-65535 leave their pipes unused; the rest keep reply order.
  EXPECT_EQ(r.aiPort[6], 0);  // interrupt 70000
  EXPECT_EQ(r.aiPort[4], 0);  // imagefront -5
  // The reply names mgrin first, then bulkin and bulkout. Control has port 0 and drops out with
  // the two bad ports, so the fourth entry is 0.
  const int aiExpected[] = {OS_USBPIPE_MGRIN, OS_USBPIPE_BULKIN, OS_USBPIPE_BULKOUT, 0};
  for (int i = 0; i < 4; i++) EXPECT_EQ(r.aiPipeOrder[i], aiExpected[i]) << i;
  // The stored lock reply keeps the lock report but not the inquiry; the unlock reply keeps
  // neither, only the empty task.
  EXPECT_EQ(std::string(r.szLockReply),
            "<task><reportlock><status>success</status><lockid>42</lockid><vid>0x7a50</vid><pid>5d01</pid>"
            "</reportlock></task>");
  EXPECT_EQ(std::string(r.szUnlockReply), "<task></task>");
}

// A read time-out beyond the bound is clamped to it, with a log line; one
// within is taken as given.
TEST(OsUsbLockReply, ReadTimeOutIsClampedToItsBound) {
  struct Case {
    const char* szSeconds;
    int iExpectMs;
    bool blClamped;
  };
  // 300 is the last value taken as given and 301 the first clamped. The longer values would
  // overflow if multiplied carelessly: 4000000 s is 4000000000 ms, beyond a 32-bit int, and the
  // 20-digit one exceeds 64 bits. A negative value gives 0 without a clamp line.
  const Case acase[] = {{"30", 30000, false},
                        {"300", 300000, false},
                        {"301", 300000, true},
                        {"4000000", 300000, true},
                        {"99999999999999999999", 300000, true},
                        {"-4", 0, false}};
  for (const Case& c : acase) {
    // A new capture for each row, so a clamp line from an earlier row cannot count for a later
    // one.
    OsLogCapture log;
    const std::string str = "<task><reportlock><status>success</status></reportlock><reportinquiry><bulkin>5002"
                            "</bulkin><readtimeout>" +
                            std::string(c.szSeconds) + "</readtimeout></reportinquiry></task>";
    OsUsbLockReply r;
    ASSERT_TRUE(OsUsbLockReplyParse(str.c_str(), &r));
    EXPECT_EQ(r.iReadTimeoutMs, c.iExpectMs) << c.szSeconds;
    EXPECT_EQ(!log.HasNot("clamped to 300 s"), c.blClamped) << c.szSeconds;
  }
}

TEST(OsUsbLockReply, StatusesAndWaking) {
  struct Case {
    const char* szReply;
    // Status words are matched by case, and a missing end tag does not hide the value. An empty
    // reply still parses, with the status OTHER.
    EOSUSBLOCKSTATUS eosusblockstatus;
  } const acases[] = {
      {"<status>busy</status>", OS_USBLOCKSTATUS_BUSY},
      {"<status>notowner</status>", OS_USBLOCKSTATUS_NOTOWNER},
      {"<status>Success</status>", OS_USBLOCKSTATUS_OTHER},
      {"<status>success", OS_USBLOCKSTATUS_SUCCESS},
      {"", OS_USBLOCKSTATUS_OTHER},
  };
  // One record serves all the replies, so each parse must replace the former status: the empty
  // reply follows a success and must not keep it.
  OsUsbLockReply r;
  for (const Case& c : acases) {
    ASSERT_TRUE(OsUsbLockReplyParse(c.szReply, &r));
    EXPECT_EQ(r.eosusblockstatus, c.eosusblockstatus) << c.szReply;
    EXPECT_FALSE(r.blInquiry);
  }
  EXPECT_FALSE(OsUsbLockReplyParse(nullptr, &r));
  // With a maximum of 3, a count of 5 still goes on and a count of 6 = 3 + 3 ends the wait, even
  // on the first try.
  ASSERT_TRUE(OsUsbLockReplyParse("<status>waking</status><wakingcount>5</wakingcount><wakingmax>3</wakingmax>", &r));
  EXPECT_TRUE(OsUsbLockWakingGoesOn(r, 1));
  ASSERT_TRUE(OsUsbLockReplyParse("<status>waking</status><wakingcount>6</wakingcount><wakingmax>3</wakingmax>", &r));
  EXPECT_FALSE(OsUsbLockWakingGoesOn(r, 1));
  // A scanner that never counts up is waited for at most max + 3 times here.
  ASSERT_TRUE(OsUsbLockReplyParse("<status>waking</status><wakingcount>0</wakingcount><wakingmax>3</wakingmax>", &r));
  EXPECT_TRUE(OsUsbLockWakingGoesOn(r, 5));
  EXPECT_FALSE(OsUsbLockWakingGoesOn(r, 6));
  ASSERT_TRUE(
      OsUsbLockReplyParse("<status>waking</status><wakingcount>0</wakingcount><wakingmax>99999999</wakingmax>", &r));
  // 99999999 + 3 would allow far more than 67 tries, so stopping here shows that the scanner's own
  // maximum is bounded too.
  EXPECT_FALSE(OsUsbLockWakingGoesOn(r, 67));
}

TEST(OsUsbLockReply, LongReplyIsCut) {
  // The inquiry is never closed and the filler runs past the room for the stored reply: the port
  // must still be read, and the stored text stays below 1024 characters.
  std::string str = "<status>success</status><reportinquiry><bulkin>5002</bulkin>" + std::string(5000, 'x');
  OsUsbLockReply r;
  ASSERT_TRUE(OsUsbLockReplyParse(str.c_str(), &r));
  EXPECT_EQ(r.aiPort[0], 5002);
  EXPECT_LT(std::string(r.szLockReply).size(), 1024u);
}
