// os_cosmem_large.h: the large blocks a parser fills at once (the copy of a
// text, its node or atom tables). Not for use outside the OS layer.
//
// A fresh page costs the process a fault on its first touch, and a block of
// many megabytes is touched all at once: such blocks are mapped apart, on
// huge-page boundaries, and offered to the kernel for huge pages (one fault
// and one clearing per 2 MB where it has them, the usual pages where it
// has not). Smaller blocks are plain heap blocks. Thread-safe; nothing
// blocks but the kernel's mapping calls.
#pragma once

#include <cstddef>

// Blocks of at least this many bytes are mapped apart.
constexpr size_t kOsMemLargeFrom = (size_t)2 << 20;

// A block of at least a_sizet bytes (not zero-filled); *a_psizetGot gets
// the size to give back (all of it usable). Null without memory.
void* OsMemLargeTake(size_t a_sizet, size_t* a_psizetGot);
// Gives back a block of OsMemLargeTake with the size it answered (null is
// ignored).
void OsMemLargeGive(void* a_pv, size_t a_sizetGot);

// Heap blocks of this many bytes and more (below kOsMemLargeFrom) can have
// their pages made present at once: the first touch of each fresh page is
// a fault of its own (tens of microseconds on a virtual machine), where one
// call makes a block's pages present for a fraction of that each. Pages
// already present cost the call a walk of the page tables (about 2
// microseconds a call there).
constexpr size_t kOsMemPresentFrom = (size_t)8 << 10;
// Makes the pages of a block of OsMemLargeTake that its taker is about to
// fill (nearly) whole present in one call, when it is a heap block of at
// least kOsMemPresentFrom bytes (huge-page blocks fault once per huge page
// anyway). Only advice; its bytes stay as they are.
void OsMemLargeMakePresent(void* a_pv, size_t a_sizet);
