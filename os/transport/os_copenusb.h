// os_copenusb.h: COpenUsb, the binding of the OpenUSB library (libopenusb),
// which the transport loads at run time rather than links: where it is
// looked for, the names bound, and the C interface the transport calls.
#pragma once

#include <cstdint>

#include "os_copenusb_records.h"
#include "os_cosusb_types.h"

// The library record: the dlopen handle, the OpenUSB handle from
// openusb_init (0 when initialisation failed) and one pointer per name, in
// the order of the full name table (the two legacy names included). A name
// the library lacks, or one not bound, leaves its pointer null.
struct COpenUsbRecord {
  void* pvLibrary;
  uint64_t u64Handle;
  void* apv[48];
};

class COpenUsb {
 public:
  // Finds, loads, binds and initialises the library (see the .cpp for the
  // order of the candidates). Without a usable library the record stays
  // zero; IsInitialised then answers false.
  COpenUsb();
  // Ends the library's use (debug off, fini), closes it, zeroes the record.
  ~COpenUsb();
  COpenUsb(const COpenUsb&) = delete;
  COpenUsb& operator=(const COpenUsb&) = delete;

  bool IsInitialised() const { return m_record.pvLibrary && m_record.u64Handle; }
  uint64_t Handle() const { return m_record.u64Handle; }
  // The bound function of a name, or null (not bound, or no library).
  void* Function(const char* a_szName) const;
  // The file that was loaded ("" when none).
  const char* Path() const { return m_szPath; }
  // How many names were bound.
  int Bound() const;

  // The names in binding order; 46, or 48 with ForceUsbReset32 (the two
  // legacy names after openusb_reset).
  static int Names(bool a_blReset32, const char** a_aszNames, int a_iNames);

 private:
  bool TryLoad(const char* a_szPath, bool a_blMustExist);

  COpenUsbRecord m_record;
  bool m_blReset32;
  char m_szPath[512];
};

// A candidate library is loaded only when the file and its folder belong to
// root or to this user and neither is writable by group or others, the file
// has one name and the folders above it pass the chain of trust (os_fs.h):
// nobody else can swap the code this process runs.
bool OpenUsbCandidateIsSafe(const char* a_szPath);
