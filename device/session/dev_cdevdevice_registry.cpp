// dev_cdevdevice_registry.cpp: the objects that a device library's callbacks
// may reach. A callback names its object by the number it was registered
// with; the number is only ever compared with the live entries of the same
// kind here, so a stale or forged number reaches nothing.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "dev_cdevdevice_state.h"
#include "os_coslog.h"

namespace {

constexpr int DEV_REGISTRYSIZE = 64;

// Kinds of registered objects: a number names an object of one kind only.
enum ERegistryKind : int { REGISTRY_DEVDEVICE = 1, REGISTRY_DEVIMPL = 2 };

struct RegistryEntry {
  const void* pvObject;
  ERegistryKind ekind;
  int iInUse;      // callbacks running on the object
  bool blClosing;  // being removed: no new callback gets it
};

std::mutex s_mutex;
std::condition_variable s_condition;
RegistryEntry s_aentry[DEV_REGISTRYSIZE];

RegistryEntry* FindLocked(const void* a_pvObject, ERegistryKind a_ekind) {
  for (RegistryEntry& entry : s_aentry)
    if (entry.pvObject && entry.pvObject == a_pvObject && entry.ekind == a_ekind) return &entry;
  return nullptr;
}

bool Add(const void* a_pvObject, ERegistryKind a_ekind) {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (FindLocked(a_pvObject, a_ekind)) return true;
  for (RegistryEntry& entry : s_aentry) {
    if (!entry.pvObject) {
      entry.pvObject = a_pvObject;
      entry.ekind = a_ekind;
      entry.iInUse = 0;
      entry.blClosing = false;
      return true;
    }
  }
  OSLOG(OS_LOG_ASSERT, "callback registry is full...%d", DEV_REGISTRYSIZE);
  return false;
}

void Remove(const void* a_pvObject, ERegistryKind a_ekind) {
  std::unique_lock<std::mutex> lock(s_mutex);
  RegistryEntry* pentry = FindLocked(a_pvObject, a_ekind);
  if (!pentry) return;
  pentry->blClosing = true;
  s_condition.wait(lock, [pentry] { return pentry->iInUse == 0; });
  pentry->pvObject = nullptr;
}

const void* Acquire(uint64_t a_u64Value, ERegistryKind a_ekind) {
  if (!a_u64Value) return nullptr;
  std::lock_guard<std::mutex> lock(s_mutex);
  for (RegistryEntry& entry : s_aentry) {
    if (entry.pvObject && entry.ekind == a_ekind && !entry.blClosing &&
        (uint64_t)(uintptr_t)entry.pvObject == a_u64Value) {
      entry.iInUse++;
      return entry.pvObject;
    }
  }
  return nullptr;
}

void Release(const void* a_pvObject, ERegistryKind a_ekind) {
  std::lock_guard<std::mutex> lock(s_mutex);
  RegistryEntry* pentry = FindLocked(a_pvObject, a_ekind);
  if (pentry && pentry->iInUse > 0 && --pentry->iInUse == 0) s_condition.notify_all();
}

}  // namespace

bool DevRegistryAdd(CDevDevice* a_pdevdevice) { return Add(a_pdevdevice, REGISTRY_DEVDEVICE); }

void DevRegistryRemove(CDevDevice* a_pdevdevice) { Remove(a_pdevdevice, REGISTRY_DEVDEVICE); }

CDevDevice* DevRegistryAcquire(uint64_t a_u64Value) { return (CDevDevice*)Acquire(a_u64Value, REGISTRY_DEVDEVICE); }

void DevRegistryRelease(CDevDevice* a_pdevdevice) { Release(a_pdevdevice, REGISTRY_DEVDEVICE); }

bool DevRegistryAdd(CDevImpl* a_pdevimpl) { return Add(a_pdevimpl, REGISTRY_DEVIMPL); }

void DevRegistryRemove(CDevImpl* a_pdevimpl) { Remove(a_pdevimpl, REGISTRY_DEVIMPL); }

CDevImpl* DevImplRegistryAcquire(uint64_t a_u64Value) { return (CDevImpl*)Acquire(a_u64Value, REGISTRY_DEVIMPL); }

void DevRegistryRelease(CDevImpl* a_pdevimpl) { Release(a_pdevimpl, REGISTRY_DEVIMPL); }
