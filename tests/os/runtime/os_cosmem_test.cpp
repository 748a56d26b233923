// The tracked memory manager: table, counters, kinds, not-owner blocks,
// per-thread named buffers, inspection, dumps and the globals registry.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_cosmem.h"
#include "os_cosmem_impl.h"
#include "os_handleimpl.h"
#include "os_cosstring.h"
#include "testsupport.h"

// Reads and sets the manager's private state for the tests.
struct COsMemInspect {
  // Hands out the live implementation object behind the public handle, so counters read through it
  // show the effect of each call made since.
  static COsMemImpl* Impl(COsMem* a_posmem) { return HandleImplOf<COsMemImpl>(a_posmem); }
};

namespace {

// Gives each test a manager of its own, so counters start at zero and slot 0 is free. Tests that
// need another method, or no manager at all, use plain TEST instead.
class OsMemTest : public ::testing::Test {
 protected:
  void SetUp() override { m_posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1); }
  void TearDown() override { delete m_posmem; }
  COsMemImpl* Impl() { return COsMemInspect::Impl(m_posmem); }
  // Passes this file's name and line as the caller's place. The log tests rely on that when they
  // look for lines whose source is os_cosmem_test.
  void* Alloc(size_t a_sizet, EOSLOGFLAG a_eoslogflag = OS_LOG_MEM) {
    return m_posmem->Alloc(a_sizet, __FILE__, __LINE__, a_eoslogflag, true, nullptr);
  }
  void Free(const void* a_pv, EOSLOGFLAG a_eoslogflag = OS_LOG_MEM) {
    m_posmem->Free(a_pv, __FILE__, __LINE__, a_eoslogflag, true);
  }
  // The cast to void* picks the GetSettings overload that looks up by address; the const char*
  // overload looks up by name. Only the lookup result counts here, the settings are dropped.
  bool Tracked(const void* a_pv) {
    OsMemSettings settings;
    return m_posmem->GetSettings((void*)a_pv, &settings, 1) == OS_STS_SUCCESS;
  }
  COsMem* m_posmem = nullptr;
};

// True when a_str is a_szPrefix, "_", nine digits (hour to millisecond) and
// a_szSuffix.
bool StampedName(const std::string& a_str, const char* a_szPrefix, const char* a_szSuffix) {
  std::string strPrefix = std::string(a_szPrefix) + "_";
  std::string strSuffix = a_szSuffix;
  // Checking the length first keeps the compares and the digit loop in range. For prefix "x" and
  // suffix ".txt" the name must have 2 + 9 + 4 = 15 characters.
  if (a_str.size() != strPrefix.size() + 9 + strSuffix.size()) return false;
  // compare gives 0 on a match, so a nonzero result from either end means the name is wrong. An
  // empty suffix compares zero characters at the end of the string, which is allowed and matches.
  if (a_str.compare(0, strPrefix.size(), strPrefix) || a_str.compare(a_str.size() - strSuffix.size(), strSuffix.size(), strSuffix))
    return false;
  // For prefix "x" this walks indexes 2 to 10. The cast matters because isdigit is undefined for
  // negative char values.
  for (size_t ii = strPrefix.size(); ii < strPrefix.size() + 9; ii++)
    if (!isdigit((unsigned char)a_str[ii])) return false;
  return true;
}

// Runs the test body inside a temporary current folder, where dumps land
// while no log folder is configured.
class InTempFolder {
 public:
  // The old folder is read before chdir, since it can't be recovered afterwards. The current
  // folder belongs to the whole process, so only one of these should be alive at a time.
  InTempFolder() {
    char sz[4096];
    m_strOld = getcwd(sz, sizeof(sz)) ? sz : "/";
    EXPECT_EQ(chdir(m_tmp.path().c_str()), 0);
  }
  // Runs before the members are destroyed, so the process has left the temporary folder by the
  // time m_tmp goes.
  ~InTempFolder() { EXPECT_EQ(chdir(m_strOld.c_str()), 0); }
  // Lists the bare names in the folder, skipping those that begin with a dot, among them "." and
  // "..". A folder that can't be opened gives an empty list.
  std::vector<std::string> Files() {
    std::vector<std::string> vstr;
    DIR* pdir = opendir(m_tmp.path().c_str());
    while (struct dirent* pent = pdir ? readdir(pdir) : nullptr)
      if (pent->d_name[0] != '.') vstr.push_back(pent->d_name);
    if (pdir) closedir(pdir);
    return vstr;
  }
  testsupport::TempDir m_tmp;

 private:
  std::string m_strOld;
};

}  // namespace

// The newest manager takes over g_posmem, and deleting it leaves null instead of bringing back the
// earlier one.
TEST_F(OsMemTest, ConstructorPublishesAndDestructorClearsGlobal) {
  EXPECT_EQ(g_posmem, m_posmem);
  COsMem* posmemOther = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  EXPECT_EQ(g_posmem, posmemOther);
  delete posmemOther;
  EXPECT_EQ(g_posmem, nullptr);
  // Restored by hand so that TearDown deletes a manager that is the published one, as in the other
  // tests.
  g_posmem = m_posmem;
}

// A heap request is recorded with 64 bytes on top: 100 becomes 164 in the size, the view size and
// the byte counter.
TEST_F(OsMemTest, HeapBlockRecordsSizePlus64AllZero) {
  unsigned char* puch = (unsigned char*)Alloc(100);
  ASSERT_NE(puch, nullptr);
  EXPECT_EQ(((uintptr_t)puch) % 16, 0u);
  // The loop runs to 164, not 100, so the 64 added bytes must be readable and zero as well.
  for (int ii = 0; ii < 164; ii++) ASSERT_EQ(puch[ii], 0) << ii;
  OsMemSettings settings;
  ASSERT_EQ(m_posmem->GetSettings((void*)puch, &settings, 0), OS_STS_SUCCESS);
  EXPECT_EQ(settings.u64Size, 164u);
  EXPECT_EQ(settings.u64ViewSize, 164u);
  EXPECT_EQ(settings.u64Offset, 0u);
  EXPECT_EQ(settings.u32Slot, 0u);
  EXPECT_EQ(settings.eosmemtype, (uint32_t)OS_MEMTYPE_GLOBALALLOC);
  EXPECT_EQ(Impl()->m_u32AllocCount, 1u);
  EXPECT_EQ(Impl()->m_u32CurrentCount, 1u);
  EXPECT_EQ(Impl()->m_u64CurrentBytes, 164u);
  Free(puch);
  EXPECT_EQ(Impl()->m_u32FreeCount, 1u);
  EXPECT_EQ(Impl()->m_u32CurrentCount, 0u);
  EXPECT_EQ(Impl()->m_u64CurrentBytes, 0u);
  // The peak keeps the highest byte count reached and does not fall when the block is freed.
  EXPECT_EQ(Impl()->m_u64PeakBytes, 164u);
}

