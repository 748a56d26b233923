// The image queue: order, empty pops, a full pool, growing buffers, the
// end-of-sheet check, the hand-off with a nested push on the same thread,
// reset and copy, and pushes and pops from two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dev_cimgqueue.h"
#include "os_oslogcapture.h"

namespace {

// Cases in this file build their own queues, feed them through Push and judge them by what Pop,
// Count, PeekAtEdevsts, IsFull or CheckEndOfSheetStatus answer, so no entry carries over between
// them. Only the HandOff case gives a queue a callback, which sees an entry before it is queued
// and may consume it; the other queues get null for both callback arguments. Cases that expect a
// log line create their OsLogCapture ahead of the queue. The last case shares one queue between
// two threads and relies on refused pushes and empty pops being retried.
const int kCounts[IMGQ_COUNTS] = {3, 2, 1, 4};

// An empty end-of-sheet text leaves the whole element out instead of writing an empty one, which
// is how Report("") yields a report without the element.
std::string Report(const std::string& a_strEndOfSheet, const std::string& a_strCamera = "front") {
  return "<reportimage><cameratype>" + a_strCamera + "</cameratype>" +
         (a_strEndOfSheet.empty() ? "" : "<endofsheet>" + a_strEndOfSheet + "</endofsheet>") +
         "<imagefilename>x</imagefilename></reportimage>";
}

TEST(ImgQueue, EntriesComeBackInPushOrderWithTheirTextsAndCounts) {
  CImgQueue queue(8, nullptr, nullptr);
  ASSERT_EQ(queue.Push(DEV_STS_SUCCESS, "first", "second", kCounts, false, false), DEV_STS_SUCCESS);
  ASSERT_EQ(queue.Push(DEV_STS_ENDOFSHEET, nullptr, nullptr, nullptr, false, false), DEV_STS_SUCCESS);
  EXPECT_EQ(queue.PeekAtEdevsts(), DEV_STS_SUCCESS);
  char sz[64] = "", szSecond[64] = "";
  int ai[IMGQ_COUNTS] = {};
  EXPECT_EQ(queue.Pop(sz, sizeof(sz), ai, szSecond, sizeof(szSecond), false), DEV_STS_SUCCESS);
  EXPECT_STREQ(sz, "first");
  EXPECT_STREQ(szSecond, "second");
  EXPECT_EQ(std::vector<int>(ai, ai + 4), std::vector<int>(kCounts, kCounts + 4));
  // The buffers still hold "first" and the count 3 from the pop above, so the empty text and the 0
  // below show that Pop overwrites them for a bare status.
  EXPECT_EQ(queue.Pop(sz, sizeof(sz), ai, nullptr, 0, false), DEV_STS_ENDOFSHEET);
  EXPECT_STREQ(sz, "") << "a bare status has an empty text";
  EXPECT_EQ(ai[0], 0);
}

TEST(ImgQueue, AnEmptyPopAnswersNoImageAndLeavesTheDestination) {
  CImgQueue queue(2, nullptr, nullptr);
  // The seed text tells a destination left alone from one that was emptied, which a blank buffer
  // could not do.
  char sz[16] = "kept";
  EXPECT_EQ(queue.Pop(sz, sizeof(sz), nullptr, nullptr, 0, false), DEV_STS_NOIMAGEAVAILABLE);
  EXPECT_EQ(queue.PeekAtEdevsts(), DEV_STS_NOIMAGEAVAILABLE);
  EXPECT_STREQ(sz, "kept");
}

TEST(ImgQueue, ThePushBeyondTheCapacityFailsWithLowMemoryAndIsLogged) {
  OsLogCapture log;
  CImgQueue queue(96, nullptr, nullptr);
  for (int i = 0; i < 96; i++) ASSERT_EQ(queue.Push(DEV_STS_SUCCESS, "r", nullptr, nullptr, false, false), DEV_STS_SUCCESS);
  EXPECT_EQ(queue.Push(DEV_STS_SUCCESS, "r", nullptr, nullptr, false, false), DEV_STS_LOWMEMORY);
  EXPECT_TRUE(log.Has("imgqueue: is full..."));
  // The refused 97th push must leave the 96 pending entries in place.
  EXPECT_EQ(queue.Count(), 96);
}

TEST(ImgQueue, ALongReportIsQueuedWholeAndTheGrownBufferServesTheNextPush) {
  // A capacity of 1 makes the second push reuse the entry that held 5000 characters, so a leftover
  // of the long text would show up behind "short".
  CImgQueue queue(1, nullptr, nullptr);
  const std::string strLong(5000, 'a');
  ASSERT_EQ(queue.Push(DEV_STS_SUCCESS, strLong.c_str(), nullptr, nullptr, false, false), DEV_STS_SUCCESS);
  // The destination has to hold the 5000 characters and their terminator, since Pop leaves a
  // destination alone when the text does not fit it.
  std::vector<char> buf(8000);
  ASSERT_EQ(queue.Pop(buf.data(), (int)buf.size(), nullptr, nullptr, 0, false), DEV_STS_SUCCESS);
  EXPECT_EQ(std::string(buf.data()), strLong);
  ASSERT_EQ(queue.Push(DEV_STS_SUCCESS, "short", nullptr, nullptr, false, false), DEV_STS_SUCCESS);
  ASSERT_EQ(queue.Pop(buf.data(), (int)buf.size(), nullptr, nullptr, 0, false), DEV_STS_SUCCESS);
  EXPECT_STREQ(buf.data(), "short");
}

TEST(ImgQueue, ATextLongerThanThePopDestinationLeavesItAndTheEntryIsTaken) {
  CImgQueue queue(2, nullptr, nullptr);
  queue.Push(DEV_STS_SUCCESS, "0123456789", nullptr, nullptr, false, false);
  // Ten characters and a terminator need 11 bytes and only 4 are offered. Pop still answers
  // success and removes the entry, so the status alone does not tell a caller that the text was
  // not delivered.
  char sz[4] = "old";
  EXPECT_EQ(queue.Pop(sz, sizeof(sz), nullptr, nullptr, 0, false), DEV_STS_SUCCESS);
  EXPECT_STREQ(sz, "old");
  EXPECT_EQ(queue.Count(), 0);
}

TEST(ImgQueue, AUserInputThatDoesNotFitItsBufferIsQueuedEmpty) {
  CImgQueue queue(2, nullptr, nullptr);
  const std::string strLong(5000, 'u');
  ASSERT_EQ(queue.Push(DEV_STS_USERINPUT, strLong.c_str(), nullptr, nullptr, false, false), DEV_STS_SUCCESS);
  // Filled with 'z' and without a terminator, the buffer compares equal to "" only if Pop really
  // writes the empty text.
  std::vector<char> buf(8000, 'z');
  EXPECT_EQ(queue.Pop(buf.data(), (int)buf.size(), nullptr, nullptr, 0, false), DEV_STS_USERINPUT);
  EXPECT_STREQ(buf.data(), "");
}

TEST(ImgQueue, IsFullCountsEverythingButEndsOfSheet) {
  struct Case {
    std::vector<EDEVSTS> entries;
    unsigned int limit;
    bool full;
  };
  // The first row has four entries, one of them an end of sheet, so three count and reach the
  // limit of 3. The second counts only two. An empty queue is full at limit 0, because zero
  // entries already reach it.
  const Case acase[] = {
      {{DEV_STS_SUCCESS, DEV_STS_ENDOFSHEET, DEV_STS_SUCCESS, DEV_STS_SUCCESS}, 3, true},
      {{DEV_STS_SUCCESS, DEV_STS_ENDOFSHEET, DEV_STS_SUCCESS}, 3, false},
      {{}, 0, true},
  };
  for (const Case& c : acase) {
    CImgQueue queue(8, nullptr, nullptr);
    for (EDEVSTS e : c.entries) queue.Push(e, e == DEV_STS_SUCCESS ? "r" : nullptr, nullptr, nullptr, false, false);
    EXPECT_EQ(queue.IsFull(c.limit), c.full) << c.entries.size() << " entries, limit " << c.limit;
  }
}

TEST(ImgQueue, TheEndOfSheetCheckLooksAtWhatFollowsTheFirstImage) {
  struct Case {
    const char* szName;
    std::string first;
    std::vector<std::pair<EDEVSTS, std::string>> next;
    // The answer is 1 when an end of sheet or of the job follows an image marked false, 0 when
    // another image follows or the report says true or lacks the element, and -1 while nothing
    // follows yet.
    int expected;
  };
  const Case acase[] = {
      {"followed by an end of sheet", Report("false"), {{DEV_STS_ENDOFSHEET, ""}}, 1},
      {"followed by the end of the job", Report("false"), {{DEV_STS_ENDOFJOB, ""}}, 1},
      {"followed by another image", Report("false"), {{DEV_STS_SUCCESS, Report("false")}}, 0},
      {"alone", Report("false"), {}, -1},
      {"already the last", Report("true"), {{DEV_STS_ENDOFSHEET, ""}}, 0},
      {"without the element", Report(""), {{DEV_STS_ENDOFSHEET, ""}}, 0},
  };
  for (const Case& c : acase) {
    CImgQueue queue(8, nullptr, nullptr);
    queue.Push(DEV_STS_SUCCESS, c.first.c_str(), nullptr, nullptr, false, false);
    for (const auto& entry : c.next)
      queue.Push(entry.first, entry.second.empty() ? nullptr : entry.second.c_str(), nullptr, nullptr, false, false);
    EXPECT_EQ(queue.CheckEndOfSheetStatus(false, false), c.expected) << c.szName;
  }
  CImgQueue queue(4, nullptr, nullptr);
  EXPECT_EQ(queue.CheckEndOfSheetStatus(false, false), 0) << "empty";
  queue.Push(DEV_STS_SUCCESS, Report("false", "flatbed").c_str(), nullptr, nullptr, false, false);
  queue.Push(DEV_STS_ENDOFSHEET, nullptr, nullptr, nullptr, false, false);
  EXPECT_EQ(queue.CheckEndOfSheetStatus(false, false), 0) << "a flatbed image without the flatbed flag";
  // The entries are the same as in the check before, so the changed answer comes from the second
  // argument alone, and the first check took nothing off the queue.
  EXPECT_EQ(queue.CheckEndOfSheetStatus(false, true), 1);
}

// The hand-off takes every other push and, while it runs, pushes onto the
// same queue from the same thread: that nested push must not wait.
struct HandOff {
  CImgQueue* pqueue;
  int iCalls;
  // Returning true means the entry was taken and must not be queued; false leaves it to the queue.
  static bool Take(void* a_pv, EDEVSTS, const char* a_szText, const char*) {
    HandOff* p = static_cast<HandOff*>(a_pv);
    p->iCalls++;
    if (a_szText && strcmp(a_szText, "take") == 0) {
      // This push comes back into Take with the text "nested", which does not match "take" and
      // returns false, so the recursion ends after one level.
      p->pqueue->Push(DEV_STS_USERACTION, "nested", nullptr, nullptr, false, false);
      return true;
    }
    return false;
  }
};

TEST(ImgQueue, AHandOffTakesItsEntryAndANestedPushOnTheSameThreadIsQueued) {
  HandOff handoff{nullptr, 0};
  CImgQueue queue(4, &HandOff::Take, &handoff);
  // The queue needs the address of handoff when it is built and handoff needs the queue, so the
  // pointer is filled in afterwards, before the first push can reach Take.
  handoff.pqueue = &queue;
  EXPECT_EQ(queue.Push(DEV_STS_SUCCESS, "take", nullptr, nullptr, false, false), DEV_STS_SUCCESS);
  EXPECT_EQ(queue.Push(DEV_STS_USERINPUT, "input", nullptr, nullptr, false, false), DEV_STS_SUCCESS);
  EXPECT_EQ(handoff.iCalls, 2) << "the nested push is offered too; a user input is not";
  char sz[32];
  // "take" was consumed, so the nested entry stands first and the user input, pushed later,
  // second.
  EXPECT_EQ(queue.Pop(sz, sizeof(sz), nullptr, nullptr, 0, false), DEV_STS_USERACTION);
  EXPECT_STREQ(sz, "nested");
  EXPECT_EQ(queue.Pop(sz, sizeof(sz), nullptr, nullptr, 0, false), DEV_STS_USERINPUT);
  EXPECT_EQ(queue.Count(), 0);
}

TEST(ImgQueue, CollapseDropsASecondEndOfOutputOnly) {
  CImgQueue queue(4, nullptr, nullptr);
  queue.Push(DEV_STS_ENDOFOUTPUT, nullptr, nullptr, nullptr, true, false);
  // With the fifth argument true, an end of output behind a pending one is dropped. The first push
  // had nothing to merge with and the third passes false, which leaves two entries.
  queue.Push(DEV_STS_ENDOFOUTPUT, nullptr, nullptr, nullptr, true, false);
  queue.Push(DEV_STS_ENDOFOUTPUT, nullptr, nullptr, nullptr, false, false);
  EXPECT_EQ(queue.Count(), 2);
}

TEST(ImgQueue, ResetEmptiesAndCopyReplacesTheEntries) {
  OsLogCapture log;
  CImgQueue source(4, nullptr, nullptr), target(4, nullptr, nullptr);
  source.Push(DEV_STS_SUCCESS, "a", "b", kCounts, false, false);
  source.Push(DEV_STS_ENDOFJOB, nullptr, nullptr, nullptr, false, false);
  // The target starts with an entry of its own: a copy that appended would give a count of 3
  // instead of 2.
  target.Push(DEV_STS_FAIL, nullptr, nullptr, nullptr, false, false);
  target.Copy(&source);
  EXPECT_EQ(target.Count(), 2);
  EXPECT_EQ(source.Count(), 2) << "the source keeps its entries";
  char sz[8], szSecond[8];
  EXPECT_EQ(target.Pop(sz, sizeof(sz), nullptr, szSecond, sizeof(szSecond), false), DEV_STS_SUCCESS);
  EXPECT_STREQ(sz, "a");
  EXPECT_STREQ(szSecond, "b");
  target.Copy(&target);
  EXPECT_TRUE(log.Has("imgqueue: copying to ourselves..."));
  target.Copy(nullptr);
  EXPECT_TRUE(log.Has("imgqueue: null argument..."));
  source.ResetAll();
  EXPECT_EQ(source.Count(), 0);
  EXPECT_EQ(source.Push(DEV_STS_SUCCESS, "again", nullptr, nullptr, false, false), DEV_STS_SUCCESS);
}

TEST(ImgQueue, DumpLogsTheEntriesAtDebugLevelWithoutChangingThem) {
  OsLogCapture log(1);
  CImgQueue queue(4, nullptr, nullptr);
  queue.Dump(IMGQ_DUMP_ALL);
  EXPECT_TRUE(log.Has("imgqueue: (empty)"));
  queue.Push(DEV_STS_SUCCESS, "<imageid>7</imageid><windowid>2</windowid>", nullptr, kCounts, false, true);
  queue.Dump(IMGQ_DUMP_LAST);
  EXPECT_TRUE(log.Has("wi=2 ii=7"));
  char sz[64];
  // Reading the ids 7 and 2 for the log must not cut up the stored report, so the text is compared
  // whole after the dumps.
  queue.Pop(sz, sizeof(sz), nullptr, nullptr, 0, false);
  EXPECT_STREQ(sz, "<imageid>7</imageid><windowid>2</windowid>");
}

// One thread pushes, one pops: every entry arrives once and in order.
TEST(ImgQueue, OnePusherAndOnePopperAgreeOnEveryEntry) {
  CImgQueue queue(8, nullptr, nullptr);
  // At 20000 entries through 8 places, each place is reused 2500 times on average, so both the
  // full and the empty queue are likely to be met.
  constexpr int kEntries = 20000;
  std::thread pusher([&queue] {
    // The number advances only when a push succeeds, so a push refused by a full queue is tried
    // again with the same number and leaves no gap.
    for (int i = 0; i < kEntries;) {
      std::string str = std::to_string(i);
      if (queue.Push(DEV_STS_SUCCESS, str.c_str(), nullptr, nullptr, false, false) == DEV_STS_SUCCESS)
        i++;
      else
        std::this_thread::yield();
    }
  });
  int iNext = 0;
  char sz[32];
  while (iNext < kEntries) {
    if (queue.Pop(sz, sizeof(sz), nullptr, nullptr, 0, false) == DEV_STS_NOIMAGEAVAILABLE) {
      std::this_thread::yield();
      continue;
    }
    // Comparing with the next expected number catches a lost, a repeated and a swapped entry
    // alike.
    ASSERT_EQ(std::stoi(sz), iNext);
    iNext++;
  }
  pusher.join();
}

}  // namespace
