// drv_cdbc.h: the database compiler (CDbc). It turns the XML sources
// "database.dbc", "labels.dbc" and "lookup.dbc" of a source folder into
// "database.bintag", "labels.bintag" and "lookup.bintag" in a destination
// folder, with the names of the settings vocabulary read from the headers
// "db_def.h" and "os_coslocale.h" of an include folder.
//
// One object serves one task on one thread and takes no lock. Nothing of one
// object carries over into another. Failures are logged (levels 1 and 64);
// unknown names print "Unrecognized ..." on standard output and compile to 0.
#pragma once

#include "os_def.h"

class CDbcImpl;

class CDbc {
 public:
  // Zeroed state. A failed allocation leaves an object whose every method
  // fails (OS_STS_NOMEMORY, or the fail reply).
  CDbc();
  ~CDbc();
  CDbc(const CDbc&) = delete;
  CDbc& operator=(const CDbc&) = delete;

  // Runs ParseTask, Validate, LoadLookupTable and Compile, each only after the
  // previous one succeeded. Returns the static text "<status>success</status>"
  // or "<status>fail</status>". Blocks on file I/O.
  const char* DbcEntry(const char* a_szTask);

  // Reads <include>, <source>, <destination>, <target> and <oslib> of the
  // task. OS_STS_SUCCESS; OS_STS_FAIL on a task that does not load, or when
  // source, destination or target is missing. An empty include folder becomes
  // the source folder.
  EOSSTS ParseTask(const char* a_szTask);

  // Decides what to compile for the target ("component": labels and lookup;
  // "product": database, with labels and lookup from the sources or, when a
  // source is missing, from the running binary's LABELS/LOOKUP resources).
  // OS_STS_SUCCESS; OS_STS_FAIL on a missing source or an unknown target.
  EOSSTS Validate();

  // Builds the symbol table: the keywords, the "OS_LANGUAGE_" names of
  // os_coslocale.h and the names of db_def.h (both from the include folder;
  // the headers are read only when the database or lookup is compiled).
  // OS_STS_SUCCESS; OS_STS_FAIL on a missing, unreadable or empty header, an
  // unknown language name or a full table; OS_STS_NOMEMORY.
  EOSSTS LoadLookupTable();

  // Value of a symbol (exact, case-sensitive, first match in table order),
  // or -1 when it is not there (logged).
  long LookupString(const char* a_szName);

  // Runs the database, labels and lookup steps chosen by Validate, in this
  // order; the status of the first that fails, else OS_STS_SUCCESS. Each step
  // writes its file in the destination folder (never through a link).
  EOSSTS Compile();
  EOSSTS CompileDatabase();
  EOSSTS CompileLanguage();
  EOSSTS CompileLookup();

 private:
  CDbcImpl* m_pimpl;
};