TEST(OsMem, MethodOneRecordsMallocKind) {
  COsMem osmem(OS_MEMMETHOD_MALLOC, 1);
  void* pv = osmem.Alloc(8, __FILE__, __LINE__, OS_LOG_MEM, true, nullptr);
  OsMemSettings settings;
  ASSERT_EQ(osmem.GetSettings(pv, &settings, 0), OS_STS_SUCCESS);
  EXPECT_EQ(settings.eosmemtype, (uint32_t)OS_MEMTYPE_MALLOC);
  osmem.Free(pv, __FILE__, __LINE__, OS_LOG_MEM, true);
}

// A request for nothing still yields a usable block, 0 + 64 bytes, which has to be freed like any
// other.
TEST_F(OsMemTest, ZeroBytesGivesBlockOf64) {
  void* pv = Alloc(0);
  ASSERT_NE(pv, nullptr);
  OsMemSettings settings;
  ASSERT_EQ(m_posmem->GetSettings(pv, &settings, 0), OS_STS_SUCCESS);
  EXPECT_EQ(settings.u64Size, 64u);
  Free(pv);
}

TEST_F(OsMemTest, VirtualBlockIsPageRounded) {
  uint64_t u64Page = COsMem::GetPageSize();
  EXPECT_EQ(u64Page, (uint64_t)sysconf(_SC_PAGESIZE));
  // One byte over a page forces a second one: with pages of 4096 bytes, a request for 4097 is
  // recorded as 8192.
  unsigned char* puch = (unsigned char*)Alloc(u64Page + 1, OS_LOG_MEMVIRTUAL);
  ASSERT_NE(puch, nullptr);
  OsMemSettings settings;
  ASSERT_EQ(m_posmem->GetSettings((void*)puch, &settings, 0), OS_STS_SUCCESS);
  EXPECT_EQ(settings.u64Size, 2 * u64Page);
  EXPECT_EQ(settings.eosmemtype, (uint32_t)OS_MEMTYPE_VIRTUAL);
  for (uint64_t ii = 0; ii < 2 * u64Page; ii++) ASSERT_EQ(puch[ii], 0);
  // Writes the very last byte, which faults unless the second page is really mapped and writable.
  puch[2 * u64Page - 1] = 1;
  EXPECT_EQ(Impl()->m_u64CurrentBytes, 2 * u64Page);
  Free(puch, OS_LOG_MEMVIRTUAL);
  EXPECT_EQ(Impl()->m_u64CurrentBytes, 0u);
  // The address is only a lookup key here; the memory behind it is gone and must not be read.
  EXPECT_FALSE(Tracked(puch));
}

// A null pointer and the address of a local variable are both unknown to the manager. Free has to
// leave the counters and the memory itself alone.
TEST_F(OsMemTest, FreeOfNullOrUnknownChangesNoCounter) {
  int iLocal = 0;
  Free(nullptr);
  Free(&iLocal);
  EXPECT_EQ(Impl()->m_u32FreeCount, 0u);
  EXPECT_EQ(Impl()->m_u32CurrentCount, 0u);
  EXPECT_EQ(iLocal, 0);
}

TEST_F(OsMemTest, FullTableHandsOutUntrackedBlocksThatFreeReleases) {
  std::vector<void*> vpv;
  // Takes up each slot with a small block, so that the allocations after this loop find no room in
  // the table.
  for (int ii = 0; ii < OS_MEM_SLOTS; ii++) {
    vpv.push_back(Alloc(1));
    ASSERT_NE(vpv.back(), nullptr);
  }
  // Past the table, heap and virtual blocks alike: untracked, yet each is
  // given back by Free (the sanitizers' leak check sees any left behind).
  std::vector<void*> vpvExtra;
  for (int ii = 0; ii < 3000; ii++) {
    // Each hundredth block, starting with the first, is virtual: 30 of the 3000. The rest come
    // from the heap.
    vpvExtra.push_back(Alloc(1, ii % 100 ? OS_LOG_MEM : OS_LOG_MEMVIRTUAL));
    ASSERT_NE(vpvExtra.back(), nullptr);
    EXPECT_FALSE(Tracked(vpvExtra.back()));
  }
  // Untracked blocks are still counted, although no table entry describes them.
  EXPECT_EQ(Impl()->m_u32CurrentCount, (uint32_t)OS_MEM_SLOTS + 3000);
  // These frees pass the plain heap flag even for the virtual blocks, so the release can't depend
  // on the caller's flag to tell the two kinds apart.
  for (void* pv : vpvExtra) Free(pv);
  EXPECT_EQ(Impl()->m_u32FreeCount, 3000u);
  EXPECT_EQ(Impl()->m_u32CurrentCount, (uint32_t)OS_MEM_SLOTS);
  // What remains is one block of 1 + 64 = 65 bytes for each slot, so the sizes of the untracked
  // blocks were taken off correctly, page-sized ones included.
  EXPECT_EQ(Impl()->m_u64CurrentBytes, (uint64_t)OS_MEM_SLOTS * 65);
  Free(vpvExtra[0]);  // once only: now unknown
  EXPECT_EQ(Impl()->m_u32FreeCount, 3000u);
  for (void* pv : vpv) Free(pv);
  EXPECT_EQ(Impl()->m_u32FreeCount, (uint32_t)OS_MEM_SLOTS + 3000);
  EXPECT_EQ(Impl()->m_u64CurrentBytes, 0u);
  // The lowest free slot is taken first.
  void* pv = Alloc(1);
  OsMemSettings settings;
  ASSERT_EQ(m_posmem->GetSettings(pv, &settings, 0), OS_STS_SUCCESS);
  EXPECT_EQ(settings.u32Slot, 0u);
  Free(pv);
}

TEST(OsMem, UnknownMethodFailsWithDumps) {
  // Declared before the manager, so the dump of the failed allocation lands in the temporary
  // folder.
  InTempFolder folder;
  // The value 3 is cast in because it names no known method. The constructor accepts it, and the
  // failure shows only at the first allocation.
  COsMem osmem((EOSMEMMETHOD)3, 1);
  EXPECT_EQ(osmem.Alloc(10, __FILE__, __LINE__, OS_LOG_MEM, true, nullptr), nullptr);
  EXPECT_EQ(COsMemInspect::Impl(&osmem)->m_u32CurrentCount, 0u);
  std::vector<std::string> vstr = folder.Files();
  ASSERT_EQ(vstr.size(), 1u);
  EXPECT_TRUE(StampedName(vstr[0], "QvmMemCrash", ".txt")) << vstr[0];
  // The manager lock was released: the next call does not hang.
  EXPECT_EQ(osmem.Alloc(10, __FILE__, __LINE__, OS_LOG_MEM, true, nullptr), nullptr);
}

