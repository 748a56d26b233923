/* thp_preload.c: preloaded into the compilers of the project's builds only
 * (scripts/build.sh builds it, CMakeLists.txt puts it in their launcher,
 * the compiler cache's too). g++ allocates its garbage-collected heap as
 * anonymous mappings of 2 MiB that nothing advises, and where huge pages
 * are given only on request ("madvise") each of their 4 KiB pages costs a
 * fault, which on a virtual machine that traps every page-table update is
 * dear: this asks for huge pages on every large private anonymous writable
 * mapping the process makes through mmap. The mapping and its result are
 * the system's; a refused advice changes nothing, errno included. */
#define _GNU_SOURCE
#include <errno.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

/* mmap's system call takes its arguments as they are only on 64-bit
 * systems; elsewhere the shim is not built and the build goes without. */
#if !defined(__LP64__) || !defined(SYS_mmap) || !defined(MADV_HUGEPAGE)
#error "the huge-page shim is for 64-bit Linux only"
#endif

enum { kHugeSize = 2 << 20 };

static int WorthAdvising(size_t length, int prot, int flags) {
  /* fixed places, stacks and explicit huge pages are the caller's layout */
  return length >= kHugeSize && (flags & MAP_ANONYMOUS) && (flags & MAP_PRIVATE) && (prot & PROT_WRITE) &&
         !(flags & (MAP_FIXED | MAP_FIXED_NOREPLACE | MAP_STACK | MAP_HUGETLB));
}

void *mmap(void *addr, size_t length, int prot, int flags, int fd, off_t offset) {
  void *p = (void *)syscall(SYS_mmap, addr, length, prot, flags, fd, offset);
  if (p != MAP_FAILED && WorthAdvising(length, prot, flags)) {
    int saved = errno;
    madvise(p, length, MADV_HUGEPAGE);
    errno = saved;
  }
  return p;
}

void *mmap64(void *addr, size_t length, int prot, int flags, int fd, off_t offset) __attribute__((alias("mmap")));
