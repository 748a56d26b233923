// os_cosfile_fd.h: writing to a plain descriptor (the log, extracted and
// updated files, wake-up pipes), for code below or beside COsFile.
#pragma once

#include <cstddef>

// Writes all a_sizet bytes, going on after partial and interrupted (EINTR)
// writes. True when all were written; false at the first failing or empty
// write (errno from that write). Blocks as the descriptor does; never logs.
bool OsFileWriteFully(int a_fd, const void* a_pv, size_t a_sizet);
