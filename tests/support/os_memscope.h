// os_memscope.h: a test's own memory manager (malloc method) for as long as
// the scope lives.
#pragma once

#include "os_cosmem.h"

class MemScope {
 public:
  MemScope() : m_posmem(new COsMem(OS_MEMMETHOD_MALLOC, 1)) {}
  ~MemScope() { delete m_posmem; }
  MemScope(const MemScope&) = delete;
  MemScope& operator=(const MemScope&) = delete;

 private:
  COsMem* m_posmem;
};
