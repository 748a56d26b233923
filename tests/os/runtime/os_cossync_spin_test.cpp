// Spin-lock words: exclusion between threads, the no-wait form, release by
// another thread.
#include <gtest/gtest.h>

#include <thread>

#include "os_cossync.h"

TEST(OsSyncSpin, NoWaitOnHeldWordAnswersBusyAndKeepsIt) {
  OsSpinLockWord lWord = 0;
  EXPECT_EQ(COsSync::SpinLockNoWait(&lWord), OS_STS_SUCCESS);
  EXPECT_EQ(lWord, 1);
  EXPECT_EQ(COsSync::SpinLockNoWait(&lWord), OS_STS_BUSY);
  EXPECT_EQ(lWord, 1);
  // Any thread may release any word.
  std::thread other([&] { COsSync::SpinUnlock(&lWord); });
  other.join();
  EXPECT_EQ(lWord, 0);
  EXPECT_EQ(COsSync::SpinLockNoWait(&lWord), OS_STS_SUCCESS);
  COsSync::SpinUnlock(&lWord);
}

TEST(OsSyncSpin, WaiterProceedsOnlyAfterRelease) {
  static OsSpinLockWord s_lWord;  // zero storage is a free lock
  COsSync::SpinLock(&s_lWord);
  int iStep = 0;
  std::thread waiter([&] {
    COsSync::SpinLock(&s_lWord);
    iStep = 2;
    COsSync::SpinUnlock(&s_lWord);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  iStep = 1;  // written while the waiter must still spin
  COsSync::SpinUnlock(&s_lWord);
  waiter.join();
  EXPECT_EQ(iStep, 2);
}

TEST(OsSyncSpin, TwoThreadsMillionEachCountExactly) {
  OsSpinLockWord lWord = 0;
  long lCounter = 0;
  auto worker = [&] {
    for (int ii = 0; ii < 1000000; ii++) {
      COsSync::SpinLock(&lWord);
      lCounter++;
      COsSync::SpinUnlock(&lWord);
    }
  };
  std::thread first(worker), second(worker);
  first.join();
  second.join();
  EXPECT_EQ(lCounter, 2000000);
  EXPECT_EQ(lWord, 0);
}
