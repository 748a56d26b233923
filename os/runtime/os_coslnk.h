// os_coslnk.h: locked lists of fixed-size items held by value.
//
// A COsLnk keeps copies of items in slots carved from chunks of tracked
// memory and guards them with one spin lock (not recursive). Find and walk
// operations return with the lock held so the caller can read or change the
// items in place; the caller then calls Unlock. Items never move while they
// are in the list, so an address obtained under the lock stays valid until
// that item is removed or the list is destroyed.
//
// While a thread holds the lock, the operations it calls on the same list
// must be given lock false (AddAndLock, GetFirstAndLock, Remove) or be ones
// that take no lock (GetNext, AddAndLock with an after item or new head).
// FindAndLock, IsEmpty, Add and the destructor always take the lock.
#pragma once

#include "os_def.h"

// Compares one item with a key over the item size; 0 means equal.
typedef int (*OsLnkCompare)(const void* a_pvItem, const void* a_pvKey, unsigned long a_ulSize);

// Default comparison: -999 when either pointer is null; otherwise the bytes
// compared unsigned, -1/0/1 at the first difference (0 for size 0).
int OsLnkCompareCallback(const void* a_pvItem, const void* a_pvKey, unsigned long a_ulSize);

class COsLnkImpl;

class COsLnk {
 public:
  // Makes an empty list of items of a_u32ItemSize bytes, a_u32ItemsPerChunk
  // slots per chunk; a null compare function means OsLnkCompareCallback.
  // A size or count of 0 leaves an unusable list (adds return null/false).
  // Allocates no chunk yet; lock free on return.
  COsLnk(unsigned int a_u32ItemSize, unsigned int a_u32ItemsPerChunk, OsLnkCompare a_pfnCompare = nullptr);

  // Takes the lock, releases every chunk. Items are not looked at.
  ~COsLnk();

  // Copies a_pvItem (null: a zeroed item) into the lowest free slot and links
  // it at the end, after a_pvAfterItem (at the end when that is not in the
  // list) or, with a_blNewHead, in front of the head. Returns the new item's
  // address, null when no memory. Takes the lock only when a_blLock is true
  // and neither an after item nor a_blNewHead is given, and then returns
  // holding it (also on failure); otherwise the caller holds the lock.
  void* AddAndLock(const void* a_pvItem, const void* a_pvAfterItem, bool a_blLock, bool a_blNewHead);

  // AddAndLock with lock true, then releases the lock unconditionally.
  // True when the item was added. Blocks on the lock.
  bool Add(const void* a_pvItem, const void* a_pvAfterItem = nullptr, bool a_blNewHead = false);

  // First item or null. With a_blLock the lock is taken (and held on return,
  // also for an empty list: call Unlock). Records the caller as the owner.
  // A null/empty function or file name or a line of 0 returns null and takes
  // no lock. With a_blLock false and a_blMustBeLocked true a free lock is
  // logged as a caller error.
  void* GetFirstAndLock(const char* a_szFunction, const char* a_szFile, int a_iLine, bool a_blLock,
                        bool a_blMustBeLocked);

  // The item after a_pvItem, null at the end or for null. Takes no lock: the
  // caller holds it. a_pvItem must be an item of this list.
  void* GetNext(const void* a_pvItem);

  // Takes the lock and returns the first item equal to a_pvKey (compare
  // function == 0) holding the lock; null with the lock released when none.
  void* FindAndLock(const char* a_szFunction, const char* a_szFile, int a_iLine, const void* a_pvKey);

  // With a_blAll, empties the list (chunks kept). Otherwise removes the first
  // item equal to a_pvKey and gives back a free chunk when the others have
  // 3 free slots or more. With a_blLock the lock is taken and released here;
  // otherwise the caller holds it.
  void Remove(const void* a_pvKey, bool a_blAll, bool a_blLock);

  // Clears the owner record and releases the lock, whoever holds it.
  void Unlock();

  // True when the list holds no item (true also without private state).
  // Takes and releases the lock.
  bool IsEmpty();

 private:
  COsLnk(const COsLnk&) = delete;
  COsLnk& operator=(const COsLnk&) = delete;

  COsLnkImpl* m_poslnkimpl;
};
