// os_folderorder.h: the order in which a folder lists its entries, for tests
// that need one entry listed before another.
#pragma once

#include <dirent.h>

#include <string>

namespace testsupport {

// Whether the folder lists (readdir's order) an entry whose name starts
// with a_strPrefix before the entry a_strName.
inline bool ListedBefore(const std::string& a_strFolder, const std::string& a_strPrefix,
                         const std::string& a_strName) {
  bool blBefore = false;
  if (DIR* pdir = opendir(a_strFolder.c_str())) {
    while (const struct dirent* pdirent = readdir(pdir)) {
      if (a_strName == pdirent->d_name) break;
      if (std::string(pdirent->d_name).compare(0, a_strPrefix.size(), a_strPrefix) == 0) blBefore = true;
    }
    closedir(pdir);
  }
  return blBefore;
}

}  // namespace testsupport
