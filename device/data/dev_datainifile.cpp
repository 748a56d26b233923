// dev_datainifile.cpp: reading and rewriting a small .ini file whole.
#include "dev_datainifile.h"

#include <errno.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "os_coslog_refusal.h"
#include "os_fs.h"

namespace {

// Strips blanks and tabs at both ends only: "  a b" has b = 2 and e = 4, so three characters from
// index 2 are kept, "a b".
std::string Trim(const std::string& a_str) {
  const size_t b = a_str.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  const size_t e = a_str.find_last_not_of(" \t");
  return a_str.substr(b, e - b + 1);
}

// The section name of a "[name]" line; false for another line.
bool SectionOf(const std::string& a_strLine, std::string* a_pstr) {
  const std::string str = Trim(a_strLine);
  // The size test keeps a lone "[" or "]" out and makes the size - 2 below valid. "[ Main ]" gives
  // "Main", and "[]" is a section with an empty name.
  if (str.size() < 2 || str[0] != '[' || str.back() != ']') return false;
  *a_pstr = Trim(str.substr(1, str.size() - 2));
  return true;
}

bool IsOneLine(const char* a_sz) { return a_sz && !strpbrk(a_sz, "\r\n"); }

// A sibling component's settings file is a few kilobytes; a larger one is
// no such file.
constexpr size_t kIniFileMax = 4 * 1024 * 1024;

// The folder of the file a_strPath held through the chain of trust (its
// plain name into a_pcd): 0 or -errno, a refusal logged.
int OpenFolderOf(const std::string& a_strPath, OsFsCallerDir* a_pcd) {
  const int iRc = OsFsOpenCallerDir(a_strPath.c_str(), 0, a_pcd);
  if (iRc == -EACCES) OsTrustLogRefusal("settings file's folder not ours to trust, not used", a_strPath.c_str());
  return iRc;
}

}  // namespace

DevDataIniFile::DevDataIniFile(const std::string& a_strPath)
    : m_strPath(a_strPath), m_blOk(true), m_blExists(false), m_blDirty(false) {
  OsFsCallerDir cd;
  // Carries either the folder's or the file's result, so one set of tests below covers both.
  long lRc = OpenFolderOf(a_strPath, &cd);
  std::string str;
  if (lRc == 0) {
    // A file that fails the rule (another user's, with a second name) counts
    // as absent: it is replaced, never read.
    lRc = OsFsReadAt(cd.iDir, cd.szName, OS_FSFILE_TRUSTED, kIniFileMax, &str);
    if (lRc == -EACCES) OsTrustLogOnce("settings file not ours to trust, not read", "another user's, open to others or with a second name",
                     a_strPath.c_str());
    close(cd.iDir);
  }
  // Counts as an empty file with Ok() true, so a later Set and Flush can create or replace it.
  if (lRc == -ENOENT || lRc == -EACCES) return;
  if (lRc < 0) {
    // Any other failure, such as a file over the size limit, blocks Flush; otherwise the unread
    // content would be overwritten with only the new keys.
    m_blOk = false;
    return;
  }
  m_blExists = true;
  size_t at = 0;
  while (at < str.size()) {
    // A last line without a line end is still taken, and a final line end adds no empty line:
    // "a\nb\n" gives "a" and "b".
    size_t end = str.find('\n', at);
    if (end == std::string::npos) end = str.size();
    std::string strLine = str.substr(at, end - at);
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    m_vstrLine.push_back(strLine);
    at = end + 1;
  }
}

bool DevDataIniFile::Ok() const { return m_blOk; }

bool DevDataIniFile::Exists() const { return m_blExists; }

