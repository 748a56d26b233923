// drv_cdrvsessionlock.h: the lock that keeps the application's commands and
// the UI program's commands from using the session (its database, device
// and state machine) at the same time, for the whole life of a UI program.
//
// Recursive: one owner thread and a depth. A thread that waits for the UI
// program or for the operator gives up every level it holds (ReleaseAll) and
// takes them back after (Retake), so the commands that answer it can run.
// Waiting threads sleep; nobody spins.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class CDrvSessionLock {
 public:
  CDrvSessionLock() = default;
  CDrvSessionLock(const CDrvSessionLock&) = delete;
  CDrvSessionLock& operator=(const CDrvSessionLock&) = delete;

  // Takes one level; blocks while another thread holds the lock.
  void Lock();
  // As Lock, waiting at most a_uMilliseconds: false (nothing taken) when the
  // time ran out.
  bool LockFor(unsigned int a_uMilliseconds);
  // Takes one level only when that needs no wait.
  bool TryLock();
  // Gives one level back. False (nothing changed) when the calling thread
  // is not the owner.
  bool Unlock();
  // Gives up every level the calling thread holds: their count, 0 when it
  // holds none.
  uint32_t ReleaseAll();
  // Takes back a_u32Depth levels (ReleaseAll's answer); nothing for 0.
  void Retake(uint32_t a_u32Depth);
  // The owner's thread id (0 when free) and the depth, for log lines.
  uint64_t Owner();
  uint32_t Depth();
  // True when the calling thread holds at least one level.
  bool HeldByCaller();

 private:
  bool Take(uint64_t a_u64Self, uint32_t a_u32Depth);
  std::mutex m_mutex;
  std::condition_variable m_cond;
  uint64_t m_u64Owner = 0;
  uint32_t m_u32Depth = 0;
};
