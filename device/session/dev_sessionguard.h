// dev_sessionguard.h: the lock the owner of a session lends to the device
// layer's own threads (the diagnostic package's thread) so that they use the
// session's database and device only while no request does.
#pragma once

struct DevSessionGuard {
  // Takes the session when that needs no long wait: true when taken (then
  // pfnUnlock gives it back), false to try again later.
  bool (*pfnTryLock)(void* a_pv);
  void (*pfnUnlock)(void* a_pv);
  void* pv;
};
