// Tests of reading and changing values through the database: enum lists,
// ranges and the snapping time-outs, texts, the change-notification lists
// with the side marks, callbacks, remember and restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "db_cdbenum.h"
#include "db_cdbnotify.h"
#include "db_cdbrange.h"
#include "db_cdbsnapshot.h"
#include "db_cdbstring.h"
#include "db_testdb.h"
#include "os_cosxmltask.h"

namespace {

// These three shortcuts cast without checking. The id has to name a setting of that container and
// the bin has to belong to its scope, otherwise the pointer is null or has the wrong type.
CDbEnum* EnumAt(int a_iId, int a_iBin) { return static_cast<CDbEnum*>(CDbDatum::Slot(0, a_iId, a_iBin)); }
CDbRange* RangeAt(int a_iId, int a_iBin) { return static_cast<CDbRange*>(CDbDatum::Slot(0, a_iId, a_iBin)); }
CDbString* StringAt(int a_iId, int a_iBin) { return static_cast<CDbString*>(CDbDatum::Slot(0, a_iId, a_iBin)); }

// An enum with the given list, current value and access.
CDbEnum* MakeEnum(int a_iId, int a_iBin, std::initializer_list<int> a_list, int a_iCurrent,
                  EDBACCESS a_edbaccess = DB_ACCESS_READWRITE) {
  // Adding current items leaves a DB_NOTIFY_CONSTRAINT mark on the setting. Tests that look at
  // marks afterwards call NotifyResetAll first, so that they see only their own changes.
  CDbEnum* p = EnumAt(a_iId, a_iBin);
  p->InitEnumLong((EDBID)a_iId, (EDBBIN)a_iBin, a_edbaccess, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent, a_iCurrent);
  for (int i : a_list) {
    p->AddDefaultItem(i);
    p->AddCurrentItem(i);
  }
  return p;
}

// Current and default range get the same limits, value and step, so a test that narrows the
// current range still has the wider default behind it.
CDbRange* MakeRange(int a_iId, int a_iBin, int a_iCurrent, int a_iMin, int a_iMax, int a_iStep,
                    EDBACCESS a_edbaccess = DB_ACCESS_READWRITE) {
  CDbRange* p = RangeAt(a_iId, a_iBin);
  p->InitRangeLong((EDBID)a_iId, (EDBBIN)a_iBin, a_edbaccess, DB_DEVICEDATA_FWADFFLATBED, a_iCurrent, a_iMin, a_iMax,
                   a_iStep, a_iCurrent, a_iMin, a_iMax, a_iStep);
  return p;
}

// The counter plays two parts: its address is also the context registered with the callback.
// CountCall counts only calls that carry a datum and bring this same address back.
int s_iCalls = 0;
EOSSTS CountCall(void* a_pv) {
  DbCallbackInfo* p = (DbCallbackInfo*)a_pv;
  if (p && p->pdbdatum && p->pvContext == &s_iCalls) s_iCalls++;
  return OS_STS_SUCCESS;
}

}  // namespace

TEST(DbValues, EnumStoresValidateAgainstTheCurrentList) {
  DbTestDatabase db;
  CDbEnum* p = MakeEnum(DB_ID_ADFUNIQUE, 1, {1, 2}, 1);
  EXPECT_EQ(db->SetCurrentLong(p, 2, false), OS_STS_SUCCESS);
  EXPECT_EQ(p->GetCurrentLongNoCallback(), 2);
  // A store keeps the replaced value as the previous one, here the 1 given at set-up.
  EXPECT_EQ(p->GetPreviousLong(), 1);
  // Outside the list: 4, the value stays.
  EXPECT_EQ(db->SetCurrentLong(p, 7, false), DB_STS_REFUSED);
  EXPECT_EQ(p->GetCurrentLongNoCallback(), 2);
  // Read-only: 14 unless ignoring access, which stores and still answers 14.
  p->SetAccess(DB_ACCESS_READONLY);
  EXPECT_EQ(db->SetCurrentLong(p, 1, false), DB_STS_NOTMODIFIABLE);
  EXPECT_EQ(p->GetCurrentLongNoCallback(), 2);
  EXPECT_EQ(db->SetCurrentLongIgnoreAccess(p, 1), DB_STS_NOTMODIFIABLE);
  EXPECT_EQ(p->GetCurrentLongNoCallback(), 1);
  // While the built-in database is applied read-only values may change.
  db->SetDbState(DB_STATE_LOADING);
  // The setting is still read-only; only the loading state lets this store through. The state is
  // cleared right after, so that it does not lift the access check for later stores.
  EXPECT_EQ(db->SetCurrentLong(p, 2, false), OS_STS_SUCCESS);
  db->ClearDbState(DB_STATE_LOADING);
  // Bad data: null and a text setting.
  EXPECT_EQ(db->SetCurrentLong(nullptr, 1, false), OS_STS_FAIL);
  // The two kinds of bad data have different answers: a null datum gives a general failure, a
  // setting of another container the wrong-container status.
  EXPECT_EQ(db->SetCurrentLong(StringAt(DB_ID_SERIALNUMBER, 1), 1, false), DB_STS_WRONGCONTAINER);
}

TEST(DbValues, EnumListsGrowAndAnswerASentinelOutside) {
  DbTestDatabase db;
  CDbEnum* p = MakeEnum(DB_ID_HALFTONES, 2, {}, 0);
  // The assertion inside the loop stops at the first value that is refused, instead of reporting
  // hundreds of follow-up errors.
  for (int i = 1; i <= 300; i++) ASSERT_EQ(p->AddCurrentItem(i), OS_STS_SUCCESS);
  EXPECT_EQ(p->GetCurrentItemCount(), 300);
  EXPECT_EQ(p->GetCurrentItem(299), 300);
  EXPECT_EQ(p->GetCurrentItem(-1), DB_ENUM_NOITEM);
  // With 300 items the last valid index is 299, so 300 is the first one outside. The default list
  // was never filled, which is why its index 0 answers the sentinel too.
  EXPECT_EQ(p->GetCurrentItem(300), DB_ENUM_NOITEM);
  EXPECT_EQ(p->GetDefaultItem(0), DB_ENUM_NOITEM);
  // Deleting the current value makes the first remaining one current.
  CDbEnum* pList = MakeEnum(DB_ID_COLOROUTPUTROMM, 2, {5, 7, 9}, 5);
  EXPECT_EQ(pList->DeleteCurrentItem(5), OS_STS_SUCCESS);
  // Removing 5 from {5, 7, 9} leaves 7 in front, and the current value moves there so that it
  // never names a value outside the list.
  EXPECT_EQ(pList->GetCurrentLongNoCallback(), 7);
  EXPECT_EQ(pList->Compare(7, 9), 1);
  EXPECT_EQ(pList->Compare(7, 5), 0);
  // Reset brings the default list back.
  EXPECT_EQ(pList->Reset(), OS_STS_SUCCESS);
  // DeleteCurrentItem touched only the current list; the default list still held its three values,
  // and the reset copies them back.
  EXPECT_EQ(pList->GetCurrentItemCount(), 3);
}

