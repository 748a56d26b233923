// os_cosusbpnplist_questions_test.cpp: the pnp.list questions about single
// entries (GetSlot, Find) and the rewrite of an entry's events part.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os_barecfg.h"
#include "os_cosmem.h"
#include "os_cosusb_types.h"
#include "os_cosusbpnplist.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

namespace {

// Entries are written to a temporary pnp.list through COsUsbPnpList::Create, then questioned or
// changed through one object, which may be another than the entry's owner. GetSlot and Find answer
// from the entries' ids and serial numbers, while UpdateEvents is checked against the bytes of the
// slot. The objects are deleted inside each test, before the fixture's destructor deletes the
// COsMem.
std::string Entry(const char* a_szFile, const char* a_szVid, const char* a_szPid, const char* a_szSerial,
                  const char* a_szMore = "") {
  return std::string("<device><usb></usb><model>sim1</model><devicefilename>") + a_szFile + "</devicefilename><vid>" +
         a_szVid + "</vid><pid>" + a_szPid + "</pid><serialnumber><![CDATA[" + a_szSerial + "]]></serialnumber>" +
         a_szMore + "</device>";
}

class PnpListQuestions : public ::testing::Test {
 protected:
  PnpListQuestions() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)) {
    m_cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, m_tmp.path().c_str());
  }
  ~PnpListQuestions() override { delete m_posmem; }
  // The text of a slot as the file holds it.
  std::string SlotText(unsigned a_u) {
    const std::string str = testsupport::ReadFile(m_tmp / "pnp.list");
    // A slot takes 4104 bytes, 8 ahead of the text and 4096 for it, so slot 1's text starts at
    // 4112. Reading stops at the first null; a slot past the file and an emptied one both give "".
    return str.size() > a_u * 4104 + 8 ? std::string(str.c_str() + a_u * 4104 + 8) : "";
  }

  COsMem* m_posmem;
  OsLogCapture m_log;
  BareCfg m_cfg;
  testsupport::TempDir m_tmp;
};

}  // namespace

TEST_F(PnpListQuestions, GetSlotMatchesAnyOfIdsAndSerialNumberButNoMissingValue) {
  COsUsbPnpList* pA = COsUsbPnpList::Create(nullptr, Entry("1-1", "0x7a50", "0x5d01", "A1").c_str(), nullptr);
  COsUsbPnpList* pB = COsUsbPnpList::Create(nullptr, Entry("1-2", "0x7a51", "0x5d02", "B2").c_str(), nullptr);
  ASSERT_NE(pA, nullptr);
  ASSERT_NE(pB, nullptr);
  // One matching value is enough, even beside one that differs: pid 0x5d02 with serial zz still
  // finds slot 2. Ids may be written without 0x. Slot 0 means not found, also when the question
  // holds no value at all.
  const struct {
    const char* szEntry;
    unsigned uSlot;
  } acase[] = {
      {"<device><serialnumber>B2</serialnumber></device>", 2},
      {"<device><vid>7a50</vid></device>", 1},
      {"<device><pid>0x5d02</pid><serialnumber>zz</serialnumber></device>", 2},
      {"<device><vid>0x1</vid><serialnumber>C3</serialnumber></device>", 0},
      {"<device></device>", 0},
      {"", 0},
  };
  // Asked through pA throughout, though slot 2 belongs to pB: the search is not limited to the
  // object's own entry.
  for (const auto& c : acase) EXPECT_EQ(pA->GetSlot(c.szEntry), c.uSlot) << c.szEntry;
  delete pB;
  delete pA;
}

