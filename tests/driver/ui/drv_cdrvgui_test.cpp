// The UI facade without a UI program: every action but the message
// procedure answers 49, the program choice follows its precedence, and the
// bridge's interface lock is recursive per thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "drv_cdrvgui.h"
#include "drv_cdrvguiimpl.h"
#include "drv_cdrvsessionlock.h"
#include "os_cosxml.h"
#include "os_oslogcapture.h"
#include "os_osenv.h"
#include "testsupport.h"

namespace {

OSTESTENVIRONMENT(OS_MEMMETHOD_GLOBALALLOC, OS_TESTOBJECTS_MEMORY);

CDrvGuiBase Record(EDRVGUIACTION a_edrvguiaction) {
  CDrvGuiBase drvguibase;
  memset(&drvguibase, 0, sizeof(drvguibase));
  drvguibase.edrvguiaction = a_edrvguiaction;
  return drvguibase;
}

}  // namespace

TEST(DrvGui, WithoutAProgramEveryActionButTheMessageProcedureAnswers49) {
  for (const char* szForce : {"none", "NONE", "None"}) {
    testsupport::ScopedEnv env("QVM_FORCEGUI", szForce);
    OsLogCapture oslogcapture(1);
    CDrvGui drvgui(nullptr, nullptr, nullptr);
    CDrvGuiBase drvguibaseLock = Record(DRV_GUIACTION_INTERFACELOCK);
    drvguibaseLock.u64Slot = (uint64_t)(uintptr_t) "test";
    EXPECT_EQ(DRV_GUI_NOGUI, drvgui.Action(DRV_GUIACTION_INTERFACELOCK, &drvguibaseLock));
    EXPECT_EQ(DRV_GUI_NOGUI, drvgui.Action(DRV_GUIACTION_NOGUI, nullptr));
    EXPECT_EQ(DRV_GUI_NOGUI, drvgui.Action(DRV_GUIACTION_GETUIVISIBLE, nullptr));
    EXPECT_EQ(DRV_GUI_NOGUI, drvgui.Action(DRV_GUIACTION_START, nullptr));
    EXPECT_TRUE(oslogcapture.Has("gui>>> QVM_FORCEGUI...<" + std::string(szForce) + ">"));
    EXPECT_TRUE(oslogcapture.Has("gui>>> SCAN PANEL set to 'none'..."));

    CDrvGuiBase drvguibase = Record(DRV_GUIACTION_DISPLAYMESSAGEMANAGER);
    EXPECT_EQ(0, drvgui.Action(DRV_GUIACTION_DISPLAYMESSAGEMANAGER, &drvguibase));
    ASSERT_NE(0u, drvguibase.u64Slot);
    PFNDRVGUIMESSAGE pfn = reinterpret_cast<PFNDRVGUIMESSAGE>(drvguibase.u64Slot);
    EXPECT_EQ(DRV_GUI_NOGUI, pfn(1, 8, nullptr, 0, 0));
    EXPECT_EQ(DRV_GUI_NOGUI, drvgui.Action(DRV_GUIACTION_DISPLAYMESSAGEMANAGER, nullptr));
  }
}

TEST(DrvGui, TheProgramChoiceFollowsItsPrecedenceAndAMissingProgramMeansNone) {
  testsupport::TempDir tmp;
  std::string strProgram = tmp / "panel-1.0";
  testsupport::WriteFile(strProgram, "#!/bin/sh\n");
  {
    // The forced panel wins over QVM_FORCEGUI and may carry a wildcard.
    testsupport::ScopedEnv envPanel("QVM_FORCESCANPANEL", (tmp / "panel-*").c_str());
    testsupport::ScopedEnv envGui("QVM_FORCEGUI", "none");
    OsLogCapture oslogcapture(1);
    CDrvGui drvgui(nullptr, nullptr, nullptr);
    // START finds the program by its absolute path and goes on in the
    // background, where the spawn of a file that cannot run fails.
    EXPECT_EQ(0, drvgui.Action(DRV_GUIACTION_START, nullptr));
    EXPECT_TRUE(oslogcapture.Has("gui>>> CreateDrvGuiImpl triggered...DRV_GUIACTION_START"));
    EXPECT_EQ(1, drvgui.Action(DRV_GUIACTION_ISGUIRUNNING, nullptr));
    EXPECT_TRUE(oslogcapture.Has("Failed to launch the GUI...<" + strProgram + ">"));
    EXPECT_EQ(1, drvgui.Action(DRV_GUIACTION_NOGUI, nullptr));
  }
  {
    testsupport::ScopedEnv envGui("QVM_FORCEGUI", (tmp / "absent").c_str());
    OsLogCapture oslogcapture;
    CDrvGui drvgui(nullptr, nullptr, nullptr);
    EXPECT_EQ(DRV_GUI_NOGUI, drvgui.Action(DRV_GUIACTION_ISGUIRUNNING, nullptr));
    EXPECT_TRUE(oslogcapture.Has("gui>>> SCAN PANEL executable (" + (tmp / "absent") +
                                 ") not found! GUI will not be loaded"));
  }
}

