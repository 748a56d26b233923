// Deflate ahead: worker threads read and deflate the files an archive will
// take next, in the planned order, while the writer stores earlier ones. The
// writer adds the entries itself, one after the other, exactly as it would
// without them: a worker hands over only the raw stream and the CRC, which
// are the same whoever makes them.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "os_coslog.h"
#include "os_costhread.h"
#include "os_coszip_impl.h"

namespace {

// Bytes of planned files read and deflated but not yet taken by the writer
// (one file is always let through): bounds the memory the workers hold.
constexpr uint64_t kAheadBytes = 64ull << 20;
// Files larger than one window of the writer are left to it (streamed).
constexpr uint64_t kLargestAhead = COsZipImpl::kBufferSize;
constexpr size_t kReadChunk = 1u << 20;
constexpr int kMostWorkers = 3;

}  // namespace

// The job types are named outside the anonymous namespace: OsZipAhead holds them.

enum EOsZipAheadJobState { kPlanned, kRunning, kDone };

struct OsZipAheadJob {
  std::string strPath;
  uint64_t u64Planned = 0;          // the size given with the plan (for the budget)
  EOsZipAheadJobState eState = kPlanned;  // under the lock
  std::atomic<bool> blDropped{false};  // no one will take it: its worker frees it
  bool blOk = false;
  struct stat st = {};              // the file as read (identity, size, time)
  uint32_t u32Crc = 0;
  unsigned char* pu8Out = nullptr;
  size_t sizetOut = 0;

  ~OsZipAheadJob() { free(pu8Out); }
};

namespace {

// Processors this process may run on, less the writer's own.
int WorkerCount() {
  cpu_set_t set;
  int iCpus = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : (int)sysconf(_SC_NPROCESSORS_ONLN);
  int iWorkers = iCpus - 1;
  return iWorkers < 0 ? 0 : iWorkers > kMostWorkers ? kMostWorkers : iWorkers;
}

bool SameFile(const struct stat& a_st1, const struct stat& a_st2) {
  return a_st1.st_dev == a_st2.st_dev && a_st1.st_ino == a_st2.st_ino && a_st1.st_size == a_st2.st_size &&
         a_st1.st_mtim.tv_sec == a_st2.st_mtim.tv_sec && a_st1.st_mtim.tv_nsec == a_st2.st_mtim.tv_nsec &&
         a_st1.st_ctim.tv_sec == a_st2.st_ctim.tv_sec && a_st1.st_ctim.tv_nsec == a_st2.st_ctim.tv_nsec;
}

}  // namespace

struct OsZipAhead {
  std::mutex mutex;
  std::condition_variable cvWork;  // workers: a job may start, or stop
  std::condition_variable cvDone;  // the writer: a job finished
  std::deque<OsZipAheadJob*> dqJobs;  // planned and not yet taken, in order
  uint64_t u64InFlight = 0;        // planned sizes of jobs running or done
  bool blStop = false;
  std::vector<COsThread*> vposthread;
  int (*pfnOpen)(const char*, void*) = nullptr;  // the archive's opener (set before the workers start)
  void* pvOpen = nullptr;

  void Work();
  // Reads and deflates the job's file with the worker's stream and buffer.
  void Run(OsZipAheadJob* a_pjob, z_stream* a_pzs, unsigned char* a_pu8Chunk);
  // Removes the job from the budget and frees or abandons it (under the lock).
  void Forget(OsZipAheadJob* a_pjob);
};

namespace {

void* AheadThread(void* a_pvThread) {
  static_cast<OsZipAhead*>(static_cast<COsThread*>(a_pvThread)->GetArg())->Work();
  return nullptr;
}

}  // namespace

void OsZipAhead::Forget(OsZipAheadJob* a_pjob) {
  if (a_pjob->eState == kRunning) {
    a_pjob->blDropped.store(true, std::memory_order_relaxed);
    return;
  }
  if (a_pjob->eState == kDone) u64InFlight -= a_pjob->u64Planned;
  delete a_pjob;
}

