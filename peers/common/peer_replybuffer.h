// peer_replybuffer.h: per-thread reply buffers for a stand-in library whose
// replies stay valid until the calling thread's next call. A thread's buffer
// is freed when the thread ends, so threads that come and go leave nothing
// behind. Each library includes this once (its own copies of the statics,
// hidden visibility) and calls FreeAll when it is unloaded.
#pragma once

#include <cstdlib>
#include <mutex>

namespace peer {

template <size_t BYTES>
class ReplyBuffers {
 public:
  // The calling thread's buffer of BYTES bytes; null without memory.
  static char* Get() {
    Holder& holder = t_holder;
    if (holder.m_pbuffer) return holder.m_pbuffer->m_sz;
    Buffer* pbuffer = (Buffer*)calloc(1, sizeof(Buffer));
    if (!pbuffer) return nullptr;
    std::lock_guard<std::mutex> lock(s_mutex);
    pbuffer->m_pnext = s_pbuffers;
    s_pbuffers = pbuffer;
    holder.m_pbuffer = pbuffer;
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
  }

 private:
  struct Buffer {
    char m_sz[BYTES];
    Buffer* m_pnext;
  };
  // Frees a thread's buffer when the thread ends, unless FreeAll has.
  struct Holder {
    Buffer* m_pbuffer = nullptr;
    ~Holder() {
      std::lock_guard<std::mutex> lock(s_mutex);
      for (Buffer** ppbuffer = &s_pbuffers; *ppbuffer; ppbuffer = &(*ppbuffer)->m_pnext) {
        if (*ppbuffer != m_pbuffer) continue;
        *ppbuffer = m_pbuffer->m_pnext;
        free(m_pbuffer);
        break;
      }
      m_pbuffer = nullptr;
    }
  };
  static inline std::mutex s_mutex;
  static inline Buffer* s_pbuffers = nullptr;
  static inline thread_local Holder t_holder;
};

}  // namespace peer
