// db_profiletext.cpp: helpers the profile sources share (see
// db_profiletext_impl.h).
#include "db_profiletext_impl.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db_cdbdatum.h"
#include "db_profilefolder.h"
#include "os_cosfile_fd.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosxml.h"
#include "os_fs.h"

DbProfileText::~DbProfileText() { Free(); }

void DbProfileText::Free() {
  OSMEMFREE(m_sz);
  m_sz = nullptr;
  m_sizet = 0;
}

namespace {

// A caller's file, opened once as its name stands (no link another user may
// have planted is followed; read through that descriptor only): its folder
// held by the chain of trust, or where that fails reached without following
// a link; where others may make names there, a file with a second name is
// refused. The descriptor, or -1.
int OpenCallersFile(const char* a_szPath) {
  OsFsCallerDir dir;
  if (OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK | OS_FSDIR_UNTRUSTEDOK, &dir) != 0) return -1;
  struct stat st;
  const bool blShared = !dir.blTrusted || OsFsStatAt(dir.iDir, nullptr, &st) != 0 || (st.st_mode & 022) != 0;
  const int iFd = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, blShared ? OS_FSFILE_ONELINK : 0);
  close(dir.iDir);
  return iFd < 0 ? -1 : iFd;
}

}  // namespace

bool DbProfileText::Read(const char* a_szPath, size_t a_sizetLimit) {
  Free();
  if (!a_szPath || !a_szPath[0]) return false;
  const int iFd = OpenCallersFile(a_szPath);
  if (iFd < 0) return false;
  const bool blRead = ReadWhole(iFd);
  close(iFd);
  if (!blRead) return false;
  if (a_sizetLimit) {
    // A size larger than the file would reach past its end.
    if (a_sizetLimit > m_sizet) {
      Free();
      return false;
    }
    m_sizet = a_sizetLimit;
    m_sz[m_sizet] = 0;
  }
  return true;
}

bool DbProfileText::ReadProfile(const char* a_szPath) {
  Free();
  const int iFd = DbProfileOpenFile(a_szPath);
  if (iFd < 0) return false;
  const bool blRead = ReadWhole(iFd);
  close(iFd);
  return blRead;
}

namespace {

// The largest profile text read: a profile is generated in a task of
// DB_PROFILE_SAVETASKSIZE (64 KiB) bytes, and older INI profiles and the
// data files callers apply are of that order. A larger file (another
// user's, in a folder he writes, or one a package brought) is refused
// unread.
constexpr size_t kProfileTextMax = 4u * 1024u * 1024u;

}  // namespace

bool DbProfileText::ReadWhole(int a_iFd) {
  std::string str;
  if (!OsFileReadBounded(a_iFd, kProfileTextMax, &str)) {
    if (errno == EFBIG)
      OSLOG(OS_LOG_ERROR, "Profile file too large, not read (at most %u bytes)...", (unsigned)kProfileTextMax);
    return false;
  }
  return Assign(str.data(), str.size());
}

bool DbProfileText::Assign(const char* a_pb, size_t a_sizet) {
  Free();
  m_sz = static_cast<char*>(OSMEMALLOC(a_sizet + 1, "profile"));
  if (!m_sz) return false;
  memcpy(m_sz, a_pb, a_sizet);
  m_sz[a_sizet] = '\0';
  m_sizet = a_sizet;
  return true;
}

bool DbProfileText::IsXml() const {
  for (size_t i = 0; i < 4 && i < m_sizet; i++)
    if (m_sz[i] == '<') return true;
  return false;
}

const char* DbProfileText::Body() const {
  return m_sizet >= 3 && (unsigned char)m_sz[0] == 0xEF ? m_sz + 3 : m_sz;
}
size_t DbProfileText::BodySize() const { return m_sizet - (size_t)(Body() - m_sz); }

bool DbProfileBinOf(const char* a_szName, int* a_piWindow, int* a_piBin) {
  if (a_szName[0] == 'm') {
    *a_piWindow = 0;
    *a_piBin = DB_BIN_MACHINE;
    return true;
  }
  static const char* const s_aszBin[] = {"fb", "rb", "fc", "rc"};
  for (int i = 0; i < 4; i++) {
    if (strncmp(a_szName, s_aszBin[i], 2)) continue;
    // The window is the decimal number after the two letters; none reads as 0.
    const char* sz = a_szName + 2;
    long lWindow = 0;
    for (; *sz >= '0' && *sz <= '9' && lWindow <= 10; sz++) lWindow = lWindow * 10 + (*sz - '0');
    if (lWindow > 10) return false;
    *a_piWindow = (int)lWindow;
    *a_piBin = DB_BIN_BITONAL_FRONT + i;
    return true;
  }
  return false;
}

void DbProfileBinName(int a_iWindow, int a_iBin, char* a_szOut, size_t a_sizetOut) {
  static const char* const s_aszBin[] = {"fb", "rb", "fc", "rc"};
  if (a_iBin < DB_BIN_BITONAL_FRONT || a_iBin > DB_BIN_COLOR_REAR) {
    snprintf(a_szOut, a_sizetOut, "m");
    return;
  }
  snprintf(a_szOut, a_sizetOut, "%s%02d", s_aszBin[a_iBin - DB_BIN_BITONAL_FRONT], a_iWindow);
}

const char* DbProfileNameOf(const char* a_szPath) {
  if (!a_szPath) return "";
  const char* sz = a_szPath;
  for (const char* p = a_szPath; *p; p++)
    if (*p == '/' || *p == '\\') sz = p + 1;
  return sz;
}

bool DbProfileIsAccessible(const CDbDatum* a_p) {
  const EDBACCESS e = a_p->GetAccess();
  return e != DB_ACCESS_UNDEFINED && e != DB_ACCESS_READONLY && e != DB_ACCESS_READONLYHIDDEN;
}

void DbProfileStoreLong(CDbDatum* a_p, int a_iValue) {
  a_p->CopyCurrentLong(a_iValue);
  a_p->SetProfileLong(a_iValue);
}

void DbProfileStoreString(CDbDatum* a_p, const char* a_szText) {
  a_p->CopyCurrentString(a_szText);
  a_p->UpdateProfilesString();
}

bool DbProfileFindChild(COsXml* a_posxml, const char* a_szName) {
  for (bool bl = a_posxml->NodeChild() == OS_STS_SUCCESS; bl; bl = a_posxml->NodeSibling() == OS_STS_SUCCESS) {
    char szName[64];
    DbProfileNodeName(a_posxml, szName, sizeof szName);
    if (!strcmp(szName, a_szName)) return true;
  }
  return false;
}

void DbProfileNodeName(COsXml* a_posxml, char* a_szName, int a_iSize) {
  if (a_posxml->NodeGetName(a_szName, a_iSize) != OS_STS_SUCCESS) a_szName[0] = 0;
}