// Adding 64 to SIZE_MAX - 10 would wrap round to 53, and rounding it up to a page would wrap too.
// An unchecked sum would return a tiny block for a huge request, so both kinds must give null and
// count nothing.
TEST_F(OsMemTest, HugeRequestFailsWithoutOverflow) {
  InTempFolder folder;
  EXPECT_EQ(Alloc(SIZE_MAX - 10), nullptr);
  EXPECT_EQ(Alloc(SIZE_MAX - 10, OS_LOG_MEMVIRTUAL), nullptr);
  EXPECT_EQ(Impl()->m_u32CurrentCount, 0u);
}

TEST_F(OsMemTest, DumpSystemNamesItsFile) {
  InTempFolder folder;
  // The stamp goes between the name and its extension: "x.txt" becomes "x_", nine digits and
  // ".txt".
  EXPECT_EQ(m_posmem->DumpSystem("x.txt"), OS_STS_SUCCESS);
  // A null name falls back to QvmMem with the extension .txt.
  EXPECT_EQ(m_posmem->DumpSystem(nullptr), OS_STS_SUCCESS);
  // Without an extension the stamp simply ends the name.
  EXPECT_EQ(m_posmem->DumpSystem("noext"), OS_STS_SUCCESS);
  std::vector<std::string> vstr = folder.Files();
  ASSERT_EQ(vstr.size(), 3u);
  int iFound = 0;
  for (const std::string& str : vstr) {
    if (StampedName(str, "x", ".txt")) {
      iFound++;
      // The map of this process was written into it.
      std::string strMap = testsupport::ReadFile(folder.m_tmp / str);
      // pmap starts its output with the process id and a colon, so finding that text shows the
      // command ran on this process and that its output reached the file.
      EXPECT_NE(strMap.find(std::to_string(getpid()) + ":"), std::string::npos) << strMap.substr(0, 200);
    }
    if (StampedName(str, "QvmMem", ".txt")) iFound++;
    if (StampedName(str, "noext", "")) iFound++;
  }
  // No name can fit more than one of the three patterns, so a count of 3 over three files means
  // that each file matched.
  EXPECT_EQ(iFound, 3);
}

TEST_F(OsMemTest, DumpSystemWritesIntoTheLogFolder) {
  testsupport::TempDir tmp;
  BareCfg cfg;
  // The configured folder is given with its closing slash.
  std::string strFolder = tmp.path() + "/";
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, strFolder.c_str());
  EXPECT_EQ(m_posmem->DumpSystem("QvmMemOpen.txt"), OS_STS_SUCCESS);
  DIR* pdir = opendir(tmp.path().c_str());
  ASSERT_NE(pdir, nullptr);
  int iFound = 0;
  while (struct dirent* pent = readdir(pdir))
    if (StampedName(pent->d_name, "QvmMemOpen", ".txt")) iFound++;
  closedir(pdir);
  EXPECT_EQ(iFound, 1);
  // A log folder that does not exist: the file cannot be made, nothing runs.
  std::string strMissing = tmp / "missing/";
  cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY, strMissing.c_str());
  // The call reports success even though no file can be made, so callers can't use the result to
  // learn whether a dump exists.
  EXPECT_EQ(m_posmem->DumpSystem("QvmMemOpen.txt"), OS_STS_SUCCESS);
  struct stat st;
  // The missing folder must stay missing: a dump does not create it.
  EXPECT_NE(stat(strMissing.c_str(), &st), 0);
}

TEST_F(OsMemTest, DumpSystemRunsNoShellOnTheName) {
  InTempFolder folder;
  // The name holds a closing quote followed by a command. Pasted into a shell line, it would make
  // touch create a file called pwned in the current folder, which is the temporary one listed
  // next.
  EXPECT_EQ(m_posmem->DumpSystem("a\";touch pwned;\".txt"), OS_STS_SUCCESS);
  for (const std::string& str : folder.Files()) EXPECT_NE(str, "pwned");
}

TEST_F(OsMemTest, NotOwnerBlockIsHandedOutUntracked) {
  void* pv = m_posmem->AllocNotOwner(32, __FILE__, __LINE__, (EOSLOGFLAG)(OS_LOG_MEM | OS_LOG_MEMNOTOWNER), true,
                                     nullptr);
  ASSERT_NE(pv, nullptr);
  // A block handed to another owner is booked as allocated and freed in one go. The two totals
  // rise together, and the current count and bytes stay at 0.
  EXPECT_EQ(Impl()->m_u32AllocCount, 1u);
  EXPECT_EQ(Impl()->m_u32FreeCount, 1u);
  EXPECT_EQ(Impl()->m_u32CurrentCount, 0u);
  EXPECT_EQ(Impl()->m_u64CurrentBytes, 0u);
  EXPECT_FALSE(Tracked(pv));
  // Without a host free function it goes back to the C heap.
  Free(pv, (EOSLOGFLAG)(OS_LOG_MEM | OS_LOG_MEMNOTOWNER));
  // A virtual not-owner block must survive the same C-heap release.
  void* pvVirtual = Alloc(100, (EOSLOGFLAG)(OS_LOG_MEMVIRTUAL | OS_LOG_MEMNOTOWNER));
  // Since the release ends in the C heap, the virtual flag can't be allowed to produce a page
  // mapping here; free() on such an address would be invalid.
  ASSERT_NE(pvVirtual, nullptr);
  Free(pvVirtual, (EOSLOGFLAG)(OS_LOG_MEMVIRTUAL | OS_LOG_MEMNOTOWNER));
  // Memory the manager has never seen, taken straight from malloc, is accepted by FreeNotOwner,
  // and so is null.
  void* pvOther = malloc(10);
  m_posmem->FreeNotOwner(pvOther, __FILE__, __LINE__, OS_LOG_MEM, true);
  m_posmem->FreeNotOwner(nullptr, __FILE__, __LINE__, OS_LOG_MEM, true);
}

namespace {
int s_iHostAllocs, s_iHostFrees, s_iHostLocks, s_iHostUnlocks;
void* HostAlloc(uint32_t a_u32) {
  s_iHostAllocs++;
  return calloc(1, a_u32);
}
void HostFree(void* a_pv) {
  s_iHostFrees++;
  free(a_pv);
}
// Returns the handle moved on by one byte, so a result that came through this function differs
// from a handle passed straight back.
void* HostLock(void* a_pv) {
  s_iHostLocks++;
  return (char*)a_pv + 1;
}
void HostUnlock(void*) { s_iHostUnlocks++; }
}  // namespace

