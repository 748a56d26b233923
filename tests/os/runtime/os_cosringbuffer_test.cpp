// The shared-memory ring: sizes, records split across reads, wrapping,
// roles, the user area, damaged headers refused, and two processes
// exchanging a stream through it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "os_cosmem.h"
#include "os_cosringbuffer.h"
#include "os_oschild.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

namespace {

const std::string kRingHelper = std::string(testsupport::TestBinDir()) + "/os_cosringbuffer_helper";
const std::string kLockHelper = std::string(testsupport::TestBinDir()) + "/os_cosmem_shared_helper";

class OsRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(m_szOldCwd, sizeof(m_szOldCwd)), nullptr);
    ASSERT_EQ(chdir(m_tmp.path().c_str()), 0);  // crash dumps of failed opens
    m_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
    m_strName = m_tmp / "ring.shm";
  }
  void TearDown() override {
    m_writer.Close();
    m_reader.Close();
    delete m_posmem;
    if (chdir(m_szOldCwd)) ADD_FAILURE() << "chdir back";
  }
  int32_t Peek32(off_t a_off) {
    int32_t i = 0;
    int iFd = open(m_strName.c_str(), O_RDONLY);
    EXPECT_EQ(pread(iFd, &i, 4, a_off), 4);
    close(iFd);
    return i;
  }
  void Poke(off_t a_off, const void* a_pv, size_t a_sizet) {
    int iFd = open(m_strName.c_str(), O_RDWR);
    EXPECT_EQ(pwrite(iFd, a_pv, a_sizet, a_off), (ssize_t)a_sizet);
    close(iFd);
  }
  void Poke32(off_t a_off, int32_t a_i) { Poke(a_off, &a_i, 4); }
  // A ring with both sides attached in this process.
  void Pair(int a_iData) {
    ASSERT_EQ(m_writer.Create(m_strName.c_str(), true, a_iData), OS_STS_SUCCESS);
    ASSERT_EQ(m_reader.Connect(m_strName.c_str(), false), OS_STS_SUCCESS);
  }
  EOSSTS Write(const std::string& a_str, int* a_piWritten = nullptr) {
    return m_writer.Write(a_str.data(), 0, (int)a_str.size(), a_piWritten);
  }
  // Reads one whole record (in one call); "" with the status otherwise.
  std::string Read(EOSSTS* a_peossts = nullptr, int a_iCount = 4096) {
    std::vector<char> vch(a_iCount);
    int iRead = -1, iLeft = -1;
    EOSSTS eossts = m_reader.Read(vch.data(), 0, a_iCount, &iRead, &iLeft);
    if (a_peossts) *a_peossts = eossts;
    return eossts == OS_STS_SUCCESS ? std::string(vch.data(), iRead) : "";
  }

  testsupport::TempDir m_tmp;
  char m_szOldCwd[1024];
  COsMem* m_posmem = nullptr;
  std::string m_strName;
  COsRingBuffer m_writer;
  COsRingBuffer m_reader;
};

}  // namespace

