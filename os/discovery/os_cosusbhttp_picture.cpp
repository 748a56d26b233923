// os_cosusbhttp_picture.cpp: reading a picture for the scanner's panel.
#include "os_cosusbhttp_picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <strings.h>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_fs.h"

namespace {

// The picture kinds: file name endings and the first bytes.
struct PictureKind {
  const char* szEndings;  // "|"-separated, compared ignoring case
  const char* szMagic;
  size_t sizetMagic;
  bool blPng;
};
const PictureKind s_apicturekind[] = {
    {".png", "\x89PNG\r\n\x1a\n", 8, true},
    {".jpg|.jpeg", "\xFF\xD8\xFF", 3, false},
    {".bmp", "BM", 2, false},
};

// Walks the list one ending at a time and compares each with the tail of the path. For "a.JPEG"
// against ".jpg|.jpeg", the tail "JPEG" fails the first ending, p steps past the bar, and the five
// characters ".JPEG" match the second.
bool EndsWithAny(const char* a_szPath, const char* a_szEndings) {
  const size_t n = strlen(a_szPath);
  const char* p = a_szEndings;
  while (*p) {
    const char* q = strchr(p, '|');
    const size_t m = q ? (size_t)(q - p) : strlen(p);
    if (n >= m && !strncasecmp(a_szPath + n - m, p, m)) return true;
    p += m + (q ? 1 : 0);
  }
  return false;
}

}  // namespace

// On success the caller owns the returned block and must release it with OSMEMFREE. On failure the
// result is null and the byte count stays 0.
uint8_t* OsUsbHttpPictureRead(const char* a_szPath, bool a_blPngOnly, bool a_blQuiet, size_t* a_psizetBytes) {
  *a_psizetBytes = 0;
  if (!a_szPath || !a_szPath[0]) return nullptr;
  const PictureKind* pkind = nullptr;
  for (const PictureKind& k : s_apicturekind)
    if ((k.blPng || !a_blPngOnly) && EndsWithAny(a_szPath, k.szEndings)) pkind = &k;
  // Only read, and every byte checked: the picture may lie in a folder that
  // fails the chain of trust, but is then taken only with one name.
  OsFsCallerDir dir;
  // A path without an accepted ending keeps iFd at -1, so no folder is opened for it. A result of
  // 0 here means that dir.iDir is open, not that a file is; the next step replaces it with the
  // real descriptor.
  int iFd = pkind ? OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK | OS_FSDIR_UNTRUSTEDOK, &dir) : -1;
  if (iFd == 0) {
    iFd = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, dir.blTrusted ? 0u : OS_FSFILE_ONELINK);
    close(dir.iDir);
  }
  struct stat st;
  // The checks look at the opened descriptor rather than the path, so they hold for the very file
  // that is read below. The sign of st_size is tested before the cast, as a negative size would
  // turn into a huge one.
  if (iFd < 0 || fstat(iFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      (size_t)st.st_size > kOsUsbHttpPictureMax) {
    if (iFd >= 0) close(iFd);
    if (!a_blQuiet) OSLOG(OS_LOG_ERROR, "event>>> picture left out (no image file, or too large)...<%s>", a_szPath);
    return nullptr;
  }
  const size_t sizetFile = (size_t)st.st_size;
  uint8_t* puch = (uint8_t*)OSMEMALLOC(sizetFile, "picture");
  size_t sizetRead = 0;
  // A read may return fewer bytes than asked for, so it is repeated until the size from fstat is
  // reached. An error or an early end leaves sizetRead short, which the test below rejects.
  while (puch && sizetRead < sizetFile) {
    const ssize_t s = read(iFd, puch + sizetRead, sizetFile - sizetRead);
    if (s <= 0) break;
    sizetRead += (size_t)s;
  }
  close(iFd);
  // The length test must precede memcmp: a .png of 5 bytes would otherwise be compared over 8. An
  // open descriptor implies that pkind was found, so it is not null here.
  if (puch && sizetRead == sizetFile && sizetFile >= pkind->sizetMagic &&
      !memcmp(puch, pkind->szMagic, pkind->sizetMagic)) {
    *a_psizetBytes = sizetFile;
    return puch;
  }
  if (!a_blQuiet) OSLOG(OS_LOG_ERROR, "event>>> picture left out (not a png, jpeg or bmp image)...<%s>", a_szPath);
  OSMEMFREE(puch);
  return nullptr;
}

char* OsUsbHttpPictureBase64(const char* a_szPath, bool a_blPngOnly, bool a_blQuiet) {
  size_t sizetFile = 0;
  uint8_t* puch = OsUsbHttpPictureRead(a_szPath, a_blPngOnly, a_blQuiet, &sizetFile);
  if (!puch) return nullptr;
  // Four characters for every three bytes, and the terminator.
  const size_t sizetText = (sizetFile + 2) / 3 * 4 + 1;
  // A file of 4 bytes gives (4 + 2) / 3 * 4 + 1 = 9: two groups of four characters and the
  // terminator.
  char* szBase64 = (char*)OSMEMALLOC(sizetText, "picturebase64");
  int iText = 0;
  if (szBase64 &&
      COsMem::ConvertToBase64(szBase64, (int)sizetText, &iText, puch, (int)sizetFile, false) != OS_STS_SUCCESS) {
    OSMEMFREE(szBase64);
    szBase64 = nullptr;
  }
  OSMEMFREE(puch);
  return szBase64;
}
