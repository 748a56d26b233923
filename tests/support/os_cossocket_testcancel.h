// os_cossocket_testcancel.h: a read blocked on a socket and cancelled from
// another thread, shared by the socket test programs of every transport.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "os_cossocket.h"

// Well short of the read's 20 s, with room for sanitizers on a loaded machine.
constexpr int64_t kCancelledReadBoundMs = 10000;

// Starts a read of up to 20 s on a second thread and cancels it after
// 100 ms. The read's status; *a_pi64Ms the milliseconds from start to its end.
inline int CancelledRead(COsSocket& a_ossocket, int64_t* a_pi64Ms) {
  std::atomic<int> iResult{-1};
  const auto start = std::chrono::steady_clock::now();
  std::thread thread([&] {
    char ach[2048];
    size_t sizetRead = 0;
    iResult = a_ossocket.Read(ach, sizeof(ach), &sizetRead, 20000, 0, nullptr, nullptr, false);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  a_ossocket.CancelSelect();
  thread.join();
  *a_pi64Ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return iResult.load();
}
