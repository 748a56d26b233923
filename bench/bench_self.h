// bench_self.h: a bench that times the first run of something in a fresh
// process runs itself again with one argument and reads what the child
// writes on its standard output.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

// Runs this program with a_strArg as its one argument and waits for it.
// True, with its standard output in *a_pstrOut, when it ended with status 0.
inline bool RunSelf(const std::string& a_strArg, std::string* a_pstrOut) {
  a_pstrOut->clear();
  int aiPipe[2];
  if (pipe(aiPipe) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, aiPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, aiPipe[0]);
  char szSelf[] = "/proc/self/exe";
  std::string strArg = a_strArg;
  char* aszArgv[] = {szSelf, &strArg[0], nullptr};
  pid_t pid = -1;
  const int iSpawn = posix_spawn(&pid, szSelf, &actions, nullptr, aszArgv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(aiPipe[1]);
  char ach[256];
  for (ssize_t n; (n = read(aiPipe[0], ach, sizeof ach)) > 0;) a_pstrOut->append(ach, (size_t)n);
  close(aiPipe[0]);
  int iStatus = 0;
  return iSpawn == 0 && waitpid(pid, &iStatus, 0) == pid && WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
}