TEST_F(OsRingTest, SizesAndAFullRing) {
  OsLogCapture log(1);
  EXPECT_EQ(m_writer.BufferOverhead(), 104);
  EXPECT_EQ(m_writer.UserAreaSize(), 64);
  EXPECT_EQ(COsRingBuffer::RoundUp(0), 0);
  EXPECT_EQ(COsRingBuffer::RoundUp(1), 8);
  EXPECT_EQ(COsRingBuffer::RoundUp(8), 8);
  EXPECT_EQ(COsRingBuffer::RoundUp(100), 104);
  Pair(100);
  EXPECT_EQ(Peek32(2), 208);
  EXPECT_EQ(Peek32(6), 120);
  struct stat st;
  ASSERT_EQ(stat(m_strName.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(log.Has("created as a writer process", "os_cosringbuffer"));
  EXPECT_TRUE(log.Has("connected as a reader process", "os_cosringbuffer"));

  int iWritten = 0;
  ASSERT_EQ(Write(std::string(104, 'x'), &iWritten), OS_STS_SUCCESS);
  EXPECT_EQ(iWritten, 104);
  EXPECT_EQ(Peek32(6), 0);
  EXPECT_EQ(Write("y"), OS_STS_EMPTY);
  EXPECT_TRUE(log.Has("not enough free space, need to retry...0 < (16 + 8)", "os_cosringbuffer"));
  EXPECT_EQ(Read(), std::string(104, 'x'));
  EXPECT_EQ(Peek32(6), 120);
  // A record larger than the room is cut to what fits.
  ASSERT_EQ(Write(std::string(500, 'z'), &iWritten), OS_STS_SUCCESS);
  EXPECT_EQ(iWritten, 104);
}

TEST_F(OsRingTest, RecordReadInPartsIsFreedAtItsLastByte) {
  Pair(256);
  ASSERT_EQ(Write("0123456789abcdefghij"), OS_STS_SUCCESS);
  ASSERT_EQ(Write("second"), OS_STS_SUCCESS);
  EXPECT_EQ(m_reader.AvailableBytes(), 20);
  char sz[32] = {0};
  int iRead = -1, iLeft = -1;
  ASSERT_EQ(m_reader.Read(sz, 2, 7, &iRead, &iLeft), OS_STS_SUCCESS);
  EXPECT_EQ(std::string(sz + 2, iRead), "0123456");
  EXPECT_EQ(iLeft, 13);
  EXPECT_EQ(m_reader.AvailableBytes(), 13);
  const int32_t iFreeMid = Peek32(6);
  ASSERT_EQ(m_reader.Read(sz, 0, 10, &iRead, &iLeft), OS_STS_SUCCESS);
  EXPECT_EQ(std::string(sz, iRead), "789abcdefg");
  EXPECT_EQ(iLeft, 3);
  EXPECT_EQ(Peek32(6), iFreeMid);  // not freed yet
  ASSERT_EQ(m_reader.Read(sz, 0, 10, &iRead, &iLeft), OS_STS_SUCCESS);
  EXPECT_EQ(std::string(sz, iRead), "hij");
  EXPECT_EQ(iLeft, 0);
  EXPECT_EQ(Peek32(6), iFreeMid + 16 + 24);
  EXPECT_EQ(Read(), "second");
  EOSSTS eossts;
  EXPECT_EQ(Read(&eossts), "");
  EXPECT_EQ(eossts, OS_STS_EMPTY);
  EXPECT_EQ(m_reader.AvailableBytes(), 0);
}

TEST_F(OsRingTest, WrapsPayloadsAndSkipsShortTails) {
  Pair(64);  // total 168: data area 88..168
  // A 56-byte record leaves 8 bytes before the end: the next header goes
  // to offset 88.
  ASSERT_EQ(Write(std::string(56, 'a')), OS_STS_SUCCESS);
  EXPECT_EQ(Peek32(10), 160);
  EXPECT_EQ(Read(), std::string(56, 'a'));
  ASSERT_EQ(Write("12345678"), OS_STS_SUCCESS);
  EXPECT_EQ(Peek32(88), 8);
  EXPECT_EQ(Read(), "12345678");
  EXPECT_EQ(Peek32(14), 112);
  EXPECT_EQ(Peek32(6), 80);

  // A payload that crosses the end comes back whole.
  ASSERT_EQ(Write(std::string(16, 'b')), OS_STS_SUCCESS);  // 112..144
  EXPECT_EQ(Read(), std::string(16, 'b'));
  std::string strCross;
  for (int ii = 0; ii < 40; ii++) strCross.push_back((char)('A' + ii));
  ASSERT_EQ(Write(strCross), OS_STS_SUCCESS);  // header 144, payload 160..168 and 88..120
  EXPECT_EQ(Peek32(10), 120);
  EXPECT_EQ(Read(), strCross);
  EXPECT_EQ(Peek32(6), 80);

  // Many rounds of mixed sizes keep the stream intact and the count exact.
  for (int ii = 0; ii < 500; ii++) {
    std::string str((size_t)(1 + (ii * 13) % 60), (char)ii);
    int iWritten = 0;
    ASSERT_EQ(Write(str, &iWritten), OS_STS_SUCCESS) << ii;
    ASSERT_EQ(Read(), str.substr(0, iWritten)) << ii;
  }
  EXPECT_EQ(Peek32(6), 80);
}

TEST_F(OsRingTest, RolesAndMisuse) {
  OsLogCapture log;
  Pair(128);
  COsRingBuffer other;
  EXPECT_EQ(other.Connect(m_strName.c_str(), true), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("writer process is already in use", "os_cosringbuffer"));
  EXPECT_EQ(other.Connect(m_strName.c_str(), false), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("reader process is already in use", "os_cosringbuffer"));
  EXPECT_EQ(m_writer.Create(m_strName.c_str(), true, 100), OS_STS_FAIL);
  EXPECT_EQ(other.Create(nullptr, true, 100), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("memory already created or connected to", "os_cosringbuffer"));
  EXPECT_EQ(other.Create((m_tmp / "big").c_str(), true, 2147483647 - 104), OS_STS_FAIL);
  EXPECT_EQ(other.Create((m_tmp / "big").c_str(), true, -1), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("requested size too large", "os_cosringbuffer"));

  EXPECT_EQ(m_writer.Write("x", 0, 0, nullptr), OS_STS_FAIL);
  EXPECT_EQ(m_writer.Write(nullptr, 0, 1, nullptr), OS_STS_FAIL);
  EXPECT_EQ(m_reader.Write("x", 0, 1, nullptr), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("memory not created/connected OR not setup as writer", "os_cosringbuffer"));
  char sz[8];
  EXPECT_EQ(m_writer.Read(sz, 0, 8, nullptr, nullptr), OS_STS_FAIL);
  EXPECT_EQ(m_reader.Read(sz, 0, 0, nullptr, nullptr), OS_STS_FAIL);
  EXPECT_EQ(m_writer.AvailableBytes(), 0);
  EXPECT_TRUE(log.Has("memory not created/connected OR not setup as reader", "os_cosringbuffer"));
  EXPECT_EQ(other.UserAreaRead(sz, 8, nullptr), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("memory not created/connected", "os_cosringbuffer"));
  EXPECT_EQ(other.Close(), OS_STS_SUCCESS);

  // The user area: either side, at most 64 bytes.
  std::string strUser(100, 0);
  for (int ii = 0; ii < 100; ii++) strUser[ii] = (char)ii;
  int iBytes = 0;
  ASSERT_EQ(m_reader.UserAreaWrite(strUser.data(), 100, &iBytes), OS_STS_SUCCESS);
  EXPECT_EQ(iBytes, 64);
  char szUser[100];
  memset(szUser, 'Q', sizeof(szUser));
  ASSERT_EQ(m_writer.UserAreaRead(szUser, 100, &iBytes), OS_STS_SUCCESS);
  EXPECT_EQ(iBytes, 64);
  EXPECT_EQ(std::string(szUser, 64), strUser.substr(0, 64));
  EXPECT_EQ(szUser[64], 'Q');
  // The user area does not disturb the records.
  ASSERT_EQ(Write("after"), OS_STS_SUCCESS);
  EXPECT_EQ(Read(), "after");

  // The creator's close removes the file; nobody joins afterwards.
  m_writer.Close();
  EXPECT_NE(access(m_strName.c_str(), F_OK), 0);
  COsRingBuffer late;
  EXPECT_EQ(late.Connect(m_strName.c_str(), true), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("unable to map view of file", "os_cosringbuffer"));
}

TEST_F(OsRingTest, ConnectRefusesAnotherVersion) {
  OsLogCapture log;
  ASSERT_EQ(m_writer.Create(m_strName.c_str(), true, 64), OS_STS_SUCCESS);
  Poke(0, "\x02", 1);
  EXPECT_EQ(m_reader.Connect(m_strName.c_str(), false), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("version number not compatible", "os_cosringbuffer"));
  Poke(0, "\x01", 1);
  EXPECT_EQ(m_reader.Connect(m_strName.c_str(), false), OS_STS_SUCCESS);
}

// Every size and position of the header and the record is checked against
// the block: a damaged one is refused, never followed (ASan watches).
TEST_F(OsRingTest, DamagedHeadersAreRefused) {
  OsLogCapture log;
  const struct {
    off_t off;
    int32_t iValue;
    bool blOnRecord;  // the damage is in the record header at 88
  } acase[] = {
      {2, 1 << 30, false},     // total larger than the block
      {2, 100, false},         // total smaller than the block
      {6, -8, false},          // negative free count
      {6, 4096, false},        // free count beyond the data area
      {6, 13, false},          // free count off the 8-byte grid
      {10, 100000, false},     // writer position past the end
      {10, 92, false},         // writer position off the grid
      {14, 40, false},         // reader position inside the header
      {14, -88, false},        // negative reader position
      {88, 1 << 29, true},     // record size far past the block
      {88, 200, true},         // record size past what was written
      {88, -5, true},          // negative record size
      {92, 50, true},          // consumed beyond the size
      {92, -1, true},          // negative consumed count
  };
  for (const auto& c : acase) {
    m_writer.Close();
    m_reader.Close();
    Pair(256);
    ASSERT_EQ(Write(std::string(40, 'r')), OS_STS_SUCCESS);
    Poke32(c.off, c.iValue);
    EOSSTS eossts = OS_STS_SUCCESS;
    Read(&eossts);
    EXPECT_EQ(eossts, OS_STS_FAIL) << c.off << " " << c.iValue;
    EXPECT_EQ(m_reader.AvailableBytes(), 0) << c.off << " " << c.iValue;
    if (!c.blOnRecord) {
      EXPECT_EQ(Write("more"), OS_STS_FAIL) << c.off << " " << c.iValue;
      COsRingBuffer late;
      EXPECT_EQ(late.Connect(m_strName.c_str(), true), OS_STS_FAIL) << c.off << " " << c.iValue;
    }
  }
  EXPECT_TRUE(log.Has("ring header is damaged...", "os_cosringbuffer"));
  EXPECT_TRUE(log.Has("ring record is damaged...", "os_cosringbuffer"));
}

// ---- Two processes ------------------------------------------------------------------------

TEST_F(OsRingTest, EmptyReadDoesNotNeedTheLockAndBusyIsReported) {
  Pair(256);
  OsChild child({kLockHelper, "hold", m_strName});
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(child.ReadLine(), "locked");
  EOSSTS eossts;
  Read(&eossts);
  EXPECT_EQ(eossts, OS_STS_EMPTY);
  EXPECT_EQ(Write("x"), OS_STS_BUSY);
  char sz[4];
  EXPECT_EQ(m_reader.UserAreaRead(sz, 4, nullptr), OS_STS_BUSY);
  child.WriteLine("go");
  ASSERT_EQ(child.ReadLine(), "unlocked");
  EXPECT_EQ(Write("x"), OS_STS_SUCCESS);
  EXPECT_EQ(Read(), "x");
  child.CloseInput();
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(OsRingTest, TwoProcessesExchangeAStreamBothWays) {
  const long lBytes = 300000;
  // This process writes; the child reads and reports our id from the user area.
  ASSERT_EQ(m_writer.Create(m_strName.c_str(), true, 4096), OS_STS_SUCCESS);
  uint64_t u64Pid = (uint64_t)getpid();
  ASSERT_EQ(m_writer.UserAreaWrite(&u64Pid, 8, nullptr), OS_STS_SUCCESS);
  {
    OsChild child({kRingHelper, "read", m_strName, std::to_string(lBytes)});
    ASSERT_TRUE(child.Started());
    std::vector<unsigned char> vu8(7000);
    long lDone = 0;
    for (int iSpins = 0; lDone < lBytes && iSpins < 2000000; iSpins++) {
      int iWant = (int)((lDone * 53) % 7000) + 1;
      if (iWant > lBytes - lDone) iWant = (int)(lBytes - lDone);
      for (int ii = 0; ii < iWant; ii++) vu8[ii] = (unsigned char)(((lDone + ii) * 131 + (lDone + ii) / 977) & 0xFF);
      int iWritten = 0;
      EOSSTS eossts = m_writer.Write(vu8.data(), 0, iWant, &iWritten);
      if (eossts == OS_STS_SUCCESS)
        lDone += iWritten;
      else if (eossts == OS_STS_BUSY || eossts == OS_STS_EMPTY)
        usleep(100);
      else
        FAIL() << "write " << eossts;
    }
    EXPECT_EQ(lDone, lBytes);
    EXPECT_EQ(child.ReadLine(), "ok " + std::to_string(u64Pid));
    EXPECT_EQ(child.Wait(), 0);
  }
  uint64_t au64User[2] = {0, 0};
  ASSERT_EQ(m_writer.UserAreaRead(au64User, 16, nullptr), OS_STS_SUCCESS);
  EXPECT_NE(au64User[1], 0u);
  EXPECT_NE(au64User[1], u64Pid);
  m_writer.Close();

  // The child writes; this process reads.
  ASSERT_EQ(m_reader.Create(m_strName.c_str(), false, 1000), OS_STS_SUCCESS);
  {
    OsChild child({kRingHelper, "write", m_strName, std::to_string(lBytes)});
    ASSERT_TRUE(child.Started());
    std::vector<unsigned char> vu8(3000);
    long lDone = 0;
    for (int iSpins = 0; lDone < lBytes && iSpins < 2000000; iSpins++) {
      int iRead = 0;
      EOSSTS eossts = m_reader.Read(vu8.data(), 0, 1 + (int)(lDone % 2999), &iRead, nullptr);
      if (eossts == OS_STS_BUSY || eossts == OS_STS_EMPTY) {
        usleep(100);
        continue;
      }
      ASSERT_EQ(eossts, OS_STS_SUCCESS);
      for (int ii = 0; ii < iRead; ii++)
        ASSERT_EQ(vu8[ii], (unsigned char)(((lDone + ii) * 131 + (lDone + ii) / 977) & 0xFF)) << lDone + ii;
      lDone += iRead;
    }
    EXPECT_EQ(lDone, lBytes);
    EXPECT_EQ(child.ReadLine(), "ok");
    EXPECT_EQ(child.Wait(), 0);
  }
}
