// os_cosfile_rotations.cpp: the rotation sort of the block-sort method. A few
// rounds of prefix doubling sort varied text; when they leave rotations tied
// (long runs, repeats), the cyclic rotations are sorted as the suffixes of
// the block's least rotation, with induced sorting: linear time whatever the
// content, blocks that repeat one period included.
#include <cstdint>
#include <cstring>

#include "os_cosfile_impl.h"

namespace {

constexpr int32_t kEmpty = -1;

// Work space taken and given back in stack order from the caller's array.
struct RotationWork {
  int32_t* p;
  size_t sizetLeft;
  int32_t* Take(size_t a_sizetEntries) {
    if (a_sizetEntries > sizetLeft) return nullptr;
    int32_t* pi = p;
    p += a_sizetEntries;
    sizetLeft -= a_sizetEntries;
    return pi;
  }
  void Give(size_t a_sizetEntries) {
    p -= a_sizetEntries;
    sizetLeft += a_sizetEntries;
  }
};

// Entries holding a_sizetBytes bytes.
size_t EntriesFor(size_t a_sizetBytes) { return (a_sizetBytes + sizeof(int32_t) - 1) / sizeof(int32_t); }

// The kind of each suffix: S (1) when it is smaller than the next one, L (0)
// when larger; an S suffix after an L suffix is leftmost-S (LMS).
inline bool IsLms(const uint8_t* a_pu8Type, int32_t a_i) { return a_i > 0 && a_pu8Type[a_i] && !a_pu8Type[a_i - 1]; }

void BucketStarts(const int32_t* a_piCount, int32_t a_iK, int32_t* a_piBucket) {
  int32_t iSum = 0;
  for (int32_t c = 0; c <= a_iK; c++) {
    a_piBucket[c] = iSum;
    iSum += a_piCount[c];
  }
}

void BucketEnds(const int32_t* a_piCount, int32_t a_iK, int32_t* a_piBucket) {
  int32_t iSum = 0;
  for (int32_t c = 0; c <= a_iK; c++) {
    iSum += a_piCount[c];
    a_piBucket[c] = iSum;
  }
}

// From the sorted LMS suffixes: the L suffixes left to right, then the S
// suffixes right to left.
template <class C>
void Induce(const C* a_s, int32_t* a_piSa, int32_t n, const uint8_t* a_pu8Type, const int32_t* a_piCount,
            int32_t a_iK, int32_t* a_piBucket) {
  BucketStarts(a_piCount, a_iK, a_piBucket);
  for (int32_t i = 0; i < n; i++) {
    int32_t j = a_piSa[i] - 1;
    if (j >= 0 && !a_pu8Type[j]) a_piSa[a_piBucket[a_s[j]]++] = j;
  }
  BucketEnds(a_piCount, a_iK, a_piBucket);
  for (int32_t i = n - 1; i >= 0; i--) {
    int32_t j = a_piSa[i] - 1;
    if (j >= 0 && a_pu8Type[j]) a_piSa[--a_piBucket[a_s[j]]] = j;
  }
}

// Suffix array of a_s (n symbols of 0..K, the last one a 0 found nowhere
// else) into a_piSa; false when the work space runs out.
template <class C>
bool SuffixSort(const C* a_s, int32_t* a_piSa, int32_t n, int32_t a_iK, RotationWork& a_work) {
  const size_t sizetType = EntriesFor((size_t)n), sizetCount = (size_t)a_iK + 1;
  uint8_t* pu8Type = (uint8_t*)a_work.Take(sizetType);
  int32_t* piCount = a_work.Take(sizetCount);
  int32_t* piBucket = a_work.Take(sizetCount);
  if (!pu8Type || !piCount || !piBucket) return false;

  pu8Type[n - 1] = 1;
  for (int32_t i = n - 2; i >= 0; i--)
    pu8Type[i] = a_s[i] < a_s[i + 1] || (a_s[i] == a_s[i + 1] && pu8Type[i + 1]);
  memset(piCount, 0, sizetCount * sizeof(int32_t));
  for (int32_t i = 0; i < n; i++) piCount[a_s[i]]++;

  // Stage 1: the LMS substrings sorted by one induction.
  BucketEnds(piCount, a_iK, piBucket);
  for (int32_t i = 0; i < n; i++) a_piSa[i] = kEmpty;
  for (int32_t i = 1; i < n; i++)
    if (IsLms(pu8Type, i)) a_piSa[--piBucket[a_s[i]]] = i;
  Induce(a_s, a_piSa, n, pu8Type, piCount, a_iK, piBucket);

  // Their names, equal substrings sharing one, in text order after them.
  int32_t n1 = 0;
  for (int32_t i = 0; i < n; i++)
    if (IsLms(pu8Type, a_piSa[i])) a_piSa[n1++] = a_piSa[i];
  for (int32_t i = n1; i < n; i++) a_piSa[i] = kEmpty;
  int32_t iName = 0, iPrev = -1;
  for (int32_t i = 0; i < n1; i++) {
    const int32_t iPos = a_piSa[i];
    bool blDiff = iPrev < 0;
    for (int32_t d = 0; !blDiff; d++) {
      if (a_s[iPos + d] != a_s[iPrev + d] || pu8Type[iPos + d] != pu8Type[iPrev + d])
        blDiff = true;
      else if (d > 0 && (IsLms(pu8Type, iPos + d) || IsLms(pu8Type, iPrev + d)))
        break;
    }
    if (blDiff) {
      iName++;
      iPrev = iPos;
    }
    a_piSa[n1 + iPos / 2] = iName - 1;
  }
  for (int32_t i = n - 1, j = n - 1; i >= n1; i--)
    if (a_piSa[i] >= 0) a_piSa[j--] = a_piSa[i];

  // Stage 2: the order of the LMS suffixes, from the names (recursively
  // when two substrings share a name).
  int32_t* piSa1 = a_piSa;
  int32_t* piS1 = a_piSa + n - n1;
  a_work.Give(sizetCount);  // the buckets are taken again below
  if (iName < n1) {
    if (!SuffixSort<int32_t>(piS1, piSa1, n1, iName - 1, a_work)) return false;
  } else {
    for (int32_t i = 0; i < n1; i++) piSa1[piS1[i]] = i;
  }
  piBucket = a_work.Take(sizetCount);

  // Stage 3: the LMS suffixes in their order at their buckets' ends, the
  // rest induced from them.
  for (int32_t i = 1, j = 0; i < n; i++)
    if (IsLms(pu8Type, i)) piS1[j++] = i;
  for (int32_t i = 0; i < n1; i++) piSa1[i] = piS1[piSa1[i]];
  for (int32_t i = n1; i < n; i++) a_piSa[i] = kEmpty;
  BucketEnds(piCount, a_iK, piBucket);
  for (int32_t i = n1 - 1; i >= 0; i--) {
    int32_t j = a_piSa[i];
    a_piSa[i] = kEmpty;
    a_piSa[--piBucket[a_s[j]]] = j;
  }
  Induce(a_s, a_piSa, n, pu8Type, piCount, a_iK, piBucket);
  a_work.Give(sizetCount + sizetCount + sizetType);
  return true;
}

// Start of the least rotation of a_pu8 (n bytes, n not a multiple of a
// shorter period): two candidates advance past each other's mismatches.
unsigned int LeastRotation(const unsigned char* a_pu8, unsigned int n) {
  unsigned int i = 0, j = 1, k = 0;
  while (i < n && j < n && k < n) {
    unsigned int uA = i + k < n ? i + k : i + k - n, uB = j + k < n ? j + k : j + k - n;
    if (a_pu8[uA] == a_pu8[uB]) {
      k++;
      continue;
    }
    if (a_pu8[uA] > a_pu8[uB])
      i += k + 1;
    else
      j += k + 1;
    if (i == j) j++;
    k = 0;
  }
  return i < j ? i : j;
}

// The smallest period of the block when the block is that period repeated
// whole, n otherwise (a_piFail: n + 1 entries).
unsigned int WholePeriod(const unsigned char* a_pu8, unsigned int n, int32_t* a_piFail) {
  a_piFail[0] = -1;
  int32_t k = -1;
  for (unsigned int i = 0; i < n; i++) {
    while (k >= 0 && a_pu8[k] != a_pu8[i]) k = a_piFail[k];
    a_piFail[i + 1] = ++k;
  }
  unsigned int uPeriod = n - (unsigned int)a_piFail[n];
  return n % uPeriod == 0 ? uPeriod : n;
}

// Row of the unrotated block among equal rotations. The stream has always
// placed it where the doubling sort of this system's first releases left
// it, and the format keeps that row: that sort started from the order
// 0, n-1, ..., 1, and each of its rounds (steps 1, 2, 4, ... below n) put
// equal rotations x in the order their rotations x + step had. The rotation
// 0 thus ends where the rotation at (2^rounds - 1) mod n started among its
// equals, the rotations at the same remainder modulo the period.
unsigned int TieRow(unsigned int n, unsigned int a_uPeriod) {
  unsigned long long ullSum = 0;
  for (unsigned long long ullStep = 1; ullStep < n; ullStep <<= 1) ullSum += ullStep;
  const unsigned int uCopies = n / a_uPeriod, uAt = (unsigned int)(ullSum % n);
  const unsigned int uRest = uAt % a_uPeriod, uCopy = uAt / a_uPeriod;
  if (uRest == 0) return uCopy == 0 ? 0 : uCopies - uCopy;
  return uCopies - 1 - uCopy;
}

// Prefix doubling with counting sorts from the order 0, n-1, ..., 1: fast
// when a few doublings tell every rotation apart (varied text), slow on long
// repeats. It gives up (false) once too many rotations remain tied after the
// first rounds, or after the rounds allowed; true when all are apart, then
// a_puSa holds the order. a_puWork: 4 n + 260 entries.
// True when the block has many distinct pairs of adjacent bytes (cyclic):
// text varied enough for the doubling to tell its rotations apart soon.
bool VariedPairs(const unsigned char* a_pu8, unsigned int n) {
  uint64_t au64Seen[1024];
  memset(au64Seen, 0, sizeof au64Seen);
  unsigned int uPairs = 0;
  for (unsigned int i = 0; i < n; i++) {
    unsigned int uPair = (unsigned int)a_pu8[i] << 8 | a_pu8[i + 1 < n ? i + 1 : 0];
    uint64_t u64Bit = 1ull << (uPair & 63);
    uPairs += (au64Seen[uPair >> 6] & u64Bit) == 0;
    au64Seen[uPair >> 6] |= u64Bit;
  }
  return uPairs >= n / 16;
}

bool SortByDoubling(const unsigned char* a_pu8, unsigned int n, unsigned int* a_puSa, unsigned int* a_puWork) {
  unsigned int* puRank = a_puWork;
  unsigned int* puOrder = puRank + n + 1;
  unsigned int* puNewRank = puOrder + n + 1;
  unsigned int* puCount = puNewRank + n + 1;  // max(n, 256) + 1 entries
  a_puSa[0] = 0;
  for (unsigned int i = 1; i < n; i++) a_puSa[i] = n - i;
  // First pass: counting sort by the first byte.
  memset(puCount, 0, 257 * sizeof(unsigned int));
  for (unsigned int i = 0; i < n; i++) puCount[a_pu8[a_puSa[i]] + 1]++;
  for (unsigned int c = 1; c <= 256; c++) puCount[c] += puCount[c - 1];
  for (unsigned int i = 0; i < n; i++) puOrder[puCount[a_pu8[a_puSa[i]]]++] = a_puSa[i];
  memcpy(a_puSa, puOrder, n * sizeof(unsigned int));
  unsigned int uClasses = 1;
  puRank[a_puSa[0]] = 0;
  for (unsigned int i = 1; i < n; i++) {
    if (a_pu8[a_puSa[i]] != a_pu8[a_puSa[i - 1]]) uClasses++;
    puRank[a_puSa[i]] = uClasses - 1;
  }
  for (unsigned int k = 1; uClasses < n; k <<= 1) {
    // Rotations still tied after prefixes of 4 bytes (or past 64) mean long
    // repeats: the induced sort is the faster there.
    if (k >= 128 || k >= n || (k >= 4 && n - uClasses > n / 32)) return false;
    // Order by the second half: the rotation k before each sorted one.
    for (unsigned int i = 0; i < n; i++) puOrder[i] = a_puSa[i] >= k ? a_puSa[i] - k : a_puSa[i] + n - k;
    memset(puCount, 0, ((size_t)uClasses + 1) * sizeof(unsigned int));
    for (unsigned int i = 0; i < n; i++) puCount[puRank[puOrder[i]] + 1]++;
    for (unsigned int c = 1; c <= uClasses; c++) puCount[c] += puCount[c - 1];
    for (unsigned int i = 0; i < n; i++) a_puSa[puCount[puRank[puOrder[i]]]++] = puOrder[i];
    unsigned int uNew = 1;
    puNewRank[a_puSa[0]] = 0;
    for (unsigned int i = 1; i < n; i++) {
      unsigned int a = a_puSa[i - 1], b = a_puSa[i];
      unsigned int a2 = a + k < n ? a + k : a + k - n, b2 = b + k < n ? b + k : b + k - n;
      if (puRank[a] != puRank[b] || puRank[a2] != puRank[b2]) uNew++;
      puNewRank[b] = uNew - 1;
    }
    memcpy(puRank, puNewRank, n * sizeof(unsigned int));
    uClasses = uNew;
  }
  return true;
}

}  // namespace

