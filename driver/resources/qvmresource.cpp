// qvmresource: build tool that writes named entries into the resource
// directory of a binary and moves the area into its ELF section.
//   qvmresource BINARY NAME=FILE [NAME=FILE ...]
// Each FILE's bytes become entry NAME; the area is then placed in the
// section (objcopy, run without a shell). Exit 0 on success.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fstream>
#include <iterator>

#include "os_cosresource.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s BINARY NAME=FILE [NAME=FILE ...]\n", argv[0]);
    return 2;
  }
  COsResource osresource;
  for (int i = 2; i < argc; i++) {
    const char* szEq = strchr(argv[i], '=');
    if (!szEq || szEq == argv[i]) {
      fprintf(stderr, "qvmresource: not NAME=FILE: %s\n", argv[i]);
      return 2;
    }
    std::string name(argv[i], (size_t)(szEq - argv[i]));
    std::ifstream in(szEq + 1, std::ios::binary);
    if (!in) {
      fprintf(stderr, "qvmresource: cannot read %s\n", szEq + 1);
      return 1;
    }
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) {
      fprintf(stderr, "qvmresource: empty entry %s\n", name.c_str());
      return 1;
    }
    EOSSTS eossts = osresource.Update(argv[1], name.c_str(), OS_RESOURCETYPE_DATA, data.size(), data.data(), 0,
                                      nullptr, false, false);
    if (eossts != OS_STS_SUCCESS) {
      fprintf(stderr, "qvmresource: writing %s into %s failed (%d)\n", name.c_str(), argv[1], (int)eossts);
      return 1;
    }
  }
  EOSSTS eossts = osresource.Update(argv[1], "", OS_RESOURCETYPE_DATA, 0, nullptr, 0, nullptr, true, false);
  if (eossts != OS_STS_SUCCESS) {
    fprintf(stderr, "qvmresource: moving the area of %s into its section failed (%d)\n", argv[1], (int)eossts);
    return 1;
  }
  return 0;
}
