// os_coslog_recent.h: the lines a log writer (os_coslog.cpp) wrote last,
// each with the moment its write returned, so that the lines that went into
// a log file after it was removed can be written again into the file made
// at its name: the writer learns of a removal from its watch, a moment
// after, and asks the file system nothing at a line.
#pragma once

#include <cstddef>
#include <cstdint>

class COsLogRecent {
 public:
  // Keeps a line (a_sizet bytes) written at a_i64Ns (ns of the real-time
  // clock), dropping the oldest lines for room; a line longer than the room
  // drops them all and is not kept.
  void Keep(const char* a_pch, size_t a_sizet, int64_t a_i64Ns);
  // Copies the kept lines written at a_i64Ns or later, oldest first, into
  // a_pch (a_sizetRoom bytes; the newest that fit), forgets every kept line,
  // and answers the bytes copied.
  size_t TakeSince(int64_t a_i64Ns, char* a_pch, size_t a_sizetRoom);

  static constexpr size_t kRoom = 65536;

 private:
  // Lines one after another, each after its moment and length; wraps.
  struct Head {
    int64_t i64Ns;
    uint32_t u32Length;
  };
  void Put(const void* a_pv, size_t a_sizet);
  void Get(uint64_t a_u64At, void* a_pv, size_t a_sizet) const;
  char m_ach[kRoom];
  uint64_t m_u64End = 0;    // bytes kept since the start
  uint64_t m_u64Begin = 0;  // where the oldest kept line begins
};
