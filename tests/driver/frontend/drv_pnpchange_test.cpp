// drv_pnpchange_test.cpp: the device change filter against the table of
// decisions, one row per case: the session's flatbed before, the change,
// what is forwarded and the flatbed after.
#include <gtest/gtest.h>

#include <string>

#include "drv_pnpchange.h"

namespace {

// The arguments go into the markup unescaped, so they must hold no markup characters of their own.
std::string Device(const char* a_szPnp, const char* a_szModel, const char* a_szType, const char* a_szFile) {
  return std::string("<device><pnp>") + a_szPnp + "</pnp><model>" + a_szModel + "</model><devicetype>" + a_szType +
         "</devicetype><devicefilename>" + a_szFile + "</devicefilename></device>";
}
// The table builds both the filter's input and the expected output with this, so a forwarded list
// has to come back byte for byte.
std::string List(const std::string& a_str) { return "<pnpchange>" + a_str + "</pnpchange>"; }

// Each serves both as the session's flatbed type and as the devicetype of a changed device.
const char* const kInt = "flatbedintegrated";
const char* const kAcc = "flatbedaccessory";

TEST(DrvPnpChange, TheDecisionTableHolds) {
  // "Own" and "other" differ only in the file: both are model fb1, but the flatbed holds /dev/fb0,
  // never /dev/fb9, before a change.
  const std::string strAddOwn = Device("added", "fb1", kInt, "/dev/fb0");
  const std::string strAddOther = Device("added", "fb1", kInt, "/dev/fb9");
  const std::string strAddScanner = Device("added", "scan1", "scanner", "/dev/s1");
  const std::string strRemoveOwn = Device("removed", "fb1", kInt, "/dev/fb0");
  const std::string strRemoveOther = Device("removed", "x", "scanner", "/dev/x");
  const std::string strAccOwn = Device("added", "fb1", kAcc, "/dev/fb0");
  // szType, szFile and blRemoved are the flatbed before the change; blForwarded and the two
  // "After" fields are what the filter must leave.
  const struct {
    const char* szName;
    const char* szType;
    const char* szFile;
    bool blRemoved;
    std::string strDevice;
    bool blForwarded;
    const char* szFileAfter;
    bool blRemovedAfter;
  } acase[] = {
      {"no flatbed type keeps all", "", "", false, strAddOwn, true, "", false},
      {"integrated: removed, no file", kInt, "", false, strRemoveOwn, true, "", false},
      {"integrated: removed own forgets", kInt, "/dev/fb0", false, strRemoveOwn, true, "", true},
      {"integrated: added, no file, same model adopts", kInt, "", false, strAddOther, true, "/dev/fb9", false},
      {"integrated: added own dropped", kInt, "/dev/fb0", false, strAddOwn, false, "/dev/fb0", false},
      {"integrated: added after removal adopts", kInt, "/dev/fb0", true, strAddOther, true, "/dev/fb9", false},
      {"integrated: second integrated dropped", kInt, "/dev/fb0", false, strAddOther, false, "/dev/fb0", false},
      {"integrated: scanner kept", kInt, "/dev/fb0", false, strAddScanner, true, "/dev/fb0", false},
      {"accessory: integrated dropped", kAcc, "/dev/fb0", false, strAddOwn, false, "/dev/fb0", false},
      {"accessory: added own dropped", kAcc, "/dev/fb0", false, strAccOwn, false, "/dev/fb0", false},
      {"accessory: removal of another dropped", kAcc, "/dev/fb0", false, strRemoveOther, false, "/dev/fb0", false},
      {"accessory: scanner dropped", kAcc, "/dev/fb0", false, strAddScanner, false, "/dev/fb0", false},
      {"unknown type drops", "other", "", false, strAddScanner, false, "", false},
  };
  for (const auto& c : acase) {
    SCOPED_TRACE(c.szName);
    // Built anew for each row because the filter updates it in place: with /dev/fb0 marked
    // removed, adding /dev/fb9 must leave /dev/fb9 and clear the mark. The model is fb1 in every
    // row.
    DrvPnpFlatbed flatbed = {"fb1", c.szType, c.szFile, c.blRemoved};
    std::string strOut;
    EXPECT_EQ(c.blForwarded, DrvPnpChangeFilter(List(c.strDevice).c_str(), &flatbed, &strOut));
    // When the only device is dropped the output is empty, not a pnpchange element without
    // children.
    EXPECT_EQ(c.blForwarded ? List(c.strDevice) : "", strOut);
    EXPECT_EQ(c.szFileAfter, flatbed.strFile);
    EXPECT_EQ(c.blRemovedAfter, flatbed.blRemoved);
  }
}

TEST(DrvPnpChange, EmptyListsAndLongChildrenAreHandled) {
  // An empty type forwards every device, as the table's first row shows, so the refusals below
  // come from input without a device and not from the flatbed's type.
  DrvPnpFlatbed flatbed = {"fb1", "", "", false};
  std::string strOut;
  EXPECT_FALSE(DrvPnpChangeFilter("<pnpchange></pnpchange>", &flatbed, &strOut));
  EXPECT_FALSE(DrvPnpChangeFilter("<other/>", &flatbed, &strOut));
  EXPECT_FALSE(DrvPnpChangeFilter(nullptr, &flatbed, &strOut));
  // A model name too long reads as empty: not the flatbed model, so not adopted.
  flatbed.strType = kInt;
  // With a file held and not removed, another integrated flatbed is dropped.
  flatbed.strFile = "/dev/fb0";
  const std::string strLong = Device("added", std::string(64, 'm').c_str(), kInt, "/dev/fb9");
  EXPECT_FALSE(DrvPnpChangeFilter(List(strLong).c_str(), &flatbed, &strOut)) << "a new integrated flatbed";
  // Without a file the flatbed is open to adoption, so the model now decides.
  flatbed.strFile = "";
  // A model that does not match only prevents adoption; the change is still forwarded, and the
  // file stays empty where a matching fb1 would have set /dev/fb9.
  EXPECT_TRUE(DrvPnpChangeFilter(List(strLong).c_str(), &flatbed, &strOut));
  EXPECT_EQ("", flatbed.strFile);
}

}  // namespace
