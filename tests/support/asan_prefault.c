/* asan_prefault.c: linked into every program of an AddressSanitizer tree
 * (CMakeLists.txt), never into a library. LeakSanitizer's scan at a
 * program's exit reads the writable segments of every loaded object, the
 * program's own holding the sanitizer runtime's 10 MB of zero-filled
 * tables, and faulted them in a page at a time: three quarters of an empty
 * program's page faults, each one dear where page-table updates are
 * hypercalls. Right after the runtime's start (the first entry of
 * .preinit_array) the program's own writable segments are read in with one
 * call each, and at the exit, just before the scan (whose handler the
 * runtime registered first, so it runs last), those of the libraries then
 * loaded. Nothing is written and every failure is ignored: a kernel before
 * 5.14 refuses MADV_POPULATE_READ, and the pages then fault in as before. */
#define _GNU_SOURCE
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

/* Whether the object holds this code: the program, whatever its name. */
static int HoldsThisCode(const struct dl_phdr_info* a_pInfo) {
  const uintptr_t uHere = (uintptr_t)&HoldsThisCode;
  for (int i = 0; i < a_pInfo->dlpi_phnum; ++i) {
    const ElfW(Phdr)* pPhdr = &a_pInfo->dlpi_phdr[i];
    const uintptr_t uStart = a_pInfo->dlpi_addr + pPhdr->p_vaddr;
    if (pPhdr->p_type == PT_LOAD && uHere >= uStart && uHere - uStart < pPhdr->p_memsz) return 1;
  }
  return 0;
}

static void ReadInWritableSegments(const struct dl_phdr_info* a_pInfo) {
  const long cbPage = sysconf(_SC_PAGESIZE);
  if (cbPage <= 0) return;
  for (int i = 0; i < a_pInfo->dlpi_phnum; ++i) {
    const ElfW(Phdr)* pPhdr = &a_pInfo->dlpi_phdr[i];
    if (pPhdr->p_type != PT_LOAD || !(pPhdr->p_flags & PF_W) || !pPhdr->p_memsz) continue;
    const uintptr_t uStart = a_pInfo->dlpi_addr + pPhdr->p_vaddr;
    const uintptr_t uPage = uStart & ~(uintptr_t)(cbPage - 1);
    madvise((void*)uPage, uStart + pPhdr->p_memsz - uPage, MADV_POPULATE_READ);
  }
}

static int ReadInProgram(struct dl_phdr_info* a_pInfo, size_t a_cbInfo, void* a_pv) {
  (void)a_cbInfo;
  (void)a_pv;
  if (!HoldsThisCode(a_pInfo)) return 0;
  ReadInWritableSegments(a_pInfo);
  return 1;
}

static int ReadInLibrary(struct dl_phdr_info* a_pInfo, size_t a_cbInfo, void* a_pv) {
  (void)a_cbInfo;
  (void)a_pv;
  if (!HoldsThisCode(a_pInfo)) ReadInWritableSegments(a_pInfo);
  return 0;
}

static void ReadInLibrariesBeforeScan(void) { dl_iterate_phdr(ReadInLibrary, NULL); }

static void ReadInAtStart(void) {
  dl_iterate_phdr(ReadInProgram, NULL);
  atexit(ReadInLibrariesBeforeScan);
}

__attribute__((section(".preinit_array"), used)) static void (*const s_pfnReadInAtStart)(void) = ReadInAtStart;
