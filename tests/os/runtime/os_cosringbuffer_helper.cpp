// Child program of the ring tests: the other side of a ring, in its own
// process.
//   read NAME BYTES:  connects as reader, puts its process id in bytes 8-15
//                     of the user area, reads BYTES bytes of the test stream
//                     and checks them; prints "ok" and the creator's id.
//   write NAME BYTES: connects as writer and writes BYTES bytes of the test
//                     stream in records of varying size; prints "ok".
// Busy and full/empty answers are retried for at most 30 seconds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "os_cosmem.h"
#include "os_cosringbuffer.h"

namespace {

unsigned char StreamByte(long a_l) { return (unsigned char)((a_l * 131 + a_l / 977) & 0xFF); }

double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  COsMem osmem(OS_MEMMETHOD_GLOBALALLOC, 1);
  COsRingBuffer ring;
  const bool blReader = !strcmp(argv[1], "read");
  const long lBytes = atol(argv[3]);
  const double dEnd = Now() + 30;
  EOSSTS eossts;
  while ((eossts = ring.Connect(argv[2], !blReader)) == OS_STS_BUSY && Now() < dEnd) usleep(1000);
  if (eossts != OS_STS_SUCCESS) {
    printf("connect %d\n", (int)eossts);
    return 3;
  }
  std::vector<unsigned char> vu8(70000);
  long lDone = 0;
  if (blReader) {
    uint64_t au64User[2] = {0, (uint64_t)getpid()};
    while ((eossts = ring.UserAreaRead(au64User, 8, nullptr)) == OS_STS_BUSY && Now() < dEnd) usleep(1000);
    while ((eossts = ring.UserAreaWrite(au64User, 16, nullptr)) == OS_STS_BUSY && Now() < dEnd) usleep(1000);
    while (lDone < lBytes && Now() < dEnd) {
      int iRead = 0, iLeft = 0;
      // Odd buffer sizes split records between reads.
      int iWant = 1 + (int)(lDone % 5000);
      eossts = ring.Read(vu8.data(), 0, iWant, &iRead, &iLeft);
      if (eossts == OS_STS_BUSY || eossts == OS_STS_EMPTY) {
        usleep(200);
        continue;
      }
      if (eossts != OS_STS_SUCCESS) {
        printf("read %d\n", (int)eossts);
        return 4;
      }
      for (int ii = 0; ii < iRead; ii++)
        if (vu8[ii] != StreamByte(lDone + ii)) {
          printf("mismatch at %ld\n", lDone + ii);
          return 5;
        }
      lDone += iRead;
    }
    printf("ok %llu\n", (unsigned long long)au64User[0]);
  } else {
    while (lDone < lBytes && Now() < dEnd) {
      int iWant = (int)((lDone * 37) % 6000) + 1;
      if (iWant > lBytes - lDone) iWant = (int)(lBytes - lDone);
      for (int ii = 0; ii < iWant; ii++) vu8[ii] = StreamByte(lDone + ii);
      int iWritten = 0;
      eossts = ring.Write(vu8.data(), 0, iWant, &iWritten);
      if (eossts == OS_STS_BUSY || eossts == OS_STS_EMPTY) {
        usleep(200);
        continue;
      }
      if (eossts != OS_STS_SUCCESS) {
        printf("write %d\n", (int)eossts);
        return 4;
      }
      lDone += iWritten;
    }
    printf("ok\n");
  }
  fflush(stdout);
  return lDone == lBytes ? 0 : 6;
}