TEST_F(OsMemTest, HostFunctionsServeNotOwnerMemory) {
  // An incomplete set of functions is refused: here only the allocation function is null.
  EXPECT_EQ(m_posmem->RegisterNotOwnerFunctions(nullptr, HostFree, HostLock, HostUnlock), OS_STS_FAIL);
  // Without a configuration store asking for them, the functions are cleared.
  EXPECT_EQ(m_posmem->RegisterNotOwnerFunctions(HostAlloc, HostFree, HostLock, HostUnlock), OS_STS_SUCCESS);
  EXPECT_EQ(Impl()->m_pfnalloc, nullptr);
  // Serves only as an address. With no lock function registered, Lock returns the handle itself
  // and Unlock has nothing to call.
  char szHandle[4];
  EXPECT_EQ(m_posmem->Lock(szHandle), (void*)szHandle);
  EXPECT_EQ(m_posmem->Lock(nullptr), nullptr);
  m_posmem->Unlock(szHandle);

  {
    // The key ForceUseGlobalAlloc (1 or 2, any base) asks for the host's functions.
    BareCfg cfg;
    // "1" and "0x2" switch the host functions on, the second showing that hexadecimal is read. "3"
    // and the empty text leave them cleared, so each round also checks that an earlier
    // registration is undone.
    for (const char* szValue : {"1", "0x2", "3", ""}) {
      cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USEGLOBALALLOC, szValue);
      EXPECT_EQ(m_posmem->RegisterNotOwnerFunctions(HostAlloc, HostFree, HostLock, HostUnlock), OS_STS_SUCCESS);
      bool blUsed = !strcmp(szValue, "1") || !strcmp(szValue, "0x2");
      EXPECT_EQ(Impl()->m_pfnalloc == HostAlloc, blUsed) << szValue;
      EXPECT_EQ(Impl()->m_pfnunlock == HostUnlock, blUsed) << szValue;
    }
    // The loop ended with the functions cleared, so they are registered once more for the rest of
    // the test. The setting is read at registration; the functions stay in force after cfg is
    // gone.
    cfg.Set(OS_CFGSECTION_MAIN, OS_CFGTAG_FORCE_USEGLOBALALLOC, "2");
    EXPECT_EQ(m_posmem->RegisterNotOwnerFunctions(HostAlloc, HostFree, HostLock, HostUnlock), OS_STS_SUCCESS);
  }
  s_iHostAllocs = s_iHostFrees = s_iHostLocks = s_iHostUnlocks = 0;
  void* pv = Alloc(40, (EOSLOGFLAG)(OS_LOG_MEM | OS_LOG_MEMNOTOWNER));
  ASSERT_NE(pv, nullptr);
  EXPECT_EQ(s_iHostAllocs, 1);
  // Memory from the host is not added to the manager's own byte count.
  EXPECT_EQ(Impl()->m_u64CurrentBytes, 0u);
  m_posmem->FreeNotOwner(pv, __FILE__, __LINE__, OS_LOG_MEM, true);
  EXPECT_EQ(s_iHostFrees, 1);
  EXPECT_EQ(m_posmem->Lock(szHandle), (void*)(szHandle + 1));
  m_posmem->Unlock(szHandle);
  EXPECT_EQ(s_iHostLocks, 1);
  EXPECT_EQ(s_iHostUnlocks, 1);
  // Owned blocks still come from the heap.
  void* pvOwn = Alloc(8);
  // The host's count has not moved, so a block without the not-owner flag never reached HostAlloc.
  EXPECT_EQ(s_iHostAllocs, 1);
  Free(pvOwn);
  EXPECT_EQ(s_iHostFrees, 1);
}

// An external block is recorded with its exact size, 100, without the 64 bytes added to heap
// blocks. Free drops the record and leaves the memory alone, which is vital here because the array
// is on the stack.
TEST_F(OsMemTest, ExternalBlockIsOnlyTracked) {
  char sz[100] = "external";
  EXPECT_EQ(m_posmem->AddExternal(sz, sizeof(sz)), OS_STS_SUCCESS);
  OsMemSettings settings;
  ASSERT_EQ(m_posmem->GetSettings((void*)sz, &settings, 0), OS_STS_SUCCESS);
  EXPECT_EQ(settings.eosmemtype, (uint32_t)OS_MEMTYPE_EXTERNAL);
  EXPECT_EQ(settings.u64Size, 100u);
  EXPECT_EQ(Impl()->m_u64CurrentBytes, 100u);
  Free(sz);
  EXPECT_FALSE(Tracked(sz));
  EXPECT_STREQ(sz, "external");
  EXPECT_EQ(Impl()->m_u64CurrentBytes, 0u);
}

TEST_F(OsMemTest, UndefinedKindIsRemovedNotFreed) {
  char sz[16];
  ASSERT_EQ(m_posmem->AddExternal(sz, sizeof(sz)), OS_STS_SUCCESS);
  // A find by address returns the table's own record, not a copy, so the test can change the kind
  // in place.
  OsMemInfo* posmeminfo = Impl()->Manage(OS_MEMTRACKER_FIND, nullptr, sz);
  ASSERT_NE(posmeminfo, nullptr);
  posmeminfo->eosmemtype = 42;
  // The dump has to cope with a record whose kind it doesn't know.
  m_posmem->Dump(nullptr);
  Free(sz);
  EXPECT_FALSE(Tracked(sz));
  posmeminfo = nullptr;
  ASSERT_EQ(m_posmem->AddExternal(sz, sizeof(sz)), OS_STS_SUCCESS);
  Impl()->Manage(OS_MEMTRACKER_FIND, nullptr, sz)->eosmemtype = OS_MEMTYPE_DSM;
  Free(sz);  // no free function: the entry stays
  EXPECT_TRUE(Tracked(sz));
  // Free left this entry in the table, so it is taken out by hand before the stack array it points
  // to goes away.
  Impl()->Manage(OS_MEMTRACKER_REMOVE, nullptr, sz);
}

