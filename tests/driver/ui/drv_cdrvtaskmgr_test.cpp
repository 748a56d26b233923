// A link's writer mailbox: a text waits for room, except one sent by the
// writer's own thread, which alone empties the mailbox (a health check that
// opens a dialog while a reply waits to be written).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "drv_cdrvtaskmgr.h"

namespace {

struct MailboxFixture : ::testing::Test {
  void SetUp() override {
    m_ptaskmgr = DrvTaskMgrNew(false);
    ASSERT_NE(nullptr, m_ptaskmgr);
  }
  void TearDown() override { DrvTaskMgrDelete(m_ptaskmgr); }
  // Opens the mailbox with the calling thread as its writer, ready, and
  // fills it.
  void OpenAndFill() {
    DrvTaskMgrOpenMailbox(m_ptaskmgr, m_ach, sizeof(m_ach));
    DrvTaskMgrSetReady(m_ptaskmgr, true);
    ASSERT_EQ(DRV_TASKMGRPOST_SENT, DrvTaskMgrPost(m_ptaskmgr, "first", __FILE__, __LINE__, nullptr, nullptr));
    ASSERT_EQ(DRV_MAILBOX_FULL, DrvTaskMgrMailbox(m_ptaskmgr));
  }
  CDrvTaskMgr* m_ptaskmgr = nullptr;
  char m_ach[64];
};

TEST_F(MailboxFixture, TheWritersOwnTextIsDroppedRatherThanWaitingForItself) {
  OpenAndFill();
  // Without the rule this call would wait for ever: nobody else empties the mailbox.
  EXPECT_EQ(DRV_TASKMGRPOST_OWNTHREAD, DrvTaskMgrPost(m_ptaskmgr, "second", __FILE__, __LINE__, nullptr, nullptr));
  EXPECT_EQ(std::string("first"), m_ach);
}

TEST_F(MailboxFixture, AnotherThreadWaitsForRoomAndThenPosts) {
  OpenAndFill();
  std::atomic<int> iResult{-1};
  std::thread thread([&] { iResult = DrvTaskMgrPost(m_ptaskmgr, "second", __FILE__, __LINE__, nullptr, nullptr); });
  // It waits while the text before it is in the mailbox ...
  EXPECT_EQ(-1, iResult.load());
  // ... and posts once the writer has taken that one.
  DrvTaskMgrSetMailbox(m_ptaskmgr, DRV_MAILBOX_EMPTY);
  thread.join();
  EXPECT_EQ(DRV_TASKMGRPOST_SENT, iResult.load());
  EXPECT_EQ(std::string("second"), m_ach);
}

TEST_F(MailboxFixture, AnotherThreadStopsWaitingWhenItsCallerGivesUp) {
  OpenAndFill();
  std::thread thread([&] {
    EXPECT_EQ(DRV_TASKMGRPOST_GAVEUP, DrvTaskMgrPost(
                                          m_ptaskmgr, "second", __FILE__, __LINE__, [](void*) { return true; }, nullptr));
  });
  thread.join();
  EXPECT_EQ(std::string("first"), m_ach);
}

}  // namespace
