// File-backed blocks of the memory manager: create/open actions, owner-only
// files, views and their 64-bit arithmetic, remapping, the record lock
// against another process, the shared mode and virtual-block protection.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "os_cosmem.h"
#include "os_cosmem_impl.h"
#include "os_handleimpl.h"
#include "os_oschild.h"
#include "os_oslogcapture.h"
#include "testpaths.h"
#include "testsupport.h"

// Reads the manager's private state for the tests.
struct COsMemInspect {
  // Gives the tests a way to the implementation behind the public handle, where they call Manage
  // and read m_u64CurrentBytes.
  static COsMemImpl* Impl(COsMem* a_posmem) { return HandleImplOf<COsMemImpl>(a_posmem); }
};

namespace {

// The lock tests need a second program because fcntl record locks belong to a process: a second
// attempt from this process would not conflict with its own lock.
const std::string kHelper = std::string(testsupport::TestBinDir()) + "/os_cosmem_shared_helper";

// Gives each test its own temporary folder, made the current one, and its own manager, so byte
// counts, shared mode and crash files of one test cannot show up in another. The helpers wrap the
// manager's calls and look at the files behind the blocks.
class OsMemSharedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Crash dumps of failed allocations land in the current folder.
    ASSERT_NE(getcwd(m_szOldCwd, sizeof(m_szOldCwd)), nullptr);
    // CrashDumped searches this same folder, so the change of folder must come before a test
    // provokes a failing allocation.
    ASSERT_EQ(chdir(m_tmp.path().c_str()), 0);
    m_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
  }
  // Runs before the members are destroyed, so the process has left the temporary folder by the
  // time m_tmp goes away. The manager is deleted first, while the current folder is still the
  // test's own.
  void TearDown() override {
    delete m_posmem;
    if (chdir(m_szOldCwd)) ADD_FAILURE() << "chdir back";
  }
  // The three numbers are size, offset and view length, in that order. The caller's file handed on
  // is this one, which is why log checks for messages reported at the caller look for
  // "os_cosmem_shared_test".
  void* Alloc(EOSSHAREDALLOC a_eos, const std::string& a_strName, unsigned long a_ulSize, unsigned long a_ulOffset,
              unsigned long a_ulView, EOSSHAREDLOCK a_eoslock = OS_SHAREDLOCK_NONE, int a_iFlags = 0,
              EOSSTS* a_peossts = nullptr) {
    return m_posmem->SharedAlloc(a_eos, a_strName.c_str(), a_ulSize, a_ulOffset, a_ulView, a_eoslock, a_iFlags,
                                 __FILE__, __LINE__, a_peossts);
  }
  void Free(const void* a_pv) { m_posmem->Free(a_pv, __FILE__, __LINE__, OS_LOG_MEM, true); }
  // Looks the address up in the manager's records. The tests rely on nullptr for an address that
  // is no longer a block, such as the old one after a remap.
  OsMemInfo* Info(const void* a_pv) {
    return COsMemInspect::Impl(m_posmem)->Manage(OS_MEMTRACKER_FIND, nullptr, a_pv);
  }
  std::string Path(const std::string& a_str) { return m_tmp / a_str; }
  bool CrashDumped() {
    bool blFound = false;
    DIR* pdir = opendir(m_tmp.path().c_str());
    // When the folder cannot be opened the first entry is already null, so readdir is not called
    // on a null handle and the answer is false.
    for (struct dirent* pent = pdir ? readdir(pdir) : nullptr; pent; pent = readdir(pdir))
      if (!strncmp(pent->d_name, "QvmMemCrash_", 12)) blFound = true;
    if (pdir) closedir(pdir);
    return blFound;
  }
  // A file that cannot be examined gives 0, which differs from the modes the tests expect. The
  // mask keeps the set-id and sticky bits too, so a stray one would make a comparison fail.
  static mode_t Mode(const std::string& a_str) {
    struct stat st;
    return stat(a_str.c_str(), &st) ? 0 : (st.st_mode & 07777);
  }
  // A missing file gives -1, so it cannot be taken for an empty one.
  static long long Size(const std::string& a_str) {
    struct stat st;
    return stat(a_str.c_str(), &st) ? -1 : (long long)st.st_size;
  }
  static std::string Pattern(size_t a_sizet) {
    std::string str(a_sizet, 0);
    // ii * 7 alone repeats every 256 bytes, so data read from a wrong page would look right. The
    // second term shifts it: byte 0 is 0, while byte 4096 is 28672 + 16, which is 16 in its low
    // eight bits.
    for (size_t ii = 0; ii < a_sizet; ii++) str[ii] = (char)(ii * 7 + ii / 251);
    return str;
  }
  // True when the memory cannot be written (a read into it is refused).
  static bool ReadOnly(void* a_pv) {
    // The kernel does the writing here, so a protected page gives EFAULT instead of a signal that
    // would end the test. On writable memory the probe succeeds and leaves a 0 in the first byte,
    // so call it before filling the block or where that byte does not matter.
    int iFd = open("/dev/zero", O_RDONLY);
    ssize_t n = read(iFd, a_pv, 1);
    // Kept before close, which may change errno.
    int iErrno = errno;
    close(iFd);
    return n < 0 && iErrno == EFAULT;
  }

  testsupport::TempDir m_tmp;
  char m_szOldCwd[1024];
  // Null until SetUp gets this far, so the delete in TearDown does nothing if SetUp stopped early.
  COsMem* m_posmem = nullptr;
};

}  // namespace

