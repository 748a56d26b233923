// peer_replybuffer.h: per-thread reply buffers for a stand-in library whose
// replies stay valid until the calling thread's next call. Each library
// includes this once (its own copies of the statics, hidden visibility) and
// calls ReplyBuffersFree when it is unloaded.
#pragma once

#include <cstdlib>
#include <mutex>

namespace peer {

template <size_t BYTES>
class ReplyBuffers {
 public:
  // The calling thread's buffer of BYTES bytes; null without memory.
  static char* Get() {
    if (t_pbuffer) return t_pbuffer->m_sz;
    Buffer* pbuffer = (Buffer*)calloc(1, sizeof(Buffer));
    if (!pbuffer) return nullptr;
    std::lock_guard<std::mutex> lock(s_mutex);
    pbuffer->m_pnext = s_pbuffers;
    s_pbuffers = pbuffer;
    t_pbuffer = pbuffer;
    return pbuffer->m_sz;
  }
  // Frees every thread's buffer (the library is being unloaded).
  static void FreeAll() {
    std::lock_guard<std::mutex> lock(s_mutex);
    while (s_pbuffers) {
      Buffer* pbuffer = s_pbuffers;
      s_pbuffers = pbuffer->m_pnext;
      free(pbuffer);
    }
    t_pbuffer = nullptr;
  }

 private:
  struct Buffer {
    char m_sz[BYTES];
    Buffer* m_pnext;
  };
  static inline std::mutex s_mutex;
  static inline Buffer* s_pbuffers = nullptr;
  static inline thread_local Buffer* t_pbuffer = nullptr;
};

}  // namespace peer
