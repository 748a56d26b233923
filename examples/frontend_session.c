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
 * begin a session (its reply describes what the scanner supports), change
 * settings with <set> (each reply reports every setting the change moved)
 * and with <setmany> (all sets or none), save the settings as a profile and
 * export the profile list, read settings with <get>, configure the scanner with TWAIN Direct tasks (a
 * configure task, then an encryptionProfiles task that chooses a stored profile, so that the scan
 * writes each image as an encrypted PDF/raster file too), scan (scanbegin, then getoutput until the scan is
 * over, giving every image back with imageend, then scanend), poll the
 * driver events, end the session and close. Before the close, the device
 * data are read through DataEntry, which works through the open session's
 * device data: the list of known scanners and the scan history of the
 * scanner just used.
 *
 * usage: frontend_session [--short | --scan] <path of driver.so> [setting | setting=value ...]
 * A "setting=value" argument is sent as a set, a plain name as a get.
 * --short runs only the open, the session begin, the gets and sets named,
 * the session end and the close (a setting the model reports but disables
 * answers "notavailable" with its report: shown, not counted as a failure).
 * --scan runs the open, the session begin, the sets and gets named, one
 * scan, the session end and the close: the settings named are those the scan
 * uses (in the whole session the TWAIN Direct configure task, which starts
 * from the defaults as every such task does, comes after them).
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef const char* (*PFNDRIVERENTRY)(const char* a_szTask);

static unsigned s_uTaskId;

/* The last reply, copied: the library's text changes with the next call. */
static char s_szReply[65536];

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
    s_szReply[0] = '\0';
    return 1;
  }
  snprintf(s_szReply, sizeof(s_szReply), "%s", szReply);
  printf("---- reply\n%s\n", szReply);
  szStatus = strstr(szReply, "<status>");
  return !(szStatus && strncmp(szStatus, "<status>success</status>", 24) == 0);
}

/* The content of <a_szName> in the last reply ("" without one), CDATA
 * unwrapped. */
static void Content(const char* a_szName, char* a_szOut, size_t a_sizetOut) {
  char szOpen[64], szClose[64];
  const char* szStart;
  const char* szEnd;
  size_t sizet;
  snprintf(szOpen, sizeof(szOpen), "<%s>", a_szName);
  snprintf(szClose, sizeof(szClose), "</%s>", a_szName);
  a_szOut[0] = '\0';
  szStart = strstr(s_szReply, szOpen);
  if (!szStart) return;
  szStart += strlen(szOpen);
  szEnd = strstr(szStart, szClose);
  if (!szEnd) return;
  if (strncmp(szStart, "<![CDATA[", 9) == 0 && szEnd - szStart >= 12) {
    szStart += 9;
    szEnd -= 3;
  }
  sizet = (size_t)(szEnd - szStart);
  if (sizet >= a_sizetOut) return;
  memcpy(a_szOut, szStart, sizet);
  a_szOut[sizet] = '\0';
}

/* One scan: every image is asked for with getoutput ("noimageready" while
 * the scanner is still making it) and given back with imageend naming its
 * file; any other status ends the scan ("endofoutput" when the feeder is
 * empty). Answers the number of images. */
static int Scan(PFNDRIVERENTRY a_pfn, int* a_piFailures) {
  char szStatus[64], szName[1024], szEnd[1200];
  int iImages = 0;
  const struct timespec ts = {0, 10 * 1000 * 1000};
  *a_piFailures += Send(a_pfn, "<scanbegin></scanbegin>");
  for (;;) {
    Send(a_pfn, "<getoutput></getoutput>");
    Content("status", szStatus, sizeof(szStatus));
    if (strcmp(szStatus, "noimageready") == 0) {
      nanosleep(&ts, NULL);
      continue;
    }
    if (strcmp(szStatus, "success") != 0) break;
    iImages++;
    Content("imagefilename", szName, sizeof(szName));
    snprintf(szEnd, sizeof(szEnd), "<imageend><imagefilename><![CDATA[%s]]></imagefilename></imageend>", szName);
    *a_piFailures += Send(a_pfn, szEnd);
  }
  if (strcmp(szStatus, "endofoutput") != 0) (*a_piFailures)++;
  *a_piFailures += Send(a_pfn, "<scanend></scanend>");
  return iImages;
}

