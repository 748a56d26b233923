// sim_scenario.cpp: the scenario file that tests write to script the
// simulated scanner.
//
// One directive per line; '#' starts a comment; words are separated by
// blanks:
//   status <command> <word> [<times>]   answer <word> to <command> (instead of
//                                       doing it) the next <times> times, or
//                                       always; lines are used in file order
//   after <command> <callback> [<element>=<value> ...]
//                                       once <command> has been answered,
//                                       raise <callback> once with these elements
//   raise <callback> [<element>=<value> ...]
//                                       raise <callback> once, as soon as a
//                                       procedure of that name is registered
//   offline / online                    raise "connectionchange" with
//                                       "deviceonline" false / true
//   flap <n>                            raise "connectionchange" n times,
//                                       alternating, the last one off line
//   serialnumber <text>, model <text>   the identity the scanner reports
//   paper <true|false>                  whether paper sits in the feeder
//   pages <n>                           sheets a scan feeds, without
//                                       "endofsheet" between them
//   sheets <n>                          sheets a scan feeds (0: empty feeder)
//   endofsheet <on|off>                 "endofsheet" after each sheet (on)
//   rate <n>                            sheets per minute (0: as fast as
//                                       the images can be made)
//   blank <front|rear|both> [<sheet>]   that side is blank (white), on every
//                                       sheet or on the one given
//   jam <sheet>                         "paperjam" instead of that sheet
//   multifeed <sheet> [<proposal>]      that sheet's images (marked
//                                       "multifeed"), then "multifeed"; with
//                                       multifeedresponse
//                                       interactiveholdpaperatexit the
//                                       operator settles it
//                                       (sim_multifeed.cpp): the scanner
//                                       proposes <proposal> ("continue")
//   lamp <seconds>                      scanbegin answers "lampswarming"
//                                       until the lamp has warmed that long
//                                       (then it stays warm until the
//                                       scenario is read again)
//   page <bw|gray_8|rgb_24> <dpi> <width> <height> [jpeg] [<quality>] [reuse]
//                                       every window is made so (lengths in
//                                       1/1200 inch; benches); with reuse
//                                       every sheet carries sheet 1's images,
//                                       made once and linked (no copy), and
//                                       the next scan of the same pages links
//                                       them too (until interfaceclose)
//   role <scanner|flatbed>              a flatbed: one side, "flatbed", one
//                                       page per scan (with paper)
//   flatbed <folder>                    the second model's flatbed library
//                                       folder (reportresource)
//   calibrate <word>                    what calibraterun answers
//   calibratelamp <seconds>             calibratebegin answers "lampswarming"
//                                       with that warm-up time
//   pnpchange <pnp>:<model>[:<devicetype>[:<devicefilename>]] ...
//                                       raise "pnpchange" with one "device"
//                                       (pnp added or removed) per word
//   cartridgedetect [<position> ...]    the scanner says it detects imprinter
//                                       cartridges and where they sit
//                                       (read before the session begins)
//   prompttostart                       the scanner says it waits for the
//                                       operator to start each scan (read
//                                       before the session begins)
//   ecdo <name> <text> <algorithm>      a colour dropout getecdo reports
//                                       (markup as CDATA); the lines, in
//                                       file order, replace the model's own
//   inquiry <file>                      querysupport answers the reportinquiry
//                                       items of this file (a whole
//                                       reportinquiry element, or its items)
//                                       instead of the model's own; the
//                                       "model" line still names the model
//   transport <simulation|usb|net> [<lockout port> <lockin port>]
//                                       every task crosses a wire of the
//                                       driver's transport (sim_wire.cpp);
//                                       net: the network scanner's ports
//   message <text> [<times>]            a message for image processing,
//                                       handed over at the next relay, or
//                                       at the next <times> relays (-1: at
//                                       every relay, a scanner that never
//                                       runs out of messages)
// The file is found through QVM_SIMSCANNER_SCENARIO (the flatbed's library:
// QVM_SIMFLATBED_SCENARIO first), else as
// "simscanner.scenario" beside the library. It is read again whenever it
// changes (checked at each task and by the event thread every 20 ms); a new
// read replaces the rules and events of the old one. Writers replace the file
// whole (write a new file, rename it over the name): a file rewritten in place
// can be read complete and then change its time once more, which would read
// it, and raise its events, twice. A task looks at the file only when its
// folder's watch says something of its name changed (sim_scenariowatch.cpp).
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim_pattern.h"
#include "sim_state.h"

