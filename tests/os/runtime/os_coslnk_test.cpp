// Locked lists: slot and chunk management, ordering, lock hand-over and
// concurrent use.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "os_coslnk.h"
#include "os_cosmem.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"

namespace {

// Drives COsLnk through adds, lookups, walks and removals and checks both the order it reports and
// where its items sit in memory. Tests build items with MakeItem, find them by number through
// CompareKey and read the resulting order with Keys, while ChunkOf and Tracked turn an item's
// address into its chunk and ask the memory manager whether that chunk still exists. The list's
// lock ties the calls together: a walk started with GetFirstAndLock needs an Unlock even when the
// list is empty, whereas FindAndLock keeps the lock only when it finds something. Calls made while
// the lock is already held say so through a flag.
OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

// Takes 8 + 32 = 40 bytes, so with the 16 bytes in front of it a slot spans 56 bytes; ChunkOf
// relies on that spacing.
struct Item {
  uint64_t u64Key;
  char szText[32];
};

// Clearing the item first gives the bytes behind the text a defined value. The longest text,
// "item-" plus 20 digits and the terminator, is 26 characters and fits the 32.
Item MakeItem(uint64_t a_u64Key) {
  Item item;
  memset(&item, 0, sizeof item);
  item.u64Key = a_u64Key;
  snprintf(item.szText, sizeof item.szText, "item-%llu", (unsigned long long)a_u64Key);
  return item;
}

// Compares the key only, so tests can look items up by number.
int CompareKey(const void* a_pvItem, const void* a_pvKey, unsigned long) {
  // Zero means a match and 1 means no match; no order is expressed. The size argument is ignored,
  // so a key may be a bare uint64_t instead of a whole Item.
  return ((const Item*)a_pvItem)->u64Key == *(const uint64_t*)a_pvKey ? 0 : 1;
}

// Walks the list under one lock, from the first item to the null that ends it. The Unlock also
// runs when the list is empty, because GetFirstAndLock then returns null with the lock still held.
std::vector<uint64_t> Keys(COsLnk& a_lnk) {
  std::vector<uint64_t> keys;
  for (Item* p = (Item*)a_lnk.GetFirstAndLock("Keys", __FILE__, __LINE__, true, false); p;
       p = (Item*)a_lnk.GetNext(p)) {
    keys.push_back(p->u64Key);
  }
  a_lnk.Unlock();
  return keys;
}

// True while the memory manager still tracks the block at that address.
bool Tracked(const void* a_pv) {
  OsMemSettings settings;
  return g_posmem->GetSettings(const_cast<void*>(a_pv), &settings, 1) == OS_STS_SUCCESS;
}

// Start of the chunk that holds slot a_iSlotInChunk at a_pvItem.
const void* ChunkOf(const void* a_pvItem, int a_iSlotInChunk) {
  // Undoes the slot layout: steps back over the slot's own 16-byte header and then over the slots
  // before it. For slot 3 that is 16 + 3 * 56 = 184 bytes. A wrong slot number gives an address
  // that is no chunk start.
  return (const char*)a_pvItem - 16 - a_iSlotInChunk * (16 + sizeof(Item));
}

// Whether a call returns within a second (false: it is blocked on the lock).
template <class F>
bool Returns(F a_f) {
  // The call runs on a thread of its own, so a lock left behind by the test thread stops it no
  // matter whether that thread could take the lock again.
  auto fut = std::async(std::launch::async, a_f);
  return fut.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

// 0x01 has to sort before 0xFF, which a comparison of signed chars would turn round. The size
// limits what is looked at: "abc" and "abd" differ at size 3, match at size 2 and also at size 0.
// A null on either side gives -999, which cannot be mistaken for an order.
TEST(OsLnkCompareCallback, ComparesUnsignedBytes) {
  const unsigned char a01[] = {0x01}, aFF[] = {0xFF};
  const unsigned char abc[] = {'a', 'b', 'c'}, abd[] = {'a', 'b', 'd'};
  struct {
    const void* pvItem;
    const void* pvKey;
    unsigned long ulSize;
    int iExpected;
  } cases[] = {
      {a01, aFF, 1, -1}, {aFF, a01, 1, 1},     {abc, abc, 3, 0},   {abc, abd, 3, -1},
      {abc, abd, 2, 0},  {abc, abd, 0, 0},     {nullptr, abc, 3, -999}, {abc, nullptr, 3, -999},
  };
  for (const auto& c : cases) EXPECT_EQ(OsLnkCompareCallback(c.pvItem, c.pvKey, c.ulSize), c.iExpected);
}

// With two slots per chunk, items 1 and 2 fill the first chunk and item 3 lands in slot 0 of the
// second. The pointers are kept past Unlock just to work out chunk addresses.
TEST(COsLnk, ThirdItemTakesSecondChunkWhichStaysAfterItsRemoval) {
  COsLnk lnk(sizeof(Item), 2, CompareKey);
  Item a = MakeItem(1), b = MakeItem(2), c = MakeItem(3);
  ASSERT_TRUE(lnk.Add(&a));
  ASSERT_TRUE(lnk.Add(&b));
  ASSERT_TRUE(lnk.Add(&c));
  Item* pa = (Item*)lnk.FindAndLock("t", __FILE__, __LINE__, &a.u64Key);
  lnk.Unlock();
  Item* pc = (Item*)lnk.FindAndLock("t", __FILE__, __LINE__, &c.u64Key);
  lnk.Unlock();
  ASSERT_TRUE(pa && pc);
  const void* pvChunk0 = ChunkOf(pa, 0);
  const void* pvChunk1 = ChunkOf(pc, 0);
  EXPECT_NE(pvChunk0, pvChunk1);
  EXPECT_TRUE(Tracked(pvChunk0));
  EXPECT_TRUE(Tracked(pvChunk1));
  lnk.Remove(&c.u64Key, false, true);
  EXPECT_TRUE(Tracked(pvChunk1)) << "the other chunk has no free slot, so the empty one stays";
  EXPECT_EQ(Keys(lnk), (std::vector<uint64_t>{1, 2}));
}

// Twelve items fill three chunks of four, and keys 8 to 11 make up the last one. Removing two
// items from the first chunk leaves two free slots elsewhere and the emptied last chunk stays;
// removing three lets it go.
TEST(COsLnk, EmptyChunkIsReleasedOnlyWhenOthersHaveThreeFreeSlots) {
  for (int iRemovedFromFirst : {2, 3}) {
    COsLnk lnk(sizeof(Item), 4, CompareKey);
    std::vector<Item*> items;
    for (uint64_t k = 0; k < 12; k++) {
      Item item = MakeItem(k);
      ASSERT_TRUE(lnk.Add(&item));
    }
    for (uint64_t k = 0; k < 12; k++) {
      items.push_back((Item*)lnk.FindAndLock("t", __FILE__, __LINE__, &k));
      lnk.Unlock();
    }
    const void* pvLast = ChunkOf(items[8], 0);
    // Proves the layout the test rests on: slot 0 of key 8 and slot 3 of key 11 lead back to the
    // same chunk start.
    ASSERT_EQ(ChunkOf(items[11], 3), pvLast);
    for (uint64_t k = 0; k < (uint64_t)iRemovedFromFirst; k++) lnk.Remove(&k, false, true);
    for (uint64_t k = 8; k < 12; k++) {
      // Checked before each removal, so the chunk must still be there while it holds even one
      // item.
      EXPECT_TRUE(Tracked(pvLast));
      lnk.Remove(&k, false, true);
    }
    EXPECT_EQ(Tracked(pvLast), iRemovedFromFirst < 3) << iRemovedFromFirst;
    EXPECT_EQ(Keys(lnk).size(), (size_t)(8 - iRemovedFromFirst));
    // The list stays usable after giving the chunk back.
    Item item = MakeItem(100);
    EXPECT_TRUE(lnk.Add(&item));
    // Slots freed near the front are available, yet key 100 must come last in the walk.
    EXPECT_EQ(Keys(lnk).back(), 100u);
  }
}

// Runs each placement on a fresh list holding 1 and 2. An item to insert after that is not in the
// list does not make the add fail; the new item goes to the end, which here looks the same as
// inserting after B because B is the tail.
TEST(COsLnk, NewHeadAfterItemAndUnknownAfterItem) {
  Item a = MakeItem(1), b = MakeItem(2), n = MakeItem(9);
  Item stranger = MakeItem(7);
  struct {
    const char* szCase;
    bool blNewHead;
    int iAfter;  // 0 none, 1 after B, 2 after an item not in the list
    std::vector<uint64_t> expected;
  } cases[] = {
      {"new head", true, 0, {9, 1, 2}},
      {"after B", false, 1, {1, 2, 9}},
      {"after unknown", false, 2, {1, 2, 9}},
  };
  for (const auto& c : cases) {
    COsLnk lnk(sizeof(Item), 8, CompareKey);
    ASSERT_TRUE(lnk.Add(&a));
    ASSERT_TRUE(lnk.Add(&b));
    // The lock taken here covers the AddAndLock below, since a place relative to another item
    // means something only while nobody else can change the list.
    Item* pb = (Item*)lnk.FindAndLock("t", __FILE__, __LINE__, &b.u64Key);  // held from here
    ASSERT_NE(pb, nullptr);
    const void* pvAfter = c.iAfter == 1 ? (const void*)pb : c.iAfter == 2 ? (const void*)&stranger : nullptr;
    Item* pn = (Item*)lnk.AddAndLock(&n, pvAfter, true, c.blNewHead);
    ASSERT_NE(pn, nullptr) << c.szCase;
    EXPECT_EQ(pn->u64Key, 9u);
    lnk.Unlock();
    EXPECT_EQ(Keys(lnk), c.expected) << c.szCase;
  }
}

// Tells slot position and list order apart: item 4 gets the address item 1 had, but the walk gives
// 2, 3, 4 and not 4, 2, 3.
TEST(COsLnk, RemovedSlotIsReusedButNewItemGoesToTheEnd) {
  COsLnk lnk(sizeof(Item), 8, CompareKey);
  for (uint64_t k = 1; k <= 3; k++) {
    Item item = MakeItem(k);
    ASSERT_TRUE(lnk.Add(&item));
  }
  uint64_t k1 = 1;
  void* pv1 = lnk.FindAndLock("t", __FILE__, __LINE__, &k1);
  lnk.Unlock();
  lnk.Remove(&k1, false, true);
  Item d = MakeItem(4);
  void* pvD = lnk.AddAndLock(&d, nullptr, true, false);
  lnk.Unlock();
  EXPECT_EQ(pvD, pv1);
  EXPECT_EQ(Keys(lnk), (std::vector<uint64_t>{2, 3, 4}));
}

// Freed slots are taken again lowest first, across chunks, whatever order
// they were freed in.
TEST(COsLnk, FreedSlotsAreTakenLowestFirst) {
  // Eight items fill two chunks of four. Key 6 is freed before key 1, yet key 20 gets slot 1 and
  // key 21 gets slot 6; with both gone, key 22 finds no free slot and needs a third chunk.
  COsLnk lnk(sizeof(Item), 4, CompareKey);
  std::vector<void*> slots;
  for (uint64_t k = 0; k < 8; k++) {
    Item item = MakeItem(k);
    slots.push_back(lnk.AddAndLock(&item, nullptr, true, false));
    lnk.Unlock();
  }
  for (uint64_t k : {6, 1}) lnk.Remove(&k, false, true);
  std::vector<void*> taken;
  for (uint64_t k : {20, 21, 22}) {
    Item item = MakeItem(k);
    taken.push_back(lnk.AddAndLock(&item, nullptr, true, false));
    lnk.Unlock();
  }
  EXPECT_EQ(taken[0], slots[1]);
  EXPECT_EQ(taken[1], slots[6]);
  EXPECT_EQ(std::count(slots.begin(), slots.end(), taken[2]), 0);  // a new chunk
  EXPECT_EQ(Keys(lnk), (std::vector<uint64_t>{0, 2, 3, 4, 5, 7, 20, 21, 22}));
}

// A long run of mixed adds (at the end, as the new head, after an item)
// and removals keeps the order a plain list keeps, and never gives one
// slot to two items.
TEST(COsLnk, MixedAddsAndRemovalsKeepTheOrderOfAPlainList) {
  // Mirrors each operation in a vector for the order and in a map for the addresses in use, then
  // compares. The fixed seed makes a failing step number repeatable.
  COsLnk lnk(sizeof(Item), 5, CompareKey);
  std::vector<uint64_t> model;
  std::map<uint64_t, void*> at;  // key -> its item's address
  uint32_t u32Seed = 12345;
  auto Below = [&](size_t a_sizet) {
    // The multiplication wraps at 32 bits by design of the generator. The low bits of such a
    // generator repeat quickly, so they are shifted out before the remainder is taken. The bound
    // must not be 0.
    u32Seed = u32Seed * 1103515245u + 12345u;
    return (size_t)(u32Seed >> 8) % a_sizet;
  };
  uint64_t u64Key = 1;
  for (int iStep = 0; iStep < 3000; iStep++) {
    // An empty model forces a plain add, which also keeps Below and the index arithmetic further
    // down from being given a size of 0. Otherwise 0 to 5 add, 6 to 8 remove, and 9 clears the
    // list one time in 20, about once in 200 steps.
    const size_t sizetOp = model.empty() ? 0 : Below(10);
    if (sizetOp < 6) {
      Item item = MakeItem(u64Key);
      void* pv = nullptr;
      if (sizetOp == 1 || sizetOp == 2) {
        // Relative places need the list held.
        lnk.GetFirstAndLock("t", __FILE__, __LINE__, true, false);
        const size_t sizetAfter = Below(model.size());
        const bool blNewHead = sizetOp == 1;
        // The address looked up in the map belongs to a live item, because removals erase their
        // entry. A new head passes no such item.
        pv = lnk.AddAndLock(&item, blNewHead ? nullptr : at[model[sizetAfter]], true, blNewHead);
        model.insert(blNewHead ? model.begin() : model.begin() + (long)sizetAfter + 1, u64Key);
      } else {
        pv = lnk.AddAndLock(&item, nullptr, true, false);
        model.push_back(u64Key);
      }
      lnk.Unlock();
      ASSERT_NE(pv, nullptr) << "step " << iStep;
      // The map holds just the items still in the list, so getting back a slot freed earlier is
      // fine while sharing one with a live item is an error.
      for (const auto& kv : at) {
        ASSERT_NE(kv.second, pv) << "step " << iStep << ": slot of " << kv.first;
      }
      at[u64Key++] = pv;
    } else if (sizetOp < 9) {
      const size_t sizetAt = sizetOp == 6 ? model.size() - 1 : Below(model.size());  // the tail often
      const uint64_t u64Gone = model[sizetAt];
      lnk.Remove(&u64Gone, false, true);
      model.erase(model.begin() + (long)sizetAt);
      at.erase(u64Gone);
    } else if (Below(20) == 0) {
      lnk.Remove(nullptr, true, true);
      model.clear();
      at.clear();
    }
    // Short lists are compared at every step, because there the head and the tail are the same
    // item or neighbours and a wrong link shows at once.
    if (iStep % 50 == 0 || model.size() < 3) {
      ASSERT_EQ(Keys(lnk), model) << "step " << iStep;
    }
  }
  EXPECT_EQ(Keys(lnk), model);
}

// Starts from 5, 6, 5, 7, 5 spread over two chunks. Removing 5 takes just the leading one, and
// removing 7 must join its neighbours, leaving 6, 5, 5. A null key without the remove-all flag
// changes nothing.
TEST(COsLnk, RemoveTakesOnlyTheFirstMatchAndKeepsLinks) {
  COsLnk lnk(sizeof(Item), 3, CompareKey);
  for (uint64_t k : {5, 6, 5, 7, 5}) {
    Item item = MakeItem(k);
    ASSERT_TRUE(lnk.Add(&item));
  }
  uint64_t k5 = 5, k7 = 7, k42 = 42;
  lnk.Remove(&k5, false, true);
  EXPECT_EQ(Keys(lnk), (std::vector<uint64_t>{6, 5, 7, 5}));
  lnk.Remove(&k7, false, true);  // a middle item
  lnk.Remove(&k42, false, true);  // no match: nothing happens
  lnk.Remove(nullptr, false, true);
  EXPECT_EQ(Keys(lnk), (std::vector<uint64_t>{6, 5, 5}));
}

TEST(COsLnk, GetFirstAndLockOnEmptyListReturnsNullHoldingTheLock) {
  COsLnk lnk(sizeof(Item), 8, nullptr);
  EXPECT_EQ(lnk.GetFirstAndLock("t", __FILE__, __LINE__, true, false), nullptr);
  std::atomic<bool> blDone{false};
  // IsEmpty has to wait for the lock, so a second thread calling it shows whether the null result
  // left the list locked. It can finish only after the Unlock below.
  std::thread th([&] {
    lnk.IsEmpty();
    blDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(blDone) << "the list must still be locked";
  lnk.Unlock();
  th.join();
  EXPECT_TRUE(blDone);
}

// The null returned for a missing function, file or line number comes without the lock, unlike the
// null for an empty list, so no Unlock belongs after it.
TEST(COsLnk, GetFirstAndLockRefusesMissingOwnerWithoutLocking) {
  OsLogCapture log;
  COsLnk lnk(sizeof(Item), 8, nullptr);
  Item a = MakeItem(1);
  ASSERT_TRUE(lnk.Add(&a));
  struct {
    const char* szFunction;
    const char* szFile;
    int iLine;
  } cases[] = {{"", "f.cpp", 1}, {nullptr, "f.cpp", 1}, {"fn", "", 1}, {"fn", nullptr, 1}, {"fn", "f.cpp", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(lnk.GetFirstAndLock(c.szFunction, c.szFile, c.iLine, true, false), nullptr);
    EXPECT_TRUE(Returns([&] { return lnk.IsEmpty(); })) << "no lock may be left behind";
  }
  EXPECT_TRUE(log.Has("null argument...<> <f.cpp> 1"));
  EXPECT_TRUE(log.Has("null argument...<fn> <f.cpp> 0"));
}

TEST(COsLnk, UnlockedUseIsReported) {
  OsLogCapture log;
  COsLnk lnk(sizeof(Item), 8, CompareKey);
  Item a = MakeItem(1), b = MakeItem(2);
  ASSERT_TRUE(lnk.Add(&a));
  EXPECT_NE(lnk.GetFirstAndLock("Walker", "w.cpp", 12, false, true), nullptr);  // walks, but says so
  EXPECT_TRUE(log.Has("somebody forgot to lock...<Walker> <w.cpp> 12"));
  // Checked before the Add, so that finding the message afterwards shows it came from that call.
  // The item is still added, and as the new head.
  EXPECT_TRUE(log.HasNot("AddAndLock: a_pvAfterItem or a_blNewHead set on an unlocked list!!!"));
  EXPECT_TRUE(lnk.Add(&b, nullptr, true));  // a new head needs the caller to hold the list
  EXPECT_TRUE(log.Has("AddAndLock: a_pvAfterItem or a_blNewHead set on an unlocked list!!!"));
  EXPECT_EQ(Keys(lnk), (std::vector<uint64_t>{2, 1}));
}

// Three misses, on an empty list, for an unknown key and for a null key, must each give the lock
// back; IsEmpty on another thread shows that they did. A hit keeps the lock until Unlock.
TEST(COsLnk, FindAndLockReleasesTheLockWhenNothingMatches) {
  COsLnk lnk(sizeof(Item), 8, CompareKey);
  uint64_t k = 3;
  EXPECT_EQ(lnk.FindAndLock("t", __FILE__, __LINE__, &k), nullptr);  // no chunk yet
  Item a = MakeItem(1);
  ASSERT_TRUE(lnk.Add(&a));
  EXPECT_EQ(lnk.FindAndLock("t", __FILE__, __LINE__, &k), nullptr);
  EXPECT_EQ(lnk.FindAndLock("t", __FILE__, __LINE__, nullptr), nullptr);
  EXPECT_TRUE(Returns([&] { return lnk.IsEmpty(); }));
  Item* p = (Item*)lnk.FindAndLock("t", __FILE__, __LINE__, &a.u64Key);
  ASSERT_NE(p, nullptr);
  strcpy(p->szText, "changed");  // items are changed in place under the lock
  lnk.Unlock();
  p = (Item*)lnk.FindAndLock("t", __FILE__, __LINE__, &a.u64Key);
  EXPECT_STREQ(p->szText, "changed");
  lnk.Unlock();
}

// One hundred items at 16 per chunk need seven chunks. After the remove-all, the next add must
// return the very address the first item had.
TEST(COsLnk, RemoveAllEmptiesAndNextAddReusesSlotZero) {
  COsLnk lnk(sizeof(Item), 16, CompareKey);
  void* pvFirst = nullptr;
  for (uint64_t k = 0; k < 100; k++) {
    Item item = MakeItem(k);
    void* pv = lnk.AddAndLock(&item, nullptr, true, false);
    lnk.Unlock();
    ASSERT_NE(pv, nullptr);
    if (k == 0) pvFirst = pv;
  }
  EXPECT_FALSE(lnk.IsEmpty());
  lnk.Remove(nullptr, true, true);
  EXPECT_TRUE(lnk.IsEmpty());
  EXPECT_EQ(lnk.GetFirstAndLock("t", __FILE__, __LINE__, true, false), nullptr);
  lnk.Unlock();
  Item item = MakeItem(500);
  void* pv = lnk.AddAndLock(&item, nullptr, true, false);
  lnk.Unlock();
  EXPECT_EQ(pv, pvFirst);
  EXPECT_EQ(Keys(lnk), (std::vector<uint64_t>{500}));
}

// Item 7 of 12 is filled with 0xAB and the others are added as null. With no compare callback, the
// lookup still finds it by its bytes, and after its removal 11 items remain whose bytes are all
// zero.
TEST(COsLnk, NullItemGivesZeroedSlotAndOddSizesWork) {
  // Item sizes that are not a multiple of 8 leave slot headers unaligned.
  for (unsigned int uSize : {1u, 3u, 13u, 67001u}) {
    COsLnk lnk(uSize, 5, nullptr);
    std::vector<unsigned char> key(uSize, 0xAB);
    for (int i = 0; i < 12; i++) ASSERT_TRUE(lnk.Add(i == 7 ? key.data() : nullptr));
    unsigned char* p = (unsigned char*)lnk.FindAndLock("t", __FILE__, __LINE__, key.data());
    ASSERT_NE(p, nullptr) << uSize;
    lnk.Unlock();
    lnk.Remove(key.data(), false, true);
    EXPECT_EQ(lnk.FindAndLock("t", __FILE__, __LINE__, key.data()), nullptr);
    int iCount = 0;
    for (unsigned char* q = (unsigned char*)lnk.GetFirstAndLock("t", __FILE__, __LINE__, true, false); q;
         q = (unsigned char*)lnk.GetNext(q)) {
      EXPECT_EQ(std::count(q, q + uSize, 0), (long)uSize);
      iCount++;
    }
    lnk.Unlock();
    EXPECT_EQ(iCount, 11);
  }
}

// An item size of 0 or a chunk of 0 slots leaves a list that takes nothing and acts as empty. The
// walk is still paired with Unlock, and lookups and removals simply find nothing.
TEST(COsLnk, UnusableListRefusesAddsWithoutCrashing) {
  for (auto sizes : {std::pair<unsigned, unsigned>{0, 8}, {16, 0}}) {
    COsLnk lnk(sizes.first, sizes.second, nullptr);
    Item a = MakeItem(1);
    EXPECT_FALSE(lnk.Add(&a));
    EXPECT_TRUE(lnk.IsEmpty());
    EXPECT_EQ(lnk.GetFirstAndLock("t", __FILE__, __LINE__, true, false), nullptr);
    lnk.Unlock();
    EXPECT_EQ(lnk.FindAndLock("t", __FILE__, __LINE__, &a), nullptr);
    lnk.Remove(&a, false, true);
    lnk.Remove(nullptr, true, true);
  }
}

// GetNext accepts null and hands null back, and a list of one item ends right after it.
TEST(COsLnk, GetNextOfNullAndAtTheEnd) {
  COsLnk lnk(sizeof(Item), 8, nullptr);
  EXPECT_EQ(lnk.GetNext(nullptr), nullptr);
  Item a = MakeItem(1);
  ASSERT_TRUE(lnk.Add(&a));
  void* pv = lnk.GetFirstAndLock("t", __FILE__, __LINE__, true, true);
  ASSERT_NE(pv, nullptr);
  EXPECT_EQ(lnk.GetNext(pv), nullptr);
  // A walk under a lock already held takes lock false.
  EXPECT_EQ(lnk.GetFirstAndLock("t", __FILE__, __LINE__, false, true), pv);
  lnk.Unlock();
}

TEST(COsLnk, ThreadsAddFindAndRemoveConcurrently) {
  COsLnk lnk(sizeof(Item), 8, CompareKey);
  constexpr int kThreads = 4;
  constexpr int kItems = 300;
  std::atomic<int> iErrors{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kItems; i++) {
        // Each thread's keys start 100000 apart, far more than its 300 items, so no two threads
        // ever work on the same key.
        Item item = MakeItem((uint64_t)t * 100000 + i);
        if (!lnk.Add(&item)) iErrors++;
      }
      for (int i = 0; i < kItems; i++) {
        uint64_t k = (uint64_t)t * 100000 + i;
        Item* p = (Item*)lnk.FindAndLock("t", __FILE__, __LINE__, &k);
        // Reading the key is covered by the lock a successful FindAndLock holds; after a miss
        // there is neither an item nor a lock, so both the Remove and the Unlock are skipped.
        if (!p || p->u64Key != k) iErrors++;
        if (p) {
          lnk.Remove(&k, false, false);  // the lock is held by FindAndLock
          lnk.Unlock();
        }
      }
    });
  }
  std::thread walker([&] {
    for (int i = 0; i < 50; i++) {
      std::set<uint64_t> seen;
      for (Item* p = (Item*)lnk.GetFirstAndLock("walk", __FILE__, __LINE__, true, false); p;
           p = (Item*)lnk.GetNext(p)) {
        // Each walk runs under one lock, so meeting a key twice would mean damaged links and not a
        // change made halfway through.
        if (!seen.insert(p->u64Key).second) iErrors++;
      }
      lnk.Unlock();
    }
  });
  for (auto& th : threads) th.join();
  walker.join();
  EXPECT_EQ(iErrors.load(), 0);
  EXPECT_TRUE(lnk.IsEmpty());
}

}  // namespace
