// drv_cdrvsessionlock.cpp: the session lock of the UI bridge.
#include "drv_cdrvsessionlock.h"

#include <chrono>

#include "os_costhread.h"

// The caller holds m_mutex.
bool CDrvSessionLock::Take(uint64_t a_u64Self, uint32_t a_u32Depth) {
  // Owner 0 means free. An owner at depth 2 that takes 1 more reaches depth 3, while another
  // thread is refused with nothing changed.
  if (m_u64Owner != 0 && m_u64Owner != a_u64Self) return false;
  m_u64Owner = a_u64Self;
  m_u32Depth += a_u32Depth;
  return true;
}

void CDrvSessionLock::Lock() {
  const uint64_t u64Self = COsThread::GetThreadId();
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate itself takes the level, under m_mutex, so no other thread can slip in between
  // the wake-up and the taking.
  m_cond.wait(lock, [&] { return Take(u64Self, 1); });
}

bool CDrvSessionLock::LockFor(unsigned int a_uMilliseconds) {
  const uint64_t u64Self = COsThread::GetThreadId();
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cond.wait_for(lock, std::chrono::milliseconds(a_uMilliseconds),
                         [&] { return Take(u64Self, 1); });
}

bool CDrvSessionLock::TryLock() {
  const uint64_t u64Self = COsThread::GetThreadId();
  std::unique_lock<std::mutex> lock(m_mutex);
  return Take(u64Self, 1);
}

bool CDrvSessionLock::Unlock() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Refusing a thread that is not the owner also keeps the depth from dropping below zero.
  if (m_u32Depth == 0 || m_u64Owner != COsThread::GetThreadId()) return false;
  if (--m_u32Depth == 0) {
    m_u64Owner = 0;
    // Waiters are woken only at depth 0, since an inner unlock leaves the lock held.
    m_cond.notify_all();
  }
  return true;
}

uint32_t CDrvSessionLock::ReleaseAll() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_u32Depth == 0 || m_u64Owner != COsThread::GetThreadId()) return 0;
  // Saved before it is cleared, because the caller needs the number for Retake.
  const uint32_t u32Depth = m_u32Depth;
  m_u32Depth = 0;
  m_u64Owner = 0;
  m_cond.notify_all();
  return u32Depth;
}

void CDrvSessionLock::Retake(uint32_t a_u32Depth) {
  if (!a_u32Depth) return;
  const uint64_t u64Self = COsThread::GetThreadId();
  std::unique_lock<std::mutex> lock(m_mutex);
  // All levels return in one step: after releasing 3, the thread waits once and owns depth 3
  // again.
  m_cond.wait(lock, [&] { return Take(u64Self, a_u32Depth); });
}

uint64_t CDrvSessionLock::Owner() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_u64Owner;
}

uint32_t CDrvSessionLock::Depth() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_u32Depth;
}

bool CDrvSessionLock::HeldByCaller() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_u32Depth != 0 && m_u64Owner == COsThread::GetThreadId();
}
