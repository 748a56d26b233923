// dev_cdev_forward.h: how every member of the device facade reaches its
// implementation (private to the facade's sources).
#pragma once

#include "os_coslog.h"

// Forwards to the implementation, or logs and answers a_fallback without one.
#define DEV_FORWARD(a_fallback, a_call)              \
  do {                                               \
    if (!m_pdevimpl) {                               \
      OSLOG(OS_LOG_ASSERT, "m_pdevimpl is null..."); \
      return a_fallback;                             \
    }                                                \
    return m_pdevimpl->a_call;                       \
  } while (0)
