// os_mqsquatter.h: another local user (uid 65534) who takes message-queue
// names he has learnt (where the queue folder is mounted, anyone lists
// them): he takes each name with a queue of his own, open to all, the
// moment it is free (once), and says so. Runs in a forked child until the object
// goes; his queues are then removed. Needs root (to become that user).
//
//   MqSquatter squatter({"/rName", "/wName"});
//   ... the link frees the names ...
//   ASSERT_TRUE(squatter.WaitHoldsAll(20000));
//   EXPECT_TRUE(squatter.StillHis("/rName"));
#pragma once

#include <grp.h>
#include <mqueue.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "os_oschild.h"

class MqSquatter {
 public:
  static constexpr unsigned kUid = 65534;

  explicit MqSquatter(const std::vector<std::string>& a_vstrNames)
      : m_vstrNames(a_vstrNames), m_child([a_vstrNames](OsChild& a_parent) { return Squat(a_parent, a_vstrNames); }) {}
  ~MqSquatter() {
    m_child.Kill();
    m_child.ReadAll();
    for (const std::string& str : m_vstrNames) mq_unlink(str.c_str());
  }
  MqSquatter(const MqSquatter&) = delete;
  MqSquatter& operator=(const MqSquatter&) = delete;

  // Waits until he has taken every name (each at least once).
  bool WaitHoldsAll(int a_iMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(a_iMs);
    while (m_setTaken.size() < m_vstrNames.size()) {
      const int iLeft =
          (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (iLeft <= 0) return false;
      const std::string strLine = m_child.ReadLine(iLeft);
      if (strLine.rfind("squatted ", 0) == 0) m_setTaken.insert(strLine.substr(9));
    }
    return true;
  }

  // Whether this process can make a message queue now; when not (the queue
  // table this process sees is full, or its user's queue memory is used up:
  // any local user can fill the machine's table), *a_pstrWhy says so for a
  // test's skip. ctest runs every test program with a table of its own
  // where it may make one (tests/support/own_ipc.sh).
  static bool QueuesToBeHad(std::string* a_pstrWhy) {
    struct mq_attr mqattr = {};
    mqattr.mq_maxmsg = 1;
    mqattr.mq_msgsize = 1024;
    const std::string strName = "/qvmprobe." + std::to_string(getpid());
    const mqd_t mqd = mq_open(strName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600, &mqattr);
    if (mqd != (mqd_t)-1) {
      mq_close(mqd);
      mq_unlink(strName.c_str());
      return true;
    }
    *a_pstrWhy = std::string("no message queue can be made here (") + strerror(errno) +
                 "): the queue table is full; ctest gives the program a table of its own";
    return false;
  }

  // Whether a_strName names a queue of his (as root may look).
  static bool StillHis(const std::string& a_strName) {
    const mqd_t mqd = mq_open(a_strName.c_str(), O_RDONLY | O_NONBLOCK);
    if (mqd == (mqd_t)-1) return false;
    struct stat st;
    const bool blHis = fstat((int)mqd, &st) == 0 && st.st_uid == kUid;
    mq_close(mqd);
    return blHis;
  }

 private:
  // The child: becomes the other user and keeps taking every free name.
  static int Squat(OsChild& a_parent, const std::vector<std::string>& a_vstrNames) {
    if (setgroups(0, nullptr) != 0 || setresgid(kUid, kUid, kUid) != 0 || setresuid(kUid, kUid, kUid) != 0) return 2;
    umask(0);
    struct mq_attr mqattr = {};
    mqattr.mq_maxmsg = 1;
    mqattr.mq_msgsize = 1024;
    std::vector<std::string> vstrLeft = a_vstrNames;
    for (;;) {
      for (std::string& strName : vstrLeft) {
        if (strName.empty()) continue;
        const mqd_t mqd = mq_open(strName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666, &mqattr);
        if (mqd == (mqd_t)-1) continue;
        mq_close(mqd);
        a_parent.WriteLine("squatted " + strName);
        strName.clear();
      }
      usleep(200);
    }
  }

  std::vector<std::string> m_vstrNames;
  OsChild m_child;
  std::set<std::string> m_setTaken;
};