TEST_F(OsMemTest, TableRoutine) {
  // Operations outside the known range, below and above, give null, as does adding a null address.
  EXPECT_EQ(Impl()->Manage((EOSMEMTRACKER)0, nullptr, nullptr), nullptr);
  EXPECT_EQ(Impl()->Manage((EOSMEMTRACKER)7, nullptr, nullptr), nullptr);
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_ADD, nullptr, nullptr), nullptr);
  // Only the three distinct addresses matter; the bytes in the arrays are not used.
  char szA[4], szB[4], szC[4];
  OsMemInfo* pA = Impl()->Manage(OS_MEMTRACKER_ADD, nullptr, szA);
  OsMemInfo* pB = Impl()->Manage(OS_MEMTRACKER_ADD, nullptr, szB);
  ASSERT_TRUE(pA && pB);
  COsString::SStrCpy(pA->szName, sizeof(pA->szName), ":buf:1:");
  COsString::SStrCpy(pB->szName, sizeof(pB->szName), ":buf:2:");
  // FINDNAME needs the complete name, so the shared beginning ":buf:" finds nothing. SEARCHNAME
  // accepts it.
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_FINDNAME, nullptr, nullptr, ":buf:2:"), pB);
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_FINDNAME, nullptr, nullptr, ":buf:"), nullptr);
  // The slot number works both ways: it says where the search starts and comes back as the slot
  // found. The caller must add one before searching on, or the same record would be found again. A
  // search without a match leaves it at OS_MEM_SLOTS.
  int iSlot = 0;
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_SEARCHNAME, nullptr, nullptr, ":buf:", &iSlot), pA);
  EXPECT_EQ(iSlot, 0);
  iSlot++;
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_SEARCHNAME, nullptr, nullptr, ":buf:", &iSlot), pB);
  EXPECT_EQ(iSlot, 1);
  iSlot++;
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_SEARCHNAME, nullptr, nullptr, ":buf:", &iSlot), nullptr);
  EXPECT_EQ(iSlot, OS_MEM_SLOTS);
  // A move gives the record a new address but keeps its slot. The old address is then unknown to
  // both find and remove.
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_MOVE, pA, nullptr, nullptr, nullptr, szC), pA);
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_FIND, nullptr, szC), pA);
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_FIND, nullptr, szA), nullptr);
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_REMOVE, nullptr, szA), nullptr);  // not there
  EXPECT_NE(Impl()->Manage(OS_MEMTRACKER_REMOVE, pA, nullptr), nullptr);
  // Reading pA after the removal is valid because records live in the table itself. Removal clears
  // the name, so a later search can't match a free slot.
  EXPECT_EQ(pA->szName[0], 0);
  EXPECT_NE(Impl()->Manage(OS_MEMTRACKER_REMOVE, nullptr, szB), nullptr);
  // A record that is not part of the table is refused, even when passed by pointer.
  OsMemInfo osmeminfoOutside;
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_REMOVE, &osmeminfoOutside, nullptr), nullptr);
}

// A full table emptied and refilled out of order: a lookup by address finds
// each block's own record, an add takes the lowest free slot, and an address
// held by two slots (an external block added twice) is the lower one's.
TEST_F(OsMemTest, TableLookupsThroughChurn) {
  // Provides addresses 16 bytes apart, two for each slot: one set to fill the table and enough
  // spare ones for the refill. The memory behind them is never used.
  std::vector<char> vch((size_t)OS_MEM_SLOTS * 2 * 16);
  auto At = [&](int a_i) { return (void*)&vch[(size_t)a_i * 16]; };
  OsMemInfo* const a = Impl()->m_posmeminfo;
  // Filling an empty table in order puts address n in slot n, which the later checks build on.
  for (int ii = 0; ii < OS_MEM_SLOTS; ii++) ASSERT_EQ(Impl()->Manage(OS_MEMTRACKER_ADD, nullptr, At(ii)), &a[ii]);
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_ADD, nullptr, At(OS_MEM_SLOTS)), nullptr);  // full
  // Removes each third entry from the top down. With ten slots these would be 9, 6, 3 and 0.
  for (int ii = OS_MEM_SLOTS - 1; ii >= 0; ii -= 3) ASSERT_NE(Impl()->Manage(OS_MEMTRACKER_REMOVE, nullptr, At(ii)), nullptr);
  for (int ii = 0; ii < OS_MEM_SLOTS; ii++) {
    // Repeats the removal pattern as a test on the index: with ten slots, index 6 gives (9 - 6) %
    // 3 = 0 and counts as removed.
    const bool blRemoved = (OS_MEM_SLOTS - 1 - ii) % 3 == 0;
    ASSERT_EQ(Impl()->Manage(OS_MEMTRACKER_FIND, nullptr, At(ii)), blRemoved ? nullptr : &a[ii]) << ii;
  }
  // The freed slots, lowest first, take new addresses.
  int iNext = OS_MEM_SLOTS;
  // Starts at the lowest slot the removal reached and goes up. With ten slots that is 9 % 3 = 0,
  // then 3, 6 and 9, although they were freed in the opposite order.
  for (int ii = (OS_MEM_SLOTS - 1) % 3; ii < OS_MEM_SLOTS; ii += 3, iNext++)
    ASSERT_EQ(Impl()->Manage(OS_MEMTRACKER_ADD, nullptr, At(iNext)), &a[ii]) << ii;
  for (int ii = 0; ii < iNext; ii++) {
    // Indexes from OS_MEM_SLOTS up are the refill addresses, which must all be found.
    const bool blRemoved = ii < OS_MEM_SLOTS && (OS_MEM_SLOTS - 1 - ii) % 3 == 0;
    ASSERT_EQ(Impl()->Manage(OS_MEMTRACKER_FIND, nullptr, At(ii)) != nullptr, !blRemoved) << ii;
  }
  // One address in slots 5 and 9.
  ASSERT_NE(Impl()->Manage(OS_MEMTRACKER_REMOVE, &a[9], nullptr), nullptr);
  // Slot 9 has just been emptied and is the only free one. Slot 5 now takes over address 9, so
  // adding that address again must land in slot 9 and leave it held twice.
  ASSERT_NE(Impl()->Manage(OS_MEMTRACKER_MOVE, &a[5], nullptr, nullptr, nullptr, At(9)), nullptr);
  ASSERT_EQ(Impl()->Manage(OS_MEMTRACKER_ADD, nullptr, At(9)), &a[9]);
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_FIND, nullptr, At(9)), &a[5]);
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_FIND, nullptr, At(5)), nullptr);
  // Removing by address takes the lower holder, slot 5. The lookup then has to uncover slot 9
  // instead of reporting the address as gone.
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_REMOVE, nullptr, At(9)), &a[5]);
  EXPECT_EQ(Impl()->Manage(OS_MEMTRACKER_FIND, nullptr, At(9)), &a[9]);
  // Clears by record rather than by address. Slot 5 is already empty, so the results are not
  // checked.
  for (int ii = 0; ii < OS_MEM_SLOTS; ii++) Impl()->Manage(OS_MEMTRACKER_REMOVE, &a[ii], nullptr);
  for (int ii = 0; ii < iNext; ii++) ASSERT_EQ(Impl()->Manage(OS_MEMTRACKER_FIND, nullptr, At(ii)), nullptr) << ii;
}