/* Prints a text file (up to a zero byte, should one be there). */
static void PrintText(const char* a_szPath) {
  FILE* pfile = fopen(a_szPath, "rb");
  int ic;
  if (!pfile) {
    printf("---- cannot read %s\n", a_szPath);
    return;
  }
  while ((ic = fgetc(pfile)) != EOF && ic != 0) putchar(ic);
  putchar('\n');
  fclose(pfile);
}

/* One TWAIN Direct task (JSON) in a twaindirect command: the reply names the
 * file that holds the JSON reply (twaindirect.json in the log folder). */
static int TwainDirect(PFNDRIVERENTRY a_pfn, const char* a_szJson) {
  char szCommand[1800], szFile[1024];
  int iFailed;
  snprintf(szCommand, sizeof(szCommand), "<twaindirect><task><![CDATA[%s]]></task></twaindirect>", a_szJson);
  iFailed = Send(a_pfn, szCommand);
  Content("filename", szFile, sizeof(szFile));
  printf("---- %s\n", szFile);
  if (szFile[0]) PrintText(szFile);
  return iFailed || !szFile[0];
}

/* The scanner configured by TWAIN Direct tasks: a bitonal and a colour
 * image of each side at 300 dpi (refusing 2400 first), then the stored
 * encryption profile named "example" (the installation's configuration
 * keeps it), which the next scan uses; the settings the tasks changed are
 * read back. */
static int TwainDirectTasks(PFNDRIVERENTRY a_pfn) {
  int iFailures = 0;
  iFailures += TwainDirect(a_pfn,
                           "{\"actions\":[{\"action\":\"configure\",\"streams\":[{\"sources\":[{\"source\":\"feeder\","
                           "\"pixelFormats\":[{\"pixelFormat\":\"bw1\",\"attributes\":[{\"attribute\":\"resolution\","
                           "\"values\":[{\"value\":\"2400\"},{\"value\":\"300\"}]}]},{\"pixelFormat\":\"rgb24\"}]}]}]}]}");
  iFailures += Send(a_pfn, "<get><id>imageresolutionx</id></get>");
  iFailures += Send(a_pfn, "<get><id>imageformat</id></get>");
  iFailures += Send(a_pfn, "<get><id>autocolorcontent</id></get>");
  iFailures += TwainDirect(a_pfn,
                           "{\"actions\":[{\"action\":\"encryptionProfiles\",\"encryptionProfiles\":"
                           "[{\"name\":\"example\",\"exception\":\"fail\"}]}]}");
  return iFailures;
}

/* A set of one setting from "name=value", or a get of a plain name. */
static int SetOrGet(PFNDRIVERENTRY a_pfn, const char* a_szArgument) {
  char szTask[1024];
  const char* szEquals = strchr(a_szArgument, '=');
  if (szEquals)
    snprintf(szTask, sizeof(szTask), "<set><id>%.*s</id><valuecurrent>%s</valuecurrent></set>",
             (int)(szEquals - a_szArgument), a_szArgument, szEquals + 1);
  else
    snprintf(szTask, sizeof(szTask), "<get><id>%s</id></get>", a_szArgument);
  return Send(a_pfn, szTask);
}

/* Settings changed before the gets: the colour front window's image format
 * (a set names the camera and window kind it is for), the resolution, then
 * two settings as one transaction; the settings are saved as a profile and
 * the profile list is exported into a_szFolder. */
