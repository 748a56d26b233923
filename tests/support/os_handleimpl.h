// os_handleimpl.h: the private state behind a handle class, for tests that
// look at a class's bookkeeping. A handle holds nothing but the pointer to
// its private state, so the pointer is read from the object's one member.
#pragma once

#include <cstring>
#include <type_traits>

template <class Impl, class Handle>
Impl* HandleImplOf(Handle* a_phandle) {
  static_assert(sizeof(Handle) == sizeof(Impl*), "a handle holds only the pointer to its private state");
  static_assert(std::is_standard_layout<Handle>::value, "the pointer is the handle's first and only member");
  Impl* pimpl = nullptr;
  memcpy(&pimpl, static_cast<const void*>(a_phandle), sizeof pimpl);
  return pimpl;
}
