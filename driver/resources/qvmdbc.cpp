// qvmdbc: build tool that runs the database compiler of a freshly linked
// driver.so on the generated sources.
//   qvmdbc DRIVER.so INCLUDE SOURCE DESTINATION
// The destination folder is the build's (made before the tool runs). Loads
// the library, calls DbcEntry once (target "product", logging off) and
// exits 0 only when the reply is success and the compiler printed no
// "Unrecognized ..." line: an unknown name compiles to 0 and would otherwise
// slip into the resources unnoticed. What the compiler prints is passed on
// to standard error.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

typedef const char* (*DbcEntryFunction)(const char*);

// A path goes into the task as element text: it must not hold markup.
bool IsPlainText(const char* a_sz) { return !strpbrk(a_sz, "<>&"); }

// Runs the call with standard output caught in an anonymous memory file.
bool CallCaught(DbcEntryFunction a_pfn, const std::string& a_strTask, std::string* a_pstrReply,
                std::string* a_pstrPrinted) {
  fflush(stdout);
  int iSaved = dup(1);
  int iCatch = memfd_create("qvmdbc", MFD_CLOEXEC);
  if (iSaved < 0 || iCatch < 0 || dup2(iCatch, 1) < 0) {
    fprintf(stderr, "qvmdbc: cannot catch standard output (%s)\n", strerror(errno));
    return false;
  }
  const char* pszReply = a_pfn(a_strTask.c_str());
  *a_pstrReply = pszReply ? pszReply : "";
  fflush(stdout);
  dup2(iSaved, 1);
  close(iSaved);
  char ach[4096];
  lseek(iCatch, 0, SEEK_SET);
  for (ssize_t n; (n = read(iCatch, ach, sizeof(ach))) > 0;) a_pstrPrinted->append(ach, (size_t)n);
  close(iCatch);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s DRIVER.so INCLUDE SOURCE DESTINATION\n", argv[0]);
    return 2;
  }
  for (int i = 2; i < 5; i++)
    if (!IsPlainText(argv[i])) {
      fprintf(stderr, "qvmdbc: folder name holds markup: %s\n", argv[i]);
      return 2;
    }
  // No log folders, and every root the services look at lies below the
  // destination (never created there): the tool stays in the build folder.
  setenv("QVM_NOLOGGING", "1", 1);
  std::string strRoot = std::string(argv[4]) + "/dbcroot";
  static const char* const aszRoot[] = {"HOME", "XDG_CONFIG_HOME", "QVM_SHGETFOLDERPATH"};
  for (const char* szName : aszRoot) setenv(szName, strRoot.c_str(), 1);
  setenv("QVM_USEUSERSFOLDER", "1", 1);
  void* pvLibrary = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!pvLibrary) {
    fprintf(stderr, "qvmdbc: cannot load %s (%s)\n", argv[1], dlerror());
    return 1;
  }
  DbcEntryFunction pfn = (DbcEntryFunction)dlsym(pvLibrary, "DbcEntry");
  if (!pfn) {
    fprintf(stderr, "qvmdbc: %s exports no DbcEntry\n", argv[1]);
    return 1;
  }
  std::string strTask = std::string("<task><include>") + argv[2] + "</include><source>" + argv[3] +
                        "</source><destination>" + argv[4] + "</destination><target>product</target></task>";
  std::string strReply, strPrinted;
  if (!CallCaught(pfn, strTask, &strReply, &strPrinted)) return 1;
  if (!strPrinted.empty()) fprintf(stderr, "%s\n", strPrinted.c_str());
  if (strReply != "<status>success</status>") {
    fprintf(stderr, "qvmdbc: the database compiler answered %s\n", strReply.c_str());
    return 1;
  }
  if (strPrinted.find("Unrecognized") != std::string::npos) {
    fprintf(stderr, "qvmdbc: the sources use names the headers do not define\n");
    return 1;
  }
  return 0;
}
