// os_cosfile_console_helper.cpp: a console program for the line-editing
// tests. Its standard input and output are the test's pipes, or, with
// "pty", a pseudo-terminal of its own (results then go to the original
// standard output, followed by what the terminal showed).
//
//   os_cosfile_console_helper <none|away|edit> [pty] op...
//     none  no editor;  away  EditLineInit with a library search that finds
//     nothing;  edit  EditLineInit as installed
//   ops: read=<prompt>       EditLineRead into 256 bytes, prints <<line>>
//        small=<n>,<prompt>  the same into n bytes
//        push=<text>         EditLinePush
//        display=<text>      EditLineDisplay
//        prompt              prints [EditLinePrompt()]
// Exit 77 when no pseudo-terminal can be had.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os_cosfile.h"
#include "os_cosfile_impl.h"

namespace {

const char* const s_apszNowhere[] = {"/nonexistent/libedit.so", nullptr};

FILE* g_pfileResult = stdout;

void Result(const std::string& a_str) {
  fflush(stdout);
  fputs(a_str.c_str(), g_pfileResult);
  fflush(g_pfileResult);
}

// Puts a pseudo-terminal under standard input, output and error; the
// master's descriptor, or -1.
int UsePty() {
  int iMaster = posix_openpt(O_RDWR | O_NOCTTY);
  if (iMaster < 0 || grantpt(iMaster) != 0 || unlockpt(iMaster) != 0) return -1;
  const char* szSlave = ptsname(iMaster);
  int iSlave = szSlave ? open(szSlave, O_RDWR | O_NOCTTY) : -1;
  if (iSlave < 0) return -1;
  int iSaved = dup(1);
  g_pfileResult = fdopen(iSaved, "w");
  if (!g_pfileResult) return -1;
  for (int iFd = 0; iFd < 3; iFd++) dup2(iSlave, iFd);
  close(iSlave);
  return iMaster;
}

std::string DrainPty(int a_iMaster) {
  std::string str;
  char ach[4096];
  struct pollfd pfd = {a_iMaster, POLLIN, 0};
  while (poll(&pfd, 1, 200) > 0) {
    ssize_t n = read(a_iMaster, ach, sizeof(ach));
    if (n <= 0) break;
    str.append(ach, (size_t)n);
  }
  return str;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string strInit = argv[1];
  int iArg = 2;
  int iMaster = -1;
  if (argc > 2 && std::string(argv[2]) == "pty") {
    iMaster = UsePty();
    if (iMaster < 0) return 77;
    iArg = 3;
  }

  // Terminfo keeps the terminal state the editor sets up in its own globals
  // for the life of the library; held loaded, that state stays reachable for
  // the leak checker instead of looking leaked once the editor is unloaded.
  dlopen("libtinfo.so.6", RTLD_NOW | RTLD_NODELETE);
  COsFile osfile;
  if (strInit == "away") COsFileImpl::s_ppszEditLibraries = s_apszNowhere;
  if (strInit != "none") osfile.EditLineInit();

  for (; iArg < argc; iArg++) {
    std::string strOp = argv[iArg];
    size_t sizetEq = strOp.find('=');
    std::string strName = strOp.substr(0, sizetEq);
    std::string strValue = sizetEq == std::string::npos ? "" : strOp.substr(sizetEq + 1);
    if (strName == "read" || strName == "small") {
      size_t sizetBuffer = 256;
      if (strName == "small") {
        size_t sizetComma = strValue.find(',');
        sizetBuffer = strtoul(strValue.c_str(), nullptr, 10);
        strValue = strValue.substr(sizetComma + 1);
      }
      std::vector<char> vch(sizetBuffer + 1, 'X');
      osfile.EditLineRead("green", strValue.c_str(), vch.data(), sizetBuffer);
      Result("<<" + std::string(vch.data()) + ">>\n");
    } else if (strName == "push") {
      osfile.EditLinePush(strValue.c_str());
    } else if (strName == "display") {
      osfile.EditLineDisplay(strValue.c_str());
    } else if (strName == "prompt") {
      Result("[" + std::string(EditLinePrompt(nullptr)) + "]\n");
    } else {
      return 2;
    }
  }
  osfile.EditLineCleanup();
  if (iMaster >= 0) Result("PTY:" + DrainPty(iMaster));
  return 0;
}
