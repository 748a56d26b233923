// os_cosfile_fd.h: writing to and reading from a plain descriptor (the log,
// extracted and updated files, wake-up pipes, files read whole), for code
// below or beside COsFile.
#pragma once

#include <cstddef>
#include <string>

// Writes all a_sizet bytes, going on after partial and interrupted (EINTR)
// writes. True when all were written; false at the first failing or empty
// write (errno from that write). Blocks as the descriptor does; never logs.
bool OsFileWriteFully(int a_fd, const void* a_pv, size_t a_sizet);

// Reads the rest of the descriptor into a_pstr (replacing its content),
// bounded: a regular file larger than a_sizetMax by its size is refused
// before any byte is read, and any input once a_sizetMax bytes are passed
// (a file grown meanwhile, a pipe); the memory held is at most a_sizetMax.
// True at the end of the input; false with errno (EFBIG past the bound,
// a_pstr emptied; else that of the failing read). Blocks as the descriptor
// does; never logs.
bool OsFileReadBounded(int a_fd, size_t a_sizetMax, std::string* a_pstr);