namespace {

void CopyText(char* a_szTo, size_t a_sizetTo, const char* a_szFrom) {
  snprintf(a_szTo, a_sizetTo, "%s", a_szFrom ? a_szFrom : "");
}

void FindScenarioPath(SimState& a_s) {
  // The flatbed's library may have a scenario of its own.
  const char* szEnv = g_blSimFlatbedLibrary ? getenv("QVM_SIMFLATBED_SCENARIO") : nullptr;
  if (!szEnv || !*szEnv) szEnv = getenv("QVM_SIMSCANNER_SCENARIO");
  if (szEnv && *szEnv) {
    CopyText(a_s.m_szScenarioPath, sizeof(a_s.m_szScenarioPath), szEnv);
    return;
  }
  Dl_info dlinfo;
  if (!dladdr((void*)&FindScenarioPath, &dlinfo) || !dlinfo.dli_fname) return;
  const char* szSlash = strrchr(dlinfo.dli_fname, '/');
  int iDir = szSlash ? (int)(szSlash - dlinfo.dli_fname) : 1;
  snprintf(a_s.m_szScenarioPath, sizeof(a_s.m_szScenarioPath), "%.*s/simscanner.scenario", iDir,
           szSlash ? dlinfo.dli_fname : ".");
}

// Modification time, size and inode folded into one stamp; 0 without a file.
unsigned long long Stamp(const char* a_szPath) {
  struct stat st;
  if (!*a_szPath || stat(a_szPath, &st) != 0) return 0;
  unsigned long long u64 = (unsigned long long)st.st_mtim.tv_sec * 1000000000ull + (unsigned long long)st.st_mtim.tv_nsec;
  u64 ^= (unsigned long long)st.st_size << 40;
  u64 ^= (unsigned long long)st.st_ino << 20;
  return u64 | 1;
}

// Splits a line into words in place (at most a_iMax).
int Words(char* a_szLine, char** a_apsz, int a_iMax) {
  int n = 0;
  char* szSave = nullptr;
  for (char* sz = strtok_r(a_szLine, " \t\r\n", &szSave); sz && n < a_iMax; sz = strtok_r(nullptr, " \t\r\n", &szSave))
    a_apsz[n++] = sz;
  return n;
}

// Builds an event from "<callback> name=value ..." words.
bool MakeEvent(SimEvent& a_event, const char* a_szAfter, char** a_apsz, int a_iWords) {
  memset(&a_event, 0, sizeof(a_event));
  if (a_iWords < 1) return false;
  CopyText(a_event.m_szAfter, sizeof(a_event.m_szAfter), a_szAfter);
  CopyText(a_event.m_szCallback, sizeof(a_event.m_szCallback), a_apsz[0]);
  for (int i = 1; i < a_iWords && a_event.m_iArgs < (int)SIM_MAX_EVENT_ARGS; i++) {
    char* szEq = strchr(a_apsz[i], '=');
    if (!szEq) continue;
    *szEq = 0;
    CopyText(a_event.m_aszName[a_event.m_iArgs], SIM_NAME, a_apsz[i]);
    CopyText(a_event.m_aszValue[a_event.m_iArgs], SIM_VALUE, szEq + 1);
    a_event.m_iArgs++;
  }
  return true;
}

// Keeps the items of an inquiry file: the content of its reportinquiry
// element, or the whole file. A file that cannot be read, or is too large,
// leaves the model's own inquiry (counted as dropped).
void ReadInquiry(SimState& a_s, const char* a_szPath) {
  a_s.m_szInquiry[0] = 0;
  FILE* pfile = fopen(a_szPath, "r");
  if (!pfile) {
    a_s.m_u32Dropped++;
    return;
  }
  const size_t sizet = fread(a_s.m_szInquiry, 1, sizeof(a_s.m_szInquiry) - 1, pfile);
  const bool blWhole = feof(pfile) && !ferror(pfile);
  fclose(pfile);
  a_s.m_szInquiry[blWhole ? sizet : 0] = 0;
  if (!blWhole) {
    a_s.m_u32Dropped++;
    return;
  }
  static const char s_szOpen[] = "<reportinquiry>";
  char* szOpen = strstr(a_s.m_szInquiry, s_szOpen);
  char* szClose = szOpen ? strstr(szOpen, "</reportinquiry>") : nullptr;
  if (!szOpen || !szClose) return;
  *szClose = 0;
  memmove(a_s.m_szInquiry, szOpen + sizeof(s_szOpen) - 1, strlen(szOpen + sizeof(s_szOpen) - 1) + 1);
}

// Letters, digits, '-' and '_': a folder name that needs no escaping.
bool PlainWord(const char* a_sz) {
  if (!*a_sz) return false;
  for (; *a_sz; a_sz++)
    if (!((*a_sz >= '0' && *a_sz <= '9') || (*a_sz >= 'a' && *a_sz <= 'z') || (*a_sz >= 'A' && *a_sz <= 'Z') ||
          *a_sz == '-' || *a_sz == '_'))
      return false;
  return true;
}

// "pnpchange" with one "device" per word "<added|removed>:<model>:<devicetype>:<devicefilename>".
bool MakePnpChange(SimEvent& a_event, char** a_apsz, int a_iWords) {
  memset(&a_event, 0, sizeof(a_event));
  CopyText(a_event.m_szCallback, sizeof(a_event.m_szCallback), "pnpchange");
  for (int i = 0; i < a_iWords && a_event.m_iArgs < (int)SIM_MAX_EVENT_ARGS; i++) {
    char* apszPart[4] = {nullptr, nullptr, nullptr, nullptr};
    char* szSave = nullptr;
    int iParts = 0;
    for (char* sz = strtok_r(a_apsz[i], ":", &szSave); sz && iParts < 4; sz = strtok_r(nullptr, ":", &szSave))
      apszPart[iParts++] = sz;
    if (iParts < 2) continue;
    bool blPlain = true;
    for (int j = 0; j < iParts; j++) blPlain = blPlain && PlainWord(apszPart[j]);
    if (!blPlain) continue;
    CopyText(a_event.m_aszName[a_event.m_iArgs], SIM_NAME, "device");
    snprintf(a_event.m_aszValue[a_event.m_iArgs], SIM_VALUE,
             "<pnp>%s</pnp><model>%s</model><devicetype>%s</devicetype><devicefilename>%s</devicefilename>",
             apszPart[0], apszPart[1], apszPart[2] ? apszPart[2] : "", apszPart[3] ? apszPart[3] : "");
    a_event.m_iArgs++;
  }
  return true;
}

int Count(const char* a_sz) {
  const int i = atoi(a_sz);
  return i < 0 ? 0 : i;
}

// The lines of the scan plan; false for a line that is none of them.
bool ReadPlanLine(SimPlan& a_plan, char** a_apsz, int a_iWords) {
  const char* szKey = a_apsz[0];
  if (a_iWords < 2) return false;
  if (strcmp(szKey, "pages") == 0) {
    a_plan.m_iSheets = Count(a_apsz[1]);
    a_plan.m_blNoEndOfSheet = true;
  } else if (strcmp(szKey, "sheets") == 0) {
    a_plan.m_iSheets = Count(a_apsz[1]);
  } else if (strcmp(szKey, "endofsheet") == 0) {
    a_plan.m_blNoEndOfSheet = strcmp(a_apsz[1], "off") == 0;
  } else if (strcmp(szKey, "rate") == 0) {
    a_plan.m_iRate = Count(a_apsz[1]);
  } else if (strcmp(szKey, "blank") == 0) {
    a_plan.m_iBlankSides = strcmp(a_apsz[1], "front") == 0 ? 1 : strcmp(a_apsz[1], "rear") == 0 ? 2 : 3;
    a_plan.m_iBlankSheet = a_iWords > 2 ? Count(a_apsz[2]) : 0;
  } else if (strcmp(szKey, "jam") == 0) {
    a_plan.m_iJamSheet = Count(a_apsz[1]);
  } else if (strcmp(szKey, "multifeed") == 0) {
    a_plan.m_iMultifeedSheet = Count(a_apsz[1]);
    CopyText(a_plan.m_szMultifeedProposal, sizeof(a_plan.m_szMultifeedProposal),
             a_iWords > 2 ? a_apsz[2] : "continue");
  } else if (strcmp(szKey, "lamp") == 0) {
    a_plan.m_iLampSeconds = Count(a_apsz[1]);
  } else if (strcmp(szKey, "role") == 0) {
    a_plan.m_blFlatbed = strcmp(a_apsz[1], "flatbed") == 0;
  } else if (strcmp(szKey, "page") == 0 && a_iWords >= 5) {
    SimWindow& window = a_plan.m_override;
    SimWindowDefault(window, "", "front");
    window.m_iFormat = strcmp(a_apsz[1], "gray_8") == 0   ? simpattern::FORMAT_GRAY
                       : strcmp(a_apsz[1], "rgb_24") == 0 ? simpattern::FORMAT_RGB
                                                          : simpattern::FORMAT_BW;
    window.m_iDpi = Count(a_apsz[2]) > 0 && Count(a_apsz[2]) <= 1200 ? Count(a_apsz[2]) : 200;
    window.m_lWidth = Count(a_apsz[3]) > 0 && Count(a_apsz[3]) <= 72000 ? Count(a_apsz[3]) : 10200;
    window.m_lHeight = Count(a_apsz[4]) > 0 && Count(a_apsz[4]) <= 72000 ? Count(a_apsz[4]) : 13200;
    for (int i = 5; i < a_iWords; i++) {
      if (strcmp(a_apsz[i], "jpeg") == 0) window.m_blJpeg = true;
      else if (strcmp(a_apsz[i], "reuse") == 0) a_plan.m_blReuse = true;
      else if (Count(a_apsz[i]) > 0 && Count(a_apsz[i]) <= 100) window.m_iQuality = Count(a_apsz[i]);
    }
    a_plan.m_blOverride = true;
  } else {
    return false;
  }
  return true;
}

void AddEvent(SimState& a_s, const SimEvent& a_event) {
  if (!SimEventQueue(a_s, a_event)) a_s.m_u32Dropped++;
}

void AddRule(SimState& a_s, char** a_apsz, int a_iWords) {
  if (a_iWords < 3) return;
  if (a_s.m_sizetRules >= SIM_MAX_RULES) {
    a_s.m_u32Dropped++;
    return;
  }
  SimRule& rule = a_s.m_arules[a_s.m_sizetRules++];
  CopyText(rule.m_szCommand, sizeof(rule.m_szCommand), a_apsz[1]);
  CopyText(rule.m_szWord, sizeof(rule.m_szWord), a_apsz[2]);
  rule.m_iTimes = a_iWords > 3 ? atoi(a_apsz[3]) : -1;
}

// One element of a dropout group; a text with markup goes as CDATA (a word
// holds no "]]>": the scenario's words are the test's own).
void AppendElement(char* a_szOut, size_t a_sizetOut, const char* a_szName, const char* a_szText) {
  const bool blMarkup = strpbrk(a_szText, "<>&") != nullptr;
  const size_t sizet = strlen(a_szOut);
  snprintf(a_szOut + sizet, a_sizetOut - sizet, "\t\t<%s>%s%s%s</%s>\n", a_szName, blMarkup ? "<![CDATA[" : "",
           a_szText, blMarkup ? "]]>" : "", a_szName);
}

// One "ecdo" line: a group of name, text and algorithm; a group that does
// not fit whole is left out.
void AddEcdo(SimState& a_s, char** a_apsz) {
  char szGroup[1024] = "";
  AppendElement(szGroup, sizeof(szGroup), "ecdo", a_apsz[1]);
  AppendElement(szGroup, sizeof(szGroup), "text", a_apsz[2]);
  AppendElement(szGroup, sizeof(szGroup), "algorithm", a_apsz[3]);
  if (strlen(a_s.m_szEcdo) + strlen(szGroup) < sizeof(a_s.m_szEcdo)) strcat(a_s.m_szEcdo, szGroup);
}

void ReadLine(SimState& a_s, char* a_szLine) {
  char* szHash = strchr(a_szLine, '#');
  if (szHash) *szHash = 0;
  char* apsz[2 + SIM_MAX_EVENT_ARGS + 2];
  int n = Words(a_szLine, apsz, (int)(sizeof(apsz) / sizeof(apsz[0])));
  if (n == 0) return;
  SimEvent event;
  if (strcmp(apsz[0], "status") == 0) {
    AddRule(a_s, apsz, n);
  } else if (strcmp(apsz[0], "after") == 0 && n >= 3) {
    if (MakeEvent(event, apsz[1], apsz + 2, n - 2)) AddEvent(a_s, event);
  } else if (strcmp(apsz[0], "raise") == 0 && n >= 2) {
    if (MakeEvent(event, "", apsz + 1, n - 1)) AddEvent(a_s, event);
  } else if (strcmp(apsz[0], "offline") == 0 || strcmp(apsz[0], "online") == 0) {
    char szWord[] = "connectionchange";
    char szArg[32];
    snprintf(szArg, sizeof(szArg), "deviceonline=%s", apsz[0][1] == 'f' ? "false" : "true");
    char* apszEvent[] = {szWord, szArg};
    if (MakeEvent(event, "", apszEvent, 2)) AddEvent(a_s, event);
  } else if (strcmp(apsz[0], "flap") == 0 && n >= 2 && atoi(apsz[1]) > 0) {
    const int iReports = atoi(apsz[1]);
    char szWord[] = "connectionchange";
    char szArg[32];
    snprintf(szArg, sizeof(szArg), "deviceonline=%s", iReports % 2 ? "false" : "true");
    char* apszEvent[] = {szWord, szArg};
    if (MakeEvent(event, "", apszEvent, 2)) {
      event.m_iFlips = iReports - 1;
      AddEvent(a_s, event);
    }
  } else if (strcmp(apsz[0], "serialnumber") == 0 && n >= 2) {
    CopyText(a_s.m_szSerialNumber, sizeof(a_s.m_szSerialNumber), apsz[1]);
  } else if (strcmp(apsz[0], "model") == 0 && n >= 2) {
    CopyText(a_s.m_szModel, sizeof(a_s.m_szModel), apsz[1]);
  } else if (strcmp(apsz[0], "paper") == 0 && n >= 2) {
    a_s.m_blPaper = strcmp(apsz[1], "true") == 0;
  } else if (strcmp(apsz[0], "ecdo") == 0 && n >= 4) {
    AddEcdo(a_s, apsz);
  } else if (strcmp(apsz[0], "inquiry") == 0 && n >= 2) {
    ReadInquiry(a_s, apsz[1]);
  } else if (strcmp(apsz[0], "message") == 0 && n >= 2) {
    CopyText(a_s.m_szMessage, sizeof(a_s.m_szMessage), apsz[1]);
    a_s.m_iMessageTimes = n >= 3 ? atoi(apsz[2]) : 1;
  } else if (strcmp(apsz[0], "cartridgedetect") == 0) {
    a_s.m_blCartridgeDetect = true;
    a_s.m_szCartridges[0] = 0;
    for (int i = 1; i < n; i++) {
      size_t sizet = strlen(a_s.m_szCartridges);
      snprintf(a_s.m_szCartridges + sizet, sizeof(a_s.m_szCartridges) - sizet, "%s%s", i > 1 ? " " : "", apsz[i]);
    }
  } else if (strcmp(apsz[0], "prompttostart") == 0) {
    a_s.m_blPromptToStart = true;
  } else if (strcmp(apsz[0], "flatbed") == 0 && n >= 2) {
    if (PlainWord(apsz[1])) CopyText(a_s.m_szFlatbedFolder, sizeof(a_s.m_szFlatbedFolder), apsz[1]);
  } else if (strcmp(apsz[0], "calibrate") == 0 && n >= 2) {
    CopyText(a_s.m_szCalibrate, sizeof(a_s.m_szCalibrate), apsz[1]);
  } else if (strcmp(apsz[0], "calibratelamp") == 0 && n >= 2) {
    a_s.m_iCalibrateLampSeconds = atoi(apsz[1]) > 0 ? atoi(apsz[1]) : 0;
  } else if (strcmp(apsz[0], "transport") == 0 && n >= 2) {
    if (strcmp(apsz[1], "simulation") == 0 || strcmp(apsz[1], "usb") == 0 || strcmp(apsz[1], "net") == 0)
      CopyText(a_s.m_szTransport, sizeof(a_s.m_szTransport), apsz[1]);
    for (int i = 0; i < 2 && i + 2 < n; i++) a_s.m_aiTransportPorts[i] = atoi(apsz[i + 2]);
  } else if (strcmp(apsz[0], "pnpchange") == 0 && n >= 2) {
    if (MakePnpChange(event, apsz + 1, n - 1)) AddEvent(a_s, event);
  } else {
    ReadPlanLine(a_s.m_plan, apsz, n);
  }
}

}  // namespace