static int ChangeSettings(PFNDRIVERENTRY a_pfn, const char* a_szFolder) {
  char szExport[1200];
  int iFailures = 0;
  iFailures += Send(a_pfn, "<set><id>imageformat</id><cameratype>front</cameratype><windowtype>color</windowtype>"
                           "<valuecurrent>rgb_24</valuecurrent></set>");
  iFailures += Send(a_pfn, "<set><id>imageresolutionx</id><valuecurrent>300_dpi</valuecurrent></set>");
  // Colour brightness takes a value of its own only in its manual mode.
  iFailures += Send(a_pfn, "<setmany><set><id>colorbrightnessmode</id><valuecurrent>manual</valuecurrent></set>"
                           "<set><id>colorbrightness</id><valuecurrent>5</valuecurrent></set></setmany>");
  iFailures += Send(a_pfn, "<create><id>profile</id><profileitem><text>Example</text></profileitem></create>");
  snprintf(szExport, sizeof(szExport), "<export><id>profilelist</id><filename>%s/profiles.package</filename></export>",
           a_szFolder);
  iFailures += Send(a_pfn, szExport);
  return iFailures;
}

/* Prints a file the driver wrote (at most a_iLines lines). */
static void PrintFile(const char* a_szPath, int a_iLines) {
  char szLine[1024];
  int ii = 0;
  FILE* pfile = fopen(a_szPath, "r");
  if (!pfile) {
    printf("---- %s cannot be read\n", a_szPath);
    return;
  }
  printf("---- %s\n", a_szPath);
  while (fgets(szLine, sizeof(szLine), pfile) && ii++ < a_iLines) fputs(szLine, stdout);
  if (ii > a_iLines) printf("\n(...)\n");
  printf("\n");
  fclose(pfile);
}

/* The device data through DataEntry: the device list (written to a new
 * file of the driver's choice), the history of the first scanner listed and
 * the diagnostic-log package.
 * The number of commands that failed. */
static int DeviceData(PFNDRIVERENTRY a_pfn) {
  char szList[1024], szSerial[256], szFolder[1024], szCommand[2048];
  char* szSlash;
  int iFailures = 0;
  iFailures += Send(a_pfn, "<interfaceopen></interfaceopen>");
  iFailures += Send(a_pfn, "<export><id>devicelist</id></export>");
  Content("filename", szList, sizeof(szList));
  PrintFile(szList, 40);
  snprintf(szFolder, sizeof(szFolder), "%s", szList);
  szSlash = strrchr(szFolder, '/');
  if (szSlash) *szSlash = '\0';
  /* The serial number of the first scanner of the list. */
  {
    FILE* pfile = fopen(szList, "r");
    size_t sizet = pfile ? fread(s_szReply, 1, sizeof(s_szReply) - 1, pfile) : 0;
    if (pfile) fclose(pfile);
    s_szReply[sizet] = '\0';
    Content("serialnumber", szSerial, sizeof(szSerial));
  }
  snprintf(szCommand, sizeof(szCommand),
           "<manageget><id>historyforserialnumber</id><serialnumber>%s</serialnumber>"
           "<filename>%s/history.xml</filename></manageget>",
           szSerial, szFolder);
  iFailures += Send(a_pfn, szCommand);
  snprintf(szCommand, sizeof(szCommand), "%s/history.xml", szFolder);
  PrintFile(szCommand, 30);
  /* The diagnostic-log package of the model, beside the list (run.sh lists
   * its entries). */
  snprintf(szCommand, sizeof(szCommand),
           "<export><id>dzlog</id><text>main job</text><filename>%s/diag.dzlog.zip</filename></export>", szFolder);
  iFailures += Send(a_pfn, szCommand);
  iFailures += Send(a_pfn, "<interfaceclose></interfaceclose>");
  return iFailures;
}

/* The short session of --short (only the open, begin, end and close count as
 * failures) and the scan session of --scan (the sets and the scan count too). */