TEST_F(PnpListQuestions, FindReadsTheOwnEntryOrTheOneWithTheSameIds) {
  COsUsbPnpList* pA = COsUsbPnpList::Create(
      nullptr, Entry("1-1", "0x7a50", "0x5d01", "A1", "<adapterindex>3</adapterindex><tls>on</tls>").c_str(), nullptr);
  COsUsbPnpList* pNone = COsUsbPnpList::Create(nullptr, nullptr, nullptr);
  ASSERT_NE(pA, nullptr);
  ASSERT_NE(pNone, nullptr);
  OsUsbInfo out;
  // Filled with ones so that a field Find leaves unwritten cannot pass for a zero or an empty
  // string.
  memset(&out, 0xff, sizeof(out));
  EXPECT_EQ(pA->Find(&out, nullptr, true), OS_STS_SUCCESS);
  EXPECT_STREQ(out.osusbfind.szDeviceFileName, "1-1");
  EXPECT_EQ(out.osusbfind.lVid, 0x7a50u);
  EXPECT_EQ(out.osusbfind.lPid, 0x5d01u);
  EXPECT_STREQ(out.osusbfind.szSerialNumber, "A1");
  EXPECT_EQ(out.osusbfind.u32AdapterIndex, 3u);
  EXPECT_EQ(out.osusbfind.u32Tls, 2u);
  // Without an own entry: cleared.
  EXPECT_EQ(pNone->Find(&out, nullptr, true), OS_STS_SUCCESS);
  // The record still held A1's values from the call before, so these zeros prove the clearing,
  // which counts as success.
  EXPECT_EQ(out.osusbfind.szDeviceFileName[0], 0);
  EXPECT_EQ(out.osusbfind.lVid, 0u);
  // By the ids of a record on the same wire.
  OsUsbInfo in;
  memset(&in, 0, sizeof(in));
  // Wire 1 fits the usb element that Entry() writes; the same ids with wire 2 are not found below.
  in.osusbfind.eosusbwire = (EOSUSBWIRE)1;
  in.osusbfind.lVid = 0x7a50;
  in.osusbfind.lPid = 0x5d01;
  in.osusbfind.u32AdapterIndex = 3;
  strcpy(in.osusbfind.szSerialNumber, "A1");
  EXPECT_EQ(pNone->Find(&out, &in, false), OS_STS_SUCCESS);
  EXPECT_STREQ(out.osusbfind.szDeviceFileName, "1-1");
  // Vid and pid still agree, but a differing serial number is enough for no match, where GetSlot
  // would have accepted the ids.
  strcpy(in.osusbfind.szSerialNumber, "A2");
  EXPECT_EQ(pNone->Find(&out, &in, false), OS_STS_FILENOTFOUND);
  in.osusbfind.eosusbwire = (EOSUSBWIRE)2;
  strcpy(in.osusbfind.szSerialNumber, "A1");
  EXPECT_EQ(pNone->Find(&out, &in, false), OS_STS_FILENOTFOUND);
  delete pNone;
  delete pA;
}

TEST_F(PnpListQuestions, UpdateEventsReplacesTheEventsPartWithinTheEntrysSlots) {
  const std::string strEntry = Entry("1-1", "0x7a50", "0x5d01", "A1");
  COsUsbPnpList* pA = COsUsbPnpList::Create(nullptr, strEntry.c_str(), nullptr);
  ASSERT_NE(pA, nullptr);
  // The entry without its closing tag, the 9 characters of </device>, which is where the events
  // part goes in.
  const std::string strHead = strEntry.substr(0, strEntry.size() - 9);
  EXPECT_EQ(pA->UpdateEvents(1, nullptr, "<events><button>1</button></events>"), OS_STS_SUCCESS);
  EXPECT_EQ(SlotText(1), strHead + "<events><button>1</button></events></device>");
  // The second call must replace the first events part, not add another beside it.
  EXPECT_EQ(pA->UpdateEvents(1, nullptr, "<events><button>2</button></events>"), OS_STS_SUCCESS);
  EXPECT_EQ(SlotText(1), strHead + "<events><button>2</button></events></device>");
  // Refused, the entry as it was: slot 0, a slot past the file, events
  // that would end the entry, events too long for its slot.
  const struct {
    int iSlot;
    std::string strEvents;
  } acase[] = {{0, "<events/>"},
               {9, "<events/>"},
               {1, "<events></events></device><device><model>x</model>"},
               {1, "<events>" + std::string(4096, 'e') + "</events>"}};
  // The last text alone has 8 + 4096 + 9 = 4113 characters, more than the 4096 of a slot, before
  // the rest of the entry is counted.
  for (const auto& c : acase) EXPECT_EQ(pA->UpdateEvents(c.iSlot, nullptr, c.strEvents.c_str()), OS_STS_FAIL);
  EXPECT_EQ(SlotText(1), strHead + "<events><button>2</button></events></device>");
  // A slot without an entry (one that was removed): nothing to change.
  delete COsUsbPnpList::Create(nullptr, Entry("1-2", "0x7a50", "0x5d02", "B2").c_str(), nullptr);
  // Slot 2 lies within the file, having been used and emptied, so the call succeeds and writes
  // nothing, unlike slot 9 above.
  EXPECT_EQ(pA->UpdateEvents(2, nullptr, "<events/>"), OS_STS_SUCCESS);
  EXPECT_EQ(SlotText(2), "");
  delete pA;
}
