// os_coslog_watch.h: what tells the log writer (os_coslog.cpp) that the name
// of its log file may now name another file, so that a line costs its write
// alone: the writer looks at the name again only when told. Told are the
// name removed, renamed away, made or renamed onto in the file's folder, the
// file itself renamed, given another link or owner or removed, the folder
// moved or removed, and events lost. An inotify watch on the writer's held
// folder (for the one name) and on its held file, read by a thread of its
// own that never logs; each change told first calls the writer's hook (on
// that thread), then counts.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class COsLogWatch {
 public:
  // a_pfnTold(a_pvContext) runs on the watch's thread for each change told,
  // before the count moves.
  COsLogWatch(void (*a_pfnTold)(void*), void* a_pvContext);
  ~COsLogWatch();
  // Stops the thread (waits for it); nothing is told any more.
  void Stop();
  COsLogWatch(const COsLogWatch&) = delete;
  COsLogWatch& operator=(const COsLogWatch&) = delete;

  // Starts the watch's thread (once; Arm starts it otherwise), so that a
  // log that will write has it from its start. Does not block.
  void Prepare();

  // Watches the name a_szName (a plain name) in the folder open at a_iDir
  // and the file open at a_iFile, instead of what was watched before (the
  // thread is started the first time). False when no watch can be had in
  // this process (no inotify instance or thread, a name too long, or a
  // process forked from the one that made the watch): the writer then looks
  // at every line. Does not block.
  bool Arm(int a_iDir, const char* a_szName, int a_iFile);

  // True while a watch armed in this process stands.
  bool Armed() const;
  // False once no watch can be had in this process (Arm answers false).
  bool Usable() const;

  // The changes told so far; a value other than one seen before means the
  // name may name another file.
  uint32_t Told() const { return m_u32Told.load(std::memory_order_acquire); }

 private:
  static void* Run(void* a_pv);
  void Loop();
  bool Start();
  void Tell();

  void (*m_pfnTold)(void*);
  void* m_pvContext;
  std::atomic<uint32_t> m_u32Told{0};
  std::atomic<bool> m_blArmed{false};
  // The watches and the name; the thread reads them under the mutex.
  std::mutex m_mutex;
  int m_iInotify = -1;
  int m_iStop = -1;  // eventfd that ends the thread
  int m_wdDir = -1;
  int m_wdFile = -1;
  char m_szName[256] = "";
  pthread_t m_thread{};
  bool m_blThread = false;
  bool m_blFailed = false;  // no watch can be had: not tried again
  unsigned m_uEpoch = 0;    // the process (see the fork count) that made the watch
};
