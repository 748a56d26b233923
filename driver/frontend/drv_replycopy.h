// drv_replycopy.h: a copy of a reply that outlives the text it was taken
// from: the last reply of an entry-point instance that has ended (returned
// after the instance is gone), or a thread's own last reply of the driver
// session (kept per calling thread, so another thread's call cannot change
// it). It is sized to each reply, so a long reply is returned whole and no
// caller receives the text of an earlier one.
#pragma once

#include <cstddef>

class CDrvReplyCopy {
 public:
  // Copies the reply (null: the canned success reply) and returns the copy,
  // valid until the next Keep. When no memory can be had for it the canned
  // fail reply is returned and the copy is emptied. No lock.
  const char* Keep(const char* a_szReply);
  // Frees the copy (the library is unloaded, or the thread that owns it ends).
  ~CDrvReplyCopy();

 private:
  char* m_szText = nullptr;
  size_t m_sizetBytes = 0;
};
