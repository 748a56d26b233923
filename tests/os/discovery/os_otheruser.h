// os_otheruser.h: another local user (uid 65534) for the discovery tests
// that plant a file, link or folder of his in a shared folder. Run as root
// only (setpriv); a test skips, saying so, elsewhere.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "testsupport.h"

constexpr unsigned kOtherUid = 65534;

// True when this process may act as the other user (it runs as root).
inline bool CanActAsOtherUser() { return geteuid() == 0; }

// Runs a_args as uid and gid 65534 without supplementary groups; its exit
// status. Blocks until it ends.
inline int AsOtherUser(const std::vector<std::string>& a_args) {
  std::vector<std::string> args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  args.insert(args.end(), a_args.begin(), a_args.end());
  return testsupport::RunArgv(args);
}