TEST(DrvGui, ActionsThatNeverWantTheUiLeaveTheChoiceForLater) {
  testsupport::TempDir tmp;
  testsupport::WriteFile((tmp / "panel"), "x");
  testsupport::ScopedEnv envGui("QVM_FORCEGUI", (tmp / "panel").c_str());
  OsLogCapture oslogcapture(1);
  CDrvGui drvgui(nullptr, nullptr, nullptr);
  CDrvGuiBase drvguibase = Record(DRV_GUIACTION_INTERFACELOCK);
  drvguibase.u64Slot = (uint64_t)(uintptr_t) "app";
  EXPECT_EQ(DRV_GUI_NOGUI, drvgui.Action(DRV_GUIACTION_INTERFACELOCK, &drvguibase));
  EXPECT_TRUE(oslogcapture.HasNot("CreateDrvGuiImpl triggered"));
  // A record that does not match its action is refused by the bridge.
  CDrvGuiBase drvguibaseWrong = Record(DRV_GUIACTION_SETSHOWUI);
  EXPECT_EQ(1, drvgui.Action(DRV_GUIACTION_SETUIVISIBLE, &drvguibaseWrong));
  EXPECT_TRUE(oslogcapture.Has("Bad CDrvGuiBase...23 != 25"));
  CDrvGuiBase drvguibaseVisible = Record(DRV_GUIACTION_SETUIVISIBLE);
  drvguibaseVisible.i32Value = 1;
  EXPECT_EQ(0, drvgui.Action(DRV_GUIACTION_SETUIVISIBLE, &drvguibaseVisible));
  EXPECT_EQ(0, drvgui.Action(DRV_GUIACTION_GETUIVISIBLE, nullptr));
  EXPECT_EQ(1, drvgui.Action(DRV_GUIACTION_LAST, &drvguibaseVisible));
}

TEST(DrvGui, TheInterfaceLockIsRecursivePerThreadAndStaysInForceOnceTheUiIsReady) {
  OsLogCapture oslogcapture;
  CDrvGuiImpl drvguiimpl(nullptr, nullptr, nullptr, "/nowhere");
  for (bool blReady : {false, true}) {
    SCOPED_TRACE(blReady ? "UI ready" : "UI not ready");
    if (blReady) drvguiimpl.SetUiReady();
    drvguiimpl.InterfaceLock("a");
    drvguiimpl.InterfaceLock("a");
    std::atomic<int> iReleased{0};
    std::atomic<int> iSeen{-1};
    std::thread other([&] {
      drvguiimpl.InterfaceLock("b");
      iSeen = iReleased.load();
      drvguiimpl.InterfaceUnlock("b");
    });
    drvguiimpl.InterfaceUnlock("a");
    EXPECT_EQ(-1, iSeen.load());  // still held once
    iReleased = 1;
    drvguiimpl.InterfaceUnlock("a");
    other.join();
    EXPECT_EQ(1, iSeen.load()) << "the other thread got in only after the last unlock";
    drvguiimpl.InterfaceUnlock("a");  // a third unlock does nothing
  }
}

// The session lock under the interface lock: a second thread neither takes
// nor gives back what the owner holds; a wait gives every level up and takes
// them all back.
TEST(DrvSessionLock, OneOwnerItsDepthAndTheWaitsThatGiveItUp) {
  CDrvSessionLock sessionlock;
  sessionlock.Lock();
  EXPECT_TRUE(sessionlock.TryLock());
  EXPECT_EQ(2u, sessionlock.Depth());
  std::thread([&] {
    EXPECT_FALSE(sessionlock.TryLock());
    EXPECT_FALSE(sessionlock.LockFor(1));
    EXPECT_FALSE(sessionlock.Unlock());
    EXPECT_EQ(0u, sessionlock.ReleaseAll());
    EXPECT_FALSE(sessionlock.HeldByCaller());
  }).join();
  EXPECT_EQ(2u, sessionlock.Depth());
  EXPECT_EQ(2u, sessionlock.ReleaseAll());
  EXPECT_EQ(0u, sessionlock.Owner());
  std::thread([&] {
    EXPECT_TRUE(sessionlock.TryLock());
    EXPECT_TRUE(sessionlock.Unlock());
  }).join();
  sessionlock.Retake(2);
  EXPECT_TRUE(sessionlock.HeldByCaller());
  EXPECT_TRUE(sessionlock.Unlock());
  EXPECT_TRUE(sessionlock.Unlock());
  EXPECT_FALSE(sessionlock.Unlock());
  EXPECT_EQ(0u, sessionlock.Owner());
}

// The command table: every command is found by its exact name after a sort,
// and nothing else is.
TEST(DrvGuiDispatcher, TheCommandTableFindsEachCommandByItsExactName) {
  CDrvGuiImpl::SortDispatcherTable();
  int iFound = 0;
#define DRV_GUI_FIND(name, handler)                                                   \
  EXPECT_EQ(CDrvGuiImpl::FindDispatcher(name), &CDrvGuiImpl::Dispatcher##handler##Delegate) << name; \
  ++iFound;
  DRV_GUI_COMMANDS(DRV_GUI_FIND)
#undef DRV_GUI_FIND
  EXPECT_EQ(iFound, 71);
  for (const char* sz : {"SetValue", "setvalue ", "", "task", "zzz", "aaa"}) {
    EXPECT_EQ(CDrvGuiImpl::FindDispatcher(sz), nullptr) << sz;
  }
  EXPECT_EQ(CDrvGuiImpl::FindDispatcher(nullptr), nullptr);
}

// A task without its id or reply attribute runs nothing.
TEST(DrvGuiDispatcher, ATaskWithoutItsIdOrReplyIsRefused) {
  CDrvGuiImpl drvguiimpl(nullptr, nullptr, nullptr, "");
  for (const char* szTask : {"<task reply='0'><uiready/></task>", "<task id='1'><uiready/></task>"}) {
    COsXml osxml;
    ASSERT_EQ(osxml.DocumentLoad(szTask), OS_STS_SUCCESS);
    EXPECT_FALSE(drvguiimpl.DispatchTask(&osxml)) << szTask;
  }
  COsXml osxml;
  ASSERT_EQ(osxml.DocumentLoad("<task id='1' reply='0'></task>"), OS_STS_SUCCESS);
  EXPECT_TRUE(drvguiimpl.DispatchTask(&osxml));
}