// ---- Create and open -----------------------------------------------------------------

TEST_F(OsMemSharedTest, CreatedFileIsOwnerOnlyAndWrittenBack) {
  // With a umask of 022 a file created as 0666 would come out as 0644, so the 0600 expected below
  // must come from the manager. A tighter umask such as 077 would hide the difference.
  mode_t modeOld = umask(022);
  std::string strFile = Path("block.bin");
  std::string strData = Pattern(10000);
  // Starts as an error so that the success expected below must have been written by the call.
  EOSSTS eossts = OS_STS_BADARG;
  char* pch = (char*)Alloc(OS_SHAREDALLOC_CREATE, strFile, 10000, 0, 10000, OS_SHAREDLOCK_NONE, 0, &eossts);
  // Put back before the first ASSERT, which could leave the test and keep the changed umask for
  // the rest of the process.
  umask(modeOld);
  ASSERT_NE(pch, nullptr);
  EXPECT_EQ(eossts, OS_STS_SUCCESS);
  EXPECT_EQ(Mode(strFile), 0600u);
  EXPECT_EQ(Size(strFile), 10000);
  OsMemSettings settings;
  ASSERT_EQ(m_posmem->GetSettings((void*)pch, &settings, 0), OS_STS_SUCCESS);
  EXPECT_EQ(settings.eosmemtype, (uint32_t)OS_MEMTYPE_MEMORYMAP);
  EXPECT_EQ(settings.u64Size, 10000u);
  EXPECT_EQ(settings.u64ViewSize, 10000u);
  EXPECT_STREQ(settings.szName, strFile.c_str());
  memcpy(pch, strData.data(), strData.size());
  Free(pch);
  // Read back through the file after the block is gone: the 10000 bytes arrived, and the file was
  // not rounded up to whole pages (12288 with 4 KiB pages).
  EXPECT_EQ(testsupport::ReadFile(strFile), strData);

  // Creating again empties the file; an existing file keeps its access.
  chmod(strFile.c_str(), 0640);
  pch = (char*)Alloc(OS_SHAREDALLOC_CREATE, strFile, 100, 0, 100);
  ASSERT_NE(pch, nullptr);
  EXPECT_EQ(pch[0], 0);
  Free(pch);
  EXPECT_EQ(Size(strFile), 100);
  EXPECT_EQ(Mode(strFile), 0640u);
}