TEST_F(OsMemTest, ThreadSafeAllocKeepsAndGrows) {
  // The first call with a name creates the buffer. Later calls from the same thread get the same
  // one back as long as it is large enough, and a smaller request does not shrink it.
  char* sz = (char*)m_posmem->ThreadSafeAlloc("xmltask", 100, __FILE__, __LINE__, OS_LOG_MEM);
  ASSERT_NE(sz, nullptr);
  strcpy(sz, "hello");
  EXPECT_EQ(m_posmem->ThreadSafeAlloc("xmltask", 100, __FILE__, __LINE__, OS_LOG_MEM), sz);
  EXPECT_EQ(m_posmem->ThreadSafeAlloc("xmltask", 50, __FILE__, __LINE__, OS_LOG_MEM), sz);
  char* szBig = (char*)m_posmem->ThreadSafeAlloc("xmltask", 5000, __FILE__, __LINE__, OS_LOG_MEM);
  ASSERT_NE(szBig, nullptr);
  // Growing may move the buffer, so the old pointer must not be used any more, but the contents
  // come along. The current count of 1 shows that the old block was not left behind.
  EXPECT_STREQ(szBig, "hello");
  EXPECT_EQ(Impl()->m_u32CurrentCount, 1u);
  OsMemSettings settings;
  char szFull[64];
  // The record is stored under the name plus the thread's id in hexadecimal, framed by colons.
  // That is what keeps equal names in different threads apart, and why the bare name finds nothing
  // below.
  snprintf(szFull, sizeof(szFull), ":xmltask:%llx:", (unsigned long long)gettid());
  ASSERT_EQ(m_posmem->GetSettings(szFull, &settings, 0), OS_STS_SUCCESS);
  EXPECT_EQ(settings.pvAddress, szBig);
  EXPECT_EQ(settings.u64Size, 5064u);
  EXPECT_NE(m_posmem->GetSettings("xmltask", &settings, 1), OS_STS_SUCCESS);
  m_posmem->ThreadSafeFree("xmltask", __FILE__, __LINE__, OS_LOG_MEM);
  EXPECT_EQ(Impl()->m_u32CurrentCount, 0u);
}

TEST_F(OsMemTest, ThreadSafeAllocRefusesBadArguments) {
  // A colon is refused because it separates the parts of the stored name.
  EXPECT_EQ(m_posmem->ThreadSafeAlloc("a:b", 10, __FILE__, __LINE__, OS_LOG_MEM), nullptr);
  EXPECT_EQ(m_posmem->ThreadSafeAlloc(nullptr, 10, __FILE__, __LINE__, OS_LOG_MEM), nullptr);
  EXPECT_EQ(m_posmem->ThreadSafeAlloc("", 10, __FILE__, __LINE__, OS_LOG_MEM), nullptr);
  EXPECT_EQ(m_posmem->ThreadSafeAlloc("n", 0, __FILE__, __LINE__, OS_LOG_MEM), nullptr);
  // The log flag has to be one that selects a kind of memory; a plain debug flag is not enough.
  EXPECT_EQ(m_posmem->ThreadSafeAlloc("n", 10, __FILE__, __LINE__, OS_LOG_DEBUG), nullptr);
  EXPECT_EQ(m_posmem->ThreadSafeAlloc(std::string(600, 'n').c_str(), 10, __FILE__, __LINE__, OS_LOG_MEM), nullptr);
  // All refusals come before any allocation is counted.
  EXPECT_EQ(Impl()->m_u32AllocCount, 0u);
  m_posmem->ThreadSafeFree("a:b", __FILE__, __LINE__, OS_LOG_MEM);
}

TEST_F(OsMemTest, ThreadSafeBuffersArePerThread) {
  void* pvMine = m_posmem->ThreadSafeAlloc("work", 16, __FILE__, __LINE__, OS_LOG_MEM);
  void* pvTheirs = nullptr;
  void* pvVirtual = nullptr;
  std::thread other([&] {
    pvTheirs = m_posmem->ThreadSafeAlloc("work", 16, __FILE__, __LINE__, OS_LOG_MEM);
    pvVirtual = m_posmem->ThreadSafeAlloc("page", 16, __FILE__, __LINE__, OS_LOG_MEMVIRTUAL);
  });
  // The other thread must have ended before the call with a null name, which spares the buffers of
  // threads still running.
  other.join();
  ASSERT_TRUE(pvMine && pvTheirs && pvVirtual);
  // The same name in two threads yields two separate buffers.
  EXPECT_NE(pvMine, pvTheirs);
  EXPECT_EQ(Impl()->m_u32CurrentCount, 3u);
  // Only the buffers of the ended thread go.
  m_posmem->ThreadSafeFree(nullptr, __FILE__, __LINE__, OS_LOG_MEM);
  // Both buffers of the ended thread are gone, the heap one and the virtual one, leaving only this
  // thread's.
  EXPECT_EQ(Impl()->m_u32CurrentCount, 1u);
  EXPECT_TRUE(Tracked(pvMine));
  EXPECT_FALSE(Tracked(pvTheirs));
  m_posmem->ThreadSafeFree("", __FILE__, __LINE__, OS_LOG_MEM);
  EXPECT_TRUE(Tracked(pvMine));
  m_posmem->ThreadSafeFree("work", __FILE__, __LINE__, OS_LOG_MEM);
  EXPECT_EQ(Impl()->m_u32CurrentCount, 0u);
}

// Four threads mix plain blocks with a growing named buffer. A lost update in any counter, or a
// buffer leaked while growing, would leave the totals unequal at the end.
TEST_F(OsMemTest, ConcurrentAllocFreeKeepsCounters) {
  std::vector<std::thread> vthread;
  for (int iThread = 0; iThread < 4; iThread++) {
    vthread.emplace_back([this] {
      for (int ii = 0; ii < 2000; ii++) {
        void* pv = Alloc(16 + ii % 7);
        // A failed ASSERT inside the lambda only returns from that thread's function; the test
        // body still goes on to the join.
        ASSERT_NE(pv, nullptr);
        Free(pv);
        void* pvBuf = m_posmem->ThreadSafeAlloc("buf", 1 + ii, __FILE__, __LINE__, OS_LOG_MEM);
        ASSERT_NE(pvBuf, nullptr);
      }
      // Each thread gives back its own "buf" before it ends, since freeing by name acts on the
      // calling thread's buffer.
      m_posmem->ThreadSafeFree("buf", __FILE__, __LINE__, OS_LOG_MEM);
    });
  }
  for (std::thread& th : vthread) th.join();
  // This thread never made a "buf", so the call must change nothing.
  m_posmem->ThreadSafeFree("buf", __FILE__, __LINE__, OS_LOG_MEM);
  EXPECT_EQ(Impl()->m_u32CurrentCount, 0u);
  EXPECT_EQ(Impl()->m_u64CurrentBytes, 0u);
  EXPECT_EQ(Impl()->m_u32AllocCount, Impl()->m_u32FreeCount);
}

