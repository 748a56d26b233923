// dev_cdevdevice_registry.cpp: the objects that a device library's callbacks
// may reach. A callback names its object by the number it was registered
// with; the number is only ever compared with the live entries here, so a
// stale or forged number reaches nothing.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "dev_cdevdevice_state.h"
#include "os_coslog.h"

namespace {

constexpr int DEV_REGISTRYSIZE = 64;

struct RegistryEntry {
  CDevDevice* pdevdevice;
  int iInUse;      // callbacks running on the object
  bool blClosing;  // being removed: no new callback gets it
};

std::mutex s_mutex;
std::condition_variable s_condition;
RegistryEntry s_aentry[DEV_REGISTRYSIZE];

RegistryEntry* FindLocked(const CDevDevice* a_pdevdevice) {
  for (RegistryEntry& entry : s_aentry)
    if (entry.pdevdevice && entry.pdevdevice == a_pdevdevice) return &entry;
  return nullptr;
}

}  // namespace

bool DevRegistryAdd(CDevDevice* a_pdevdevice) {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (FindLocked(a_pdevdevice)) return true;
  for (RegistryEntry& entry : s_aentry) {
    if (!entry.pdevdevice) {
      entry.pdevdevice = a_pdevdevice;
      entry.iInUse = 0;
      entry.blClosing = false;
      return true;
    }
  }
  OSLOG(OS_LOG_ASSERT, "callback registry is full...%d", DEV_REGISTRYSIZE);
  return false;
}

void DevRegistryRemove(CDevDevice* a_pdevdevice) {
  std::unique_lock<std::mutex> lock(s_mutex);
  RegistryEntry* pentry = FindLocked(a_pdevdevice);
  if (!pentry) return;
  pentry->blClosing = true;
  s_condition.wait(lock, [pentry] { return pentry->iInUse == 0; });
  pentry->pdevdevice = nullptr;
}

CDevDevice* DevRegistryAcquire(uint64_t a_u64Value) {
  if (!a_u64Value) return nullptr;
  std::lock_guard<std::mutex> lock(s_mutex);
  for (RegistryEntry& entry : s_aentry) {
    if (entry.pdevdevice && !entry.blClosing && (uint64_t)(uintptr_t)entry.pdevdevice == a_u64Value) {
      entry.iInUse++;
      return entry.pdevdevice;
    }
  }
  return nullptr;
}

void DevRegistryRelease(CDevDevice* a_pdevdevice) {
  std::lock_guard<std::mutex> lock(s_mutex);
  RegistryEntry* pentry = FindLocked(a_pdevdevice);
  if (pentry && pentry->iInUse > 0 && --pentry->iInUse == 0) s_condition.notify_all();
}