TEST_F(OsMemSharedTest, TemporaryBlockLeavesNothingAndNeverWritesThroughAnOldName) {
  std::string strTarget = Path("victim.txt");
  testsupport::WriteFile(strTarget, "keep me");
  std::string strFile = Path("ring.tmp");
  // The block's name already exists as a link to another file. Opening it in the usual way would
  // follow the link and write into the target.
  ASSERT_EQ(symlink(strTarget.c_str(), strFile.c_str()), 0);
  char* pch = (char*)Alloc(OS_SHAREDALLOC_CREATETEMPORARY, strFile, 4096, 0, 4096, OS_SHAREDLOCK_NONE,
                           OS_SHAREDFLAG_NOMODEFLAGS);
  ASSERT_NE(pch, nullptr);
  memcpy(pch, "overwritten", 11);
  struct stat st;
  // lstat looks at the name itself; stat would follow a link left in place and report its target
  // as a regular file. The name must still exist here, while the block is in use.
  ASSERT_EQ(lstat(strFile.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Free(pch);
  EXPECT_NE(access(strFile.c_str(), F_OK), 0);
  EXPECT_EQ(testsupport::ReadFile(strTarget), "keep me");
}

TEST_F(OsMemSharedTest, OpenRefusesEmptyAndMissingFiles) {
  OsLogCapture log;
  std::string strEmpty = Path("empty.bin");
  testsupport::WriteFile(strEmpty, "");
  EOSSTS eossts = OS_STS_SUCCESS;
  EXPECT_EQ(Alloc(OS_SHAREDALLOC_OPEN, strEmpty, 0, 0, OS_SHAREDVIEW_TOEND, OS_SHAREDLOCK_NONE, 0, &eossts), nullptr);
  EXPECT_EQ(eossts, OS_STS_EMPTY);
  EXPECT_TRUE(log.Has("mem>>> attempt to open a 0-length shared memory file...<" + strEmpty + ">", "os_cosmem"));
  // This message is reported at the place of the call, the Alloc helper of this file, while the
  // one before comes from the manager's own source.
  EXPECT_TRUE(log.Has("mem>>> Error occurred here...", "os_cosmem_shared_test"));
  EXPECT_TRUE(CrashDumped());

  // Reset so that the failure below cannot be left over from the call before.
  eossts = OS_STS_SUCCESS;
  EXPECT_EQ(Alloc(OS_SHAREDALLOC_OPEN, Path("missing"), 0, 0, OS_SHAREDVIEW_TOEND, OS_SHAREDLOCK_NONE, 0, &eossts),
            nullptr);
  EXPECT_EQ(eossts, OS_STS_FAIL);
  // Failed calls leave nothing tracked and no descriptor open.
  EXPECT_EQ(COsMemInspect::Impl(m_posmem)->m_u64CurrentBytes, 0u);
}

TEST_F(OsMemSharedTest, RefusesBadArguments) {
  OsLogCapture log;
  std::string strFile = Path("args.bin");
  // Action and lock are plain ints so that values outside the enums, such as 0, 6 and 7, can be
  // listed and cast at the call. szName only tells null from non-null: its text is not used, as
  // the loop puts strFile in its place.
  const struct {
    int iAction;
    const char* szName;
    unsigned long ulView;
    int iLock;
    const char* szLog;
  } acase[] = {
      {OS_SHAREDALLOC_CREATE, "x", OS_SHAREDVIEW_TOEND, 1, "mem>>> a_sizetView can only be -1 for OS_SHAREDALLOC_OPEN..."},
      {OS_SHAREDALLOC_CREATE, "x", 0, 1, "mem>>> a_sizetView can only be -1 for OS_SHAREDALLOC_OPEN..."},
      {OS_SHAREDALLOC_CREATE, nullptr, 100, 1, "mem>>> We need a bit of code here..."},
      {0, "x", 100, 1, "mem>>> Unrecognized a_eossharedalloc...<0>"},
      {6, "x", 100, 1, "mem>>> Unrecognized a_eossharedalloc...<6>"},
      {OS_SHAREDALLOC_CREATE, "x", 100, 7, "mem>>> Unrecognized a_eossharedlock...<7>"},
  };
  for (const auto& c : acase) {
    std::string strName = c.szName ? strFile : "";
    EOSSTS eossts = OS_STS_SUCCESS;
    // Calls the manager directly because the Alloc helper takes a std::string and cannot pass a
    // null name.
    EXPECT_EQ(m_posmem->SharedAlloc((EOSSHAREDALLOC)c.iAction, c.szName ? strName.c_str() : nullptr, 100, 0, c.ulView,
                                    (EOSSHAREDLOCK)c.iLock, 0, __FILE__, __LINE__, &eossts),
              nullptr);
    EXPECT_EQ(eossts, OS_STS_FAIL);
    EXPECT_TRUE(log.Has(c.szLog, "os_cosmem")) << c.szLog << "\n" << log.Text();
  }
  // A name too long for the record is refused, not cut short.
  std::string strLong = m_tmp.path() + "/" + std::string(600, 'n');
  EXPECT_EQ(Alloc(OS_SHAREDALLOC_CREATE, strLong, 100, 0, 100), nullptr);
  EXPECT_EQ(COsMemInspect::Impl(m_posmem)->m_u64CurrentBytes, 0u);
}

TEST_F(OsMemSharedTest, ViewsAreCutAtTheFileAndStartInsideAPage) {
  std::string strFile = Path("view.bin");
  std::string strData = Pattern(10000);
  testsupport::WriteFile(strFile, strData);
  chmod(strFile.c_str(), 0600);
  const uint64_t u64Page = COsMem::GetPageSize();

  // To the end from offset 5000: the mapping starts at the page below.
  char* pch = (char*)Alloc(OS_SHAREDALLOC_OPEN, strFile, 0, 5000, OS_SHAREDVIEW_TOEND);
  ASSERT_NE(pch, nullptr);
  // The pointer returned is that of the byte asked for, not of the mapping's start: with 4 KiB
  // pages it lies 5000 - 4096 = 904 bytes into its page.
  EXPECT_EQ((uintptr_t)pch % u64Page, 5000 % u64Page);
  EXPECT_EQ(memcmp(pch, strData.data() + 5000, 5000), 0);
  OsMemInfo* pinfo = Info(pch);
  ASSERT_NE(pinfo, nullptr);
  EXPECT_EQ(pinfo->u64Offset, 5000u);
  // The recorded view counts from the start of the mapped page, unlike the offset, which stays as
  // asked: with 4 KiB pages it is 10000 - 4096 = 5904 bytes, of which 5000 lie at or after the
  // pointer.
  EXPECT_EQ(pinfo->u64ViewSize, 10000 - (5000 - 5000 % u64Page));
  EXPECT_EQ(pinfo->u64Size, 10000u);
  Free(pch);
  // Opening does not widen the file's access.
  EXPECT_EQ(Mode(strFile), 0600u);

  // A view past the end is cut there.
  pch = (char*)Alloc(OS_SHAREDALLOC_OPEN, strFile, 0, 0, 20000);
  ASSERT_NE(pch, nullptr);
  EXPECT_EQ(Info(pch)->u64ViewSize, 10000u);
  Free(pch);

  // A size beyond the file without the resize flag maps only what is there.
  pch = (char*)Alloc(OS_SHAREDALLOC_OPEN, strFile, 50000, 0, 50000);
  ASSERT_NE(pch, nullptr);
  EXPECT_EQ(Info(pch)->u64ViewSize, 10000u);
  EXPECT_EQ(Info(pch)->u64Size, 10000u);
  Free(pch);
  EXPECT_EQ(Size(strFile), 10000);
  // With it, the file grows to the size.
  pch = (char*)Alloc(OS_SHAREDALLOC_OPEN, strFile, 50000, 0, 50000, OS_SHAREDLOCK_NONE, OS_SHAREDFLAG_SETSIZE);
  ASSERT_NE(pch, nullptr);
  // The last byte of the new size. Had the file stayed at 10000 bytes, this page would lie wholly
  // past its end and the write would raise SIGBUS.
  pch[49999] = 'z';
  Free(pch);
  EXPECT_EQ(Size(strFile), 50000);
  EXPECT_EQ(testsupport::ReadFile(strFile).substr(0, 10000), strData);
}

TEST_F(OsMemSharedTest, ReadOnlyPrivateAndKeepingOpens) {
  std::string strFile = Path("kinds.bin");
  testsupport::WriteFile(strFile, Pattern(8192));
  char* pch = (char*)Alloc(OS_SHAREDALLOC_OPEN, strFile, 0, 0, OS_SHAREDVIEW_TOEND, OS_SHAREDLOCK_NONE,
                           OS_SHAREDFLAG_READONLY);
  ASSERT_NE(pch, nullptr);
  EXPECT_TRUE(ReadOnly(pch));
  EXPECT_EQ(Info(pch)->u32MapFlags & OS_SHAREDMAP_READONLY, OS_SHAREDMAP_READONLY);
  Free(pch);

  // A private view changes nothing in the file.
  pch = (char*)Alloc(OS_SHAREDALLOC_OPEN, strFile, 0, 0, OS_SHAREDVIEW_TOEND, OS_SHAREDLOCK_NONE,
                     OS_SHAREDFLAG_PRIVATE);
  ASSERT_NE(pch, nullptr);
  // The probe itself writes a 0 into the view, so the unchanged file checked below covers this
  // write as well as the memset.
  EXPECT_FALSE(ReadOnly(pch));
  memset(pch, 'p', 100);
  Free(pch);
  EXPECT_EQ(testsupport::ReadFile(strFile), Pattern(8192));

  // Open-or-create keeps the content, and a new file is extended to the
  // size so that the whole view is backed.
  pch = (char*)Alloc(OS_SHAREDALLOC_OPENALWAYS, strFile, 4096, 0, 4096);
  ASSERT_NE(pch, nullptr);
  EXPECT_EQ(std::string(pch, 4096), Pattern(8192).substr(0, 4096));
  Free(pch);
  // The size of 4096 asked for is smaller than the file, and this action does not cut the file
  // down to it.
  EXPECT_EQ(Size(strFile), 8192);
  std::string strNew = Path("new.bin");
  pch = (char*)Alloc(OS_SHAREDALLOC_OPENALWAYS, strNew, 8192, 0, 8192);
  ASSERT_NE(pch, nullptr);
  pch[8191] = 'e';
  Free(pch);
  EXPECT_EQ(Size(strNew), 8192);
  EXPECT_EQ(Mode(strNew), 0600u);
  EXPECT_EQ(testsupport::ReadFile(strNew)[8191], 'e');
}

TEST_F(OsMemSharedTest, TruncateBackOnFree) {
  std::string strFile = Path("trunc.bin");
  char* pch = (char*)Alloc(OS_SHAREDALLOC_CREATE, strFile, 4096, 0, 4096, OS_SHAREDLOCK_NONE, OS_SHAREDFLAG_TRUNCATE);
  ASSERT_NE(pch, nullptr);
  // Grows the file by its name behind the manager's back, so the 4096 found after Free must come
  // from cutting it back to the block's size.
  ASSERT_EQ(truncate(strFile.c_str(), 20000), 0);
  Free(pch);
  EXPECT_EQ(Size(strFile), 4096);
}

// ---- 64-bit views ----------------------------------------------------------------------

// A sparse file of 5 GiB costs nothing; views at offsets and of lengths of
// 2 GiB and more map exactly what was asked.
TEST_F(OsMemSharedTest, ViewsBeyondTwoGigabytes) {
  std::string strFile = Path("sparse.bin");
  const uint64_t u64Gig = 1ull << 30;
  // The 8192 bytes on top put the end of the file past the 5 GiB mark, and the last byte carries a
  // mark of its own.
  const uint64_t u64Size = 5 * u64Gig + 8192;
  int iFd = open(strFile.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(iFd, 0);
  if (ftruncate(iFd, (off_t)u64Size)) {
    close(iFd);
    GTEST_SKIP() << "no sparse files here";
  }
  // One mark for each view below, at the exact byte it reads. All the rest is a hole that reads as
  // 0, so a view mapped at a wrong place shows 0 instead of the letter.
  const struct {
    uint64_t u64At;
    char ch;
  } amark[] = {{4 * u64Gig + 5001, 'A'}, {2 * u64Gig + 4096 + 4095, 'B'}, {u64Size - 1, 'C'}, {3 * u64Gig, 'D'}};
  for (const auto& m : amark) ASSERT_EQ(pwrite(iFd, &m.ch, 1, (off_t)m.u64At), 1);
  close(iFd);

  // At an offset above 4 GiB.
  char* pch = (char*)Alloc(OS_SHAREDALLOC_OPEN, strFile, 0, 4 * u64Gig + 5000, 4096, OS_SHAREDLOCK_NONE,
                           OS_SHAREDFLAG_READONLY);
  ASSERT_NE(pch, nullptr);
  // Index 1 from offset 4 GiB + 5000 is the mark at + 5001. An offset cut to 32 bits would become
  // 5000 and land in the hole.
  EXPECT_EQ(pch[1], 'A');
  EXPECT_EQ(Info(pch)->u64Offset, 4 * u64Gig + 5000);
  Free(pch);

  // A view of 2 GiB + 4096 is that long, not "to the end".
  pch = (char*)Alloc(OS_SHAREDALLOC_OPEN, strFile, 0, 4096, 2 * u64Gig + 4096, OS_SHAREDLOCK_NONE,
                     OS_SHAREDFLAG_READONLY);
  ASSERT_NE(pch, nullptr);
  // This length does not fit a signed 32-bit number: it would turn negative there and could be
  // mistaken for the -1 that means "to the end".
  EXPECT_EQ(Info(pch)->u64ViewSize, 2 * u64Gig + 4096);
  EXPECT_EQ(pch[2 * u64Gig + 4095], 'B');
  Free(pch);

  // To the end from 2 GiB + 100: three gigabytes and more.
  pch = (char*)Alloc(OS_SHAREDALLOC_OPEN, strFile, 0, 2 * u64Gig + 100, OS_SHAREDVIEW_TOEND, OS_SHAREDLOCK_NONE,
                     OS_SHAREDFLAG_READONLY);
  ASSERT_NE(pch, nullptr);
  // The start, 2 GiB + 100, is rounded down to the page at 2 GiB, so the record holds 3 GiB + 8192
  // bytes. The index below counts from the pointer, so it takes off the 100 as well.
  EXPECT_EQ(Info(pch)->u64ViewSize, u64Size - 2 * u64Gig);
  EXPECT_EQ(pch[u64Size - 1 - (2 * u64Gig + 100)], 'C');
  // Moved to 3 GiB.
  char* pchMoved = (char*)m_posmem->SharedRemap(pch, 3 * u64Gig, 16, __FILE__, __LINE__, true, 0);
  ASSERT_NE(pchMoved, nullptr);
  EXPECT_EQ(pchMoved[0], 'D');
  EXPECT_EQ(Info(pchMoved)->u64Offset, 3 * u64Gig);
  Free(pchMoved);
}

// ---- Remap ------------------------------------------------------------------------------

TEST_F(OsMemSharedTest, RemapMovesTheViewAndTheRecord) {
  OsLogCapture log;
  std::string strFile = Path("remap.bin");
  std::string strData = Pattern(200000);
  testsupport::WriteFile(strFile, strData);
  char* pch = (char*)Alloc(OS_SHAREDALLOC_OPEN, strFile, 0, 0, 100);
  ASSERT_NE(pch, nullptr);

  char* pchNew = (char*)m_posmem->SharedRemap(pch, 5000, 100, __FILE__, __LINE__, true, 0);
  ASSERT_NE(pchNew, nullptr);
  EXPECT_EQ(memcmp(pchNew, strData.data() + 5000, 100), 0);
  // The new view may be mapped at the very address the old one had. That address is then a live
  // block again, so null is looked up instead.
  EXPECT_EQ(Info(pch == pchNew ? nullptr : pch), nullptr);
  ASSERT_NE(Info(pchNew), nullptr);
  EXPECT_EQ(Info(pchNew)->u64Offset, 5000u);

  // An offset at the size fails and leaves the block as it was.
  EXPECT_EQ(m_posmem->SharedRemap(pchNew, 200000, 100, __FILE__, __LINE__, true, 0), nullptr);
  EXPECT_TRUE(log.Has("mem>>> The offset is larger than the file...", "os_cosmem"));
  // The result of the failed call is not stored in pchNew, as the old view is still mapped and
  // must be freed later.
  EXPECT_EQ(memcmp(pchNew, strData.data() + 5000, 100), 0);
  ASSERT_NE(Info(pchNew), nullptr);

  // Not a mapped block, not a block.
  void* pvHeap = m_posmem->Alloc(10, __FILE__, __LINE__, OS_LOG_MEM, true, nullptr);
  EXPECT_EQ(m_posmem->SharedRemap(pvHeap, 0, 10, __FILE__, __LINE__, true, 0), nullptr);
  EXPECT_TRUE(log.Has("mem>>> This isn't a memory mapped pointer...", "os_cosmem"));
  Free(pvHeap);
  // The address of a local object stands for a pointer the manager did not hand out.
  EXPECT_EQ(m_posmem->SharedRemap(&log, 0, 10, __FILE__, __LINE__, true, 0), nullptr);
  EXPECT_TRUE(log.Has("mem>>> Manage didn't find mapping...", "os_cosmem"));

  // A view to the end of a shrunk file: cut on a 64 KiB step, recorded as asked.
  pchNew = (char*)m_posmem->SharedRemap(pchNew, 0, 1u << 20, __FILE__, __LINE__, true, 70000);
  ASSERT_NE(pchNew, nullptr);
  // 70000 rounded up to a multiple of 65536 is 131072. The record keeps 70000, and the view of 1
  // MiB asked for is cut to that, not to the file's real length.
  EXPECT_EQ(Size(strFile), 131072);
  EXPECT_EQ(Info(pchNew)->u64Size, 70000u);
  EXPECT_EQ(Info(pchNew)->u64ViewSize, 70000u);
  EXPECT_EQ(memcmp(pchNew, strData.data(), 70000), 0);

  // View 0: one page at the start, freed whole later.
  pchNew = (char*)m_posmem->SharedRemap(pchNew, 9000, 0, __FILE__, __LINE__, true, 0);
  ASSERT_NE(pchNew, nullptr);
  // With a view of 0 the offset of 9000 is not used: the record says 0, and the bytes compared
  // below are those at the start of the file.
  EXPECT_EQ(Info(pchNew)->u64Offset, 0u);
  EXPECT_EQ(memcmp(pchNew, strData.data(), 4096), 0);
  Free(pchNew);
  // Unmapping needs the length really mapped, not the 0 asked for; a wrong one would show up in
  // the log here.
  EXPECT_FALSE(log.Has("munmap failed")) << log.Text();
  EXPECT_EQ(COsMemInspect::Impl(m_posmem)->m_u64CurrentBytes, 0u);
}

// ---- Record lock ------------------------------------------------------------------------

TEST_F(OsMemSharedTest, RecordLockAgainstAnotherProcess) {
  std::string strFile = Path("lock.bin");
  char* pch = (char*)Alloc(OS_SHAREDALLOC_CREATE, strFile, 4096, 0, 4096);
  ASSERT_NE(pch, nullptr);
  EXPECT_EQ(m_posmem->SharedTestLock(pch, __FILE__, __LINE__), OS_STS_NOTLOCKEDBYME);
  {
    // The helper prints "locked" only once it holds the lock, so reading that line orders the two
    // processes without any sleep.
    OsChild child({kHelper, "hold", strFile});
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.ReadLine(), "locked");
    // Must return at once: the helper lets go only after the "go" sent below, so a call that
    // waited for the lock would hang the test.
    EXPECT_EQ(m_posmem->SharedLock(pch, __FILE__, __LINE__), OS_STS_NOTLOCKEDBYME);
    EXPECT_EQ(m_posmem->SharedTestLock(pch, __FILE__, __LINE__), OS_STS_NOTLOCKEDBYME);
    child.WriteLine("go");
    // Once this line is read the lock is free, yet the helper still runs, waiting for the end of
    // its input. So the lock taken next was released by unlocking, not by the end of the process.
    ASSERT_EQ(child.ReadLine(), "unlocked");
    EXPECT_EQ(m_posmem->SharedLock(pch, __FILE__, __LINE__), OS_STS_LOCKEDBYME);
    EXPECT_EQ(m_posmem->SharedTestLock(pch, __FILE__, __LINE__), OS_STS_LOCKEDBYME);
    EXPECT_EQ(m_posmem->SharedLock(pch, __FILE__, __LINE__), OS_STS_LOCKEDBYME);
    // The helper reads until its input ends, so Wait would not return without this.
    child.CloseInput();
    EXPECT_EQ(child.Wait(), 0);
  }
  {
    OsChild child({kHelper, "try", strFile});
    EXPECT_EQ(child.ReadLine(), "busy");
  }
  // One unlock is enough after two successful SharedLock calls, as the helper's "got" below
  // confirms: the locks are not counted. The result tells the state afterwards, so NOTLOCKEDBYME
  // is the good outcome here.
  EXPECT_EQ(m_posmem->SharedUnlock(pch, __FILE__, __LINE__), OS_STS_NOTLOCKEDBYME);
  EXPECT_EQ(m_posmem->SharedTestLock(pch, __FILE__, __LINE__), OS_STS_NOTLOCKEDBYME);
  {
    OsChild child({kHelper, "try", strFile});
    EXPECT_EQ(child.ReadLine(), "got");
  }
  Free(pch);

  // Lock modes at creation: try; try only when created.
  pch = (char*)Alloc(OS_SHAREDALLOC_OPENALWAYS, strFile, 4096, 0, 4096, OS_SHAREDLOCK_TRYIFCREATED);
  ASSERT_NE(pch, nullptr);
  // The file was already there from the first part of the test, so nothing was created and no lock
  // was tried.
  EXPECT_EQ(m_posmem->SharedTestLock(pch, __FILE__, __LINE__), OS_STS_NOTLOCKEDBYME);
  Free(pch);
  std::string strFresh = Path("fresh.bin");
  pch = (char*)Alloc(OS_SHAREDALLOC_OPENALWAYS, strFresh, 4096, 0, 4096, OS_SHAREDLOCK_TRYIFCREATED);
  ASSERT_NE(pch, nullptr);
  EXPECT_EQ(m_posmem->SharedTestLock(pch, __FILE__, __LINE__), OS_STS_LOCKEDBYME);
  {
    OsChild child({kHelper, "try", strFresh});
    EXPECT_EQ(child.ReadLine(), "busy");
  }
  Free(pch);
  // Freeing the block drops its lock.
  {
    OsChild child({kHelper, "try", strFresh});
    EXPECT_EQ(child.ReadLine(), "got");
  }
  // Plain TRY takes the lock on an existing file too, unlike TRYIFCREATED above.
  pch = (char*)Alloc(OS_SHAREDALLOC_OPEN, strFresh, 0, 0, OS_SHAREDVIEW_TOEND, OS_SHAREDLOCK_TRY);
  ASSERT_NE(pch, nullptr);
  EXPECT_EQ(m_posmem->SharedTestLock(pch, __FILE__, __LINE__), OS_STS_LOCKEDBYME);
  Free(pch);
}

TEST_F(OsMemSharedTest, LockAndFlushOfOtherBlocks) {
  OsLogCapture log;
  void* pvHeap = m_posmem->Alloc(10, __FILE__, __LINE__, OS_LOG_MEM, true, nullptr);
  EXPECT_EQ(m_posmem->SharedLock(pvHeap, __FILE__, __LINE__), OS_STS_NOTLOCKEDBYME);
  EXPECT_TRUE(log.Has("mem>>> This isn't a memory mapped pointer...", "os_cosmem"));
  // An address that is not a block counts as not locked, while null, below, is a failure. Callers
  // can tell the two apart.
  EXPECT_EQ(m_posmem->SharedUnlock(&log, __FILE__, __LINE__), OS_STS_NOTLOCKEDBYME);
  EXPECT_TRUE(log.Has("mem>>> Manage didn't find mapping...", "os_cosmem"));
  EXPECT_EQ(m_posmem->SharedLock(nullptr, __FILE__, __LINE__), OS_STS_FAIL);
  EXPECT_EQ(m_posmem->SharedTestLock(nullptr, __FILE__, __LINE__), OS_STS_FAIL);
  EXPECT_EQ(m_posmem->SharedUnlock(nullptr, __FILE__, __LINE__), OS_STS_FAIL);
  // A heap block has no file to write to, and flushing it counts as success, not as an error.
  EXPECT_EQ(m_posmem->SharedFlush(pvHeap), OS_STS_SUCCESS);
  EXPECT_EQ(m_posmem->SharedFlush(nullptr), OS_STS_FAIL);
  EXPECT_EQ(m_posmem->SharedSync(nullptr), OS_STS_FAIL);
  Free(pvHeap);

  std::string strFile = Path("flush.bin");
  char* pch = (char*)Alloc(OS_SHAREDALLOC_CREATE, strFile, 5000, 0, 5000);
  ASSERT_NE(pch, nullptr);
  // Bytes 4990 to 4996 lie beyond the first 4 KiB and just under the block's end at 5000.
  memcpy(pch + 4990, "flushed", 7);
  EXPECT_EQ(m_posmem->SharedFlush(pch), OS_STS_SUCCESS);
  EXPECT_EQ(m_posmem->SharedSync(pch), OS_STS_SUCCESS);
  EXPECT_EQ(testsupport::ReadFile(strFile).substr(4990, 7), "flushed");
  // No diagnostic file is left in the current folder.
  EXPECT_NE(access("error", F_OK), 0);
  Free(pch);
}

// ---- Shared mode --------------------------------------------------------------------------

TEST_F(OsMemSharedTest, SharedModeDecidedOnceAndItsFlags) {
  // The capture has to start before the first shared allocation, which decides the mode and logs
  // it. The manager itself already exists by then.
  OsLogCapture log(1);
  std::string strFile = Path("mode.bin");
  char* pch = (char*)Alloc(OS_SHAREDALLOC_CREATE, strFile, 4096, 0, 4096);
  ASSERT_NE(pch, nullptr);
  EXPECT_TRUE(log.Has("mem>>> ForceMemoryMap=0 Platform=3 Windows=0", "os_cosmem")) << log.Text();
  EXPECT_TRUE(log.Has("mem>>> shared mode is OS_SHAREDMODE_MAPPAGEFILEASNEEDED", "os_cosmem"));
  EXPECT_TRUE(log.Has("mem>>> f+   AD:", "os_cosmem_shared_test"));
  EXPECT_EQ(Info(pch)->u32MapFlags & OS_SHAREDMAP_MAPALL, 0u);
  Free(pch);

  // Returns the mode in force before the call, here the one the first allocation settled on.
  EXPECT_EQ(m_posmem->SetSharedMode(OS_SHAREDMODE_MAPFILEALL), OS_SHAREDMODE_MAPPAGEFILEASNEEDED);
  EXPECT_TRUE(log.Has("mem>>> new shared mode is OS_SHAREDMODE_MAPFILEALL", "os_cosmem"));
  pch = (char*)Alloc(OS_SHAREDALLOC_CREATE, strFile, 4096, 0, 4096);
  ASSERT_NE(pch, nullptr);
  EXPECT_EQ(Info(pch)->u32MapFlags & OS_SHAREDMAP_MAPALL, OS_SHAREDMAP_MAPALL);
  Free(pch);

  // The page-file modes remove a page-file block's name at once; the flag
  // 0x04 keeps it until the block is freed.
  EXPECT_EQ(m_posmem->SharedSetMode(OS_SHAREDMODE_MAPPAGEFILEALL, __FILE__, __LINE__), OS_STS_SUCCESS);
  std::string strPage = Path("page.bin");
  pch = (char*)Alloc(OS_SHAREDALLOC_CREATEPAGEFILE, strPage, 4096, 0, 4096);
  ASSERT_NE(pch, nullptr);
  EXPECT_NE(access(strPage.c_str(), F_OK), 0);
  // The name is gone but the mapping keeps the file's storage alive, so the whole block stays
  // usable until it is freed.
  memset(pch, 1, 4096);
  Free(pch);
  pch = (char*)Alloc(OS_SHAREDALLOC_CREATEPAGEFILE, strPage, 4096, 0, 4096, OS_SHAREDLOCK_NONE,
                     OS_SHAREDFLAG_NOMODEFLAGS);
  ASSERT_NE(pch, nullptr);
  EXPECT_EQ(access(strPage.c_str(), F_OK), 0);
  Free(pch);
  EXPECT_NE(access(strPage.c_str(), F_OK), 0);

  // The result is again the earlier mode, the one set through SharedSetMode above, so both calls
  // change the same setting.
  EXPECT_EQ(m_posmem->SetSharedMode((EOSSHAREDMODE)9), OS_SHAREDMODE_MAPPAGEFILEALL);
  EXPECT_TRUE(log.Has("mem>>> new shared mode is unknown...9", "os_cosmem"));
}

// ---- Virtual blocks and placeholders -------------------------------------------------------

TEST_F(OsMemSharedTest, SetAccessOnVirtualBlocksOnly) {
  OsLogCapture log;
  void* pv = m_posmem->Alloc(10000, __FILE__, __LINE__, OS_LOG_MEMVIRTUAL, true, nullptr);
  ASSERT_NE(pv, nullptr);
  EXPECT_EQ(m_posmem->SetAccess(pv, OS_MEMACCESS_READONLY), OS_STS_SUCCESS);
  EXPECT_TRUE(ReadOnly(pv));
  // With 4 KiB pages 10000 bytes take three pages, and 8192 is the start of the third: the
  // protection must reach the last page, not just the first.
  EXPECT_TRUE(ReadOnly((char*)pv + 8192));
  EXPECT_EQ(m_posmem->SetAccess(pv, OS_MEMACCESS_READWRITE), OS_STS_SUCCESS);
  // The probe writes to the block, so it also shows that access really came back.
  EXPECT_FALSE(ReadOnly(pv));
  EXPECT_EQ(m_posmem->SetAccess(pv, (EOSMEMACCESS)3), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("mem>>> Unrecognized a_eosmemaccess...3", "os_cosmem"));
  Free(pv);

  void* pvHeap = m_posmem->Alloc(10, __FILE__, __LINE__, OS_LOG_MEM, true, nullptr);
  EXPECT_EQ(m_posmem->SetAccess(pvHeap, OS_MEMACCESS_READONLY), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("mem>>> Unrecognized memtype...2", "os_cosmem")) << log.Text();
  Free(pvHeap);
  EXPECT_EQ(m_posmem->SetAccess(&log, OS_MEMACCESS_READONLY), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("mem>>> SetAccess on unmanaged handle...", "os_cosmem"));
}

TEST_F(OsMemSharedTest, VirtualMemoryPlaceholders) {
  OsLogCapture log;
  EXPECT_EQ(m_posmem->ReserveVirtualMemory(0), nullptr);
  EXPECT_TRUE(log.Has("a_u64Size is 0...", "os_cosmem"));
  void* pvToken = m_posmem->ReserveVirtualMemory(1ul << 40);
  EXPECT_NE(pvToken, nullptr);
  m_posmem->ReleaseVirtualMemory(pvToken);
  m_posmem->ReleaseVirtualMemory(nullptr);

  OsMemList osmemlist;
  // Filled with a pattern so that the count and value checked below must have been written by the
  // call.
  memset(&osmemlist, 0x5A, sizeof(osmemlist));
  EXPECT_EQ(m_posmem->GetFreeContiguousList(&osmemlist), OS_STS_SUCCESS);
  EXPECT_EQ(osmemlist.u32Count, 1u);
  // The single entry is 1 GiB, that is 1073741824 bytes.
  EXPECT_EQ(osmemlist.ai64Value[0], 0x40000000);
  EXPECT_EQ(m_posmem->GetFreeContiguousList(nullptr), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("mem>>> a_posmemlist is null...", "os_cosmem"));
}