TEST_F(OsMemTest, FileBackedBlockReleaseFinishesTheFile) {
  testsupport::TempDir tmp;
  uint64_t u64Page = COsMem::GetPageSize();
  // One row for each way of ending a mapped file: the flags in the record, whether the file should
  // survive, and its size afterwards.
  struct Case {
    uint32_t u32Flags;
    bool blKept;
    off_t offSize;
  } acase[] = {
      {0, true, (off_t)(3 * u64Page)},
      {0x10, false, 0},                           // temporary: removed
      {0x80, true, (off_t)(u64Page + 100)},       // truncated back to the recorded size
      {0x04, true, (off_t)(3 * u64Page)},         // read-only: discarded, file kept
  };
  for (const Case& c : acase) {
    std::string strPath = tmp / "mapped.bin";
    FILE* pfile = fopen(strPath.c_str(), "w+");
    ASSERT_NE(pfile, nullptr);
    // Each file starts at three pages, so a release that leaves the size alone can be told from
    // one that cuts it.
    ASSERT_EQ(ftruncate(fileno(pfile), (off_t)(3 * u64Page)), 0);
    // The block starts 10 bytes into the second page. mmap accepts only offsets that are a
    // multiple of the page size, so the view starts at the page and the block's address is the
    // view's address plus 10.
    uint64_t u64Offset = u64Page + 10;
    char* pchMap = (char*)mmap(nullptr, 2 * u64Page, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(pfile), u64Page);
    ASSERT_NE(pchMap, MAP_FAILED);
    // The record is filled in by hand, so the test covers the release alone and not the code that
    // opens files.
    OsMemInfo* posmeminfo = Impl()->Manage(OS_MEMTRACKER_ADD, nullptr, pchMap + 10);
    ASSERT_NE(posmeminfo, nullptr);
    posmeminfo->eosmemtype = OS_MEMTYPE_MEMORYMAP;
    // With pages of 4096 bytes the recorded size is 4196, and the truncating case must cut the
    // file from 12288 to exactly that, without adding the offset.
    posmeminfo->u64Size = u64Page + 100;
    posmeminfo->u64Offset = u64Offset;
    posmeminfo->u64ViewSize = 2 * u64Page;
    posmeminfo->u32MapFlags = c.u32Flags;
    // The test does not close the stream itself; it is handed over with the record.
    posmeminfo->pfile = pfile;
    COsString::SStrCpy(posmeminfo->szName, sizeof(posmeminfo->szName), strPath.c_str());
    // The release gets an address 10 bytes past the start of the view, so it has to work back to
    // the page boundary before unmapping.
    Free(pchMap + 10);
    EXPECT_FALSE(Tracked(pchMap + 10));
    struct stat st;
    bool blExists = stat(strPath.c_str(), &st) == 0;
    EXPECT_EQ(blExists, c.blKept) << c.u32Flags;
    if (blExists) {
      EXPECT_EQ(st.st_size, c.offSize) << c.u32Flags;
    }
    // Clears away a kept file so that the next case begins without it.
    unlink(strPath.c_str());
  }
}

TEST_F(OsMemTest, InspectionRefusesNullArguments) {
  OsMemSettings settings;
  // The casts choose the overload: a bare nullptr would fit both the address and the name version.
  EXPECT_EQ(m_posmem->GetSettings((void*)nullptr, &settings, 0), OS_STS_FAIL);
  EXPECT_EQ(m_posmem->GetSettings((const char*)nullptr, &settings, 0), OS_STS_FAIL);
  char sz[4];
  EXPECT_EQ(m_posmem->GetSettings((void*)sz, nullptr, 0), OS_STS_FAIL);
  // With both arguments valid the call still fails, because this address was never added.
  EXPECT_EQ(m_posmem->GetSettings((void*)sz, &settings, 0), OS_STS_FAIL);
  EXPECT_TRUE(m_posmem->Validate(__FILE__, __LINE__));
  m_posmem->CleanRam();
  m_posmem->Dump(sz);
}

namespace {
int s_iDestroyed;
// Counts the call twice over, in the shared counter and in the object itself, so the test can tell
// which objects were destroyed and how often.
void CountDestroy(void* a_pv) {
  s_iDestroyed++;
  (*(int*)a_pv)++;
}
}  // namespace

TEST_F(OsMemTest, GlobalsRegistry) {
  int iA = 0, iB = 0;
  EXPECT_FALSE(m_posmem->GlobalSet("a", &iA, CountDestroy));  // not started
  m_posmem->GlobalStart();
  m_posmem->GlobalStart();  // a second start keeps the registry
  EXPECT_TRUE(m_posmem->GlobalSet("a", &iA, CountDestroy));
  EXPECT_TRUE(m_posmem->GlobalSet("b", &iB, CountDestroy));
  // A null value without a destroy function is a valid entry. GlobalGet then returns null, just as
  // it does for a name that was never set.
  EXPECT_TRUE(m_posmem->GlobalSet("c", nullptr, nullptr));
  // A name already taken is refused and keeps its first value, as the lookup of "a" shows below.
  EXPECT_FALSE(m_posmem->GlobalSet("a", &iB, CountDestroy));
  // A name of 200 characters is too long and is refused, not cut short.
  EXPECT_FALSE(m_posmem->GlobalSet(std::string(200, 'x').c_str(), &iB, nullptr));
  EXPECT_FALSE(m_posmem->GlobalSet(nullptr, &iB, nullptr));
  EXPECT_EQ(m_posmem->GlobalGet("a"), &iA);
  EXPECT_EQ(m_posmem->GlobalGet("b"), &iB);
  EXPECT_EQ(m_posmem->GlobalGet("c"), nullptr);
  EXPECT_EQ(m_posmem->GlobalGet("zz"), nullptr);
  s_iDestroyed = 0;
  m_posmem->GlobalStop();
  // Two calls for three entries: "c" has no destroy function and is skipped.
  EXPECT_EQ(s_iDestroyed, 2);
  EXPECT_EQ(iA, 1);
  EXPECT_EQ(iB, 1);
  // After the stop the registry is closed again, as it was before the first start. A second stop
  // is harmless.
  EXPECT_FALSE(m_posmem->GlobalSet("a", &iA, nullptr));
  EXPECT_EQ(m_posmem->GlobalGet("a"), nullptr);
  m_posmem->GlobalStop();
  // The list's own chunks went back to the manager.
  EXPECT_EQ(Impl()->m_u32CurrentCount, 0u);
}

TEST(OsMem, CallerHelpers) {
  // This needs a plain TEST: the fixture would already have published a manager. Without one the
  // helper returns null instead of crashing.
  EXPECT_EQ(OSMEMALLOC(10, "early"), nullptr);  // no manager yet
  OSMEMFREE((void*)nullptr);
  COsMem* posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
  char* sz = (char*)OSMEMALLOC(10, "helper");
  ASSERT_NE(sz, nullptr);
  OSMEMFREE(sz);
  OsMemSettings settings;
  EXPECT_NE(posmem->GetSettings((void*)sz, &settings, 1), OS_STS_SUCCESS);
  struct Pair {
    Pair(int a_i, const char* a_sz) : i(a_i), sz(a_sz) {}
    int i;
    const char* sz;
  };
  // The arguments after the type go on to its constructor.
  Pair* ppair = OSMEMNEW(Pair, 7, "seven");
  ASSERT_NE(ppair, nullptr);
  EXPECT_EQ(ppair->i, 7);
  OSMEMDELETE(ppair);
  // The macro sets the caller's pointer to null, which makes the second delete below harmless.
  EXPECT_EQ(ppair, nullptr);
  OSMEMDELETE(ppair);
  std::string* pstr = OSMEMNEWLEVEL(OS_LOG_ASSERT, std::string);
  ASSERT_NE(pstr, nullptr);
  OSMEMDELETE(pstr);
  delete posmem;
}

