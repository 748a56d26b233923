// os_hot.h: marks the code a load and a walk of a document run (the parsers,
// their cursors and blocks). Not for use outside the OS layer.
//
// The linker lays functions so marked together, beside the start-up code a
// process has run already: a fresh process's first load then finds its code
// in pages already mapped instead of faulting in one page here and another
// there (each first touch of a page costs a fault).
#pragma once

#define OS_HOT __attribute__((hot))
