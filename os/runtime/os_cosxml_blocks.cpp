// os_cosxml_blocks.cpp: the large blocks of the XML documents, kept across
// documents.
#include "os_cosxml_blocks.h"

#include "os_cosmem_kept.h"
#include "os_cosmem_large.h"
#include "os_hot.h"

namespace {

// Blocks below 64 KB come from the heap and go back to it: the heap keeps
// such blocks itself. Larger ones are kept: the C library maps a block from
// 128 KB on apart and unmaps it when freed, and unmapping costs a process
// more than a small document's load. At most six blocks, and 1 GB, are
// kept: a copy and the atom table of a document or more.
// Never destroyed: documents may go after the static objects of the process.
COsMemKept& KeptBlocks() {
  static COsMemKept* const s_pkept = new COsMemKept(64 << 10, 6, (size_t)1 << 30);
  return *s_pkept;
}

}  // namespace

OS_HOT void* OsXmlBlockTake(size_t a_sizetLeast, size_t a_sizetWanted, size_t a_sizetMost, size_t* a_psizetGot) {
  if (void* pv = KeptBlocks().TakeKept(a_sizetLeast, a_sizetWanted, a_sizetMost, a_psizetGot)) return pv;
  // A copy or an atom table is filled nearly whole.
  void* const pv = OsMemLargeTake(a_sizetWanted, a_psizetGot);
  OsMemLargeMakePresent(pv, *a_psizetGot);
  return pv;
}

OS_HOT void* OsXmlBlockTakeKept(size_t a_sizetLeast, size_t a_sizetWanted, size_t a_sizetMost, size_t* a_psizetGot) {
  return KeptBlocks().TakeKept(a_sizetLeast, a_sizetWanted, a_sizetMost, a_psizetGot);
}

OS_HOT void OsXmlBlockGive(void* a_pv, size_t a_sizet) { KeptBlocks().Give(a_pv, a_sizet); }