static int ShortSession(PFNDRIVERENTRY a_pfn, int a_iCount, char** a_aszSettings, int a_iScan) {
  int iFailures = 0;
  int ii;
  if (Send(a_pfn, "<interfaceopen><callername>example</callername></interfaceopen>") != 0) return 1;
  iFailures += Send(a_pfn, "<sessionbegin></sessionbegin>");
  for (ii = 0; ii < a_iCount; ii++) {
    const int iFailed = SetOrGet(a_pfn, a_aszSettings[ii]);
    if (a_iScan) iFailures += iFailed;
  }
  if (a_iScan) printf("---- %d image(s) scanned\n", Scan(a_pfn, &iFailures));
  iFailures += Send(a_pfn, "<sessionend></sessionend>");
  iFailures += Send(a_pfn, "<interfaceclose></interfaceclose>");
  printf("---- %d command(s) failed\n", iFailures);
  return iFailures;
}

int main(int argc, char** argv) {
  static const char* const s_aszDefault[] = {"supported",     "imageformat",       "imageresolutionx",
                                             "windowenabled", "papersource",       "imagecroppingmode",
                                             "imagepreset",   "imagewidth",        "imageheight",
                                             "inputdocument", "binarizationmode",  "ecdoenum",
                                             "ecdolist", "sortmultifeedconfig", "sortpatchconfig"};
  void* pvLibrary;
  PFNDRIVERENTRY pfn;
  int iFailures = 0;
  int ii;
  char szGet[512];
  int iScan = argc > 1 && strcmp(argv[1], "--scan") == 0;
  int iShort = iScan || (argc > 1 && strcmp(argv[1], "--short") == 0);

  argc -= iShort;
  argv += iShort;
  if (argc < 2) {
    fprintf(stderr, "usage: %s [--short | --scan] <path of driver.so> [setting | setting=value ...]\n", argv[0]);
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
  if (iShort) return ShortSession(pfn, argc - 2, argv + 2, iScan) ? 1 : 0;

  /* The open starts the driver's services and loads the model's device
   * library; callername names the front end (its profiles folder). */
  /* imagestoapp "on" saves every image handed out in the log folder. */
  if (Send(pfn, "<interfaceopen><callername>example</callername>"
                "<debug><imagestoapp>on</imagestoapp></debug></interfaceopen>") != 0) {
    fprintf(stderr, "the interface did not open\n");
    return 1;
  }
  if (Send(pfn, "<sessionbegin></sessionbegin>") != 0) {
    fprintf(stderr, "the session did not begin\n");
    Send(pfn, "<interfaceclose></interfaceclose>");
    return 1;
  }
  iFailures += ChangeSettings(pfn, getenv("HOME") && *getenv("HOME") ? getenv("HOME") : "/tmp");
  if (argc > 2) {
    for (ii = 2; ii < argc; ii++) iFailures += SetOrGet(pfn, argv[ii]);
  } else {
    for (ii = 0; ii < (int)(sizeof(s_aszDefault) / sizeof(s_aszDefault[0])); ii++) {
      snprintf(szGet, sizeof(szGet), "<get><id>%s</id></get>", s_aszDefault[ii]);
      iFailures += Send(pfn, szGet);
    }
  }
  iFailures += TwainDirectTasks(pfn);
  printf("---- %d image(s) scanned\n", Scan(pfn, &iFailures));
  /* The driver events (buttons, paper jams, off line, ...) are polled; this
   * one task never waits for the driver's lock. */
  iFailures += Send(pfn, "<get><id>eventlist</id></get>");
  iFailures += Send(pfn, "<sessionend></sessionend>");
  {
    PFNDRIVERENTRY pfnData = (PFNDRIVERENTRY)dlsym(pvLibrary, "DataEntry");
    printf("---- DataEntry\n");
    iFailures += pfnData ? DeviceData(pfnData) : 1;
  }
  iFailures += Send(pfn, "<interfaceclose></interfaceclose>");
  /* The library stays loaded: its services run once per process. */
  printf("---- %d command(s) failed\n", iFailures);
  return iFailures ? 1 : 0;
}
