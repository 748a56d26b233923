/* frontend_session.c: how a scanning front end drives driver.so.
 *
 * The library is loaded with dlopen and its entry point DriverEntry is
 * looked up by name. Every call hands over one XML task text and gets one
 * XML reply text back; the reply belongs to the library and stays valid
 * until the next call of DriverEntry, so a front end copies what it keeps.
 *
 * A task is a <task> element with an id (20 digits) holding one command.
 * The reply's "reply" attribute names the id of the task it answers, and
 * its <reportstatus><status> says how the command went ("success",
 * "invalidstate", "busy", "disconnected", ...).
 *
 * The session below is the one every front end runs: open the interface,
 * begin a session (its reply describes what the scanner supports), read
 * settings with <get>, poll the driver events, end the session and close.
 *
 * usage: frontend_session <path of driver.so> [setting ...]
 */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef const char* (*PFNDRIVERENTRY)(const char* a_szTask);

static unsigned s_uTaskId;

/* Sends one command and prints the task and the reply. Answers 0 when the
 * reply's status is "success". */
static int Send(PFNDRIVERENTRY a_pfn, const char* a_szCommand) {
  char szTask[2048];
  const char* szReply;
  const char* szStatus;
  snprintf(szTask, sizeof(szTask), "<task id='%020u'>%s</task>", ++s_uTaskId, a_szCommand);
  printf("---- task %u\n%s\n", s_uTaskId, szTask);
  szReply = a_pfn(szTask);
  if (!szReply) {
    printf("---- no reply\n");
    return 1;
  }
  printf("---- reply\n%s\n", szReply);
  szStatus = strstr(szReply, "<status>");
  return !(szStatus && strncmp(szStatus, "<status>success</status>", 24) == 0);
}

int main(int argc, char** argv) {
  static const char* const s_aszDefault[] = {"supported",     "imageformat",       "imageresolutionx",
                                             "windowenabled", "papersource",       "imagecroppingmode",
                                             "imagepreset",   "imagewidth",        "imageheight",
                                             "inputdocument"};
  void* pvLibrary;
  PFNDRIVERENTRY pfn;
  int iFailures = 0;
  int ii;
  char szGet[512];

  if (argc < 2) {
    fprintf(stderr, "usage: %s <path of driver.so> [setting ...]\n", argv[0]);
    return 2;
  }
  pvLibrary = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!pvLibrary) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  pfn = (PFNDRIVERENTRY)dlsym(pvLibrary, "DriverEntry");
  if (!pfn) {
    fprintf(stderr, "%s has no DriverEntry\n", argv[1]);
    return 1;
  }

  /* The open starts the driver's services and loads the model's device
   * library; callername names the front end (its profiles folder). */
  if (Send(pfn, "<interfaceopen><callername>example</callername></interfaceopen>") != 0) {
    fprintf(stderr, "the interface did not open\n");
    return 1;
  }
  if (Send(pfn, "<sessionbegin></sessionbegin>") != 0) {
    fprintf(stderr, "the session did not begin\n");
    Send(pfn, "<interfaceclose></interfaceclose>");
    return 1;
  }
  if (argc > 2) {
    for (ii = 2; ii < argc; ii++) {
      snprintf(szGet, sizeof(szGet), "<get><id>%s</id></get>", argv[ii]);
      iFailures += Send(pfn, szGet);
    }
  } else {
    for (ii = 0; ii < (int)(sizeof(s_aszDefault) / sizeof(s_aszDefault[0])); ii++) {
      snprintf(szGet, sizeof(szGet), "<get><id>%s</id></get>", s_aszDefault[ii]);
      iFailures += Send(pfn, szGet);
    }
  }
  /* The driver events (buttons, paper jams, off line, ...) are polled; this
   * one task never waits for the driver's lock. */
  iFailures += Send(pfn, "<get><id>eventlist</id></get>");
  iFailures += Send(pfn, "<sessionend></sessionend>");
  iFailures += Send(pfn, "<interfaceclose></interfaceclose>");
  /* The library stays loaded: its services run once per process. */
  printf("---- %d command(s) failed\n", iFailures);
  return iFailures ? 1 : 0;
}
