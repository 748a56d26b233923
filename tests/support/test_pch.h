// test_pch.h: the outside headers that nearly every test program includes,
// compiled once per tree and reused by every test program when the cache
// setting QVM_TEST_PCH is on (CI turns it on; a tree without it still checks
// that each test source includes what it uses). Only outside headers: a
// change to the project's own headers must not rebuild every test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
