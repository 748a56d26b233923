// os_fs_fresh.cpp: a new file under a name nobody can foresee, made through
// the seam's exclusive open.
#include <errno.h>
#include <string.h>
#include <sys/random.h>

#include <string>

#include "os_fs.h"
#include "os_fs_impl.h"

// Appends six random letters to the prefix and lets OsFsOpenAt create that name, drawing again
// only while the name is taken; the caller's buffer holds the name only on success.
int OsFsOpenFreshAt(int a_iDir, const char* a_szPrefix, int a_iFlags, mode_t a_mode, char* a_szMade,
                    size_t a_sizetMade) {
  if (!a_szPrefix || !a_szMade || !a_sizetMade || !OsFsIsPlainName((std::string(a_szPrefix) + "X").c_str()))
    return -EINVAL;
  a_szMade[0] = '\0';
  // Room for the six letters and the closing NUL: a prefix of 4 needs a buffer of at least 11.
  if (strlen(a_szPrefix) + 6 >= a_sizetMade) return -ENAMETOOLONG;
  for (int i = 0; i < kOsFsFreshTries; i++) {
    unsigned long long ullRandom = 0;
    if (getrandom(&ullRandom, sizeof(ullRandom), 0) != (ssize_t)sizeof(ullRandom)) return -EIO;
    std::string strName = a_szPrefix;
    // Each round uses the remainder as the letter's index, then divides it away.
    for (int j = 0; j < 6; j++, ullRandom /= sizeof(kOsFsFreshLetters) - 1)
      strName += kOsFsFreshLetters[ullRandom % (sizeof(kOsFsFreshLetters) - 1)];
    const int iFd = OsFsOpenAt(a_iDir, strName.c_str(), a_iFlags, OS_FSFILE_NEW, a_mode);
    if (iFd == -EEXIST) continue;
    if (iFd >= 0) memcpy(a_szMade, strName.c_str(), strName.size() + 1);
    return iFd;
  }
  return -EEXIST;
}
