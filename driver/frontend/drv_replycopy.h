// drv_replycopy.h: the copy of the last reply of an entry-point instance that
// has ended, returned to the caller after the instance is gone. It is sized
// to each reply, so a long reply is returned whole and no caller receives
// the text of an earlier instance.
#pragma once

#include <cstddef>

class CDrvReplyCopy {
 public:
  // Copies the reply (null: the canned success reply) and returns the copy,
  // valid until the next Keep. When no memory can be had for it the canned
  // fail reply is returned and the copy is emptied. No lock.
  const char* Keep(const char* a_szReply);
  // Frees the copy (the library is unloaded).
  ~CDrvReplyCopy();

 private:
  char* m_szText = nullptr;
  size_t m_sizetBytes = 0;
};
