// sim_commands.cpp: one handler per task the driver sends to the scanner's
// device library, looked up by the command's name in a static table.
//
// Every reply holds "reportstatus" first, then the command's reports. A
// scenario rule for the command answers its word alone and does nothing
// else. Before "interfaceopen" every task answers "invalidstate"; while the
// scanner is off line, "disconnected", except the tasks that close or
// register. An unknown command answers "fail"; the sorting features, which
// come as the caller's own elements, are accepted by their "sort" prefix.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim_state.h"

namespace {

typedef void (*SimHandler)(SimState& a_s, const char* a_szTask, peer::Reply& a_reply);

// A value cut to its field (a longer value is cut on purpose: no truncation
// warning is wanted for it).
void Copy(char* a_szTo, size_t a_sizetTo, const char* a_szFrom) {
  if (!a_sizetTo) return;
  const size_t sizet = strnlen(a_szFrom, a_sizetTo - 1);
  memcpy(a_szTo, a_szFrom, sizet);
  a_szTo[sizet] = '\0';
}

void Success(SimState&, const char*, peer::Reply& a_reply) { a_reply.Status("success"); }

// The leaf elements (no child elements) inside <a_szCommand>, in order.
template <typename F>
void ForEachLeaf(const char* a_szTask, const char* a_szCommand, F a_f) {
  char szOpen[80], szClose[80];
  snprintf(szOpen, sizeof(szOpen), "<%s>", a_szCommand);
  snprintf(szClose, sizeof(szClose), "</%s>", a_szCommand);
  const char* szFrom = strstr(a_szTask, szOpen);
  const char* szEnd = szFrom ? strstr(szFrom, szClose) : nullptr;
  if (!szFrom || !szEnd) return;
  szFrom += strlen(szOpen);
  char szName[SIM_NAME];
  char szValue[SIM_VALUE];
  while (szFrom < szEnd && peer::NextStartTag(&szFrom, szName, sizeof(szName))) {
    if (szFrom >= szEnd) break;
    const char* szContent = strchr(szFrom, '>');
    if (!szContent) break;
    szContent++;
    bool blLeaf = strncmp(szContent, "<![CDATA[", 9) == 0 || *szContent != '<';
    if (blLeaf && peer::Element(szFrom - 1, szName, szValue, sizeof(szValue))) a_f(szName, szValue);
  }
}

SimSetting* FindSetting(SimState& a_s, const char* a_szName) {
  for (size_t i = 0; i < a_s.m_sizetSettings; i++)
    if (strcmp(a_s.m_asettings[i].m_szName, a_szName) == 0) return &a_s.m_asettings[i];
  return nullptr;
}

void StoreSetting(SimState& a_s, const char* a_szName, const char* a_szValue) {
  SimSetting* psetting = FindSetting(a_s, a_szName);
  if (!psetting) {
    if (a_s.m_sizetSettings >= SIM_MAX_SETTINGS) {
      a_s.m_u32Dropped++;
      return;
    }
    psetting = &a_s.m_asettings[a_s.m_sizetSettings++];
    Copy(psetting->m_szName, sizeof(psetting->m_szName), a_szName);
  }
  Copy(psetting->m_szValue, sizeof(psetting->m_szValue), a_szValue);
}

int MeterIndex(const char* a_szName) {
  for (int i = 0; i < SIM_METERS; i++)
    if (strcmp(g_aszSimMeterNames[i], a_szName) == 0) return i;
  return -1;
}

// Letters, digits, '-' and '_' only, as the driver keeps serial numbers.
bool IsSerialNumber(const char* a_sz) {
  if (!*a_sz) return false;
  for (; *a_sz; a_sz++)
    if (!((*a_sz >= '0' && *a_sz <= '9') || (*a_sz >= 'a' && *a_sz <= 'z') || (*a_sz >= 'A' && *a_sz <= 'Z') ||
          *a_sz == '-' || *a_sz == '_'))
      return false;
  return true;
}

// ---- Interface, session, resources -------------------------------------------------

// An open that names a network scanner by its address only asks which
// device answers there: it opens nothing and lists the one scanner, with the
// address as it was given (in a CDATA section, "]]>" never occurs in it).
void ProbeStaticAddress(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  char szIpdns[SIM_VALUE] = "";
  peer::Element(a_szTask, "ipdns", szIpdns, sizeof(szIpdns));
  a_reply.Status("success");
  if (strstr(szIpdns, "]]>")) return;
  a_reply.Append("\t<reportdevicelist>\n\t\t<device>\n\t\t\t<model>%s</model>\n"
                 "\t\t\t<ipdns><![CDATA[%s]]></ipdns>\n\t\t</device>\n\t</reportdevicelist>\n",
                 a_s.m_szModel, szIpdns);
}

void InterfaceOpen(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  if (strstr(a_szTask, "<staticip>")) {
    ProbeStaticAddress(a_s, a_szTask, a_reply);
    return;
  }
  a_s.m_blOpen = true;
  // A new connection is configured anew.
  a_s.m_sizetWindowDefs = a_s.m_sizetOrder = 0;
  peer::Element(a_szTask, "callername", a_s.m_szCallername, sizeof(a_s.m_szCallername));
  a_reply.Status("success");
  SimWriteInterfaceOpen(a_s, a_reply);
}

void InterfaceClose(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blOpen = a_s.m_blSession = a_s.m_blResourceBegun = a_s.m_blLocked = a_s.m_blSetup = false;
  // Closed: no image stays the driver's.
  SimScanHalt(a_s);
  SimScanFreeBlocks(a_s, true, true);
  a_reply.Status("success");
}

void SessionBegin(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  a_s.m_blSession = true;
  peer::Element(a_szTask, "language", a_s.m_szLanguage, sizeof(a_s.m_szLanguage));
  a_reply.Status("success");
}

void SessionEnd(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blSession = a_s.m_blResourceBegun = a_s.m_blLocked = false;
  SimScanHalt(a_s);
  a_reply.Status("success");
}

void QuerySupport(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  SimWriteConfig(a_s, a_reply);
  SimWriteInquiry(a_s, a_reply);
}

void GetVersion(SimState&, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  SimWriteVersions(a_reply, false);
}

void GetVersionUser(SimState&, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  SimWriteVersions(a_reply, true);
}

void RegisterCallback(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  char szName[SIM_NAME], szFunction[32], szUser[32];
  unsigned long long u64Function = 0, u64User = 0;
  bool blOk = peer::Element(a_szTask, "callbackname", szName, sizeof(szName)) && szName[0] &&
              peer::Element(a_szTask, "functionptr", szFunction, sizeof(szFunction)) &&
              peer::Element(a_szTask, "userargumentptr", szUser, sizeof(szUser)) &&
              SimServiceParsePtr(a_s, szFunction, &u64Function) && SimServiceParsePtr(a_s, szUser, &u64User) &&
              u64Function;
  a_reply.Status(blOk && SimCallbackRegister(a_s, szName, u64Function, u64User) ? "success" : "fail");
}

void ResourceBegin(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blResourceBegun = true;
  a_reply.Status("success");
}

void ResourceEnd(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blResourceBegun = false;
  a_reply.Status("success");
}

// The driver takes the lock around its session begin, so an open interface
// is enough.
void ResourceLock(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blLocked = true;
  a_reply.Status("success");
}

void ResourceUnlock(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blLocked = false;
  a_reply.Status("success");
}

// ---- Setup and settings -----------------------------------------------------------------

void SetupBegin(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blSetup = true;
  a_reply.Status("success");
}

void SetupEnd(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_s.m_blSetup = false;
  a_reply.Status("success");
}

void SetConfig(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  ForEachLeaf(a_szTask, "setconfig", [&](const char* a_szName, const char* a_szValue) {
    int iMeter = MeterIndex(a_szName);
    if (iMeter >= 0)
      a_s.m_au64Meters[iMeter] = strtoull(a_szValue, nullptr, 10);
    else if (strcmp(a_szName, "serialnumber") == 0 && IsSerialNumber(a_szValue))
      Copy(a_s.m_szSerialNumber, sizeof(a_s.m_szSerialNumber), a_szValue);
    else
      StoreSetting(a_s, a_szName, a_szValue);
  });
  a_reply.Status("success");
}

// createcamera, windowadd, setwindoworder and the like: kept in order.
void Window(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  char szCommand[SIM_NAME];
  peer::Command(a_szTask, szCommand, sizeof(szCommand));
  if (a_s.m_sizetWindows < SIM_MAX_WINDOWS) {
    SimSetting& window = a_s.m_awindows[a_s.m_sizetWindows++];
    Copy(window.m_szName, sizeof(window.m_szName), szCommand);
    window.m_szValue[0] = 0;
    bool blFirst = true;
    ForEachLeaf(a_szTask, szCommand, [&](const char*, const char* a_szValue) {
      if (blFirst) Copy(window.m_szValue, sizeof(window.m_szValue), a_szValue);
      blFirst = false;
    });
  } else {
    a_s.m_u32Dropped++;
  }
  if (strcmp(szCommand, "windowadd") == 0) SimWindowAdd(a_s, a_szTask);
  if (strcmp(szCommand, "setwindoworder") == 0) SimWindowOrder(a_s, a_szTask);
  a_reply.Status("success");
}

// The value of one configuration element as the scanner knows it; false
// for one it does not keep.
bool ConfigValue(SimState& a_s, const char* a_szId, char* a_szValue, size_t a_sizetValue) {
  int iMeter = MeterIndex(a_szId);
  if (iMeter >= 0) {
    snprintf(a_szValue, a_sizetValue, "%llu", a_s.m_au64Meters[iMeter]);
  } else if (strcmp(a_szId, "paperdetected") == 0) {
    Copy(a_szValue, a_sizetValue, a_s.m_blPaper ? "true" : "false");
  } else if (strcmp(a_szId, "serialnumber") == 0) {
    Copy(a_szValue, a_sizetValue, a_s.m_szSerialNumber);
  } else if (strcmp(a_szId, "meterfirstscan") == 0) {
    Copy(a_szValue, a_sizetValue, a_s.m_szMeterFirstScan);
  } else if (strcmp(a_szId, "model") == 0) {
    Copy(a_szValue, a_sizetValue, a_s.m_szModel);
  } else {
    SimSetting* psetting = FindSetting(a_s, a_szId);
    if (!psetting) return false;
    Copy(a_szValue, a_sizetValue, psetting->m_szValue);
  }
  return true;
}

bool ReportAppText(SimState& a_s, const char* a_szId, peer::Reply& a_reply);

void GetConfig(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  char szId[SIM_NAME], szValue[SIM_VALUE];
  const bool blId = peer::Element(a_szTask, "id", szId, sizeof(szId));
  if (blId && ReportAppText(a_s, szId, a_reply)) return;
  if (!blId || !ConfigValue(a_s, szId, szValue, sizeof(szValue))) {
    a_reply.Status("fail");
    return;
  }
  a_reply.Status("success");
  a_reply.Append("\t<reportconfig>\n\t\t<%s>%s</%s>\n\t</reportconfig>\n", szId, szValue, szId);
}

void GetMeter(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  a_reply.Append("\t<reportmeter>\n\t\t<meterfirstscan>%s</meterfirstscan>\n", a_s.m_szMeterFirstScan);
  for (int i = 0; i < SIM_METERS; i++)
    a_reply.Append("\t\t<%s>%llu</%s>\n", g_aszSimMeterNames[i], a_s.m_au64Meters[i], g_aszSimMeterNames[i]);
  a_reply.Append("\t</reportmeter>\n");
}

void SetMeter(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  bool blAny = false;
  ForEachLeaf(a_szTask, "setmeter", [&](const char* a_szName, const char* a_szValue) {
    int iMeter = MeterIndex(a_szName);
    if (iMeter >= 0) {
      a_s.m_au64Meters[iMeter] = strtoull(a_szValue, nullptr, 10);
      blAny = true;
    }
  });
  a_reply.Status(blAny ? "success" : "fail");
}

void GetSerialNumber(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  a_reply.Append("\t<reportserialnumber>\n\t\t<serialnumber>%s</serialnumber>\n\t</reportserialnumber>\n",
                 a_s.m_szSerialNumber);
}

void SetSerialNumber(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  char szSerial[SIM_NAME];
  const char* szFrom = strstr(a_szTask, "<setserialnumber>");
  if (!szFrom || !peer::Element(szFrom, "serialnumber", szSerial, sizeof(szSerial)) || !IsSerialNumber(szSerial)) {
    a_reply.Status("fail");
    return;
  }
  Copy(a_s.m_szSerialNumber, sizeof(a_s.m_szSerialNumber), szSerial);
  a_reply.Status("success");
}

// ---- Scanning -------------------------------------------------------------------------------

void ScanBegin(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) { SimScanBegin(a_s, a_szTask, a_reply); }
void ImageEnd(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) { SimScanImageEnd(a_s, a_szTask, a_reply); }
void GetOutput(SimState& a_s, const char*, peer::Reply& a_reply) { SimScanOutput(a_s, a_reply); }
void ScanRequestStop(SimState& a_s, const char*, peer::Reply& a_reply) {
  SimScanStop(a_s);
  a_reply.Status("success");
}
void ScanEnd(SimState& a_s, const char*, peer::Reply& a_reply) { SimScanEnd(a_s, a_reply); }

// The scenario's lamp warm-up: "lampswarming" with the seconds to wait.
void CalibrateBegin(SimState& a_s, const char*, peer::Reply& a_reply) {
  if (a_s.m_iCalibrateLampSeconds <= 0) {
    a_reply.Status("success");
    return;
  }
  a_reply.Status("lampswarming");
  a_reply.Append("\t<reportlampstatus>\n\t\t<lampwarmuptime>%d</lampwarmuptime>\n\t</reportlampstatus>\n",
                 a_s.m_iCalibrateLampSeconds);
}

// The scenario's calibration outcome ("success" unless it says otherwise).
void CalibrateRun(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_reply.Status(a_s.m_szCalibrate[0] ? a_s.m_szCalibrate : "success");
}

// ---- Device features ----------------------------------------------------------------------------

// The scenario's dropouts when it has some, else the model's.
void GetEcdo(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  if (a_s.m_szEcdo[0])
    a_reply.Append("\t<reportecdo>\n%s\t</reportecdo>\n", a_s.m_szEcdo);
  else
    SimWriteEcdo(a_reply);
}

// The relay takes what image processing had for the scanner (the trace keeps
// it) and hands over the scanner's own message when it has one; with nothing
// to say the reply is the status alone.
void MessageRelay(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  if (a_s.m_iMessageTimes == 0) return;
  if (a_s.m_iMessageTimes > 0) a_s.m_iMessageTimes--;
  a_reply.Append("\t<reportmessage>%s</reportmessage>\n", a_s.m_szMessage);
}

void GetOcpButton(SimState&, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  a_reply.Append("\t<reportocpbutton>\n\t\t<ocpbutton>1</ocpbutton>\n\t</reportocpbutton>\n");
}

// The positions of the cartridges, as the scenario gave them.
void GetCartridgeDetected(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  a_reply.Append("\t<reportcartridgedetected>\n");
  if (a_s.m_szCartridges[0]) {
    a_reply.Append("\t\t<printer>\n");
    char szWords[SIM_VALUE];
    Copy(szWords, sizeof(szWords), a_s.m_szCartridges);
    char* szSave = nullptr;
    for (char* sz = strtok_r(szWords, " ", &szSave); sz; sz = strtok_r(nullptr, " ", &szSave))
      a_reply.Append("\t\t\t<value>%s</value>\n", sz);
    a_reply.Append("\t\t</printer>\n");
  }
  a_reply.Append("\t</reportcartridgedetected>\n");
}

void GetConsumableMeters(SimState& a_s, const char*, peer::Reply& a_reply) {
  a_reply.Status("success");
  a_reply.Append("\t<reportconsumablemeters>\n\t\t<consumable>\n\t\t\t<name>rollers</name>\n"
                 "\t\t\t<pagecount>%llu</pagecount>\n\t\t</consumable>\n\t</reportconsumablemeters>\n",
                 a_s.m_au64Meters[2]);
}

// ---- Application texts (sortappconfig, appinput) -----------------------------------------

// The kept text of the command: the last sortappconfig or appinput.
char* AppText(SimState& a_s, const char* a_szCommand) {
  if (strcmp(a_szCommand, "sortappconfig") == 0) return a_s.m_szSortappconfig;
  if (strcmp(a_szCommand, "appinput") == 0) return a_s.m_szAppinput;
  return nullptr;
}

// The application's text replaces the last one of its kind; one the
// scanner cannot hold whole is refused and the last one stays.
void KeepAppText(SimState& a_s, const char* a_szTask, peer::Reply& a_reply) {
  char szCommand[SIM_NAME] = "";
  peer::Command(a_szTask, szCommand, sizeof(szCommand));
  char* szKept = AppText(a_s, szCommand);
  static thread_local char s_szText[SIM_APPTEXT];
  if (!szKept || !peer::Element(a_szTask, szCommand, s_szText, sizeof(s_szText))) {
    a_reply.Status("fail");
    return;
  }
  // Without the indentation the envelope wrapped around it.
  const char* szFrom = s_szText;
  while (*szFrom == ' ' || *szFrom == '\t' || *szFrom == '\n' || *szFrom == '\r') szFrom++;
  size_t n = strlen(szFrom);
  while (n && (szFrom[n - 1] == ' ' || szFrom[n - 1] == '\t' || szFrom[n - 1] == '\n' || szFrom[n - 1] == '\r')) n--;
  memcpy(szKept, szFrom, n);
  szKept[n] = 0;
  a_reply.Status("success");
}

// getconfig of "sortappconfig" or "appinput": the kept text as character
// data ("]]>" split across two sections). False for another id.
bool ReportAppText(SimState& a_s, const char* a_szId, peer::Reply& a_reply) {
  const char* szKept = AppText(a_s, a_szId);
  if (!szKept) return false;
  a_reply.Status("success");
  a_reply.Append("\t<reportconfig>\n\t\t<%s><![CDATA[", a_szId);
  for (const char* szEnd; (szEnd = strstr(szKept, "]]>")) != nullptr; szKept = szEnd + 2)
    a_reply.Append("%.*s]]]]><![CDATA[", (int)(szEnd - szKept), szKept);
  a_reply.Append("%s]]></%s>\n\t</reportconfig>\n", szKept, a_szId);
  return true;
}

struct SimCommand {
  const char* m_szName;
  SimHandler m_pfn;
  bool m_blAnyState;  // answered also before the open and while off line
};

const SimCommand s_acommands[] = {
    {"interfaceopen", InterfaceOpen, true},
    {"interfaceclose", InterfaceClose, true},
    {"sessionbegin", SessionBegin, false},
    {"sessionend", SessionEnd, true},
    {"sessionbounce", Success, false},
    {"getversion", GetVersion, false},
    {"getversionuser", GetVersionUser, false},
    {"querysupport", QuerySupport, false},
    {"registercallback", RegisterCallback, true},
    {"notifydevicestatus", Success, true},
    {"resourcebegin", ResourceBegin, false},
    {"resourceend", ResourceEnd, true},
    {"resourcelock", ResourceLock, false},
    {"resourceunlock", ResourceUnlock, true},
    {"setupbegin", SetupBegin, false},
    {"setupend", SetupEnd, false},
    {"setconfig", SetConfig, false},
    {"createcamera", Window, false},
    {"windowadd", Window, false},
    {"setwindoworder", Window, false},
    {"stampconfig", Window, false},
    {"getconfig", GetConfig, false},
    {"getmeter", GetMeter, false},
    {"setmeter", SetMeter, false},
    {"getserialnumber", GetSerialNumber, false},
    {"setserialnumber", SetSerialNumber, false},
    {"scanbegin", ScanBegin, false},
    {"getoutput", GetOutput, false},
    {"imageend", ImageEnd, false},
    {"scanrequeststop", ScanRequestStop, false},
    {"scanend", ScanEnd, true},
    {"calibratebegin", CalibrateBegin, false},
    {"calibraterun", CalibrateRun, false},
    {"calibratereset", Success, false},
    {"calibrateend", Success, false},
    {"diagnosticbegin", Success, false},
    {"diagnosticrun", Success, false},
    {"diagnosticend", Success, false},
    {"eolreset", SimEolReset, false},
    {"getlog", SimGetLog, false},
    {"getdebuglog", SimGetDebugLog, false},
    {"clearlog", SimClearLog, false},
    {"downloadbegin", Success, false},
    {"downloadrun", Success, false},
    {"downloadend", Success, false},
    {"messagerelay", MessageRelay, false},
    {"setocpbuttons", SimSetOcpButtons, false},
    {"getocpbuttons", SimGetOcpButtons, false},
    {"getocpbutton", GetOcpButton, false},
    {"getcartridgedetected", GetCartridgeDetected, false},
    {"setconsumablemeter", Success, false},
    {"resetconsumablemeter", Success, false},
    {"getconsumablemeters", GetConsumableMeters, false},
    {"sortappconfig", KeepAppText, false},
    {"appinput", KeepAppText, false},
    {"getecdo", GetEcdo, false},
    {"userinput", SimMultifeedUserInput, false},
};

}  // namespace

