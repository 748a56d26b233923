// db_cdbjournal.h: the journal of a transaction's own changes to the
// settings that the database's restore leaves alone (the meters and the
// device state, which the device moves too): which of them the
// transaction's thread stored, so that a refused transaction gives exactly
// those back their remembered values.
#pragma once

class CDbDatum;

class CDbJournal {
 public:
  // Starts noting on the calling thread (a journal left open there is
  // forgotten first) and copies the current lists and ranges of the meters
  // and the device state. No lock: the notes belong to the thread.
  static void Begin();
  // Notes a meter or device-state object that the calling thread stores
  // while its journal is open; nothing otherwise. Cheap when none is open.
  static void Note(CDbDatum* a_pdbdatum);
  // Ends the calling thread's journal: puts back each copied list and range
  // that changed, then restores each noted object that is still in its slot
  // (CDbDatum::Restore: its remembered value stored again, so its set
  // callback tells the device).
  static void Undo();
  // Ends the calling thread's journal, forgetting the notes.
  static void End();
};
