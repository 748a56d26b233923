// drv_cdrvtwaindirect_arena.h: the memory of the task trees' nodes and of
// their reply writers' texts. They live in a region the process keeps from
// task to task, one after the other in the order they are made: a task's
// tree and texts lie in the same few blocks whatever the heap holds after
// the host's own work, and they are written and read back in order. The
// region starts again at its beginning once everything taken from it is
// given back (a task's tree and texts go with its processor). Any thread; a
// lock guards the region.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "os_coslog.h"

namespace swordarena {

// Room for one node or text of a_sizet bytes, aligned for any node; null
// when no memory can be had (or a_sizet is over a block of the region, 64 KiB).
void* Take(size_t a_sizet);
// A node's or text's room goes back (a node's destructor has run).
void Give(void* a_pv);

}  // namespace swordarena

// Makes a node of class T in the region, traced and failing as OSMEMNEW
// does; null when no memory can be had.
template <class T, class... Args>
T* SwordNewAt(const char* a_szFile, int a_iLine, const char* a_szName, Args&&... a_args) {
  void* pv = swordarena::Take(sizeof(T));
  if (!pv) {
    OSLOGAT(a_szFile, a_iLine, OS_LOG_ERROR, "OsMemNew failed...");
    return nullptr;
  }
  T* pt = new (pv) T(std::forward<Args>(a_args)...);
  OSLOGAT(a_szFile, a_iLine, OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)pt, (int)sizeof(T), a_szName);
  return pt;
}

// Ends a node made by SwordNewAt and sets the pointer to null, traced as
// OSMEMDELETE does; a null pointer does nothing.
template <class T>
void SwordDeleteAt(const char* a_szFile, int a_iLine, T*& a_pt) {
  if (!a_pt) return;
  OSLOGAT(a_szFile, a_iLine, OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)a_pt);
  a_pt->~T();
  swordarena::Give(a_pt);
  a_pt = nullptr;
}

#define SWORDNEW(T, ...) SwordNewAt<T>(__FILE__, __LINE__, #T, ##__VA_ARGS__)
#define SWORDDELETE(p) SwordDeleteAt(__FILE__, __LINE__, (p))
