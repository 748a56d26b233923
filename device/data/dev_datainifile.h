// dev_datainifile.h: one .ini file of a sibling component, read whole,
// changed in memory and written back to a temporary name that is renamed
// over it (readers never see a cut file). Sections and keys are matched
// without regard to case; lines keep their order.
#pragma once

#include <string>
#include <vector>

class DevDataIniFile {
 public:
  // Reads the file through its folder held by the chain of trust (a missing
  // one starts empty, and so does one that is no trusted file, logged once:
  // it is replaced, never read). Ok() is false when it exists but cannot be
  // read.
  explicit DevDataIniFile(const std::string& a_strPath);
  bool Ok() const;
  bool Exists() const;
  // The key's value; false ("" out) when the key is not there.
  bool Get(const char* a_szSection, const char* a_szKey, std::string* a_pstr) const;
  // Sets the key (the section and key added when missing). False for a
  // section, key or value holding CR or LF, or a section holding ']', or a
  // key holding '=' (such text could add lines of its own).
  bool Set(const char* a_szSection, const char* a_szKey, const char* a_szValue);
  // Removes the key's lines (in every section of that name; nothing when absent).
  void Delete(const char* a_szSection, const char* a_szKey);
  // Writes the file back when it was changed (its folder must exist and
  // pass the chain of trust); false when that failed.
  bool Flush();

 private:
  int Find(const char* a_szSection, const char* a_szKey, int* a_piSectionEnd) const;
  std::string m_strPath;
  std::vector<std::string> m_vstrLine;
  bool m_blOk;
  bool m_blExists;
  bool m_blDirty;
};