void SimScenarioRefresh(SimState& a_s) {
  if (!a_s.m_szScenarioPath[0]) FindScenarioPath(a_s);
  if (!SimScenarioMayHaveChanged(a_s)) return;
  unsigned long long u64Stamp = Stamp(a_s.m_szScenarioPath);
  if (u64Stamp == a_s.m_u64ScenarioStamp) return;
  a_s.m_u64ScenarioStamp = u64Stamp;
  a_s.m_sizetRules = 0;
  a_s.m_sizetEvents = 0;
  a_s.m_iMessageTimes = 0;
  a_s.m_blCartridgeDetect = false;
  a_s.m_szCartridges[0] = 0;
  a_s.m_blPromptToStart = false;
  a_s.m_szInquiry[0] = 0;
  CopyText(a_s.m_szFlatbedFolder, sizeof(a_s.m_szFlatbedFolder), "simflatbed");
  a_s.m_szCalibrate[0] = 0;
  a_s.m_szEcdo[0] = 0;
  a_s.m_iCalibrateLampSeconds = 0;
  a_s.m_szTransport[0] = 0;
  a_s.m_aiTransportPorts[0] = a_s.m_aiTransportPorts[1] = 0;
  a_s.m_plan = SimPlan{};
  a_s.m_plan.m_blFlatbed = g_blSimFlatbedLibrary;
  a_s.m_scan.m_blLampWarm = false;
  a_s.m_scan.m_u64LampStartMs = 0;
  FILE* pfile = u64Stamp ? fopen(a_s.m_szScenarioPath, "r") : nullptr;
  if (!pfile) return;
  char szLine[2048];
  while (fgets(szLine, sizeof(szLine), pfile)) ReadLine(a_s, szLine);
  fclose(pfile);
  SimEventsWake(a_s);
}

