// os_cosxml_blocks.h: the large blocks of the XML documents (the copies of
// their texts and their atom tables). Not for use outside the OS layer.
//
// A large document's blocks are larger than the heap keeps: each would be
// a fresh mapping of the kernel, and a load into new pages spends most of
// its time on their first touch. They are large blocks of os_cosmem_large.h
// (on huge pages where the kernel has them), and the blocks of a document
// that goes are kept for the next one (a few, the largest); small blocks
// are plain heap blocks. Thread-safe (one lock, taken only for large blocks).
#pragma once

#include <cstddef>

// A block of at least a_sizetLeast bytes: a kept one of at most a_sizetMost
// bytes when there is one (the smallest that holds a_sizetWanted, else the
// largest), else a new one of a_sizetWanted bytes (not zero-filled; its
// pages made present at once, as it is about to be filled). *a_psizetGot
// gets its size. Null without memory.
void* OsXmlBlockTake(size_t a_sizetLeast, size_t a_sizetWanted, size_t a_sizetMost, size_t* a_psizetGot);
// The same, but only a kept block: null when none fits (no new memory).
void* OsXmlBlockTakeKept(size_t a_sizetLeast, size_t a_sizetWanted, size_t a_sizetMost, size_t* a_psizetGot);
// Gives back a block of a_sizet bytes from OsXmlBlockTake (null is ignored).
void OsXmlBlockGive(void* a_pv, size_t a_sizet);
