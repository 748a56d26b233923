// Folder and file monitors: masks, the snapshot comparison (added, changed,
// removed, also changes the 16-bit sum cannot see, and no false removal for
// an entry gone while the folder is read), callbacks on the monitor
// thread, file watches, stops from another thread, from the callback and
// from the first callback, and objects destroyed while their thread runs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "os_cosfile.h"
#include "os_cosmem.h"
#include "os_costhread.h"
#include "os_folderorder.h"
#include "os_osenv.h"
#include "os_oslogcapture.h"
#include "testsupport.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;
using Clock = std::chrono::steady_clock;

// Snapshot entries come from the tracked memory. A first thread is made
// and joined before any test counts threads: a sanitizer may start a thread
// of its own with the first thread of the program.
OSTESTENVIRONMENT(OS_MEMMETHOD_MALLOC, OS_TESTOBJECTS_MEMORY);

// Generous: CI runs the suite loaded and under sanitizers.
constexpr auto WAIT = std::chrono::seconds(20);
// How long "nothing happens" is watched for.
constexpr auto QUIET = std::chrono::milliseconds(400);

long long MsSince(Clock::time_point a_tp) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - a_tp).count();
}

int CountThreads() {
  int iCount = 0;
  if (DIR* pdir = opendir("/proc/self/task")) {
    while (struct dirent* pdirent = readdir(pdir))
      if (pdirent->d_name[0] != '.') iCount++;
    closedir(pdir);
  }
  return iCount;
}

// Waits until the process is back to the given number of threads.
bool ThreadsBackTo(int a_iCount) {
  Clock::time_point tpEnd = Clock::now() + WAIT;
  while (CountThreads() > a_iCount) {
    if (Clock::now() > tpEnd) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Writes the bytes at the offset with one system call, without truncating.
void WriteAt(const std::string& a_strPath, const std::string& a_strData, off_t a_off) {
  int iFd = open(a_strPath.c_str(), O_WRONLY);
  ASSERT_GE(iFd, 0);
  ASSERT_EQ(pwrite(iFd, a_strData.data(), a_strData.size(), a_off), (ssize_t)a_strData.size());
  close(iFd);
}

void Append(const std::string& a_strPath, const std::string& a_strData) {
  int iFd = open(a_strPath.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(iFd, 0);
  ASSERT_EQ(write(iFd, a_strData.data(), a_strData.size()), (ssize_t)a_strData.size());
  close(iFd);
}

// What one callback saw.
struct Call {
  COsFile* posfile;
  bool blInStart;
  EOSSTS eossts;
  std::thread::id threadid;
};

// Shared between a test and its callbacks (the user value of the watch).
struct Probe {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Call> vcall;
  // Runs inside the callback after it was recorded, outside the lock.
  std::function<void(COsFile*, bool)> fnHook;

  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return vcall.size();
  }
  Call At(size_t a_sizet) {
    std::lock_guard<std::mutex> lock(mutex);
    return vcall.at(a_sizet);
  }
  bool WaitFor(size_t a_sizetCount) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, WAIT, [&] { return vcall.size() >= a_sizetCount; });
  }
  // True when the count stays as it is for a while.
  bool StaysAt(size_t a_sizetCount) {
    std::this_thread::sleep_for(QUIET);
    return Count() == a_sizetCount;
  }
};

EOSSTS OnChange(void* a_pvFile) {
  COsFile* posfile = (COsFile*)a_pvFile;
  bool blInStart = false;
  EOSSTS eossts = OS_STS_SUCCESS;
  void* pvUser = nullptr;
  posfile->MonitorGetInfo(&blInStart, nullptr, 0, &eossts, nullptr, &pvUser);
  Probe* pprobe = (Probe*)pvUser;
  if (!pprobe) return OS_STS_SUCCESS;
  {
    // Notified under the lock: a test may destroy the probe once it sees the call.
    std::lock_guard<std::mutex> lock(pprobe->mutex);
    pprobe->vcall.push_back({posfile, blInStart, eossts, std::this_thread::get_id()});
    pprobe->cv.notify_all();
  }
  if (pprobe->fnHook) pprobe->fnHook(posfile, blInStart);
  return OS_STS_SUCCESS;
}

// name -> state of a snapshot list.
std::map<std::string, uint32_t> States(const OsFileSnapshot* a_posfilesnapshot) {
  std::map<std::string, uint32_t> mapStates;
  for (; a_posfilesnapshot; a_posfilesnapshot = a_posfilesnapshot->posfilesnapshotNext) {
    const char* szSlash = strrchr(a_posfilesnapshot->szPath, '/');
    mapStates[szSlash ? szSlash + 1 : a_posfilesnapshot->szPath] = a_posfilesnapshot->u32State;
  }
  return mapStates;
}