// A list set at once is the list that emptying it and adding each value
// leave (order kept, repeats left out, small and large values, longer than
// the first storage), with the same mark of the changed list; a longer list
// before leaves nothing behind its end.
TEST(DbValues, AListSetAtOnceIsTheListAddedValueByValue) {
  const std::vector<std::vector<int>> cases = {
      {},
      {3, 1, 2},
      {5, 5, 7, 5, 7},
      {2000, -4, 2000, 1023, 1024, -4, 0},
      [] {
        std::vector<int> vec;
        // 37 shares no factor with 600, so the first 600 products give each value from 0 to 599
        // once, out of order, and the last 100 repeat the first 100. The expected list has 600
        // items.
        for (int i = 0; i < 700; i++) vec.push_back((i * 37) % 600);
        return vec;
      }(),
  };
  for (const std::vector<int>& vec : cases) {
    SCOPED_TRACE(vec.size());
    DbTestDatabase db;
    // Eighteen items to begin with are more than the short cases leave behind, so an old item
    // surviving past the new end would show up. Bins 2 and 3 of one setting serve as two
    // independent lists.
    CDbEnum* pOne = MakeEnum(DB_ID_HALFTONES, 2, {9, 8, 7, 6, 5, 4, 3, 2, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 9);
    CDbEnum* pAll = MakeEnum(DB_ID_HALFTONES, 3, {9, 8, 7, 6, 5, 4, 3, 2, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 9);
    // Filling the lists has already marked both settings. Without this reset the mark checks at
    // the end would pass whatever the calls under test did.
    db->NotifyResetAll();
    pOne->DeleteAllCurrentItems();
    for (int i : vec) pOne->AddCurrentItem(i);
    // For the empty case data() may be null, so SetCurrentItems has to accept a null pointer
    // together with a count of 0.
    EXPECT_EQ(pAll->SetCurrentItems(vec.data(), (int)vec.size()), OS_STS_SUCCESS);
    ASSERT_EQ(pAll->GetCurrentItemCount(), pOne->GetCurrentItemCount());
    // The loop runs one index past the end on purpose: there both lists must give the same answer
    // for a missing item.
    for (int i = 0; i <= pOne->GetCurrentItemCount(); i++) EXPECT_EQ(pAll->GetCurrentItem(i), pOne->GetCurrentItem(i));
    EXPECT_EQ(db->NotifyGet(DB_NOTIFY_CONSTRAINT, 0, 3, DB_ID_HALFTONES), pAll);
    EXPECT_EQ(db->NotifyGet(DB_NOTIFY_CONSTRAINT, 0, 2, DB_ID_HALFTONES), pOne);
  }
}

TEST(DbValues, RangeRulesAndTheSnappingTimeOuts) {
  DbTestDatabase db(1);
  CDbRange* p = MakeRange(DB_ID_BRIGHTNESS, 2, 150, 50, 300, 50);
  // The arguments are value, minimum, maximum and step. The next call is refused because a step of
  // 50 does not fit into the span from 100 to 120.
  EXPECT_EQ(p->SetCurrent(150, 100, 200, 50), OS_STS_SUCCESS);
  EXPECT_EQ(p->SetCurrent(150, 100, 120, 50), DB_STS_BADARG);
  EXPECT_TRUE(db.Services().Log().Has("step size is too large..."));
  EXPECT_EQ(p->SetCurrent(150, 40, 200, 50), DB_STS_BADARG);
  EXPECT_EQ(p->SetCurrent(150, 150, 150, 7), OS_STS_SUCCESS);
  // A range with a single value has nothing to step through, so the step 7 is replaced by 0.
  EXPECT_EQ(p->GetStep(), 0);
  EXPECT_EQ(p->SetCurrent(150, 100, 200, 0), OS_STS_SUCCESS);
  // The opposite case: a range with a real span cannot have step 0, and it becomes 1.
  EXPECT_EQ(p->GetStep(), 1);
  EXPECT_EQ(db->RangeSetCurrent(p, 150, 100, 120, 50), DB_STS_BADARG);
  // Puts a valid range with step 50 back in place, since the validation cases below depend on it.
  EXPECT_EQ(p->SetCurrent(150, 100, 200, 50), OS_STS_SUCCESS);
  struct Case {
    int iValue;
    EOSSTS eossts;
  } acase[] = {{100, OS_STS_SUCCESS}, {150, OS_STS_SUCCESS}, {200, OS_STS_SUCCESS},
               {125, DB_STS_REFUSED}, {250, DB_STS_REFUSED}};
  for (const Case& c : acase) EXPECT_EQ(p->Validate((EDBID_WINDOW)0, c.iValue), c.eossts) << c.iValue;
  EXPECT_EQ(p->SetDefault(10, 50, 100, 5), DB_STS_BADARG);
  EXPECT_TRUE(db.Services().Log().Has("default is less than minimum..."));
  // Ranges wide enough to overflow a 32-bit difference still check.
  EXPECT_EQ(p->SetDefault(0, -2000000000, 2000000000, 1), OS_STS_SUCCESS);

  // ENERGYSTAR snaps into its range; other ranges refuse.
  CDbRange* pEnergy = MakeRange(DB_ID_ENERGYSTAR, 1, 15, 1, 240, 1);
  // The answer is a refusal although the value does change: 500 is cut to 240. A caller must not
  // read DB_STS_REFUSED from this setting as "nothing stored".
  EXPECT_EQ(db->SetCurrentLong(pEnergy, 500, false), DB_STS_REFUSED);
  EXPECT_EQ(pEnergy->GetCurrentLongNoCallback(), 240);
  EXPECT_TRUE(db.Services().Log().Has("SetCurrentLong - 'ENERGYSTAR' - Snapped Range value down to Maximum: 240..."));
  EXPECT_EQ(db->SetCurrentLong(pEnergy, -5, false), DB_STS_REFUSED);
  EXPECT_EQ(pEnergy->GetCurrentLongNoCallback(), 1);
  CDbRange* pOther = MakeRange(DB_ID_TRANSPORTTIMEOUT, 1, 15, 1, 240, 1);
  EXPECT_EQ(db->SetCurrentLong(pOther, 500, false), DB_STS_REFUSED);
  EXPECT_EQ(pOther->GetCurrentLongNoCallback(), 15);
  // A read-only time-out keeps its value.
  CDbRange* pOff = MakeRange(DB_ID_POWEROFFTIMEOUT, 1, 15, 1, 60, 1, DB_ACCESS_READONLY);
  // Access is judged before snapping; otherwise the value would have moved to the maximum of 60.
  EXPECT_EQ(db->SetCurrentLong(pOff, 500, false), DB_STS_NOTMODIFIABLE);
  EXPECT_EQ(pOff->GetCurrentLongNoCallback(), 15);
}

TEST(DbValues, TextsAreBoundedValidAndHonestAboutReadOnly) {
  DbTestDatabase db;
  CDbString* p = StringAt(DB_ID_TIMEDATE, 1);
  // The limit of 10 counts characters, not bytes, which the two-byte letters below make visible.
  p->InitString(DB_ID_TIMEDATE, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 10, "a", "b",
                "", "");
  EXPECT_EQ(db->SetCurrentString(p, "hello"), OS_STS_SUCCESS);
  EXPECT_STREQ(db->GetCurrentString(p), "hello");
  // Ten characters of two bytes each fit; eleven do not.
  std::string strTen, strEleven;
  for (int i = 0; i < 10; i++) strTen += "\xc3\xa4";
  strEleven = strTen + "\xc3\xa4";
  EXPECT_EQ(db->SetCurrentString(p, strTen.c_str()), OS_STS_SUCCESS);
  EXPECT_EQ(db->SetCurrentString(p, strEleven.c_str()), DB_STS_REFUSED);
  // The refused eleven-character text has not been stored in part: the ten-character one is still
  // there complete.
  EXPECT_EQ(std::string(db->GetCurrentString(p)), strTen);
  // Not UTF-8: refused, not stored.
  EXPECT_EQ(db->SetCurrentString(p, "bad\xff"), DB_STS_REFUSED);
  EXPECT_EQ(p->SetCurrentString("\xc3"), DB_STS_REFUSED);
  EXPECT_EQ(db->SetCurrentString(p, nullptr), DB_STS_REFUSED);
  // A limit of 1024 characters still never overruns the 1024-byte buffers.
  CDbString* pWide = StringAt(DB_ID_SERIALNUMBER, 1);
  pWide->InitString(DB_ID_SERIALNUMBER, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 2000, "",
                    "", "", "");
  // The requested limit of 2000 is cut to 1024, so the value reported is the limit in force and
  // not the one passed in.
  EXPECT_EQ(pWide->GetSizetMaxString(), 1024u);
  std::string strWide;
  // Six hundred letters are within the limit of 1024 characters but take 1,200 bytes. The length
  // therefore has to be checked in bytes as well as in characters, for the current and the default
  // text alike.
  for (int i = 0; i < 600; i++) strWide += "\xc3\xa4";
  EXPECT_EQ(db->SetCurrentString(pWide, strWide.c_str()), DB_STS_REFUSED);
  EXPECT_STREQ(db->GetCurrentString(pWide), "");
  EXPECT_EQ(pWide->SetDefaultString(strWide.c_str()), DB_STS_REFUSED);
  // Read-only: 14 and the value kept; a forced store goes through.
  p->SetAccess(DB_ACCESS_READONLY);
  EXPECT_EQ(db->SetCurrentString(p, "other"), DB_STS_NOTMODIFIABLE);
  EXPECT_EQ(std::string(db->GetCurrentString(p)), strTen);
  // A forced store answers success on a read-only text, unlike SetCurrentLongIgnoreAccess for
  // numbers, which stores and still answers DB_STS_NOTMODIFIABLE.
  EXPECT_EQ(db->ForceCurrentString(p, "other"), OS_STS_SUCCESS);
  EXPECT_STREQ(db->GetCurrentString(p), "other");
}

TEST(DbValues, TextsGoToTheDeviceAsOneCdataValue) {
  DbTestDatabase db;
  CDbString* p = StringAt(DB_ID_TIMEDATE, 1);
  p->InitString(DB_ID_TIMEDATE, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 100, "", "",
                "", "");
  // The text contains "]]>", which would end a CDATA section early and turn the rest into markup.
  const char* szText = "a]]><evil/>b";
  COsXmlTask* posxmltask = CDbDatum::GetDbMakeXml()->GetTask();
  // MakeXml writes into the task that is open at the time, so it has to stand between the start
  // and the finalizing call, and the buffer is read only after that.
  posxmltask->StartNonTask("setconfig", 1);
  // The one value parameter is a long, so a text travels through it as its address. This needs a
  // platform where long is as wide as a pointer, and the text has to live until the call returns.
  p->MakeXml((long)(intptr_t)szText, DB_DEVICEDATA_FWADFFLATBED);
  posxmltask->FinalizeNonTask("setconfig");
  // The section is split inside the dangerous sequence: the first one ends after "a]]" and the
  // second starts with ">". Neither contains "]]>" in its content, and a parser joins them back
  // into the original text.
  EXPECT_STREQ(p->GetXmlScratch(), "<![CDATA[a]]]]><![CDATA[><evil/>b]]>");
  std::string strTask = posxmltask->GetTaskBuffer();
  EXPECT_NE(strTask.find(std::string("<timedate>") + p->GetXmlScratch() + "</timedate>"),
            std::string::npos)
      << strTask;
}

TEST(DbValues, SideMarksFollowTheOtherSide) {
  DbTestDatabase db;
  CDbRange* pFront = MakeRange(DB_ID_BRIGHTNESS, 2, 0, -100, 100, 1);
  // The rear setting has to exist and be accessible so that the front one has something to be
  // compared with; the pointer itself is not used.
  CDbRange* pRear = MakeRange(DB_ID_BRIGHTNESS, 3, 0, -100, 100, 1);
  (void)pRear;
  EXPECT_EQ(db->NotifyGetSidesCount(), 0);
  EXPECT_EQ(db->SetCurrentLong(pFront, 5, false), OS_STS_SUCCESS);
  // The side mark says that front and rear differ now: it appears with 5 against 0 and is gone
  // again when the front returns to 0.
  EXPECT_EQ(db->NotifyGetSidesCount(), 1);
  EXPECT_EQ(db->NotifyGet(DB_NOTIFY_SIDES, 0, 2, DB_ID_BRIGHTNESS), pFront);
  EXPECT_EQ(db->NotifyGet(DB_NOTIFY_VALUE, 0, 2, DB_ID_BRIGHTNESS), pFront);
  EXPECT_EQ(db->SetCurrentLong(pFront, 0, false), OS_STS_SUCCESS);
  EXPECT_EQ(db->NotifyGetSidesCount(), 0);
  // A machine-bin store never touches the side marks.
  CDbEnum* pMachine = MakeEnum(DB_ID_ADFUNIQUE, 1, {1, 2}, 1);
  EXPECT_EQ(db->SetCurrentLong(pMachine, 2, false), OS_STS_SUCCESS);
  EXPECT_EQ(db->NotifyGetSidesCount(), 0);
  // Walk: first and next over the value list, window 0 first.
  EXPECT_EQ(db->NotifyGetFirst(DB_NOTIFY_VALUE), pMachine);
  // The front setting was marked first but comes second, because the walk goes by slot and bin 1
  // lies before bin 2. Its value mark has also outlived the return to 0, unlike the side mark.
  EXPECT_EQ(db->NotifyGetNext(DB_NOTIFY_VALUE, pMachine), pFront);
  EXPECT_EQ(db->NotifyGetNext(DB_NOTIFY_VALUE, pFront), nullptr);
  // Out-of-table slots answer null.
  EXPECT_EQ(db->NotifyGet(DB_NOTIFY_VALUE, 11, 2, 5), nullptr);
  EXPECT_EQ(db->NotifyGet(DB_NOTIFY_VALUE, 0, 9, 5), nullptr);
  EXPECT_EQ(db->NotifyGet(DB_NOTIFY_VALUE, 0, 2, 400), nullptr);
  // A mask of 0 names no list, so it answers null even though window, bin and id are valid.
  EXPECT_EQ(db->NotifyGet(0, 0, 2, 5), nullptr);
  // Access 0 clears every mark; marking an undefined object is refused.
  pFront->SetAccess(DB_ACCESS_UNDEFINED);
  EXPECT_EQ(db->NotifyGet(DB_NOTIFY_VALUE, 0, 2, DB_ID_BRIGHTNESS), nullptr);
  // The access is still undefined here, so the request is dropped with a log line and the slot
  // stays unmarked.
  db->NotifySet(DB_NOTIFY_VALUE, pFront);
  EXPECT_EQ(db->NotifyGet(DB_NOTIFY_VALUE, 0, 2, DB_ID_BRIGHTNESS), nullptr);
  EXPECT_TRUE(db.Services().Log().Has("access is undefined..."));
}

TEST(DbValues, MarkListsWalkInSlotOrderAndEmptyWhole) {
  DbTestDatabase db;
  // Objects of every third id in each bin and a window copy, marked in a
  // list of their own; the walk gives them back in slot order (window, bin,
  // id), over every 64-id boundary.
  std::vector<CDbDatum*> marked;
  for (int iBin = 1; iBin <= 5; iBin++)
    for (int iId = 1; iId <= DB_ID_MAX; iId += 3)
      if (CDbDatum* p = CDbDatum::Slot(0, iId, iBin)) {
        // Objects start without access, and one whose access is undefined cannot be marked, so
        // access is given before the marks are set.
        p->SetAccess(DB_ACCESS_READWRITE);
        marked.push_back(p);
      }
  ASSERT_GT(marked.size(), 64u);
  CDbDatum* pCopy = db->FindInWindowBin((EDBID_WINDOW)3, 2, DB_ID_FRAMEWIDTH);
  ASSERT_NE(pCopy, nullptr);
  marked.push_back(pCopy);
  // Copies in windows on both sides of empty ones, the last window's rows
  // across the 64-row boundary of the occupancy words.
  for (auto [iWindow, iBin] : {std::pair<int, int>{1, 5}, {7, 4}, {10, 2}, {10, 5}}) {
    CDbDatum* p = db->FindInWindowBin((EDBID_WINDOW)iWindow, iBin, DB_ID_FRAMEHEIGHT);
    ASSERT_NE(p, nullptr) << iWindow << " " << iBin;
    // An empty slot answers the fallback datum rather than null, so the null check alone would not
    // show that the copy exists. The window number does.
    ASSERT_EQ(p->GetWindow(), iWindow);
    p->SetAccess(DB_ACCESS_READWRITE);
    marked.push_back(p);
  }
  auto Walk = [](CDbNotify& a_notify, int a_iMask) {
    std::vector<CDbDatum*> walked;
    // The bound on the length turns a walk that runs in a circle into a failed comparison instead
    // of a test that never ends.
    for (CDbDatum* p = a_notify.GetFirst(a_iMask); p && walked.size() < 10000; p = a_notify.GetNext(a_iMask, p))
      walked.push_back(p);
    return walked;
  };
  std::vector<CDbDatum*> sorted = marked;
  std::sort(sorted.begin(), sorted.end(), [](CDbDatum* a, CDbDatum* b) {
    return std::make_tuple(a->GetWindow(), a->GetBin(), a->GetId()) <
           std::make_tuple(b->GetWindow(), b->GetBin(), b->GetId());
  });
  // A separate list object is used, so marks that the database sets in its own list during set-up
  // cannot mix with the ones counted here.
  CDbNotify notify;
  // The marks are set in the order of collection, where window 3 comes before window 1. The sorted
  // result below can therefore only come from the walk itself. Each object goes into two lists, so
  // that one can be emptied while the other is watched.
  for (CDbDatum* p : marked) notify.Set(DB_NOTIFY_VALUE | DB_NOTIFY_PROFILES, p);
  EXPECT_EQ(Walk(notify, DB_NOTIFY_VALUE), sorted);
  EXPECT_EQ(Walk(notify, DB_NOTIFY_PROFILES), sorted);
  // A cleared mark leaves the walk; emptying one list leaves the other.
  notify.Reset(DB_NOTIFY_VALUE, sorted[1]);
  EXPECT_EQ(Walk(notify, DB_NOTIFY_VALUE).size(), sorted.size() - 1);
  notify.ResetAll(DB_NOTIFY_VALUE);
  EXPECT_EQ(notify.GetFirst(DB_NOTIFY_VALUE), nullptr);
  EXPECT_EQ(notify.Get(DB_NOTIFY_VALUE, 0, sorted.back()->GetBin(), sorted.back()->GetId()), nullptr);
  EXPECT_EQ(Walk(notify, DB_NOTIFY_PROFILES), sorted);
  // Marked again after emptying: only the new marks.
  notify.Set(DB_NOTIFY_VALUE, sorted.back());
  // Emptying must have removed the old marks for good: if it only hid them, a new mark could bring
  // its neighbours back into the walk.
  EXPECT_EQ(Walk(notify, DB_NOTIFY_VALUE), std::vector<CDbDatum*>{sorted.back()});
}

// The item arrays of a list are the items read one by one, short (kept in
// the object) and long lists alike, for a window copy too; other objects
// have none.
TEST(DbValues, EnumItemArraysAreTheItemsOneByOne) {
  DbTestDatabase db;
  std::vector<int> vecLong;
  // Three times the inline room makes sure that this list no longer fits inside the object, while
  // the list of three values does.
  for (int i = 1; i <= 3 * DB_ENUM_INLINE; i++) vecLong.push_back(i);
  CDbEnum* pShort = MakeEnum(DB_ID_COLOROUTPUTROMM, 2, {5, 7, 9}, 5);
  CDbEnum* pLong = MakeEnum(DB_ID_HALFTONES, 2, {}, 1);
  for (int i : vecLong) {
    pLong->AddDefaultItem(i);
    // Multiples of 3 go into the default list only, so the two arrays differ in length and content
    // and cannot be mistaken for each other.
    if (i % 3) pLong->AddCurrentItem(i);
  }
  for (CDbDatum* p : {static_cast<CDbDatum*>(pShort), static_cast<CDbDatum*>(pLong)}) {
    for (bool blDefault : {false, true}) {
      int iCount = -1;
      const int* pi = db->EnumGetItems(p, blDefault, &iCount);
      ASSERT_EQ(iCount, blDefault ? db->EnumGetDefaultItemCount(p) : db->EnumGetCurrentItemCount(p));
      ASSERT_GT(iCount, 0);
      for (int i = 0; i < iCount; i++)
        EXPECT_EQ(pi[i], blDefault ? db->EnumGetDefaultItem(p, i) : db->EnumGetCurrentItem(p, i)) << i;
    }
  }
  int iCount = -1;
  // The count is written by the same expression that uses it. This relies on the C++17 rule that
  // the part before the brackets is evaluated before the index. The last current item is one below
  // the end, because 3 * DB_ENUM_INLINE is itself a multiple of 3.
  EXPECT_EQ(db->EnumGetItems(pLong, false, &iCount)[iCount - 1], 3 * DB_ENUM_INLINE - 1);
  CDbDatum* pCopy = db->FindInWindowBin((EDBID_WINDOW)3, 2, DB_ID_HALFTONES);
  // The slot may hold no copy for this setting, in which case the answer is not an object of
  // window 3 and this part is passed over.
  if (pCopy && pCopy->GetWindow() == 3) {
    // The pointers themselves are compared: a copy hands out the array of its window 0 object
    // instead of holding one of its own.
    EXPECT_EQ(db->EnumGetItems(pCopy, true, &iCount), db->EnumGetItems(pLong, true, &iCount));
    EXPECT_EQ(iCount, 3 * DB_ENUM_INLINE);
  }
  // A list set whole is the list the deletion and one addition per value
  // leave (repeats once), marked as changed.
  const int aiSet[] = {9, 3, 9, 700, 3, 2000};
  CDbEnum* pByOne = MakeEnum(DB_ID_ADFUNIQUE, 1, {1, 2}, 1);
  db->EnumDeleteAllItems(pByOne);
  for (int i : aiSet) db->EnumAddItem(pByOne, i);
  // Clears the marks left by the set-up, so that the constraint mark found below can only come
  // from EnumSetItems.
  db->NotifyResetAll();
  EXPECT_EQ(db->EnumSetItems(pShort, aiSet, 6), OS_STS_SUCCESS);
  EXPECT_NE(db->NotifyGet(DB_NOTIFY_CONSTRAINT, 0, 2, DB_ID_COLOROUTPUTROMM), nullptr);
  int iByOne = 0;
  const int* piByOne = db->EnumGetItems(pByOne, false, &iByOne);
  const int* piSet = db->EnumGetItems(pShort, false, &iCount);
  EXPECT_EQ(std::vector<int>(piSet, piSet + iCount), std::vector<int>(piByOne, piByOne + iByOne));
  // The six values 9, 3, 9, 700, 3, 2000 leave 9, 3, 700, 2000, in the order of their first
  // appearance.
  EXPECT_EQ(iCount, 4);
  CDbRange* pRange = MakeRange(DB_ID_FRAMEWIDTH, 2, 1200, 100, 10200, 1);
  EXPECT_EQ(db->EnumSetItems(pRange, aiSet, 6), DB_STS_WRONGCONTAINER);
  EXPECT_EQ(db->EnumSetItems(nullptr, aiSet, 6), OS_STS_FAIL);
  // The count starts at -1 to show that the call writes 0 even when it has no array to give, so a
  // loop over the result runs zero times.
  iCount = -1;
  EXPECT_EQ(db->EnumGetItems(pRange, false, &iCount), nullptr);
  EXPECT_EQ(iCount, 0);
  iCount = -1;
  EXPECT_EQ(db->EnumGetItems(nullptr, true, &iCount), nullptr);
  EXPECT_EQ(iCount, 0);
}

TEST(DbValues, WindowCopiesValidateWithTheirWindowZeroObject) {
  DbTestDatabase db;
  CDbRange* p0 = MakeRange(DB_ID_FRAMEWIDTH, 2, 1200, 100, 10200, 1);
  CDbDatum* pCopy = db->FindInWindowBin((EDBID_WINDOW)3, 2, DB_ID_FRAMEWIDTH);
  ASSERT_NE(pCopy, nullptr);
  ASSERT_EQ(pCopy->GetWindow(), 3);
  EXPECT_EQ(pCopy->GetAccess(), DB_ACCESS_READWRITE);
  // The copy is a long value of its own (the window-0 object keeps its value).
  pCopy->InitDatumLong(DB_ID_FRAMEWIDTH, DB_BIN_BITONAL_FRONT, DB_ACCESS_UNDEFINED, DB_DEVICEDATA_NONE, 1200, 1200);
  pCopy->SetCurrentLongSimple(1200);
  EXPECT_EQ(db->SetCurrentLong(pCopy, 2400, false), OS_STS_SUCCESS);
  EXPECT_EQ(pCopy->GetCurrentLongNoCallback(), 2400);
  EXPECT_EQ(p0->GetCurrentLongNoCallback(), 1200);
  // 20000 exceeds the maximum of 10200, which only the range in window 0 knows. The reset then
  // brings back the copy's own default of 1200.
  EXPECT_EQ(db->SetCurrentLong(pCopy, 20000, false), DB_STS_REFUSED);
  EXPECT_EQ(db->ResetCurrent(pCopy), OS_STS_SUCCESS);
  EXPECT_EQ(pCopy->GetCurrentLongNoCallback(), 1200);
}

TEST(DbValues, CallbacksRememberAndRestore) {
  DbTestDatabase db;
  db->ConfigAdd("duplex", DB_CONFIGTARGET_COMMON);
  CDbEnum* p = MakeEnum(DB_ID_ADFUNIQUE, 1, {1, 2}, 1);
  s_iCalls = 0;
  // The context has to be the address of the counter, since CountCall ignores calls with another
  // one.
  EXPECT_EQ(db->RegisterCallback(DB_CALLBACK_GETLONG, DB_ID_ADFUNIQUE, 1, CountCall, &s_iCalls), OS_STS_SUCCESS);
  db->GetCurrentLong(p);
  EXPECT_EQ(s_iCalls, 1);
  db->GetCurrentLongNoCallback(p);
  EXPECT_EQ(s_iCalls, 1);
  db->SetDbState(DB_STATE_FIXING);
  db->GetCurrentLong(p);
  db->ClearDbState(DB_STATE_FIXING);
  // The read during the fixing state did not reach the callback, so the count is still 1 from the
  // first plain read.
  EXPECT_EQ(s_iCalls, 1);
  EXPECT_EQ(db->RegisterCallback((EDBCALLBACK)6, DB_ID_ADFUNIQUE, 1, CountCall, &s_iCalls), DB_STS_BADARG);
  // Bin 0 of a camera-only setting: bin 1 yields nothing, 13.
  MakeRange(DB_ID_BRIGHTNESS, 2, 0, -100, 100, 1);
  EXPECT_EQ(db->RegisterCallback(DB_CALLBACK_SETLONG, DB_ID_BRIGHTNESS, 0, CountCall, &s_iCalls), DB_STS_BADARG);
  // Unsupported ids are skipped.
  EXPECT_EQ(db->RegisterCallback(DB_CALLBACK_SETLONG, DB_ID_THRESHOLD, 2, CountCall, &s_iCalls), OS_STS_SUCCESS);

  // Remembers the value 1 before the change to 2; RestoreAll then puts it back without a further
  // store by the test.
  db->RememberAll();
  EXPECT_EQ(db->SetCurrentLong(p, 2, false), OS_STS_SUCCESS);
  db->RestoreAll();
  EXPECT_EQ(p->GetCurrentLongNoCallback(), 1);
  // Supported ids.
  EXPECT_EQ(db->IsIdSupported(DB_ID_ADFUNIQUE), 1);
  // This setting was never initialized in the test, so it has no access and counts as unsupported.
  // Id 400 lies outside the table and gets the same answer instead of a read past its end.
  EXPECT_EQ(db->IsIdSupported(DB_ID_THRESHOLD), 0);
  EXPECT_EQ(db->IsIdSupported(400), 0);
}

TEST(DbValues, ListsComparedAndTheProfileContainer) {
  DbTestDatabase db;
  const long alA[] = {1, 1, 2}, alB[] = {1, 2, 2}, alC[] = {1, 2};
  // The lists have the same length and the same distinct values, and that is enough: how often a
  // value is repeated does not count. The next pair holds the same values too but differs in
  // length, so it is not the same.
  EXPECT_EQ(CDatabase::IsSameList(alA, 3, alB, 3), 1);
  EXPECT_EQ(CDatabase::IsSameList(alA, 3, alC, 2), 0);
  EXPECT_EQ(CDatabase::StringContains("a,b,c,", 6, ','), 3);
  // The stated length of 100 is longer than the text, so counting has to stop at the terminator;
  // one comma is found.
  EXPECT_EQ(CDatabase::StringContains("a,b", 100, ','), 1);
  // The profile container never holds more than it has room for.
  CDbEnum* p = MakeEnum(DB_ID_COMPRESSION, 2, {1, 2, 3}, 1);
  CDbEnum* pProfile = p->NewProfileContainer();
  ASSERT_NE(pProfile, nullptr);
  // A second request hands back the existing container instead of making another, so the pointer
  // held by the test stays valid.
  EXPECT_EQ(p->NewProfileContainer(), pProfile);
  for (int i = 1; i <= 40; i++) ASSERT_EQ(pProfile->AddCurrentItem(i), OS_STS_SUCCESS);
  EXPECT_EQ(p->FixDefaultReset(), OS_STS_SUCCESS);
  // The forty values added to the container are gone again: FixDefaultReset has brought it back to
  // the three items of the setting.
  EXPECT_EQ(pProfile->GetCurrentItemCount(), 3);
  db->CompareProfileContainer(p);
  EXPECT_EQ(db->NotifyGet(DB_NOTIFY_PROFILES, 0, 2, DB_ID_COMPRESSION), nullptr);
  pProfile->DeleteCurrentItem(1);
  db->CompareProfileContainer(p);
  // The mark follows the comparison: none while container and setting hold the same values, and
  // one as soon as value 1 is missing from the container.
  EXPECT_EQ(db->NotifyGet(DB_NOTIFY_PROFILES, 0, 2, DB_ID_COMPRESSION), p);
}

TEST(DbValues, CheckedListRangeAndTextWrappers) {
  DbTestDatabase db(1);
  // Three kinds of argument are prepared for the table: a usable enum, one with undefined access,
  // which the readers treat as a setting the model lacks, and settings of the other containers.
  CDbEnum* pEnum = MakeEnum(DB_ID_COMPRESSION, 2, {1, 6, 7}, 6);
  CDbEnum* pHidden = MakeEnum(DB_ID_COMPRESSION, 3, {1, 2}, 1, DB_ACCESS_UNDEFINED);
  CDbRange* pRange = MakeRange(DB_ID_BRIGHTNESS, 2, 0, -50, 50, 5);
  CDbString* pText = StringAt(DB_ID_TIMEDATE, 1);
  pText->InitString(DB_ID_TIMEDATE, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 40, "cur",
                    "def", "", "");
  // Each checked reader refuses a null datum, another container and a
  // setting this model lacks with 0 and a line naming the reason.
  struct Case {
    // The calls run while the table is being built, so their results and log lines are complete
    // before the loop starts. Rows without a log text check the result alone.
    const char* szWhat;
    int iGot, iWant;
    const char* szLog;
  } acase[] = {
      {"count", db->EnumGetItemCount(pEnum), 3, nullptr},
      {"count null", db->EnumGetItemCount(nullptr), 0, "a_hdbdatum is NULL..."},
      {"count range", db->EnumGetItemCount(pRange), 0, "BRIGHTNESS isn't a CENUM..."},
      {"count no access", db->EnumGetItemCount(pHidden), 0, "COMPRESSION isn't in this database..."},
      {"count by id", db->EnumGetCurrentItemCount((int)DB_ID_COMPRESSION), 3, nullptr},
      {"count unknown id", db->EnumGetCurrentItemCount((int)DB_ID_ADFUNIQUE), 0, "Unsupported id...6"},
      {"item", db->EnumGetItem(pEnum, 2), 7, nullptr},
      {"item of a range", db->EnumGetItem(pRange, 0), 0, nullptr},
      {"has default", db->EnumHasDefaultItem(pEnum, 7), 1, nullptr},
      {"has default missing", db->EnumHasDefaultItem(pEnum, 3), 0, nullptr},
      {"has default range", db->EnumHasDefaultItem(pRange, 1), 0, nullptr},
      {"selection", db->EnumIsSelectionList(pEnum), 0, nullptr},
      {"selection range", db->EnumIsSelectionList(pRange), 0, nullptr},
      {"enum match of a range", db->EnumMatchAcrossBins(pRange), 1, nullptr},
      {"range match of an enum", db->RangeMatchAcrossBins(pEnum), 1, nullptr},
      {"default min", db->RangeGetDefaultMin(pRange), -50, nullptr},
      {"default max", db->RangeGetDefaultMax(pRange), 50, nullptr},
      {"default step", db->RangeGetDefaultStep(pRange), 5, nullptr},
      {"default min enum", db->RangeGetDefaultMin(pEnum), 0, "a_hdbdatum not a range...54"},
      {"max length", db->StringGetMaxLength(pText), 40, nullptr},
      {"max length null", db->StringGetMaxLength((CDbDatum*)nullptr), 0, "a_hdbdatum is null..."},
      {"max length enum", db->StringGetMaxLength(pEnum), 0, "COMPRESSION isn't a CSTRING..."},
      {"delete all defaults null", db->EnumDeleteAllDefaultItems(nullptr), DB_STS_BADARG, "a_hdbdatum is NULL..."},
      {"delete all defaults range", db->EnumDeleteAllDefaultItems(pRange), DB_STS_WRONGCONTAINER,
       "a_hdbdatum is not an enumeration..."},
      {"delete default range", db->EnumDeleteDefaultItem(pRange, 1), DB_STS_WRONGCONTAINER, nullptr},
      {"update profile text null", db->UpdateProfilesString(nullptr), OS_STS_FAIL, "Bad a_hdbdatum..."},
  };
  for (const Case& c : acase) {
    EXPECT_EQ(c.iGot, c.iWant) << c.szWhat;
    // The log gathers the lines of the whole table, so a text shared by several rows shows only
    // that one of them wrote it.
    if (c.szLog) {
      EXPECT_TRUE(db.Services().Log().Has(c.szLog)) << c.szWhat;
    }
  }
  // The default list: one value, then all of them.
  EXPECT_EQ(db->EnumDeleteDefaultItem(pEnum, 7), OS_STS_SUCCESS);
  EXPECT_EQ(db->EnumHasDefaultItem(pEnum, 7), 0);
  EXPECT_EQ(db->EnumDeleteAllDefaultItems(pEnum), OS_STS_SUCCESS);
  EXPECT_EQ(pEnum->GetDefaultItemCount(), 0);
  // Texts: default, profile copy, and a forced store by id past read-only.
  EXPECT_STREQ(db->GetDefaultString(pText), "def");
  EXPECT_EQ(db->UpdateProfilesString(pText), OS_STS_SUCCESS);
  // The profile copy takes the current text "cur" and not the default "def", which is why the two
  // were given different values.
  EXPECT_STREQ(db->GetProfilesString(pText), "cur");
  EXPECT_EQ(db->GetProfilesString(nullptr), nullptr);
  pText->SetAccess(DB_ACCESS_READONLY);
  EXPECT_EQ(db->ForceCurrentStringFromId(DB_ID_TIMEDATE, "forced"), OS_STS_SUCCESS);
  EXPECT_STREQ(db->GetCurrentStringNoCallback(DB_ID_TIMEDATE), "forced");
  // The serial number was never initialized here, so the store by id finds no usable setting and
  // fails, even though it is a forced one.
  EXPECT_EQ(db->ForceCurrentStringFromId(DB_ID_SERIALNUMBER, "x"), OS_STS_FAIL);
}

TEST(DbValues, ListsMatchAcrossTheCameraBins) {
  struct Case {
    std::initializer_list<int> front, rear;
    int iMatch;
  } acase[] = {{{1, 2}, {2, 1}, 1}, {{1, 2}, {1}, 0}, {{1, 2}, {1, 3}, 0}, {{1, 2}, {}, 1}};
  for (const Case& c : acase) {
    DbTestDatabase db;
    CDbEnum* pFront = MakeEnum(DB_ID_COMPRESSION, 2, c.front, 1);
    MakeEnum(DB_ID_COMPRESSION, 3, c.rear, 1);
    // A pending list change never matches; without one the lists decide.
    EXPECT_EQ(db->EnumMatchAcrossBins(pFront), 0);
    // Filling the lists left change marks behind, which made the answer 0 just above. Once they
    // are cleared, the contents decide.
    db->NotifyResetAll();
    EXPECT_EQ(db->EnumMatchAcrossBins(pFront), c.iMatch) << c.front.size() << " " << c.rear.size();
    // A machine setting has no second camera bin to differ from, so it matches even with the
    // change mark left by its set-up.
    EXPECT_EQ(db->EnumMatchAcrossBins(MakeEnum(DB_ID_ADFUNIQUE, 1, {1, 2}, 1)), 1);
  }
}

// A snapshot puts back, once, the values, access, a list grown past its
// inline room, a range, a text and the marks it copied; the device state
// (the clock) is the device's and stays.
TEST(DbValues, ASnapshotPutsBackWhatItCopiedOnce) {
  DbTestDatabase db;
  CDbEnum* pEnum = MakeEnum(DB_ID_COMPRESSION, 2, {1, 2, 3}, 2);
  CDbRange* pRange = MakeRange(DB_ID_BRIGHTNESS, 2, 10, 0, 100, 1);
  CDbString* pText = StringAt(DB_ID_CALIBRATIONDIRECTORY, 1);
  pText->InitString(DB_ID_CALIBRATIONDIRECTORY, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 10,
                    "before", "before", "", "");
  CDbString* pClock = StringAt(DB_ID_TIMEDATE, 1);
  pClock->InitString(DB_ID_TIMEDATE, DB_BIN_MACHINE, DB_ACCESS_READWRITE, DB_DEVICEDATA_FWADFFLATBED, 10, "1", "1", "",
                     "");
  CDbNotify* pnotify = CDbDatum::GetDbNotify();
  ASSERT_NE(pnotify, nullptr);
  // The set-up has left marks of its own. They are cleared so that the snapshot holds exactly one,
  // the profile mark of the enum.
  pnotify->ResetAll(DB_NOTIFY_ALL);
  pnotify->Set(DB_NOTIFY_PROFILES, pEnum);
  CDbSnapshot snapshot;
  ASSERT_TRUE(snapshot.Take());
  ASSERT_TRUE(snapshot.IsTaken());

  ASSERT_EQ(db->SetCurrentLong(pEnum, 3, false), OS_STS_SUCCESS);
  // Fifty more values are added to the three, so the restore has to bring the list back from
  // storage that was replaced in the meantime.
  for (int i = 10; i < 60; i++) pEnum->AddCurrentItem(i);
  // Access is withdrawn only after the store above, which would otherwise be refused as not
  // modifiable.
  pEnum->SetAccess(DB_ACCESS_READONLY);
  pRange->SetCurrent(50, 0, 60, 2);
  ASSERT_EQ(db->SetCurrentString(pText, "after"), OS_STS_SUCCESS);
  ASSERT_EQ(db->SetCurrentString(pClock, "2"), OS_STS_SUCCESS);
  pnotify->Reset(DB_NOTIFY_PROFILES, pEnum);
  // The marks are moved from the enum to the range, so the restore has to do both: set the one
  // that was removed and take away the two that are new.
  pnotify->Set(DB_NOTIFY_PROFILES | DB_NOTIFY_VALUE, pRange);

  snapshot.Restore();
  EXPECT_FALSE(snapshot.IsTaken());
  EXPECT_EQ(pEnum->GetCurrentLongNoCallback(), 2);
  EXPECT_EQ(pEnum->GetAccess(), DB_ACCESS_READWRITE);
  ASSERT_EQ(pEnum->GetCurrentItemCount(), 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(pEnum->GetCurrentItem(i), i + 1);
  // A lookup by value is checked apart from the item list, so a value added after the snapshot
  // must not be found that way either.
  EXPECT_FALSE(pEnum->HasCurrentItem(10));
  EXPECT_EQ(pRange->GetCurrentLongNoCallback(), 10);
  EXPECT_EQ(db->RangeGetCurrentMin(pRange), 0);
  EXPECT_EQ(db->RangeGetCurrentMax(pRange), 100);
  EXPECT_EQ(db->RangeGetCurrentStep(pRange), 1);
  EXPECT_STREQ(pText->GetCurrentStringNoCallback(), "before");
  // The clock is the exception: it keeps the "2" written after the snapshot, while the other text
  // went back to "before".
  EXPECT_STREQ(pClock->GetCurrentStringNoCallback(), "2");
  EXPECT_EQ(pnotify->GetFirst(DB_NOTIFY_PROFILES), pEnum);
  EXPECT_EQ(pnotify->GetNext(DB_NOTIFY_PROFILES, pEnum), nullptr);
  EXPECT_EQ(pnotify->GetFirst(DB_NOTIFY_VALUE), nullptr);

  // Put back once: a later change stays.
  ASSERT_EQ(db->SetCurrentLong(pEnum, 1, false), OS_STS_SUCCESS);
  // The first Restore used the snapshot up, as IsTaken showed, so this second call changes nothing
  // and the value 1 stays.
  snapshot.Restore();
  EXPECT_EQ(pEnum->GetCurrentLongNoCallback(), 1);
}
