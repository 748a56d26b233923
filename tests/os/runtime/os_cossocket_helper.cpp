// os_cossocket_helper: the client side of the two-process socket tests.
//   os_cossocket_helper echo ADDR PORT     connect, read one piece, write it back
//   os_cossocket_helper partial ADDR PORT  connect, write part of a text, exit
//   os_cossocket_helper nobody ADDR PORT   drop to uid 65534, then try to connect
// With OSSOCKET_TEST_COMMON set, the process first starts the memory manager
// and a configuration store whose common and log folders are that folder, so
// that named events and rings are found where the test made them.
// Prints "connect <status>" and, for echo, "echo <status>"; exits 0 on success.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_costhread_testenv.h"
#include "os_cossocket.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  setvbuf(stdout, nullptr, _IONBF, 0);
  const char* szCommon = getenv("OSSOCKET_TEST_COMMON");
  // Its own files inside the test's folder, which the test removes even when
  // the helper leaves without its exit handlers.
  if (szCommon && *szCommon) {
    setenv("TMPDIR", szCommon, 1);
    testenv::Start(szCommon, szCommon);
  }
  const char* szMode = argv[1];
  if (strcmp(szMode, "nobody") == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      printf("setuid failed\n");
      return 3;
    }
  }
  COsSocket ossocket;
  EOSSTS eossts = ossocket.Connect(argv[2], argv[3], "helper", 0, false, 0, true, false, OS_SOCKETTLS_NOTSET);
  printf("connect %d\n", (int)eossts);
  if (eossts != OS_STS_SUCCESS) return 1;
  if (strcmp(szMode, "echo") == 0) {
    char achBuffer[4096];
    size_t sizetRead = 0;
    eossts = ossocket.Read(achBuffer, sizeof(achBuffer), &sizetRead, 10000, 0, nullptr, nullptr, false);
    if (eossts == OS_STS_SUCCESS) eossts = ossocket.Write(achBuffer, sizetRead, nullptr, 10000, 0, true);
    printf("echo %d\n", (int)eossts);
    return eossts == OS_STS_SUCCESS ? 0 : 1;
  }
  if (strcmp(szMode, "partial") == 0) {
    eossts = ossocket.Write("<task bytes='100'>", 18, nullptr, 10000, 0, true);
    printf("partial %d\n", (int)eossts);
    // Leaves without closing: the reader must notice the end by itself.
    _exit(0);
  }
  // nobody: a connect that got through sends a byte and waits for the end.
  char ch = 'x';
  ossocket.Write(&ch, 1, nullptr, 1000, 0, false);
  size_t sizetRead = 0;
  ossocket.Read(&ch, 1, &sizetRead, 3000, 0, nullptr, nullptr, true);
  return 0;
}