const char* SimSettingValue(SimState& a_s, const char* a_szName) {
  const SimSetting* psetting = FindSetting(a_s, a_szName);
  return psetting ? psetting->m_szValue : nullptr;
}

void SimAnswer(SimState& a_s, const char* a_szTask, const char* a_szCommand, peer::Reply& a_reply) {
  // Sorting features arrive as the caller's own elements ("sort...").
  static const SimCommand s_commandSort = {"sort", Success, false};
  const SimCommand* pcommand = strncmp(a_szCommand, "sort", 4) == 0 ? &s_commandSort : nullptr;
  // Told apart at the first letter before the whole name is compared.
  for (const SimCommand& command : s_acommands)
    if (command.m_szName[0] == a_szCommand[0] && strcmp(command.m_szName, a_szCommand) == 0) pcommand = &command;
  const char* szWord = SimScenarioWord(a_s, a_szCommand);
  if (szWord)
    a_reply.Status(szWord);
  else if (!pcommand)
    a_reply.Status("fail");
  else if (!pcommand->m_blAnyState && !a_s.m_blOpen)
    a_reply.Status("invalidstate");
  else if (!pcommand->m_blAnyState && !a_s.m_blOnline)
    a_reply.Status("disconnected");
  else
    pcommand->m_pfn(a_s, a_szTask, a_reply);
  SimLogActivity(a_s, a_szCommand, szWord);
  SimScenarioAnswered(a_s, a_szCommand);
}