// The folder's canonical path, as the watch reports it.
std::string Canonical(const std::string& a_str) {
  char szPath[PATH_MAX];
  return realpath(a_str.c_str(), szPath) ? szPath : a_str;
}

// ---------------------------------------------------------------------------
// Masks and the first snapshot
// ---------------------------------------------------------------------------

TEST(MonitorMasks, SnapshotHoldsTheFilesOfTheMasks) {
  struct Case {
    const char* szMasks;
    std::set<std::string> setExpected;
  };
  const Case acase[] = {
      {"*.txt;*.xml", {"a.txt", "b.xml"}},
      {"", {"a.txt", "b.xml", "c.dat", "A.TXT"}},
      {nullptr, {"a.txt", "b.xml", "c.dat", "A.TXT"}},
      {"c.*", {"c.dat"}},
      {"*.txt", {"a.txt"}},  // masks keep their case
      {"?.xml;nothing;*.dat", {"b.xml", "c.dat"}},
      {"*.none", {}},
  };
  TempDir tmp;
  WriteFile(tmp / "a.txt", "alpha");
  WriteFile(tmp / "b.xml", "<b/>");
  WriteFile(tmp / "c.dat", "");
  WriteFile(tmp / "A.TXT", "upper");
  ASSERT_EQ(mkdir((tmp / "d.txt").c_str(), 0700), 0);  // a folder is not watched
  for (const Case& c : acase) {
    SCOPED_TRACE(c.szMasks ? c.szMasks : "(null)");
    COsFile file;
    ASSERT_EQ(file.MonitorStart("masks", tmp.path().c_str(), c.szMasks, nullptr, nullptr), OS_STS_SUCCESS);
    OsFileSnapshot* pcopy = nullptr;
    // Nothing changes: the comparison finds every entry as it was.
    EXPECT_FALSE(file.SnapshotCompare(&pcopy));
    std::set<std::string> setFound;
    for (const auto& kv : States(pcopy)) {
      setFound.insert(kv.first);
      EXPECT_EQ(kv.second, (uint32_t)OS_FILESNAPSHOT_UNCHANGED) << kv.first;
    }
    EXPECT_EQ(setFound, c.setExpected);
    file.SnapshotClean(&pcopy);
    EXPECT_EQ(pcopy, nullptr);
    file.MonitorStop();
  }
}

TEST(MonitorMasks, EntriesHoldPathChecksumAndHash) {
  TempDir tmp;
  const std::string strData = "some content of odd length";
  WriteFile(tmp / "f.txt", strData);
  COsFile file;
  ASSERT_EQ(file.MonitorStart("entries", tmp.path().c_str(), "*.txt", nullptr, nullptr), OS_STS_SUCCESS);
  OsFileSnapshot* pcopy = nullptr;
  file.SnapshotCompare(&pcopy);
  ASSERT_NE(pcopy, nullptr);
  EXPECT_EQ(pcopy->posfilesnapshotNext, nullptr);
  EXPECT_EQ(std::string(pcopy->szPath), Canonical(tmp.path()) + "/f.txt");
  EXPECT_EQ(pcopy->u16Checksum, (uint16_t)COsMem::ChecksumInternet(strData.data(), (int)strData.size()));
  EXPECT_EQ(pcopy->u64Size, strData.size());
  std::string strOut;
  ASSERT_EQ(testsupport::RunCommand("sha256sum '" + tmp / "f.txt" + "'", &strOut), 0);
  std::string strSha = strOut.substr(0, 64);
  for (char& ch : strSha) ch = (char)toupper((unsigned char)ch);
  EXPECT_EQ(std::string(pcopy->szSha256), strSha);
  file.SnapshotClean(&pcopy);
}

TEST(MonitorMasks, MoreThan32MasksOrAnOverlongTextAreRefused) {
  TempDir tmp;
  std::string str32, str33;
  for (int ii = 0; ii < 33; ii++) (ii < 32 ? str32 : str33) += (ii ? ";m" : "m") + std::to_string(ii);
  str33 = str32 + ";m32";
  OsLogCapture log;
  COsFile file;
  EXPECT_EQ(file.MonitorStart("m", tmp.path().c_str(), str33.c_str(), nullptr, nullptr), OS_STS_BADARG);
  EXPECT_EQ(file.MonitorStart("m", tmp.path().c_str(), std::string(256, 'x').c_str(), nullptr, nullptr),
            OS_STS_BADARG);
  EXPECT_EQ(file.MonitorStart("m", tmp.path().c_str(), str32.c_str(), nullptr, nullptr), OS_STS_SUCCESS);
  file.MonitorStop();
}