// Entries: the n sorted rotations, then either the doubling's work space
// (4 n + 260), or the suffix array and the text of one period and a
// sentinel (at most n + 1 symbols) and the work space of the induced sort
// (within 2.5 n + 600 entries; the period search takes n + 1 of it before).
size_t COsFileImpl::RotationSortEntries(unsigned int a_uLength) { return 5 * (size_t)a_uLength + 1024; }

bool COsFileImpl::SortRotations(const unsigned char* a_pu8, unsigned int n, unsigned int* a_puSort,
                                unsigned int* a_puPrimary) {
  if (n < 2 || n >= (1u << 30)) return false;
  // All rotations told apart by a few doublings: no ties, the order is the
  // one there is.
  if (VariedPairs(a_pu8, n) && SortByDoubling(a_pu8, n, a_puSort, a_puSort + n + 1)) {
    for (unsigned int i = 0; i < n; i++)
      if (a_puSort[i] == 0) *a_puPrimary = i;
    return true;
  }
  int32_t* piSa = (int32_t*)a_puSort + n;
  uint16_t* pu16Text = (uint16_t*)(piSa + n + 1);
  RotationWork work;
  work.p = piSa + n + 1 + EntriesFor(((size_t)n + 1) * sizeof(uint16_t));
  work.sizetLeft = RotationSortEntries(n) - (size_t)(work.p - (int32_t*)a_puSort);
  // A block that repeats a period p whole has n / p equal copies of each
  // rotation of the period; the period itself repeats nothing shorter.
  const unsigned int p = WholePeriod(a_pu8, n, work.p), uCopies = n / p;
  // The rotations of a word that is the least of its rotations sort as its
  // suffixes do (a suffix that is a prefix of another is the smaller one):
  // the period is sorted as that word, with a sentinel, and no doubling.
  const unsigned int uLeast = LeastRotation(a_pu8, p);
  for (unsigned int i = 0; i < p; i++)
    pu16Text[i] = (uint16_t)(a_pu8[uLeast + i < p ? uLeast + i : uLeast + i - p] + 1);
  pu16Text[p] = 0;
  if (!SuffixSort<uint16_t>(pu16Text, piSa, (int32_t)p + 1, 256, work)) return false;
  unsigned int uRows = 0, uRow0 = 0;
  for (unsigned int i = 1; i <= p; i++) {
    unsigned int uStart = (unsigned int)piSa[i] + uLeast;
    if (uStart >= p) uStart -= p;
    if (uStart == 0) uRow0 = uRows;
    for (unsigned int uCopy = 0; uCopy < uCopies; uCopy++) a_puSort[uRows++] = uStart + uCopy * p;
  }
  *a_puPrimary = uCopies > 1 ? uRow0 + TieRow(n, p) : uRow0;
  return true;
}
