// db_profiletext_impl.h: helpers the profile sources share: a profile text
// read whole from its file, the bin elements of a setting, the accessible
// test and the profile store.
#pragma once

#include "db_profileini.h"  // DbProfileNameOf
#include <cstddef>

#include "db_types.h"

class CDbDatum;
class COsXml;

// A file's text, read whole (zero-terminated), freed with the object.
class DbProfileText {
 public:
  DbProfileText() = default;
  ~DbProfileText();
  DbProfileText(const DbProfileText&) = delete;
  DbProfileText& operator=(const DbProfileText&) = delete;
  // Reads a file a caller named, opened once in its folder (no link another
  // user may have planted is followed): false when it cannot be read. a_sizetLimit > 0: the text is that many bytes, and a
  // file shorter than that is refused.
  bool Read(const char* a_szPath, size_t a_sizetLimit = 0);
  // Reads a profile file of the profile folders as DbProfileOpenFile opens
  // it (no link, only root's or this user's): false when it cannot be read.
  bool ReadProfile(const char* a_szPath);
  // Takes a copy of a_sizet bytes as the text: false (the text empty) when
  // no memory can be had.
  bool Assign(const char* a_pb, size_t a_sizet);
  const char* Text() const { return m_sz; }
  size_t Size() const { return m_sizet; }
  // Whether one of the first four bytes is '<'.
  bool IsXml() const;
  // The text past a byte-order mark (first byte 0xEF: three bytes), and its size.
  const char* Body() const;
  size_t BodySize() const;
  void Free();

 private:
  // Reads the whole file open at a_iFd into the text.
  bool ReadWhole(int a_iFd);
  char* m_sz = nullptr;
  size_t m_sizet = 0;
};

// A bin element's setting position: "m" is bin 1 of window 0; "fb", "rb",
// "fc", "rc" are bins 2-5 of the window given by the decimal number after
// them. False for any other name or a window outside 0-10.
bool DbProfileBinOf(const char* a_szName, int* a_piWindow, int* a_piBin);
// The element name of a bin (2-5) and window ("fb00"), or "m" for bin 1.
void DbProfileBinName(int a_iWindow, int a_iBin, char* a_szOut, size_t a_sizetOut);
// Access neither undefined, read-only nor read-only hidden.
bool DbProfileIsAccessible(const CDbDatum* a_p);
// A profile store: the current value becomes the previous one, the value
// the current and profile ones; no callback, no mark.
void DbProfileStoreLong(CDbDatum* a_p, int a_iValue);
void DbProfileStoreString(CDbDatum* a_p, const char* a_szText);
// Moves the parser to the first child of the current node named a_szName
// (true); false leaves it on some child (callers push and pop around it).
bool DbProfileFindChild(COsXml* a_posxml, const char* a_szName);
// The current element's name ("" when it cannot be read).
void DbProfileNodeName(COsXml* a_posxml, char* a_szName, int a_iSize);