// ---- Log lines ------------------------------------------------------------------------

#include "os_oslogcapture.h"

TEST_F(OsMemTest, TraceLinesWhileDebugging) {
  OsLogCapture log(1);
  void* pv = Alloc(100);
  char szAlloc[128];
  // SZ is the padded size, 100 + 64. AC, FC, CC and CB carry the allocation, free and current
  // counts and the current bytes as they stand after the call.
  snprintf(szAlloc, sizeof(szAlloc), "mem>>> g+   AD:%p   SZ:164        AC:1       FC:0       CC:1       CB:164", pv);
  EXPECT_TRUE(log.Has(szAlloc, "os_cosmem_test")) << log.Text();  // at the caller's place
  Free(pv);
  char szFree[128];
  // After the free the counts read one allocated, one freed and none current, and the bytes are
  // back at 0.
  snprintf(szFree, sizeof(szFree), "mem>>> g-   AD:%p   SZ:164  AC:1       FC:1       CC:0       CB:0", pv);
  EXPECT_TRUE(log.Has(szFree, "os_cosmem_test")) << log.Text();
  void* pvNotOwner = Alloc(8, (EOSLOGFLAG)(OS_LOG_MEM | OS_LOG_MEMNOTOWNER));
  EXPECT_TRUE(log.Has("mem>>> g-*  AD:")) << log.Text();
  Free(pvNotOwner, (EOSLOGFLAG)(OS_LOG_MEM | OS_LOG_MEMNOTOWNER));
  EXPECT_TRUE(log.Has("mem>>> freeing value given to us by another DLL...", "os_cosmem"));
  char szExternal[8];
  m_posmem->AddExternal(szExternal, sizeof(szExternal));
  EXPECT_TRUE(log.Has("mem>>> e+   AD:", "os_cosmem"));
  m_posmem->Dump(szExternal);
  EXPECT_TRUE(log.Has("mem>>> OsMemDump begin...", "os_cosmem"));
  EXPECT_TRUE(log.Has("    external ", "os_cosmem")) << log.Text();
  EXPECT_TRUE(log.Has("mem>>> OsMemDump end...", "os_cosmem"));
  // Takes the stack array out of the table before it goes out of scope.
  Free(szExternal);
}

TEST_F(OsMemTest, MisuseIsLogged) {
  OsLogCapture log;
  // Alloc(0) succeeds but is still logged as misuse.
  void* pv = Alloc(0);
  Free(pv);
  Free(nullptr);
  int iLocal = 0;
  Free(&iLocal);
  m_posmem->ThreadSafeAlloc("a:b", 1, __FILE__, __LINE__, OS_LOG_MEM);
  m_posmem->ThreadSafeAlloc("a", 0, __FILE__, __LINE__, OS_LOG_MEM);
  m_posmem->GlobalStart();
  m_posmem->GlobalSet("dup", nullptr, nullptr);
  m_posmem->GlobalSet("dup", nullptr, nullptr);
  m_posmem->GlobalStop();
  m_posmem->RegisterNotOwnerFunctions(nullptr, nullptr, nullptr, nullptr);
  m_posmem->Lock(nullptr);
  OsMemSettings settings;
  m_posmem->GetSettings("nothing", &settings, 0);
  // Pairs each expected text with the file the line is logged under. Misuse is often logged twice,
  // once from the manager and once at the caller's place, which is why both sources appear.
  struct Line {
    const char* szText;
    const char* szSource;
  } aline[] = {
      {"mem>>> a_sizetBytes is 0...", "os_cosmem"},
      {"mem>>> Error occurred here (we're going to keep going)...", "os_cosmem_test"},
      {"mem>>> Attempt to free a NULL value...", "os_cosmem"},
      {"mem>>> The error occurred here...", "os_cosmem_test"},
      {"mem>>> Can't find managed item...", "os_cosmem"},
      {"mem>>> thread-safe names can't have colons in them...", "os_cosmem"},
      {"mem>>> a_u64Bytes is 0...", "os_cosmem"},
      {"mem>>> Error occurred here...", "os_cosmem_test"},
      {"duplicate global name...<dup>", "os_cosmem"},
      {"mem>>> null argument...", "os_cosmem"},
      {"mem>>> a_handle is null...", "os_cosmem"},
      {"mem>>> Manage didn't find mapping...<nothing>", "os_cosmem"},
  };
  for (const Line& line : aline) EXPECT_TRUE(log.Has(line.szText, line.szSource)) << line.szText << "\n" << log.Text();
}

TEST_F(OsMemTest, FullTableIsLogged) {
  OsLogCapture log;
  std::vector<void*> vpv;
  for (int ii = 0; ii < OS_MEM_SLOTS; ii++) vpv.push_back(Alloc(1));
  // The one block beyond the table makes the manager log that no slot is free, yet it is still
  // handed out and must be freed.
  void* pvExtra = Alloc(1);
  EXPECT_TRUE(log.Has("mem>>> No free slots...", "os_cosmem"));
  EXPECT_TRUE(log.Has("mem>>> memory manager failed to allocate...", "os_cosmem"));
  Free(pvExtra);  // released, not reported as unknown
  EXPECT_TRUE(log.HasNot("mem>>> Can't find managed item..."));
  for (void* pv : vpv) Free(pv);
}

TEST(OsMemLog, UnknownMethodIsLogged) {
  // The failing allocation writes a dump file, so the temporary folder has to be in place first.
  InTempFolder folder;
  OsLogCapture log(1);
  COsMem osmem((EOSMEMMETHOD)3, 1);
  EXPECT_EQ(osmem.Alloc(10, __FILE__, __LINE__, OS_LOG_MEM, true, nullptr), nullptr);
  // The rejected method value, 3, is part of the message.
  EXPECT_TRUE(log.Has("mem>>> Unrecognized method...3", "os_cosmem"));
  EXPECT_TRUE(log.Has("mem>>> Error occurred here...", "os_cosmem_test"));
  EXPECT_TRUE(log.Has("mem>>> OsMemDump begin...", "os_cosmem"));
  EXPECT_TRUE(log.Has("mem>>> DumpSystem running...", "os_cosmem"));
  EXPECT_TRUE(log.Has("system: pmap ", "os_cosmem"));
}
