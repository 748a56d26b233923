// The stand-in USB library on its own: the bus it reads, devices found by
// vendor, open devices with their configuration and claims, and its trace.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "os_copenusb_records.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

// gtest builds a new fixture for each test, so each one gets its own temporary directory, bus file
// and trace, and loads the library again.
class OpenUsbStandIn : public ::testing::Test {
 protected:
  // Both environment variables and the bus file are in place before SetUp loads the library, so
  // whenever it looks at them it finds this test's paths. A test that needs another bus overwrites
  // the file before it calls openusb_init.
  OpenUsbStandIn()
      : m_envTrace("QVM_OPENUSB_TRACE", (m_tmp / "trace").c_str()),
        m_envDevices("QVM_OPENUSB_DEVICES", (m_tmp / "bus").c_str()) {
    testsupport::WriteFile(m_tmp / "bus",
                           "device 7a50 5d01 SN1 Maker Scanner\n"
                           "garbage line\n"
                           "device 1234 5678 SN2\n");
  }
  // Loading is done here and not in the constructor because ASSERT_NE returns from the function it
  // fails in, which a constructor does not allow. TearDown still runs after such a failure, hence
  // its null check.
  void SetUp() override {
    m_pv = dlopen(testsupport::PeerOpenusb(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_pv, nullptr) << dlerror();
  }
  void TearDown() override {
    if (m_pv) dlclose(m_pv);
  }
  // dlsym gives an untyped address, so T must spell out the function's exact signature; the
  // compiler cannot catch a wrong argument width here.
  template <typename T>
  T Fn(const char* a_sz) {
    return (T)dlsym(m_pv, a_sz);
  }

  // Must stay declared before the two ScopedEnv members: members are initialised in declaration
  // order, and their initialisers build paths from m_tmp.
  testsupport::TempDir m_tmp;
  testsupport::ScopedEnv m_envTrace, m_envDevices;
  void* m_pv = nullptr;
};

}  // namespace

TEST_F(OpenUsbStandIn, BusDevicesOpenClaimAndTrace) {
  uint64_t u64Lib = 0;
  ASSERT_EQ(Fn<int32_t (*)(uint32_t, uint64_t*)>("openusb_init")(0, &u64Lib), 0);
  uint64_t* pu64 = nullptr;
  uint32_t u32 = 0;
  auto pfnByVendor = Fn<int32_t (*)(uint64_t, int32_t, int32_t, uint64_t**, uint32_t*)>("openusb_get_devids_by_vendor");
  // Ids count the valid device lines only. The device with vendor 0x1234 is on the third line but
  // has id 2, as "garbage line" takes none.
  ASSERT_EQ(pfnByVendor(u64Lib, 0x1234, -1, &pu64, &u32), 0);
  ASSERT_EQ(u32, 1u);
  EXPECT_EQ(pu64[0], 2u);
  Fn<void (*)(uint64_t*)>("openusb_free_devid_list")(pu64);
  auto pfnByBus = Fn<int32_t (*)(uint64_t, uint64_t, uint64_t**, uint32_t*)>("openusb_get_devids_by_bus");
  ASSERT_EQ(pfnByBus(u64Lib, 0, &pu64, &u32), 0);
  EXPECT_EQ(u32, 2u);
  Fn<void (*)(uint64_t*)>("openusb_free_devid_list")(pu64);

  auto pfnOpen = Fn<int32_t (*)(uint64_t, uint64_t, uint32_t, uint64_t*)>("openusb_open_device");
  uint64_t u64Dev = 0;
  // Id 3 would exist only if the garbage line had been counted.
  EXPECT_EQ(pfnOpen(u64Lib, 3, 0, &u64Dev), -11);
  ASSERT_EQ(pfnOpen(u64Lib, 1, 0, &u64Dev), 0);
  auto pfnClaimed = Fn<int32_t (*)(uint64_t, uint8_t)>("openusb_is_interface_claimed");
  EXPECT_EQ(pfnClaimed(u64Dev, 0), 0);
  ASSERT_EQ(Fn<int32_t (*)(uint64_t, uint8_t, int32_t)>("openusb_claim_interface")(u64Dev, 0, 0), 0);
  EXPECT_EQ(pfnClaimed(u64Dev, 0), 1);
  // A new configuration drops the claim.
  ASSERT_EQ(Fn<int32_t (*)(uint64_t, uint8_t)>("openusb_set_configuration")(u64Dev, 0), 0);
  EXPECT_EQ(pfnClaimed(u64Dev, 0), 0);
  // The claim went with the configuration change, so there is nothing left to release.
  EXPECT_EQ(Fn<int32_t (*)(uint64_t, uint8_t)>("openusb_release_interface")(u64Dev, 0), -2);
  EXPECT_EQ(Fn<int32_t (*)(uint64_t)>("openusb_close_device")(u64Dev), 0);
  EXPECT_EQ(Fn<int32_t (*)(uint64_t)>("openusb_close_device")(u64Dev), -2);
  EXPECT_STREQ(Fn<const char* (*)(int32_t)>("openusb_strerror")(-63), "OpenUSB I/O cancelled");
  Fn<void (*)(uint64_t)>("openusb_fini")(u64Lib);

  // Read after openusb_fini, since the last expected line is the one that call writes.
  const std::string strTrace = testsupport::ReadFile(m_tmp / "trace");
  EXPECT_NE(strTrace.find("openusb_init 0 -> 0 handle=1 devices=2"), std::string::npos) << strTrace;
  EXPECT_NE(strTrace.find("openusb_open_device 3 0 -> -11"), std::string::npos) << strTrace;
  EXPECT_NE(strTrace.find("openusb_fini 1 known=1"), std::string::npos) << strTrace;
}

