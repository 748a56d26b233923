// The stand-in USB library on its own: the bus it reads, devices found by
// vendor, open devices with their configuration and claims, and its trace.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testsupport.h"

namespace {

class OpenUsbStandIn : public ::testing::Test {
 protected:
  OpenUsbStandIn()
      : m_envTrace("QVM_OPENUSB_TRACE", (m_tmp / "trace").c_str()),
        m_envDevices("QVM_OPENUSB_DEVICES", (m_tmp / "bus").c_str()) {
    testsupport::WriteFile(m_tmp / "bus",
                           "device 7a50 5d01 SN1 Maker Scanner\n"
                           "garbage line\n"
                           "device 1234 5678 SN2\n");
  }
  void SetUp() override {
    m_pv = dlopen(QVM_PEER_OPENUSB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_pv, nullptr) << dlerror();
  }
  void TearDown() override {
    if (m_pv) dlclose(m_pv);
  }
  template <typename T>
  T Fn(const char* a_sz) {
    return (T)dlsym(m_pv, a_sz);
  }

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
  EXPECT_EQ(pfnOpen(u64Lib, 3, 0, &u64Dev), -11);
  ASSERT_EQ(pfnOpen(u64Lib, 1, 0, &u64Dev), 0);
  auto pfnClaimed = Fn<int32_t (*)(uint64_t, uint8_t)>("openusb_is_interface_claimed");
  EXPECT_EQ(pfnClaimed(u64Dev, 0), 0);
  ASSERT_EQ(Fn<int32_t (*)(uint64_t, uint8_t, int32_t)>("openusb_claim_interface")(u64Dev, 0, 0), 0);
  EXPECT_EQ(pfnClaimed(u64Dev, 0), 1);
  // A new configuration drops the claim.
  ASSERT_EQ(Fn<int32_t (*)(uint64_t, uint8_t)>("openusb_set_configuration")(u64Dev, 0), 0);
  EXPECT_EQ(pfnClaimed(u64Dev, 0), 0);
  EXPECT_EQ(Fn<int32_t (*)(uint64_t, uint8_t)>("openusb_release_interface")(u64Dev, 0), -2);
  EXPECT_EQ(Fn<int32_t (*)(uint64_t)>("openusb_close_device")(u64Dev), 0);
  EXPECT_EQ(Fn<int32_t (*)(uint64_t)>("openusb_close_device")(u64Dev), -2);
  EXPECT_STREQ(Fn<const char* (*)(int32_t)>("openusb_strerror")(-63), "OpenUSB I/O cancelled");
  Fn<void (*)(uint64_t)>("openusb_fini")(u64Lib);

  const std::string strTrace = testsupport::ReadFile(m_tmp / "trace");
  EXPECT_NE(strTrace.find("openusb_init 0 -> 0 handle=1 devices=2"), std::string::npos) << strTrace;
  EXPECT_NE(strTrace.find("openusb_open_device 3 0 -> -11"), std::string::npos) << strTrace;
  EXPECT_NE(strTrace.find("openusb_fini 1 known=1"), std::string::npos) << strTrace;
}
