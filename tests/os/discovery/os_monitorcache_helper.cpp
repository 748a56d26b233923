// os_monitorcache_helper.cpp: the programs the button-monitoring tests start.
// Run under the name "set_up_wizard.exe" it is an installer that runs until
// its standard input closes (it prints "ready" first). Under any other name
// it is a button's program: it appends its arguments, one a line, and a line
// "--" to the file named by QVM_RECORDER_FILE.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* szName = strrchr(argv[0], '/');
  szName = szName ? szName + 1 : argv[0];
  if (strcmp(szName, "set_up_wizard.exe") == 0) {
    printf("ready\n");
    fflush(stdout);
    char sz[64];
    while (read(0, sz, sizeof(sz)) > 0) {
    }
    return 0;
  }
  const char* szFile = getenv("QVM_RECORDER_FILE");
  if (!szFile) return 2;
  FILE* pfile = fopen(szFile, "a");
  if (!pfile) return 3;
  for (int i = 1; i < argc; i++) fprintf(pfile, "%s\n", argv[i]);
  fprintf(pfile, "--\n");
  fclose(pfile);
  return 0;
}