void OsZipAhead::Work() {
  z_stream zs;
  memset(&zs, 0, sizeof(zs));
  // The writer's own parameters (COsZipImpl::DeflateBegin).
  bool blStream = deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  unsigned char* pu8Chunk = static_cast<unsigned char*>(malloc(kReadChunk));
  std::unique_lock<std::mutex> lock(mutex);
  while (!blStop && blStream && pu8Chunk) {
    OsZipAheadJob* pjob = nullptr;
    for (OsZipAheadJob* p : dqJobs) {
      if (p->eState != kPlanned) continue;
      if (u64InFlight == 0 || u64InFlight + p->u64Planned <= kAheadBytes) pjob = p;
      break;  // strictly in order: a later file never passes an earlier one
    }
    if (!pjob) {
      cvWork.wait(lock);
      continue;
    }
    pjob->eState = kRunning;
    u64InFlight += pjob->u64Planned;
    lock.unlock();
    Run(pjob, &zs, pu8Chunk);
    lock.lock();
    pjob->eState = kDone;
    if (pjob->blDropped.load(std::memory_order_relaxed)) {
      u64InFlight -= pjob->u64Planned;
      delete pjob;
      cvWork.notify_all();
    } else {
      cvDone.notify_all();
    }
  }
  lock.unlock();
  free(pu8Chunk);
  if (blStream) deflateEnd(&zs);
}

void OsZipAhead::Run(OsZipAheadJob* a_pjob, z_stream* a_pzs, unsigned char* a_pu8Chunk) {
  int fd = pfnOpen ? pfnOpen(a_pjob->strPath.c_str(), pvOpen) : COsZip::OpenSource(a_pjob->strPath.c_str(), nullptr);
  if (fd < 0) return;
  struct stat stAfter;
  bool blOk = fstat(fd, &a_pjob->st) == 0 && S_ISREG(a_pjob->st.st_mode) && a_pjob->st.st_size > 0 &&
              (uint64_t)a_pjob->st.st_size <= kLargestAhead && deflateReset(a_pzs) == Z_OK;
  const uint64_t u64Size = blOk ? (uint64_t)a_pjob->st.st_size : 0;
  if (blOk) {
    a_pjob->sizetOut = deflateBound(a_pzs, (uLong)u64Size);
    a_pjob->pu8Out = static_cast<unsigned char*>(malloc(a_pjob->sizetOut));
    blOk = a_pjob->pu8Out != nullptr;
  }
  uLong ulCrc = crc32(0L, Z_NULL, 0);
  a_pzs->next_out = a_pjob->pu8Out;
  a_pzs->avail_out = (uInt)a_pjob->sizetOut;
  int iRc = Z_OK;
  for (uint64_t off = 0; blOk && off < u64Size;) {
    if (a_pjob->blDropped.load(std::memory_order_relaxed)) {
      blOk = false;
      break;
    }
    size_t n = u64Size - off < kReadChunk ? (size_t)(u64Size - off) : kReadChunk;
    ssize_t r = pread(fd, a_pu8Chunk, n, (off_t)off);
    if (r <= 0) {
      blOk = false;
      break;
    }
    off += (uint64_t)r;
    ulCrc = crc32(ulCrc, a_pu8Chunk, (uInt)r);
    a_pzs->next_in = a_pu8Chunk;
    a_pzs->avail_in = (uInt)r;
    iRc = deflate(a_pzs, off >= u64Size ? Z_FINISH : Z_NO_FLUSH);
    blOk = (iRc == Z_OK || iRc == Z_STREAM_END) && a_pzs->avail_in == 0;
  }
  // The whole stream, from a file that did not change while it was read.
  blOk = blOk && iRc == Z_STREAM_END && fstat(fd, &stAfter) == 0 && SameFile(a_pjob->st, stAfter);
  close(fd);
  a_pjob->sizetOut = blOk ? a_pjob->sizetOut - a_pzs->avail_out : 0;
  a_pjob->u32Crc = (uint32_t)ulCrc;
  a_pjob->blOk = blOk;
  a_pzs->next_in = a_pzs->next_out = nullptr;
  a_pzs->avail_in = a_pzs->avail_out = 0;
  if (blOk) OSLOG(OS_LOG_DEBUG, "zip>>> deflated ahead...<%s>", a_pjob->strPath.c_str());
}

