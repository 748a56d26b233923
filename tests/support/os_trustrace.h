// os_trustrace.h: a race test's attacker beside the chain of trust's seam
// (os_trustdir_seam.h): his step runs once, at the first moment of a name
// for a path, as uid 65534 through setpriv (tests that need him skip
// unless they run as root).
#pragma once

#include <unistd.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "os_trustdir_seam.h"
#include "testsupport.h"

namespace trustrace {

constexpr unsigned kOtherUid = 65534;

// Runs fn once at the first moment strMoment for strPath.
struct Moment {
  std::string strMoment, strPath;
  std::function<void()> fn;
  int iRan = 0;
};

inline void OnMoment(const char* a_szMoment, const char* a_szPath, void* a_pv) {
  Moment* p = static_cast<Moment*>(a_pv);
  if (p->iRan == 0 && p->strMoment == a_szMoment && p->strPath == a_szPath) {
    p->iRan++;
    p->fn();
  }
}

// The hook set for the scope's life.
struct HookScope {
  explicit HookScope(Moment* a_p) { OsTrustSetTestHook(OnMoment, a_p); }
  ~HookScope() { OsTrustSetTestHook(nullptr, nullptr); }
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;
};

// Runs a_strScript (sh, its arguments a_args) as uid 65534; its exit status
// (its output shown when it fails).
inline int AsOther(const std::string& a_strScript, const std::vector<std::string>& a_args = {}) {
  std::vector<std::string> args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   "/bin/sh", "-c", a_strScript, "sh"};
  args.insert(args.end(), a_args.begin(), a_args.end());
  std::string strOut;
  const int iRc = testsupport::RunArgv(args, &strOut);
  if (iRc != 0) std::cout << strOut;
  return iRc;
}

// The other user exchanges the two names $1 and $2 (renameat2 with
// RENAME_EXCHANGE).
constexpr char kExchange[] =
    "exec python3 -c 'import ctypes,sys; l=ctypes.CDLL(None,use_errno=True); "
    "sys.exit(l.renameat2(-100, sys.argv[1].encode(), -100, sys.argv[2].encode(), 2))' \"$1\" \"$2\"";

}  // namespace trustrace
