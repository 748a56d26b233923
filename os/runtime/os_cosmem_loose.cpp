// os_cosmem_loose.cpp: the blocks the memory manager hands out while its
// tracking table is full. They have no record, but Free must still give
// them back, so their addresses are kept in a set of their own: open
// addressing with linear probing, grown by doubling, outside the tracked
// memory (calloc) like the table itself.
#include <cstdlib>

#include "os_cosmem.h"
#include "os_cosmem_impl.h"

namespace {

constexpr size_t kLooseFirstSlots = 256;

// Slot where the search for a_pv starts (a_sizetSlots is a power of two).
size_t LooseHome(const void* a_pv, size_t a_sizetSlots) {
  uint64_t u64 = (uint64_t)(uintptr_t)a_pv >> 4;  // blocks are 16-byte aligned
  return (size_t)((u64 * 0x9E3779B97F4A7C15ULL) >> 32) & (a_sizetSlots - 1);
}

void LoosePut(OsMemLoose* a_posmemloose, size_t a_sizetSlots, const OsMemLoose& a_osmemloose) {
  size_t i = LooseHome(a_osmemloose.pvAddress, a_sizetSlots);
  while (a_posmemloose[i].pvAddress) i = (i + 1) & (a_sizetSlots - 1);
  a_posmemloose[i] = a_osmemloose;
}

}  // namespace

bool COsMemImpl::LooseAdd(void* a_pvAddress, uint64_t a_u64Size, uint32_t a_eosmemtype) {
  if (!a_pvAddress) return false;
  // At most half full, so every search ends at an empty slot soon.
  if ((m_sizetLooseUsed + 1) * 2 > m_sizetLooseSlots) {
    size_t sizetSlots = m_sizetLooseSlots ? m_sizetLooseSlots * 2 : kLooseFirstSlots;
    OsMemLoose* posmemloose = (OsMemLoose*)calloc(sizetSlots, sizeof(OsMemLoose));
    if (!posmemloose) return false;
    for (size_t i = 0; i < m_sizetLooseSlots; i++)
      if (m_posmemloose[i].pvAddress) LoosePut(posmemloose, sizetSlots, m_posmemloose[i]);
    free(m_posmemloose);
    m_posmemloose = posmemloose;
    m_sizetLooseSlots = sizetSlots;
  }
  LoosePut(m_posmemloose, m_sizetLooseSlots, OsMemLoose{a_pvAddress, a_u64Size, a_eosmemtype});
  m_sizetLooseUsed++;
  return true;
}

bool COsMemImpl::LooseTake(const void* a_pvAddress, OsMemLoose* a_posmemloose) {
  if (!m_sizetLooseUsed || !a_pvAddress) return false;
  const size_t sizetMask = m_sizetLooseSlots - 1;
  size_t i = LooseHome(a_pvAddress, m_sizetLooseSlots);
  while (m_posmemloose[i].pvAddress != a_pvAddress) {
    if (!m_posmemloose[i].pvAddress) return false;
    i = (i + 1) & sizetMask;
  }
  *a_posmemloose = m_posmemloose[i];
  // Close the gap: later entries of the same probe run move back so that
  // no search stops early at the emptied slot.
  size_t sizetGap = i;
  for (size_t j = (i + 1) & sizetMask; m_posmemloose[j].pvAddress; j = (j + 1) & sizetMask) {
    size_t sizetHome = LooseHome(m_posmemloose[j].pvAddress, m_sizetLooseSlots);
    // The entry may fill the gap when its home does not lie in (gap, j].
    if (((j - sizetHome) & sizetMask) >= ((j - sizetGap) & sizetMask)) {
      m_posmemloose[sizetGap] = m_posmemloose[j];
      sizetGap = j;
    }
  }
  m_posmemloose[sizetGap] = OsMemLoose{nullptr, 0, 0};
  m_sizetLooseUsed--;
  return true;
}

void COsMemImpl::LooseClear() {
  free(m_posmemloose);
  m_posmemloose = nullptr;
  m_sizetLooseSlots = 0;
  m_sizetLooseUsed = 0;
}