// Returns the index of the first matching line or -1, and through a_piSectionEnd the place where
// Set may insert a new key, -1 when the section is missing. For "[A]", "x=1", "", "[B]" and key y
// in A, the place goes from 1 to 2 and stays there, so y lands before the blank line.
int DevDataIniFile::Find(const char* a_szSection, const char* a_szKey, int* a_piSectionEnd) const {
  *a_piSectionEnd = -1;
  bool blIn = false;
  bool blFirstSection = false;
  std::string strSection;
  for (int i = 0; i < (int)m_vstrLine.size(); i++) {
    if (SectionOf(m_vstrLine[i], &strSection)) {
      // A section may stand more than once: every one is searched.
      blIn = strcasecmp(strSection.c_str(), a_szSection) == 0;
      // Only the first section of the name moves the insertion place; a repeated one finds it
      // already set.
      blFirstSection = blIn && *a_piSectionEnd < 0;
      if (blFirstSection) *a_piSectionEnd = i + 1;
      continue;
    }
    if (!blIn) continue;
    if (blFirstSection && !Trim(m_vstrLine[i]).empty()) *a_piSectionEnd = i + 1;
    // A line without '=' is no key, and ";x=1" has the key ";x", so it does not match x.
    const size_t sizetEq = m_vstrLine[i].find('=');
    if (sizetEq != std::string::npos && strcasecmp(Trim(m_vstrLine[i].substr(0, sizetEq)).c_str(), a_szKey) == 0)
      return i;
  }
  return -1;
}

bool DevDataIniFile::Get(const char* a_szSection, const char* a_szKey, std::string* a_pstr) const {
  a_pstr->clear();
  int iEnd = -1;
  // A found line is sure to hold '=', and the value starts after the first one: "a=b=c" gives
  // "b=c".
  const int i = Find(a_szSection, a_szKey, &iEnd);
  if (i < 0) return false;
  *a_pstr = Trim(m_vstrLine[i].substr(m_vstrLine[i].find('=') + 1));
  return true;
}

bool DevDataIniFile::Set(const char* a_szSection, const char* a_szKey, const char* a_szValue) {
  // The IsOneLine tests come first because they also refuse null, which strchr and the [0] reads
  // could not take.
  if (!IsOneLine(a_szSection) || !IsOneLine(a_szKey) || !IsOneLine(a_szValue) || strchr(a_szSection, ']') ||
      strchr(a_szKey, '=') || !a_szSection[0] || !a_szKey[0])
    return false;
  const std::string strLine = std::string(a_szKey) + "=" + a_szValue;
  int iEnd = -1;
  const int i = Find(a_szSection, a_szKey, &iEnd);
  if (i >= 0) {
    // An identical line leaves the file unmarked, so Flush does not rewrite it for nothing. A line
    // differing only in spacing or key case is replaced.
    if (m_vstrLine[i] == strLine) return true;
    m_vstrLine[i] = strLine;
  } else if (iEnd >= 0) {
    m_vstrLine.insert(m_vstrLine.begin() + iEnd, strLine);
  } else {
    m_vstrLine.push_back(std::string("[") + a_szSection + "]");
    m_vstrLine.push_back(strLine);
  }
  m_blDirty = true;
  return true;
}

void DevDataIniFile::Delete(const char* a_szSection, const char* a_szKey) {
  int iEnd = -1;
  // Searched anew after each erase because the indexes shift; every pass removes one line, so the
  // loop ends.
  for (int i = Find(a_szSection, a_szKey, &iEnd); i >= 0; i = Find(a_szSection, a_szKey, &iEnd)) {
    m_vstrLine.erase(m_vstrLine.begin() + i);
    m_blDirty = true;
  }
}

bool DevDataIniFile::Flush() {
  if (!m_blOk) return false;
  if (!m_blDirty) return true;
  std::string str;
  // Each line gets a plain LF, so a file read with CR LF ends is written back without the CRs.
  for (const std::string& strLine : m_vstrLine) str += strLine + "\n";
  OsFsCallerDir cd;
  if (OpenFolderOf(m_strPath, &cd) != 0) return false;
  const int iRc = OsFsReplaceAt(cd.iDir, cd.szName, str.data(), str.size());
  close(cd.iDir);
  if (iRc != 0) return false;
  // Cleared only after the replace succeeded, so a failed Flush can be tried again with the
  // changes still held.
  m_blDirty = false;
  m_blExists = true;
  return true;
}