const char* SimScenarioWord(SimState& a_s, const char* a_szCommand) {
  for (size_t i = 0; i < a_s.m_sizetRules; i++) {
    SimRule& rule = a_s.m_arules[i];
    if (rule.m_iTimes == 0 || strcmp(rule.m_szCommand, a_szCommand) != 0) continue;
    if (rule.m_iTimes > 0) rule.m_iTimes--;
    return rule.m_szWord;
  }
  return nullptr;
}

void SimScenarioAnswered(SimState& a_s, const char* a_szCommand) {
  bool blArmed = false;
  for (size_t i = 0; i < a_s.m_sizetEvents; i++) {
    SimEvent& event = a_s.m_aevents[i];
    if (event.m_szAfter[0] && strcmp(event.m_szAfter, a_szCommand) == 0) {
      event.m_szAfter[0] = 0;
      blArmed = true;
    }
  }
  if (blArmed) SimEventsWake(a_s);
}

void SimResetIdentity(SimState& a_s) {
  CopyText(a_s.m_szModel, sizeof(a_s.m_szModel), g_blSimFlatbedLibrary ? "SIMFLATBED1" : "SIMDUPLEX1");
  CopyText(a_s.m_szSerialNumber, sizeof(a_s.m_szSerialNumber), g_blSimFlatbedLibrary ? "SIMFB-000043" : "SIM1-000042");
  CopyText(a_s.m_szMeterFirstScan, sizeof(a_s.m_szMeterFirstScan), "2026-01-01T00:00:00.000");
  static const unsigned long long s_au64Meters[SIM_METERS] = {1200, 1180, 5400, 3600, 5400, 5400, 5400};
  memcpy(a_s.m_au64Meters, s_au64Meters, sizeof(s_au64Meters));
  a_s.m_blPaper = true;
  a_s.m_blOnline = true;
  CopyText(a_s.m_szFlatbedFolder, sizeof(a_s.m_szFlatbedFolder), "simflatbed");
}
