// os_coslog_recent.cpp: the lines a log writer wrote last, with their moments.
#include "os_coslog_recent.h"

#include <cstring>

// Lines are kept in a byte ring, each as a Head followed by its text. m_u64Begin and m_u64End are
// running positions, and their remainder by kRoom is the place in m_ach. Keep drops whole old
// records before it appends through Put, which checks no space itself; TakeSince reads through Get
// and then empties the ring.
void COsLogRecent::Put(const void* a_pv, size_t a_sizet) {
  const size_t sizetAt = (size_t)(m_u64End % kRoom), sizetFirst = a_sizet < kRoom - sizetAt ? a_sizet : kRoom - sizetAt;
  memcpy(m_ach + sizetAt, a_pv, sizetFirst);
  memcpy(m_ach, static_cast<const char*>(a_pv) + sizetFirst, a_sizet - sizetFirst);
  m_u64End += a_sizet;
}

void COsLogRecent::Get(uint64_t a_u64At, void* a_pv, size_t a_sizet) const {
  // A record may wrap: with 10 bytes left before the end of m_ach, a read of 16 takes 10 there and
  // 6 from the start.
  const size_t sizetAt = (size_t)(a_u64At % kRoom), sizetFirst = a_sizet < kRoom - sizetAt ? a_sizet : kRoom - sizetAt;
  memcpy(a_pv, m_ach + sizetAt, sizetFirst);
  memcpy(static_cast<char*>(a_pv) + sizetFirst, m_ach, a_sizet - sizetFirst);
}

void COsLogRecent::Keep(const char* a_pch, size_t a_sizet, int64_t a_i64Ns) {
  const size_t sizetRecord = sizeof(Head) + a_sizet;
  // Even an empty ring could not hold this record, and the loop below would run past m_u64End; the
  // lines already kept are dropped too.
  if (sizetRecord > kRoom) {
    m_u64Begin = m_u64End;
    return;
  }
  // The oldest lines make room: the kept ones stay whole.
  while (m_u64End + sizetRecord - m_u64Begin > kRoom) {
    Head head;
    Get(m_u64Begin, &head, sizeof head);
    m_u64Begin += sizeof head + head.u32Length;
  }
  const Head head{a_i64Ns, (uint32_t)a_sizet};
  Put(&head, sizeof head);
  Put(a_pch, a_sizet);
}

size_t COsLogRecent::TakeSince(int64_t a_i64Ns, char* a_pch, size_t a_sizetRoom) {
  // The first line kept from a_i64Ns on, then the newest lines that fit.
  uint64_t u64From = m_u64Begin;
  size_t sizetBytes = 0;
  for (uint64_t u64At = m_u64Begin; u64At < m_u64End;) {
    Head head;
    Get(u64At, &head, sizeof head);
    u64At += sizeof head + head.u32Length;
    // An older line restarts the selection behind it, so a newer line kept before it is left out
    // as well.
    if (head.i64Ns < a_i64Ns) {
      u64From = u64At;
      sizetBytes = 0;
    } else {
      sizetBytes += head.u32Length;
    }
  }
  size_t sizetDone = 0;
  for (uint64_t u64At = u64From; u64At < m_u64End;) {
    Head head;
    Get(u64At, &head, sizeof head);
    u64At += sizeof head;
    // Skips the oldest lines until the rest fits: 40, 50 and 30 bytes with room for 90 leave out
    // the 40 and copy 80.
    if (sizetBytes > a_sizetRoom) {
      sizetBytes -= head.u32Length;
    } else {
      Get(u64At, a_pch + sizetDone, head.u32Length);
      sizetDone += head.u32Length;
    }
    u64At += head.u32Length;
  }
  // Lines skipped for lack of room are gone too; no later call returns them.
  m_u64Begin = m_u64End;
  return sizetDone;
}