namespace {

// Shared by the test and the library's thread; the mutex guards both the count and the thread id.
// The count is never reset, so a second transfer using the same object is awaited as 2.
struct Completion {
  std::mutex mutex;
  std::condition_variable cv;
  int iCount = 0;
  std::thread::id idThread;
};

// Sets both fields under the lock before notifying, so a waiter that sees the new count also sees
// the matching thread id.
int32_t Completed(openusb_request_handle* a_ph) {
  auto* p = (Completion*)a_ph->pvArgument;
  std::lock_guard<std::mutex> guard(p->mutex);
  p->iCount++;
  p->idThread = std::this_thread::get_id();
  p->cv.notify_all();
  return 0;
}

}  // namespace

TEST_F(OpenUsbStandIn, TransfersLoopScriptAndAbort) {
  testsupport::WriteFile(m_tmp / "bus", "device 7a50 5d01 SN1\nscript 1 bulkout-timeout 1\n");
  uint64_t u64Lib = 0, u64Dev = 0;
  ASSERT_EQ(Fn<int32_t (*)(uint32_t, uint64_t*)>("openusb_init")(0, &u64Lib), 0);
  ASSERT_EQ((Fn<int32_t (*)(uint64_t, uint64_t, uint32_t, uint64_t*)>("openusb_open_device")(u64Lib, 1, 0, &u64Dev)),
            0);
  auto pfnWait = Fn<int32_t (*)(openusb_request_handle*)>("openusb_xfer_wait");
  auto pfnAio = Fn<int32_t (*)(openusb_request_handle*)>("openusb_xfer_aio");
  uint8_t au8Out[5] = {1, 2, 3, 4, 5}, au8In[8] = {};
  openusb_bulk_request out{au8Out, 5, 0, 0, {}, nullptr};
  openusb_request_handle hOut{u64Dev, 0, 0x02, kOpenUsbTransferBulk, &out, nullptr, nullptr};
  // The script line makes the first bulk write fail with -62; the same request, sent again
  // unchanged, then goes through.
  EXPECT_EQ(pfnWait(&hOut), -62);  // scripted
  EXPECT_EQ(pfnWait(&hOut), 0);
  EXPECT_EQ(out.result.transferred_bytes, 5u);
  // The read completes on the library's thread, with what was written.
  Completion completion;
  // The buffer has room for 8 bytes but only 5 were written, so the read ends short with 5
  // transferred.
  openusb_bulk_request in{au8In, 8, 0, 0, {}, nullptr};
  openusb_request_handle hIn{u64Dev, 0, 0x81, kOpenUsbTransferBulk, &in, Completed, &completion};
  ASSERT_EQ(pfnAio(&hIn), 0);
  {
    std::unique_lock<std::mutex> lock(completion.mutex);
    // The predicate covers a completion that arrives before the wait starts; the time limit turns
    // a lost callback into a failure instead of a hang.
    ASSERT_TRUE(completion.cv.wait_for(lock, std::chrono::seconds(20), [&] { return completion.iCount == 1; }));
    EXPECT_NE(completion.idThread, std::this_thread::get_id());
  }
  EXPECT_EQ(in.result.transferred_bytes, 5u);
  EXPECT_EQ(memcmp(au8In, au8Out, 5), 0);
  // An interrupt read waits until it is aborted.
  uint8_t au8Intr[8];
  openusb_intr_request intr{0, au8Intr, 8, 0, 0, {}, nullptr};
  openusb_request_handle hIntr{u64Dev, 0, 0x83, kOpenUsbTransferInterrupt, &intr, Completed, &completion};
  ASSERT_EQ(pfnAio(&hIntr), 0);
  // A zero here says only that the abort was accepted. The request, its buffer and the completion
  // are locals, so the test must still wait for the callback before leaving.
  ASSERT_EQ(Fn<int32_t (*)(openusb_request_handle*)>("openusb_abort")(&hIntr), 0);
  {
    std::unique_lock<std::mutex> lock(completion.mutex);
    ASSERT_TRUE(completion.cv.wait_for(lock, std::chrono::seconds(20), [&] { return completion.iCount == 2; }));
    // Completed on the library's thread, not inside the abort.
    EXPECT_NE(completion.idThread, std::this_thread::get_id());
  }
  // The same code that openusb_strerror describes as "OpenUSB I/O cancelled".
  EXPECT_EQ(intr.result.status, -63);
  Fn<void (*)(uint64_t)>("openusb_fini")(u64Lib);
}

