// db_cdbchanges.cpp: the list of the setting objects stored since a copy of
// the table began following them.
#include "db_cdbchanges.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "db_cdbdatum.h"
#include "db_cdbdatum_state.h"
#include "db_def.h"

namespace {

constexpr int CHANGES_SLOTS = DB_WINDOWS * DB_IDS * DB_BINS;
// A task's action stores a few hundred objects at most; a list that would
// grow past this is given up (the follower puts back everything).
constexpr size_t CHANGES_ROOM = 2048;

struct ChangeList {
  // The owner followed (null: none) and the thread it follows on.
  std::atomic<const void*> pvOwner{nullptr};
  std::atomic<const void*> pvThread{nullptr};
  std::atomic<bool> blIncomplete{false};
  std::atomic<unsigned long long> u64LeftOutStores{0};
  size_t sizetCount = 0;
  dbchanges::Stored astored[CHANGES_ROOM];
  // Which places are in the list.
  uint64_t au64Listed[(CHANGES_SLOTS + 63) / 64];
  // FollowSaving: the saver, and the places it was called for.
  void (*pfnSave)(const void*, CDbDatum*) = nullptr;
  uint64_t au64Saved[(CHANGES_SLOTS + 63) / 64];
};
ChangeList s_changelist;

// Its address names the calling thread.
thread_local char t_cThread;

bool OnFollowedThread() { return s_changelist.pvThread.load(std::memory_order_relaxed) == &t_cThread; }

// The meters and the device state move on the device's threads too; a copy
// leaves them out, so their stores elsewhere miss nothing.
bool LeftOutOfCopies(const CDbDatum* a_p) {
  const uint32_t u32Group = a_p->GetTwainGroup();
  return u32Group == DB_GROUPMASK_METERS || u32Group == DB_GROUPMASK_DEVICESTATE;
}

}  // namespace

namespace dbchanges {

void FollowSaving(const void* a_pvOwner, void (*a_pfnSave)(const void* a_pvOwner, CDbDatum* a_pdbdatum)) {
  s_changelist.pvOwner.store(nullptr, std::memory_order_relaxed);
  Empty();
  s_changelist.pfnSave = a_pfnSave;
  if (a_pfnSave) memset(s_changelist.au64Saved, 0, sizeof(s_changelist.au64Saved));
  s_changelist.blIncomplete.store(false, std::memory_order_release);
  s_changelist.pvThread.store(&t_cThread, std::memory_order_relaxed);
  s_changelist.pvOwner.store(a_pvOwner, std::memory_order_release);
}

void Follow(const void* a_pvOwner) { FollowSaving(a_pvOwner, nullptr); }

unsigned long long LeftOutStores() { return s_changelist.u64LeftOutStores.load(std::memory_order_acquire); }

void Stop(const void* a_pvOwner) {
  if (s_changelist.pvOwner.load(std::memory_order_relaxed) != a_pvOwner) return;
  s_changelist.pvOwner.store(nullptr, std::memory_order_relaxed);
  s_changelist.pvThread.store(nullptr, std::memory_order_relaxed);
}

bool Complete(const void* a_pvOwner) {
  return a_pvOwner && s_changelist.pvOwner.load(std::memory_order_acquire) == a_pvOwner && OnFollowedThread() &&
         !s_changelist.blIncomplete.load(std::memory_order_acquire);
}

const Stored* List(size_t* a_psizetCount) {
  *a_psizetCount = s_changelist.sizetCount;
  return s_changelist.astored;
}

void Empty() {
  for (size_t i = 0; i < s_changelist.sizetCount; i++) {
    const int iSlot = s_changelist.astored[i].iSlot;
    s_changelist.au64Listed[iSlot / 64] &= ~((uint64_t)1 << (iSlot % 64));
  }
  s_changelist.sizetCount = 0;
}

void Note(const CDbDatum* a_pdbdatum) {
  if (!s_changelist.pvOwner.load(std::memory_order_relaxed)) return;
  const int iWindow = a_pdbdatum->GetWindow(), iId = a_pdbdatum->GetId(), iBin = a_pdbdatum->GetBin();
  if (!DbIsWindow(iWindow) || !DbIsId(iId) || !DbIsBin(iBin) || DbTableSlot(iWindow, iId, iBin) != a_pdbdatum) return;
  if (!OnFollowedThread()) {
    if (LeftOutOfCopies(a_pdbdatum))
      s_changelist.u64LeftOutStores.fetch_add(1, std::memory_order_acq_rel);
    else
      s_changelist.blIncomplete.store(true, std::memory_order_release);
    return;
  }
  const int iSlot = DbTableSlotIndex(iWindow, iId, iBin);
  if (s_changelist.pfnSave) {
    // Before the store: the object as it was when the saving began.
    uint64_t& u64Saved = s_changelist.au64Saved[iSlot / 64];
    const uint64_t u64SavedBit = (uint64_t)1 << (iSlot % 64);
    if (!(u64Saved & u64SavedBit)) {
      u64Saved |= u64SavedBit;
      s_changelist.pfnSave(s_changelist.pvOwner.load(std::memory_order_relaxed), const_cast<CDbDatum*>(a_pdbdatum));
    }
  }
  uint64_t& u64 = s_changelist.au64Listed[iSlot / 64];
  const uint64_t u64Bit = (uint64_t)1 << (iSlot % 64);
  if (u64 & u64Bit) return;
  if (s_changelist.sizetCount == CHANGES_ROOM) {
    s_changelist.blIncomplete.store(true, std::memory_order_release);
    return;
  }
  u64 |= u64Bit;
  s_changelist.astored[s_changelist.sizetCount++] = Stored{const_cast<CDbDatum*>(a_pdbdatum), iSlot};
}

void NotePlace() {
  if (s_changelist.pvOwner.load(std::memory_order_relaxed)) s_changelist.blIncomplete.store(true, std::memory_order_release);
}

}  // namespace dbchanges
