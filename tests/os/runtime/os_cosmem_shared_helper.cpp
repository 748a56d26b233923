// Child program of the shared-memory tests: another process that takes or
// tries the record lock (a write lock on byte 0) of a file.
//   hold FILE: takes the lock (waiting), prints "locked", waits for a line on
//              standard input, unlocks, prints "unlocked", waits for the end
//              of standard input.
//   try FILE:  tries the lock once and prints "got" or "busy".
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

static bool LockByte0(int a_iFd, int a_iCommand, short a_sType) {
  struct flock fl;
  memset(&fl, 0, sizeof(fl));
  fl.l_type = a_sType;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fcntl(a_iFd, a_iCommand, &fl) == 0;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int iFd = open(argv[2], O_RDWR);
  if (iFd < 0) return 3;
  char szLine[64];
  if (!strcmp(argv[1], "hold")) {
    if (!LockByte0(iFd, F_SETLKW, F_WRLCK)) return 4;
    printf("locked\n");
    fflush(stdout);
    if (!fgets(szLine, sizeof(szLine), stdin)) return 5;
    LockByte0(iFd, F_SETLK, F_UNLCK);
    printf("unlocked\n");
    fflush(stdout);
    while (fgets(szLine, sizeof(szLine), stdin)) {
    }
    return 0;
  }
  if (!strcmp(argv[1], "try")) {
    printf("%s\n", LockByte0(iFd, F_SETLK, F_WRLCK) ? "got" : "busy");
    return 0;
  }
  return 2;
}
