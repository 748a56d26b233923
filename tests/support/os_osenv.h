// os_osenv.h: the process-wide objects of a test program, set up once for
// the whole run by one gtest Environment, registered with OSTESTENVIRONMENT:
//   the memory manager (g_posmem) of the given method, unless the program
//   has one already; with OS_TESTOBJECTS_SERVICES also the log and the
//   configuration store of os_costhread_testenv.h (folders in temporary
//   folders of the process);
//   and a first thread, made and joined before any test counts threads (a
//   sanitizer may start a thread of its own with the first one).
// What the environment made stays for the process, as a global (what tests
// leave in the memory manager stays reachable). In a merged test program it
// is made only for the run of the source that registered it (testsource.h).
#pragma once

#include <gtest/gtest.h>

#include <thread>

#include "os_cosmem.h"
#include "os_costhread_testenv.h"
#include "testsource.h"

enum EOSTESTOBJECTS { OS_TESTOBJECTS_MEMORY, OS_TESTOBJECTS_SERVICES };

class OsTestEnvironment : public ::testing::Environment {
 public:
  OsTestEnvironment(EOSMEMMETHOD a_eosmemmethod, EOSTESTOBJECTS a_eostestobjects, const char* a_szFile)
      : m_eosmemmethod(a_eosmemmethod), m_eostestobjects(a_eostestobjects), m_szFile(a_szFile) {}
  void SetUp() override {
    if (!testsupport::RunsTestsOf(m_szFile)) return;
    if (m_eostestobjects == OS_TESTOBJECTS_SERVICES)
      testenv::StartObjects(m_eosmemmethod);
    else if (!g_posmem)
      new COsMem(m_eosmemmethod, 1);  // publishes itself as g_posmem
    std::thread([] {}).join();
  }

 private:
  EOSMEMMETHOD m_eosmemmethod;
  EOSTESTOBJECTS m_eostestobjects;
  const char* m_szFile;  // the registering source's __FILE__
};

// Registers the environment of this test program; once, at namespace scope.
#define OSTESTENVIRONMENT(method, objects)                            \
  const ::testing::Environment* const g_postestenvironment =          \
      ::testing::AddGlobalTestEnvironment(new OsTestEnvironment((method), (objects), __FILE__))