namespace {

// Appends under the lock in order of arrival, so the test can check the sequence as well as the
// content.
void OnEvent(uint64_t, uint64_t a_u64DevId, int32_t a_i32Event, void* a_pv) {
  auto* p = (std::pair<std::mutex, std::vector<std::pair<uint64_t, int32_t>>>*)a_pv;
  std::lock_guard<std::mutex> guard(p->first);
  p->second.emplace_back(a_u64DevId, a_i32Event);
}

}  // namespace

TEST_F(OpenUsbStandIn, AReplugGivesANewIdAndTheOldHandleStaysDead) {
  testsupport::WriteFile(m_tmp / "bus", "device 7a50 5d01 SN1\nstall 1 81\n");
  uint64_t u64Lib = 0, u64Dev = 0;
  ASSERT_EQ(Fn<int32_t (*)(uint32_t, uint64_t*)>("openusb_init")(0, &u64Lib), 0);
  std::pair<std::mutex, std::vector<std::pair<uint64_t, int32_t>>> events;
  auto pfnSetEvent = Fn<int32_t (*)(uint64_t, int32_t, OpenUsbEventCallback, void*)>("openusb_set_event_callback");
  // Each event type is registered by itself: 0 is reported when a device arrives, 1 when it goes.
  ASSERT_EQ(pfnSetEvent(u64Lib, 0, OnEvent, &events), 0);
  ASSERT_EQ(pfnSetEvent(u64Lib, 1, OnEvent, &events), 0);
  auto pfnOpen = Fn<int32_t (*)(uint64_t, uint64_t, uint32_t, uint64_t*)>("openusb_open_device");
  ASSERT_EQ(pfnOpen(u64Lib, 1, 0, &u64Dev), 0);
  // The halted endpoint fails its transfers; GET_STATUS tells it.
  auto pfnWait = Fn<int32_t (*)(openusb_request_handle*)>("openusb_xfer_wait");
  uint8_t au8[8] = {};
  openusb_bulk_request in{au8, 8, 0, 0, {}, nullptr};
  openusb_request_handle hIn{u64Dev, 0, 0x81, kOpenUsbTransferBulk, &in, nullptr, nullptr};
  EXPECT_EQ(pfnWait(&hIn), -60);
  // A standard request read from an endpoint (0x82), with the endpoint address 0x81 as index. The
  // answer is two bytes, and bit 0 of the first is the halt flag.
  openusb_ctrl_request status{{0x82, 0, 0, 0x81}, au8, 2, 0, 0, {}, nullptr};
  openusb_request_handle hCtrl{u64Dev, 0, 0, kOpenUsbTransferControl, &status, nullptr, nullptr};
  ASSERT_EQ(pfnWait(&hCtrl), 0);
  EXPECT_EQ(au8[0], 1);
  // A new configuration clears the halt.
  ASSERT_EQ(Fn<int32_t (*)(uint64_t, uint8_t)>("openusb_set_configuration")(u64Dev, 1), 0);
  EXPECT_EQ(pfnWait(&hIn), 0);
  auto pfnPlug = Fn<int32_t (*)(uint64_t, int32_t)>("openusb_standin_plug");
  // Unplug, then plug in again. The first argument stays 1 both times, although the device comes
  // back under id 2.
  ASSERT_EQ(pfnPlug(1, 0), 0);
  ASSERT_EQ(pfnPlug(1, 1), 0);
  // Takes the lock anew for each check, leaving OnEvent free to append in between.
  ASSERT_TRUE(testsupport::PollUntil([&events] {
    std::lock_guard<std::mutex> guard(events.first);
    return events.second.size() == 2;
  }));
  {
    std::lock_guard<std::mutex> guard(events.first);
    EXPECT_EQ(events.second[0], (std::pair<uint64_t, int32_t>(1, 1)));
    EXPECT_EQ(events.second[1], (std::pair<uint64_t, int32_t>(2, 0)));
  }
  // The handle opened before the replug does not follow the device to its new id, and the old id
  // cannot be opened either; both give -11.
  EXPECT_EQ(pfnWait(&hIn), -11);
  uint64_t u64Dev2 = 0;
  EXPECT_EQ(pfnOpen(u64Lib, 1, 0, &u64Dev2), -11);
  ASSERT_EQ(pfnOpen(u64Lib, 2, 0, &u64Dev2), 0);
  // The request itself is still usable; only its device handle has to be replaced.
  hIn.u64DeviceHandle = u64Dev2;
  EXPECT_EQ(pfnWait(&hIn), 0);
  Fn<void (*)(uint64_t)>("openusb_fini")(u64Lib);
  const std::string strTrace = testsupport::ReadFile(m_tmp / "trace");
  EXPECT_NE(strTrace.find("halt cleared ep=0x81 (configuration)"), std::string::npos) << strTrace;
  EXPECT_NE(strTrace.find("control type=0x82 request=0x00 value=0x0000 index=0x0081 length=2"), std::string::npos);
}
