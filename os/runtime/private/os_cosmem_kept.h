// os_cosmem_kept.h: a store of large blocks (os_cosmem_large.h) that a
// parser's documents give back, kept for its next document. Not for use
// outside the OS layer.
//
// A document's large blocks would otherwise be mapped, faulted in and
// cleared by the kernel for every document, and unmapped again when it
// goes. Each parser has a store of its own, bounded in blocks and bytes:
// a block past the bounds goes back to the system, so a huge document does
// not keep its memory once it is gone. Thread-safe (one lock per store).
#pragma once

#include <cstddef>
#include <mutex>

class COsMemKept {
 public:
  // Keeps blocks from a_sizetFrom bytes on, at most a_iBlocks of them
  // (at most kMostBlocks) and a_sizetBytesMost bytes together.
  COsMemKept(size_t a_sizetFrom, int a_iBlocks, size_t a_sizetBytesMost);
  // Returns the blocks it keeps to the system.
  ~COsMemKept();
  COsMemKept(const COsMemKept&) = delete;
  COsMemKept& operator=(const COsMemKept&) = delete;

  // A block of at least a_sizetLeast bytes: a kept one of at most
  // a_sizetMost bytes when there is one (the smallest that holds
  // a_sizetWanted, else the largest), else a new one of a_sizetWanted bytes
  // (not zero-filled). *a_psizetGot gets its size. Null without memory.
  void* Take(size_t a_sizetLeast, size_t a_sizetWanted, size_t a_sizetMost, size_t* a_psizetGot);
  // The same, but only a kept block: null when none fits (no new memory).
  void* TakeKept(size_t a_sizetLeast, size_t a_sizetWanted, size_t a_sizetMost, size_t* a_psizetGot);
  // Gives back a block of a_sizet bytes from Take (null is ignored): kept
  // while the bounds allow (in place of the smallest kept one when this one
  // is larger), else returned to the system.
  void Give(void* a_pv, size_t a_sizet);

  static constexpr int kMostBlocks = 16;

 private:
  struct Block {
    void* pv;
    size_t sizet;
  };
  std::mutex m_mutex;
  const size_t m_sizetFrom;
  const int m_iBlocks;
  const size_t m_sizetBytesMost;
  Block m_ablock[kMostBlocks] = {};
  size_t m_sizetBytes = 0;
};
