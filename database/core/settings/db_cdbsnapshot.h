// db_cdbsnapshot.h: a copy of the setting table's changeable state (values,
// access, current lists and ranges, change marks), taken before a
// transaction and put back when the transaction is refused, instead of
// replaying the profile and restoring the values one by one; or taken once
// after a reset and put back for each later reset that would reach the
// same state (following the table's stores, so that only what changed
// since is put back).
#pragma once

#include <cstddef>

class CDbSnapshotImpl;

class CDbSnapshot {
 public:
  CDbSnapshot();
  ~CDbSnapshot();
  CDbSnapshot(const CDbSnapshot&) = delete;
  CDbSnapshot& operator=(const CDbSnapshot&) = delete;

  // Copies the state of every setting object of the table, except the
  // meters and the device state (which the device moves), and the change
  // marks. False (logged) when there is no table or no memory; the copy is
  // then empty.
  bool Take();
  // The copy made as the table is stored instead: nothing is copied now
  // but the notification marks; from now on the calling thread's first
  // store of each object copies that object as it was (the meters' and the
  // device state's current values too), and RestoreKeeping puts back the
  // objects stored since. Until Clear or another copy's following. False
  // (logged) when there is no table or no memory.
  bool TakeOnStore();
  // Whether Take (or TakeOnStore) made a copy that Restore can put back.
  bool IsTaken() const;
  // From now on notes which objects the calling thread stores, so that
  // RestoreKeeping puts back those alone; it puts back everything when a
  // store was not noted (another thread's, another copy following since,
  // too many) and follows again from there. Until Clear.
  void FollowChanges();
  // Puts back what Take copied, without the settings' rules or callbacks,
  // and forgets the copy.
  void Restore();
  // The same, keeping the copy for another time.
  void RestoreKeeping();
  // True while every object Take left out (the meters and the device state)
  // is still in its slot with the current value it had then: only then does
  // a reset reach the state the copy holds.
  bool LeftOutUnchanged() const;
  // Whether RestoreKeeping would put the table back where the copy holds
  // it: LeftOutUnchanged, and for a copy made as the table is stored, every
  // store since followed (none on another thread, none of an object's
  // place, no left-out object stored elsewhere).
  bool Restorable() const;
  // Forgets the copy.
  void Clear();

 private:
  CDbSnapshotImpl* m_pdbsnapshotimpl;
};
