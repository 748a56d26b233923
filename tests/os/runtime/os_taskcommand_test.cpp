// Reading a task's command: markup items that are no element (comments,
// CDATA sections, processing instructions, declarations) are stepped over
// wherever they stand, and one that never ends leaves the task unreadable.
#include <gtest/gtest.h>

#include <string>

#include "os_taskcommand.h"

TEST(OsTaskCommand, MarkupItemsAreSteppedOverAndUnendedOnesRefused) {
  struct Case {
    const char* szTask;
    bool blTask;        // read as a task
    const char* szName;  // first command ("" for none)
    int iCount;
    const char* szLastId;
    bool blUnreadable;
  } acase[] = {
      {"<task id='1'><set><id>a</id></set></task>", true, "set", 1, "a", false},
      {"<?xml version='1.0'?><!-- c --><task><get><id>b</id></get></task>", true, "get", 1, "b", false},
      {"<!DOCTYPE task><task><get/></task>", true, "get", 1, "", false},
      {"<task><!-- <reset/> --><get><id><![CDATA[<x>]]></id></get></task>", true, "get", 1, "", false},
      {"<task><![CDATA[<reset/>]]><get/><?pi <set/>?><!decl <set/>></task>", true, "get", 1, "", false},
      {"<task><get/><set/></task>", true, "get", 2, "", false},
      {"<task><!-- never ends <get/></task>", true, "", 0, "", true},
      {"<task><![CDATA[ never ends <get/></task>", true, "", 0, "", true},
      {"<task><? never ends <get/></task>", true, "", 0, "", true},
      {"<task><!x never ends", true, "", 0, "", true},
      {"<task><get><id>c</id><!-- --></get></task>", true, "get", 1, "c", false},
      {"<!-- open", false, "", 0, "", true},
      {"<get><id>d</id></get>", false, "get", 1, "d", false},
  };
  for (const Case& c : acase) {
    OsTaskCommand ostaskcommand;
    EXPECT_EQ(OsTaskCommandReadTask(c.szTask, &ostaskcommand), c.blTask) << c.szTask;
    OsTaskCommandRead(c.szTask, &ostaskcommand);
    EXPECT_EQ(std::string(ostaskcommand.szName), c.szName) << c.szTask;
    EXPECT_EQ(ostaskcommand.iCount, c.iCount) << c.szTask;
    EXPECT_EQ(std::string(ostaskcommand.blLastIdPlain ? ostaskcommand.szLastId : ""), c.szLastId) << c.szTask;
    EXPECT_EQ(ostaskcommand.blUnreadable, c.blUnreadable) << c.szTask;
  }
}