// ---------------------------------------------------------------------------
// Starting
// ---------------------------------------------------------------------------

TEST(MonitorStart, SameFolderIsFineAnotherIsRefused) {
  TempDir tmp, tmpOther;
  WriteFile(tmp / "f.txt", "x");
  OsLogCapture log;
  COsFile file;
  ASSERT_EQ(file.MonitorStart("one", tmp.path().c_str(), "*.txt", nullptr, nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(file.MonitorStart("one", (tmp.path() + "/").c_str(), "*.txt", nullptr, nullptr), OS_STS_SUCCESS);
  EXPECT_EQ(file.MonitorStart("two", tmpOther.path().c_str(), "*.txt", nullptr, nullptr), OS_STS_FAIL);
  EXPECT_EQ(file.MonitorStart("three", (tmp / "f.txt").c_str(), nullptr, nullptr), OS_STS_FAIL);
  EXPECT_TRUE(log.Has("Object is already in use...<" + tmpOther.path()));
  file.MonitorStop();
  // Stopped: another folder may now be watched.
  EXPECT_EQ(file.MonitorStart("two", tmpOther.path().c_str(), "*.txt", nullptr, nullptr), OS_STS_SUCCESS);
  char szPath[512];
  file.MonitorGetInfo(nullptr, szPath, sizeof(szPath), nullptr, nullptr, nullptr);
  EXPECT_EQ(std::string(szPath), tmpOther.path() + "/*");
}

TEST(MonitorStart, MissingItemsAndBadArguments) {
  TempDir tmp;
  OsLogCapture log;
  COsFile file;
  const std::string strMissing = tmp / "missing";
  EXPECT_EQ(file.MonitorStart("f", strMissing.c_str(), "*", nullptr, nullptr), OS_STS_FILENOTFOUND);
  EXPECT_TRUE(log.Has("Folder not found...<" + strMissing + ">"));
  EXPECT_EQ(file.MonitorStart("f", strMissing.c_str(), nullptr, nullptr), OS_STS_FILENOTFOUND);
  EXPECT_TRUE(log.Has("File not found...<" + strMissing + ">"));
  EXPECT_EQ(file.MonitorStart("f", nullptr, "*", nullptr, nullptr), OS_STS_BADARG);
  EXPECT_EQ(file.MonitorStart("f", nullptr, nullptr, nullptr), OS_STS_BADARG);
  // Nothing is watched after a failed start; stopping is harmless.
  char szPath[512] = "x";
  EOSSTS eossts = OS_STS_FAIL;
  EXPECT_EQ(file.MonitorGetInfo(nullptr, szPath, sizeof(szPath), &eossts, nullptr, nullptr), OS_STS_SUCCESS);
  EXPECT_STREQ(szPath, "");
  EXPECT_EQ(eossts, OS_STS_SUCCESS);
  file.MonitorStop();
  file.MonitorStop();
}

TEST(MonitorStart, FirstCallbackRunsOnTheCallerWithTheFlag) {
  TempDir tmp;
  Probe probe;
  COsFile file;
  probe.fnHook = [&](COsFile* a_posfile, bool) {
    bool blInStart = false;
    char szPath[8];
    PFNOSFILEMONITOR pfn = nullptr;
    void* pvUser = nullptr;
    EOSSTS eossts = OS_STS_FAIL;
    a_posfile->MonitorGetInfo(&blInStart, szPath, sizeof(szPath), &eossts, &pfn, &pvUser);
    EXPECT_TRUE(blInStart);
    EXPECT_EQ(strlen(szPath), sizeof(szPath) - 1);  // cut to the size
    EXPECT_EQ(pfn, &OnChange);
    EXPECT_EQ(pvUser, (void*)&probe);
    EXPECT_EQ(eossts, OS_STS_SUCCESS);
  };
  ASSERT_EQ(file.MonitorStart("first", tmp.path().c_str(), "", &OnChange, &probe), OS_STS_SUCCESS);
  ASSERT_EQ(probe.Count(), 1u);
  Call call = probe.At(0);
  EXPECT_EQ(call.posfile, &file);
  EXPECT_TRUE(call.blInStart);
  EXPECT_EQ(call.threadid, std::this_thread::get_id());
  bool blInStart = true;
  file.MonitorGetInfo(&blInStart, nullptr, 0, nullptr, nullptr, nullptr);
  EXPECT_FALSE(blInStart);
  file.MonitorStop();
}

// ---------------------------------------------------------------------------
// The comparison (run inside the first callback, before the thread runs, so
// that nothing else compares meanwhile)
// ---------------------------------------------------------------------------

TEST(MonitorCompare, AddedChangedRemovedAndClean) {
  TempDir tmp;
  WriteFile(tmp / "keep.txt", "same");
  WriteFile(tmp / "swap.txt", "ABCD");
  WriteFile(tmp / "gone.txt", "bye");
  WriteFile(tmp / "other.dat", "not watched");
  // Swapping two 16-bit words keeps the Internet checksum and the size.
  ASSERT_EQ(COsMem::ChecksumInternet("ABCD", 4), COsMem::ChecksumInternet("CDAB", 4));

  std::vector<std::map<std::string, uint32_t>> vstates;
  std::vector<bool> vblChanged;
  auto compare = [&](COsFile* a_posfile) {
    OsFileSnapshot* pcopy = nullptr;
    vblChanged.push_back(a_posfile->SnapshotCompare(&pcopy));
    vstates.push_back(States(pcopy));
    a_posfile->SnapshotClean(&pcopy);
    EXPECT_EQ(pcopy, nullptr);
  };
  Probe probe;
  probe.fnHook = [&](COsFile* a_posfile, bool a_blInStart) {
    if (!a_blInStart) return;
    WriteFile(tmp / "new.txt", "new");
    WriteFile(tmp / "swap.txt", "CDAB");
    unlink((tmp / "gone.txt").c_str());
    WriteFile(tmp / "new.dat", "not watched either");
    // 0: one of each; its clean drops gone.txt.
    compare(a_posfile);
    // 1: nothing new.
    compare(a_posfile);
    // 2: removed, then (3) back with the same content before any clean:
    // reported added again, not unchanged.
    unlink((tmp / "keep.txt").c_str());
    OsFileSnapshot* pcopy = nullptr;
    vblChanged.push_back(a_posfile->SnapshotCompare(&pcopy));
    vstates.push_back(States(pcopy));
    WriteFile(tmp / "keep.txt", "same");
    vblChanged.push_back(a_posfile->SnapshotCompare(&pcopy));
    vstates.push_back(States(pcopy));
    a_posfile->SnapshotClean(&pcopy);
    // 4: the cleaned file made again is a new entry.
    WriteFile(tmp / "gone.txt", "bye");
    compare(a_posfile);
  };
  COsFile file;
  ASSERT_EQ(file.MonitorStart("cmp", tmp.path().c_str(), "*.txt", &OnChange, &probe), OS_STS_SUCCESS);
  file.MonitorStop();

  ASSERT_EQ(vstates.size(), 5u);
  const uint32_t A = OS_FILESNAPSHOT_ADDED, R = OS_FILESNAPSHOT_REMOVED, C = OS_FILESNAPSHOT_CHANGED,
                 U = OS_FILESNAPSHOT_UNCHANGED;
  using M = std::map<std::string, uint32_t>;
  EXPECT_TRUE(vblChanged[0]);
  EXPECT_EQ(vstates[0], (M{{"keep.txt", U}, {"swap.txt", C}, {"gone.txt", R}, {"new.txt", A}}));
  EXPECT_FALSE(vblChanged[1]);
  EXPECT_EQ(vstates[1], (M{{"keep.txt", U}, {"swap.txt", U}, {"new.txt", U}}));
  EXPECT_TRUE(vblChanged[2]);
  EXPECT_EQ(vstates[2]["keep.txt"], R);
  EXPECT_TRUE(vblChanged[3]);
  EXPECT_EQ(vstates[3]["keep.txt"], A);
  EXPECT_TRUE(vblChanged[4]);
  EXPECT_EQ(vstates[4], (M{{"keep.txt", U}, {"swap.txt", U}, {"new.txt", U}, {"gone.txt", A}}));
}

// An entry listed but gone by the time it is described (here links whose
// target is removed; in use, another writer's temporary file renamed away)
// neither hides the watched files listed after it from the first snapshot
// nor makes them look removed.
TEST(MonitorCompare, AnEntryGoneWhileListedHidesNoWatchedFile) {
  TempDir tmp;
  WriteFile(tmp / "target.dat", "x");
  // Links made first, so that the folder lists some before the file.
  for (int ii = 0; ii < 32; ii++)
    ASSERT_EQ(symlink((tmp / "target.dat").c_str(), (tmp / ("link" + std::to_string(ii))).c_str()), 0);
  WriteFile(tmp / "watched.txt", "kept");
  ASSERT_TRUE(testsupport::ListedBefore(tmp.path(), "link", "watched.txt"));

  std::vector<std::map<std::string, uint32_t>> vstates;
  std::vector<bool> vblChanged;
  auto compare = [&](COsFile* a_posfile) {
    OsFileSnapshot* pcopy = nullptr;
    vblChanged.push_back(a_posfile->SnapshotCompare(&pcopy));
    vstates.push_back(States(pcopy));
    a_posfile->SnapshotClean(&pcopy);
  };
  Probe probe;
  probe.fnHook = [&](COsFile* a_posfile, bool a_blInStart) {
    if (!a_blInStart) return;
    // 0: the links lead nowhere now.
    unlink((tmp / "target.dat").c_str());
    compare(a_posfile);
    // 1: a change after them is seen.
    WriteFile(tmp / "watched.txt", "changed");
    compare(a_posfile);
  };
  COsFile file;
  ASSERT_EQ(file.MonitorStart("gone", tmp.path().c_str(), "*.txt", &OnChange, &probe), OS_STS_SUCCESS);
  file.MonitorStop();
  // Watched from the start, links already leading nowhere.
  Probe probeLater;
  probeLater.fnHook = [&](COsFile* a_posfile, bool a_blInStart) {
    if (a_blInStart) compare(a_posfile);
  };
  ASSERT_EQ(file.MonitorStart("gone", tmp.path().c_str(), "*.txt", &OnChange, &probeLater), OS_STS_SUCCESS);
  file.MonitorStop();

  ASSERT_EQ(vstates.size(), 3u);
  using M = std::map<std::string, uint32_t>;
  EXPECT_FALSE(vblChanged[0]);
  EXPECT_EQ(vstates[0], (M{{"watched.txt", OS_FILESNAPSHOT_UNCHANGED}}));
  EXPECT_TRUE(vblChanged[1]);
  EXPECT_EQ(vstates[1], (M{{"watched.txt", OS_FILESNAPSHOT_CHANGED}}));
  EXPECT_FALSE(vblChanged[2]);
  EXPECT_EQ(vstates[2], (M{{"watched.txt", OS_FILESNAPSHOT_UNCHANGED}}));
}

TEST(MonitorCompare, WithoutAWatchOrForAFileWatch) {
  TempDir tmp;
  WriteFile(tmp / "f.txt", "x");
  COsFile file;
  OsFileSnapshot* pcopy = nullptr;
  EXPECT_FALSE(file.SnapshotCompare(&pcopy));
  EXPECT_EQ(pcopy, nullptr);
  file.SnapshotClean(nullptr);
  ASSERT_EQ(file.MonitorStart("f", (tmp / "f.txt").c_str(), nullptr, nullptr), OS_STS_SUCCESS);
  EXPECT_TRUE(file.SnapshotCompare(nullptr));
  file.MonitorStop();
}

// ---------------------------------------------------------------------------
// Folder watch on its thread
// ---------------------------------------------------------------------------

TEST(MonitorFolder, ChangesCallBackOnTheMonitorThread) {
  TempDir tmp;
  WriteFile(tmp / "a.txt", "ABCDEFGH");
  WriteFile(tmp / "b.txt", "unchanged");
  Probe probe;
  COsFile file;
  ASSERT_EQ(file.MonitorStart("folder", tmp.path().c_str(), "*.txt", &OnChange, &probe), OS_STS_SUCCESS);
  ASSERT_EQ(probe.Count(), 1u);

  // The same content written again, and a file no mask matches: nothing.
  WriteAt(tmp / "b.txt", "unchanged", 0);
  WriteFile(tmp / "x.dat", "ignored");
  EXPECT_TRUE(probe.StaysAt(1));

  // Two 16-bit words swapped: same size, same 16-bit sum, one callback.
  WriteAt(tmp / "a.txt", "CDAB", 0);
  ASSERT_TRUE(probe.WaitFor(2));
  EXPECT_TRUE(probe.StaysAt(2));
  Call call = probe.At(1);
  EXPECT_EQ(call.posfile, &file);
  EXPECT_FALSE(call.blInStart);
  EXPECT_NE(call.threadid, std::this_thread::get_id());
  EXPECT_EQ(call.eossts, OS_STS_SUCCESS);

  // Added (written beside, no mask matches, then renamed: it appears whole
  // in one step), then removed: one callback each.
  WriteFile(tmp / "c.tmp", "new");
  ASSERT_EQ(rename((tmp / "c.tmp").c_str(), (tmp / "c.txt").c_str()), 0);
  ASSERT_TRUE(probe.WaitFor(3));
  EXPECT_TRUE(probe.StaysAt(3));
  unlink((tmp / "c.txt").c_str());
  ASSERT_TRUE(probe.WaitFor(4));
  EXPECT_TRUE(probe.StaysAt(4));
  size_t sizetCount = probe.Count();
  file.MonitorStop();
  WriteFile(tmp / "d.txt", "after the stop");
  EXPECT_TRUE(probe.StaysAt(sizetCount));
}

TEST(MonitorFolder, FolderRemovedEndsTheWatchWith257) {
  TempDir tmp;
  const std::string strFolder = tmp / "watched";
  ASSERT_EQ(mkdir(strFolder.c_str(), 0700), 0);
  Probe probe;
  OsLogCapture log;
  COsFile file;
  ASSERT_EQ(file.MonitorStart("gone", strFolder.c_str(), "*", &OnChange, &probe), OS_STS_SUCCESS);
  ASSERT_EQ(rmdir(strFolder.c_str()), 0);
  ASSERT_TRUE(probe.WaitFor(2));
  EXPECT_EQ(probe.At(1).eossts, OS_STS_FILENOTFOUND);
  EOSSTS eossts = OS_STS_SUCCESS;
  file.MonitorGetInfo(nullptr, nullptr, 0, &eossts, nullptr, nullptr);
  EXPECT_EQ(eossts, OS_STS_FILENOTFOUND);
  // Gone before the thread set its watch, or after.
  EXPECT_TRUE(log.Has("monitor>>> _wstat failed...<" + strFolder + ">") ||
              log.Has("monitor>>> inotify failed...2 <" + strFolder + ">"));
  Clock::time_point tp = Clock::now();
  file.MonitorStop();
  EXPECT_LT(MsSince(tp), 2000);
}

// ---------------------------------------------------------------------------
// File watch
// ---------------------------------------------------------------------------

// Sleeps until early in a second, so that what follows shares its second.
void StartOfASecond() {
  for (int ii = 0; ii < 300; ii++) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_nsec < 100000000) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(MonitorFile, EachModificationCallsBackOnce) {
  TempDir tmp;
  const std::string strFile = tmp / "watched.txt";
  WriteFile(strFile, "start");
  Probe probe;
  COsFile file;
  ASSERT_EQ(file.MonitorStart("file", strFile.c_str(), &OnChange, &probe), OS_STS_SUCCESS);
  ASSERT_EQ(probe.Count(), 1u);
  char szPath[512];
  file.MonitorGetInfo(nullptr, szPath, sizeof(szPath), nullptr, nullptr, nullptr);
  EXPECT_EQ(std::string(szPath), strFile);

  // Two appends within one second are two modifications.
  StartOfASecond();
  Append(strFile, "1");
  ASSERT_TRUE(probe.WaitFor(2));
  Append(strFile, "2");
  ASSERT_TRUE(probe.WaitFor(3));
  EXPECT_TRUE(probe.StaysAt(3));
  EXPECT_EQ(probe.At(1).posfile, &file);
  EXPECT_FALSE(probe.At(1).blInStart);

  // An attribute change is not a modification.
  ASSERT_EQ(chmod(strFile.c_str(), 0600), 0);
  EXPECT_TRUE(probe.StaysAt(3));

  // Replaced under its name (written beside and renamed over): reported, and
  // the watch follows the new file.
  WriteFile(tmp / "next.tmp", "replacement");
  ASSERT_EQ(rename((tmp / "next.tmp").c_str(), strFile.c_str()), 0);
  ASSERT_TRUE(probe.WaitFor(4));
  size_t sizetCount = probe.Count();
  Append(strFile, "3");
  ASSERT_TRUE(probe.WaitFor(sizetCount + 1));
  file.MonitorStop();
}

TEST(MonitorFile, DeletedFileEndsTheWatchWith257) {
  TempDir tmp;
  const std::string strFile = tmp / "watched.txt";
  WriteFile(strFile, "x");
  Probe probe;
  OsLogCapture log;
  COsFile file;
  int iThreads = CountThreads();
  ASSERT_EQ(file.MonitorStart("file", strFile.c_str(), &OnChange, &probe), OS_STS_SUCCESS);
  ASSERT_EQ(unlink(strFile.c_str()), 0);
  ASSERT_TRUE(probe.WaitFor(2));
  EXPECT_TRUE(probe.StaysAt(2));
  EXPECT_EQ(probe.At(1).eossts, OS_STS_FILENOTFOUND);
  EOSSTS eossts = OS_STS_SUCCESS;
  file.MonitorGetInfo(nullptr, nullptr, 0, &eossts, nullptr, nullptr);
  EXPECT_EQ(eossts, OS_STS_FILENOTFOUND);
  EXPECT_TRUE(ThreadsBackTo(iThreads));  // the thread ended by itself
  // Still in the watching state until stopped.
  EXPECT_EQ(file.MonitorStart("other", (tmp.path()).c_str(), "*", nullptr, nullptr), OS_STS_FAIL);
  file.MonitorStop();
  WriteFile(strFile, "again");
  EXPECT_EQ(file.MonitorStart("file", strFile.c_str(), nullptr, nullptr), OS_STS_SUCCESS);
  file.MonitorGetInfo(nullptr, nullptr, 0, &eossts, nullptr, nullptr);
  EXPECT_EQ(eossts, OS_STS_SUCCESS);
}

// A change made after the start took its look but before the thread set its
// watch (here: from the first callback) is reported, not lost.
TEST(MonitorStart, ChangeBeforeTheThreadWatchesIsReported) {
  for (int iFolder = 0; iFolder < 2; iFolder++) {
    SCOPED_TRACE(iFolder ? "folder" : "file");
    TempDir tmp;
    const std::string strFile = tmp / "f.txt";
    WriteFile(strFile, "x");
    Probe probe;
    probe.fnHook = [&](COsFile*, bool a_blInStart) {
      if (a_blInStart) Append(strFile, "y");
    };
    COsFile file;
    ASSERT_EQ(iFolder ? file.MonitorStart("early", tmp.path().c_str(), "*", &OnChange, &probe)
                      : file.MonitorStart("early", strFile.c_str(), &OnChange, &probe),
              OS_STS_SUCCESS);
    ASSERT_TRUE(probe.WaitFor(2));
    EXPECT_FALSE(probe.At(1).blInStart);
    EXPECT_TRUE(probe.StaysAt(2));
    file.MonitorStop();
  }
}

// ---------------------------------------------------------------------------
// Stopping and destroying
// ---------------------------------------------------------------------------

TEST(MonitorStop, FromAnotherThreadReturnsPromptly) {
  TempDir tmp;
  WriteFile(tmp / "f.txt", "x");
  OsLogCapture log;
  int iThreads = CountThreads();
  for (int iFolder = 0; iFolder < 2; iFolder++) {
    COsFile file;
    ASSERT_EQ(iFolder ? file.MonitorStart("s", tmp.path().c_str(), "*", nullptr, nullptr)
                      : file.MonitorStart("s", (tmp / "f.txt").c_str(), nullptr, nullptr),
              OS_STS_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it reach its wait
    long long llMs = -1;
    std::thread thread([&] {
      Clock::time_point tp = Clock::now();
      file.MonitorStop();
      llMs = MsSince(tp);
    });
    thread.join();
    EXPECT_LT(llMs, 2000);
    char szPath[512] = "x";
    file.MonitorGetInfo(nullptr, szPath, sizeof(szPath), nullptr, nullptr, nullptr);
    EXPECT_STREQ(szPath, "");
    EXPECT_TRUE(ThreadsBackTo(iThreads));
  }
  EXPECT_FALSE(log.Has("timeout waiting for monitor thread to exit"));
}

TEST(MonitorStop, FromTheCallbackReturnsAndEndsTheThread) {
  TempDir tmp;
  WriteFile(tmp / "f.txt", "x");
  Probe probe;
  std::atomic<long long> llStopMs{-1};
  std::atomic<bool> blAfterStop{false};
  probe.fnHook = [&](COsFile* a_posfile, bool a_blInStart) {
    if (a_blInStart) return;
    Clock::time_point tp = Clock::now();
    a_posfile->MonitorStop();
    llStopMs = MsSince(tp);
    // The watch is gone at once, the callback goes on.
    char szPath[512] = "x";
    a_posfile->MonitorGetInfo(nullptr, szPath, sizeof(szPath), nullptr, nullptr, nullptr);
    EXPECT_STREQ(szPath, "");
    blAfterStop = true;
  };
  OsLogCapture log;
  int iThreads = CountThreads();
  COsFile file;
  ASSERT_EQ(file.MonitorStart("selfstop", tmp.path().c_str(), "*", &OnChange, &probe), OS_STS_SUCCESS);
  WriteFile(tmp / "g.txt", "change");
  ASSERT_TRUE(probe.WaitFor(2));
  EXPECT_TRUE(ThreadsBackTo(iThreads));
  EXPECT_TRUE(blAfterStop);
  // Not the 5 s wait for an end that cannot come (the bound leaves room for
  // the error line's flush to disk).
  EXPECT_GE(llStopMs, 0);
  EXPECT_LT(llStopMs, 4000);
  EXPECT_TRUE(log.Has("MonitorStop, same thread, monitor..."));
  EXPECT_FALSE(log.Has("timeout waiting for monitor thread to exit"));
  // No more callbacks; the object can watch again.
  size_t sizetCount = probe.Count();
  WriteFile(tmp / "h.txt", "more");
  EXPECT_TRUE(probe.StaysAt(sizetCount));
  file.MonitorStop();
  probe.fnHook = nullptr;
  ASSERT_EQ(file.MonitorStart("again", tmp.path().c_str(), "*", &OnChange, &probe), OS_STS_SUCCESS);
  WriteFile(tmp / "i.txt", "more");
  EXPECT_TRUE(probe.WaitFor(sizetCount + 2));
}

TEST(MonitorStop, FromTheFirstCallbackStartsNoThread) {
  TempDir tmp;
  Probe probe;
  probe.fnHook = [&](COsFile* a_posfile, bool a_blInStart) {
    if (a_blInStart) a_posfile->MonitorStop();
  };
  OsLogCapture log;
  int iThreads = CountThreads();
  COsFile file;
  Clock::time_point tp = Clock::now();
  EXPECT_EQ(file.MonitorStart("early", tmp.path().c_str(), "*", &OnChange, &probe), OS_STS_SUCCESS);
  EXPECT_LT(MsSince(tp), 1000);
  EXPECT_EQ(CountThreads(), iThreads);
  char szPath[512] = "x";
  file.MonitorGetInfo(nullptr, szPath, sizeof(szPath), nullptr, nullptr, nullptr);
  EXPECT_STREQ(szPath, "");
  WriteFile(tmp / "f.txt", "x");
  EXPECT_TRUE(probe.StaysAt(1));
  EXPECT_FALSE(log.Has("timeout waiting for monitor thread to exit"));
}

TEST(MonitorDestroy, WhileTheThreadWaits) {
  TempDir tmp;
  int iThreads = CountThreads();
  for (int ii = 0; ii < 5; ii++) {
    COsFile* pfile = new COsFile;
    ASSERT_EQ(pfile->MonitorStart("d", tmp.path().c_str(), "*", &OnChange, nullptr), OS_STS_SUCCESS);
    if (ii & 1) WriteFile(tmp / ("f" + std::to_string(ii)), "x");  // maybe mid-comparison
    delete pfile;
  }
  EXPECT_TRUE(ThreadsBackTo(iThreads));
}

TEST(MonitorDestroy, WhileTheCallbackRunsWaitsForIt) {
  TempDir tmp;
  Probe probe;
  std::atomic<bool> blEntered{false}, blReturned{false};
  probe.fnHook = [&](COsFile* a_posfile, bool a_blInStart) {
    if (a_blInStart) return;
    blEntered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The object is still whole while its callback runs.
    char szPath[512] = "";
    a_posfile->MonitorGetInfo(nullptr, szPath, sizeof(szPath), nullptr, nullptr, nullptr);
    EXPECT_NE(szPath[0], 0);
    blReturned = true;
  };
  int iThreads = CountThreads();
  COsFile* pfile = new COsFile;
  ASSERT_EQ(pfile->MonitorStart("busy", tmp.path().c_str(), "*", &OnChange, &probe), OS_STS_SUCCESS);
  WriteFile(tmp / "f.txt", "x");
  Clock::time_point tpEnd = Clock::now() + WAIT;
  while (!blEntered && Clock::now() < tpEnd) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(blEntered);
  delete pfile;
  EXPECT_TRUE(blReturned);
  EXPECT_TRUE(ThreadsBackTo(iThreads));
}

// The scenario of the next test; 0 when all went well, else the step that
// failed.
int DestroyFromInsideTheCallback() {
  TempDir tmp;
  Probe probe;
  std::atomic<bool> blDeleted{false};
  probe.fnHook = [&](COsFile* a_posfile, bool a_blInStart) {
    if (a_blInStart) return;
    delete a_posfile;
    blDeleted = true;
  };
  int iThreads = CountThreads();
  COsFile* pfile = new COsFile;
  if (pfile->MonitorStart("own", tmp.path().c_str(), "*", &OnChange, &probe) != OS_STS_SUCCESS) return 1;
  WriteFile(tmp / "f.txt", "x");
  if (!probe.WaitFor(2)) return 2;
  if (!ThreadsBackTo(iThreads)) return 3;
  if (!blDeleted) return 4;
  WriteFile(tmp / "g.txt", "y");
  if (!probe.StaysAt(2)) return 5;
  return 0;
}

// Nobody joins the thread's last steps after such a callback (it frees the
// watch itself), so the scenario runs in a child process that ends without
// the program's teardown.
TEST(MonitorDestroy, FromInsideTheCallback) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(DestroyFromInsideTheCallback()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