EOSSTS COsZipImpl::AheadPlan(const char* a_szPath, uint64_t a_u64Size) {
  if (!a_szPath || !*a_szPath) return OS_STS_BADARG;
  if (a_u64Size == 0 || a_u64Size > kLargestAhead) return OS_STS_SUCCESS;
  if (!m_posahead) {
    const int iWorkers = WorkerCount();
    if (iWorkers == 0) return OS_STS_SUCCESS;
    m_posahead = new (std::nothrow) OsZipAhead();
    if (!m_posahead) return OS_STS_NOMEMORY;
    m_posahead->pfnOpen = m_pfnOpen;
    m_posahead->pvOpen = m_pvOpen;
    for (int i = 0; i < iWorkers; i++) {
      COsThread* posthread = new (std::nothrow) COsThread();
      if (!posthread) break;
      if (posthread->Start("ZipDeflateAhead", AheadThread, m_posahead) != OS_STS_SUCCESS) {
        delete posthread;
        break;
      }
      m_posahead->vposthread.push_back(posthread);
    }
  }
  if (m_posahead->vposthread.empty()) return OS_STS_SUCCESS;
  OsZipAheadJob* pjob = new (std::nothrow) OsZipAheadJob();
  if (!pjob) return OS_STS_NOMEMORY;
  pjob->strPath = a_szPath;
  pjob->u64Planned = a_u64Size;
  std::lock_guard<std::mutex> lock(m_posahead->mutex);
  m_posahead->dqJobs.push_back(pjob);
  m_posahead->cvWork.notify_one();
  return OS_STS_SUCCESS;
}

bool COsZipImpl::AheadTake(const char* a_szPath, uint64_t a_u64Size, const struct stat& a_stOpened,
                           OsZipDeflated* a_posdeflated) {
  memset(a_posdeflated, 0, sizeof(*a_posdeflated));
  OsZipAhead* pa = m_posahead;
  if (!pa) return false;
  std::unique_lock<std::mutex> lock(pa->mutex);
  size_t sizetAt = 0;
  while (sizetAt < pa->dqJobs.size() && pa->dqJobs[sizetAt]->strPath != a_szPath) sizetAt++;
  if (sizetAt == pa->dqJobs.size()) return false;
  // What was planned before it will not be asked for any more.
  for (; sizetAt > 0; sizetAt--) {
    pa->Forget(pa->dqJobs.front());
    pa->dqJobs.pop_front();
  }
  OsZipAheadJob* pjob = pa->dqJobs.front();
  pa->dqJobs.pop_front();
  if (pjob->eState == kPlanned) {
    // No worker has begun it: the writer reads it itself, sooner.
    delete pjob;
    pa->cvWork.notify_all();
    return false;
  }
  pa->cvDone.wait(lock, [pjob] { return pjob->eState == kDone; });
  pa->u64InFlight -= pjob->u64Planned;
  pa->cvWork.notify_all();
  lock.unlock();
  if (!pjob->blOk || (uint64_t)pjob->st.st_size != a_u64Size || !SameFile(a_stOpened, pjob->st)) {
    delete pjob;
    return false;
  }
  a_posdeflated->pu8Data = pjob->pu8Out;
  a_posdeflated->sizetData = pjob->sizetOut;
  a_posdeflated->u32Crc = pjob->u32Crc;
  a_posdeflated->u64Size = a_u64Size;
  a_posdeflated->pvJob = pjob;
  return true;
}

void COsZipImpl::AheadRelease(OsZipDeflated* a_posdeflated) {
  delete static_cast<OsZipAheadJob*>(a_posdeflated->pvJob);
  memset(a_posdeflated, 0, sizeof(*a_posdeflated));
}

void COsZipImpl::AheadDrop() {
  OsZipAhead* pa = m_posahead;
  if (!pa) return;
  std::lock_guard<std::mutex> lock(pa->mutex);
  for (OsZipAheadJob* pjob : pa->dqJobs) pa->Forget(pjob);
  pa->dqJobs.clear();
  pa->cvWork.notify_all();
}

void COsZipImpl::AheadEnd() {
  OsZipAhead* pa = m_posahead;
  if (!pa) return;
  AheadDrop();
  {
    std::lock_guard<std::mutex> lock(pa->mutex);
    pa->blStop = true;
    pa->cvWork.notify_all();
  }
  // A worker ends after its current chunk; Stop joins it.
  for (COsThread* posthread : pa->vposthread) {
    posthread->Stop(false, 60000);
    delete posthread;
  }
  delete pa;
  m_posahead = nullptr;
}
