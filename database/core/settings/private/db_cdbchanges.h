// db_cdbchanges.h: which objects of the setting table were stored since a
// copy of the table (CDbSnapshot) began following them, so that the copy
// puts back those objects alone instead of the whole table. One follower
// at a time per process, on one thread; a store the list cannot name (on
// another thread, past its room, or moving an object to another slot)
// makes it incomplete, and the follower then puts back everything.
#pragma once

#include <cstddef>

class CDbDatum;

namespace dbchanges {

// Starts following for a_pvOwner on the calling thread with an empty,
// complete list (another owner stops being followed).
void Follow(const void* a_pvOwner);
// Follow, and from now on a_pfnSave(a_pvOwner, object) is called on the
// followed thread before the first store of each object since this call
// (once an object, Empty or not).
void FollowSaving(const void* a_pvOwner, void (*a_pfnSave)(const void* a_pvOwner, CDbDatum* a_pdbdatum));
// Stores of the meters and the device state (which copies leave out) made
// on other threads than the followed one while an owner was followed,
// since the process began.
unsigned long long LeftOutStores();
// Stops following when a_pvOwner is the one followed.
void Stop(const void* a_pvOwner);
// True while a_pvOwner is followed on the calling thread and every store
// since the list was last emptied is in it.
bool Complete(const void* a_pvOwner);
// An object stored since the list was last emptied (each once) and its
// place in the table (DbTableSlotIndex).
struct Stored {
  CDbDatum* p;
  int iSlot;
};
// The list and its length in *a_psizetCount; valid until the next store or
// Empty.
const Stored* List(size_t* a_psizetCount);
// Empties the list; a store it missed keeps it incomplete until the next
// Follow.
void Empty();

// Called by the setting objects for every store of a value, access, text,
// current list or range of an object at its place in the table (others are
// no copy's business), and for a change of an object's place.
void Note(const CDbDatum* a_pdbdatum);
void NotePlace();

}  // namespace dbchanges
