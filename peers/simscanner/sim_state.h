// sim_state.h: the simulated scanner's state, shared by its files.
//
// One SimState per loaded library (a static). Every member is guarded by
// m_mutex except where said; the event thread takes the lock to read the
// registrations and the queue, and calls the driver without holding it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "peer_task.h"
#include "sim_page.h"

// Capacities: counts stop here and further items are dropped (counted in
// m_u32Dropped), never written past the arrays.
enum : size_t {
  SIM_MAX_RULES = 64,       // status lines of a scenario
  SIM_MAX_EVENTS = 96,      // queued or armed events (a page each while scanning)
  SIM_MAX_EVENT_ARGS = 8,   // elements of one event
  SIM_MAX_CALLBACKS = 8,    // registered procedures
  SIM_MAX_SETTINGS = 128,   // values the driver sent with setconfig
  SIM_MAX_WINDOWS = 64,     // createcamera / windowadd items kept
  SIM_NAME = 64,
  SIM_VALUE = 256,
  SIM_INQUIRY = 65536,      // the items of an inquiry file
  SIM_ECDO = 16384,         // the scenario's colour-dropout groups
  SIM_APPTEXT = 16384,      // a kept sortappconfig or appinput text
};

// A status line: answer m_szWord to m_szCommand, m_iTimes more times (-1: always).
struct SimRule {
  char m_szCommand[SIM_NAME];
  char m_szWord[SIM_NAME];
  int m_iTimes;
};

// One callback to raise: its name and the elements of its text. An armed
// event waits for m_szAfter to be answered; a queued one (m_szAfter empty)
// goes out once a procedure of its name is registered.
struct SimEvent {
  char m_szAfter[SIM_NAME];
  char m_szCallback[SIM_NAME];
  char m_aszName[SIM_MAX_EVENT_ARGS][SIM_NAME];
  char m_aszValue[SIM_MAX_EVENT_ARGS][SIM_VALUE];
  int m_iArgs;
  // Raises after this one; each flips "deviceonline" between "true" and
  // "false" (a connection that flaps).
  int m_iFlips;
};

struct SimCallback {
  char m_szName[SIM_NAME];
  unsigned long long m_u64Function;
  unsigned long long m_u64User;
};

struct SimSetting {
  char m_szName[SIM_NAME];
  char m_szValue[SIM_VALUE];
};

// The meters a scanner keeps (names as the reports carry them).
enum { SIM_METERS = 7 };
extern const char* const g_aszSimMeterNames[SIM_METERS];
// This build of the library serves a flatbed (the second device library).
extern const bool g_blSimFlatbedLibrary;

struct SimState {
  std::mutex m_mutex;
  // Interface and session.
  bool m_blOpen;
  bool m_blSession;
  bool m_blOnline;
  bool m_blResourceBegun;
  bool m_blLocked;
  bool m_blSetup;
  bool m_blScanning;
  char m_szCallername[SIM_NAME];
  char m_szLanguage[SIM_NAME];
  // Identity and counters.
  char m_szModel[SIM_NAME];
  char m_szSerialNumber[SIM_NAME];
  char m_szMeterFirstScan[SIM_NAME];
  unsigned long long m_au64Meters[SIM_METERS];
  bool m_blPaper;
  unsigned long long m_u64ReplyId;
  unsigned int m_u32Dropped;  // items beyond a capacity
  // Values sent by the driver.
  SimSetting m_asettings[SIM_MAX_SETTINGS];
  size_t m_sizetSettings;
  SimSetting m_awindows[SIM_MAX_WINDOWS];  // command name and its first argument
  size_t m_sizetWindows;
  // Scenario.
  char m_szScenarioPath[1024];
  unsigned long long m_u64ScenarioStamp;
  // The watch on the scenario's folder (sim_scenariowatch.cpp; -1: none
  // yet), or none possible: the file is then looked at on every task.
  int m_iScenarioWatch = -1;
  bool m_blScenarioUnwatched;
  SimRule m_arules[SIM_MAX_RULES];
  size_t m_sizetRules;
  SimEvent m_aevents[SIM_MAX_EVENTS];
  size_t m_sizetEvents;
  // A message the scanner has for image processing: handed over at the next
  // m_iMessageTimes relays (-1: every relay).
  char m_szMessage[SIM_VALUE];
  int m_iMessageTimes;
  // An imprinter that detects its cartridges: the positions they sit in
  // (words separated by blanks; empty: none).
  bool m_blCartridgeDetect;
  char m_szCartridges[SIM_VALUE];
  // A scanner that waits for the operator to start each scan (it says so in
  // its inquiry): the driver does not wait for paper in its feeder.
  bool m_blPromptToStart;
  // The reportinquiry items of the scenario's inquiry file, answered to
  // querysupport instead of the model's own (empty: the model's own).
  char m_szInquiry[SIM_INQUIRY];
  // The second model's flatbed: the model folder of its device library
  // (letters, digits, '-', '_' only).
  char m_szFlatbedFolder[SIM_NAME];
  // What calibraterun answers (empty: "success").
  char m_szCalibrate[SIM_NAME];
  // ---- Colour dropouts ----
  // The getecdo groups of the scenario's "ecdo" lines in file order,
  // reported instead of the model's own (empty: the model's own).
  char m_szEcdo[SIM_ECDO];
  // The lamp warm-up calibratebegin reports, in seconds (0: none).
  int m_iCalibrateLampSeconds;
  // ---- Application texts ----
  // The last sortappconfig and appinput texts the driver passed on (getconfig
  // of either id reports it; the trace has every one).
  char m_szSortappconfig[SIM_APPTEXT];
  char m_szAppinput[SIM_APPTEXT];
  // Callbacks and the thread that raises them.
  SimCallback m_acallbacks[SIM_MAX_CALLBACKS];
  size_t m_sizetCallbacks;
  std::thread m_thread;
  std::condition_variable m_cv;
  bool m_blThreadStop;
  // Wakes the event thread where it waits on the scenario's watch (an
  // eventfd, -1: none; written with every change it looks for).
  int m_iEventWake = -1;
  bool m_blRaising;  // the thread is inside a driver procedure
  unsigned long long m_u64Raised;  // procedures called since the library was loaded
  // The windows the driver configured (windowadd, by id) and the order of
  // the last setwindoworder; the scenario's scan plan; the running scan.
  SimWindow m_awindowdefs[SIM_MAX_WINDOWS];
  size_t m_sizetWindowDefs;
  char m_aszOrder[SIM_MAX_WINDOWS][SIM_NAME];
  size_t m_sizetOrder;
  SimPlan m_plan;
  SimScan m_scan;
  // ---- Logs (sim_logs.cpp): the activity the scanner keeps (sessions,
  //      scans and failures), one line each, oldest first; cut when full.
  char m_szActivity[16384];
  size_t m_sizetActivity;
  // ---- The wire (sim_wire.cpp): the scenario's "transport" mode
  //      ("simulation", "usb", "net"; empty: tasks come straight in) and the
  //      network scanner's lock-out and lock-in ports.
  char m_szTransport[16];
  int m_aiTransportPorts[2];
  // ---- The scanner service (sim_service.cpp): the panel buttons it sent.
  char m_szPanel[65536];
};

SimState& SimGet();

// sim_entry.cpp: appends to the trace file (QVM_SIMSCANNER_TRACE) one
// exchange, ">>> task" and "<<< reply", or one procedure called,
// "!!! <number since loaded> <text>"; nothing without the variable.
void SimTrace(const char* a_szMark, const char* a_szText, const char* a_szReply);

// sim_scenario.cpp (lock held): reads the scenario file again when it
// changed; the word a rule gives for the command (null: none), using one of
// its answers; arms the events that wait for the command.
void SimScenarioRefresh(SimState& a_s);
// sim_scenariowatch.cpp (lock held): false only when nothing can have
// changed the scenario file since the last call; Unwatch ends the watch.
bool SimScenarioMayHaveChanged(SimState& a_s);
void SimScenarioUnwatch(SimState& a_s);
const char* SimScenarioWord(SimState& a_s, const char* a_szCommand);
void SimScenarioAnswered(SimState& a_s, const char* a_szCommand);
// Resets identity, meters and counters to the model's.
void SimResetIdentity(SimState& a_s);

// sim_events.cpp. Register (lock held) keeps a procedure: false when the
// table is full. Start/Stop the event thread (lock not held). Stop waits for
// a procedure being called, unless called from that thread itself.
bool SimCallbackRegister(SimState& a_s, const char* a_szName, unsigned long long a_u64Function,
                         unsigned long long a_u64User);
void SimEventsStart(SimState& a_s);
void SimEventsStop(SimState& a_s);
// Queues one event (lock held); false when the queue is full.
bool SimEventQueue(SimState& a_s, const SimEvent& a_event);
// Tells the event thread (lock held) that an event may be due or the
// scenario's watch changed.
void SimEventsWake(SimState& a_s);

// sim_commands.cpp: answers one task into the reply (lock held). The word
// answered is returned for the trace.
void SimAnswer(SimState& a_s, const char* a_szTask, const char* a_szCommand, peer::Reply& a_reply);

// sim_logs.cpp (lock held): the activity line of an answered command (a
// session, a scan or a failure word); and the log commands: getlog (the
// asked log written as a file and named in reportlog), getdebuglog,
// clearlog ("activity" empties the activity) and eolreset (meters and
// logs cleared). Files go to "simlogs" beside the scenario (or trace) file.
void SimLogActivity(SimState& a_s, const char* a_szCommand, const char* a_szWord);
void SimGetLog(SimState& a_s, const char* a_szTask, peer::Reply& a_reply);
void SimGetDebugLog(SimState& a_s, const char* a_szTask, peer::Reply& a_reply);
void SimClearLog(SimState& a_s, const char* a_szTask, peer::Reply& a_reply);
void SimEolReset(SimState& a_s, const char* a_szTask, peer::Reply& a_reply);

// sim_model.cpp: the texts that describe the SIMDUPLEX1 model.
void SimWriteInquiry(SimState& a_s, peer::Reply& a_reply);
void SimWriteConfig(SimState& a_s, peer::Reply& a_reply);
void SimWriteVersions(peer::Reply& a_reply, bool a_blUser);
void SimWriteEcdo(peer::Reply& a_reply);
void SimWriteInterfaceOpen(SimState& a_s, peer::Reply& a_reply);

// sim_entry.cpp: the lock the calling thread holds inside ScannerEntry
// (a handler that waits releases it through this).
std::unique_lock<std::mutex>& SimEntryLock();

// Whether a procedure of that name is registered (lock held).
bool SimCallbackRegistered(const SimState& a_s, const char* a_szName);

// sim_window.cpp (lock held): keeps a windowadd or a setwindoworder.
void SimWindowAdd(SimState& a_s, const char* a_szTask);
void SimWindowOrder(SimState& a_s, const char* a_szTask);

// sim_scan.cpp (lock held). Stop and End leave the page thread to be
// joined by SimScanJoin, which the entry calls without the lock.
void SimScanBegin(SimState& a_s, const char* a_szTask, peer::Reply& a_reply);
void SimScanOutput(SimState& a_s, peer::Reply& a_reply);
void SimScanImageEnd(SimState& a_s, const char* a_szTask, peer::Reply& a_reply);
void SimScanStop(SimState& a_s);
void SimScanEnd(SimState& a_s, peer::Reply& a_reply);
void SimScanHalt(SimState& a_s);
void SimScanJoin(SimState& a_s);  // lock not held
// The library is unloaded: the thread stopped and joined, every block file
// and the library's own block folder removed (lock not held).
void SimScanUnload(SimState& a_s);
// Removes the block files of the scan (lock held; no page thread runs):
// a_blDelivered those handed out too; a_blTemplates the reused pages too.
void SimScanFreeBlocks(SimState& a_s, bool a_blDelivered, bool a_blTemplates);

// sim_multifeed.cpp (lock held): whether the scanner settles a multifeed
// with the operator (multifeedresponse interactiveholdpaperatexit); the
// getoutput answer of a shown image or of the proposal (false for another
// output); the device manager's userinput.
bool SimMultifeedInteractive(SimState& a_s);
bool SimMultifeedOutput(SimState& a_s, const SimOutput& a_output, peer::Reply& a_reply);
void SimMultifeedUserInput(SimState& a_s, const char* a_szTask, peer::Reply& a_reply);
// sim_scan.cpp (lock held): the page thread may go on.
void SimScanWake(SimState& a_s);
// sim_commands.cpp (lock held): the value the driver set for a setting
// (null: none).
const char* SimSettingValue(SimState& a_s, const char* a_szName);

// sim_pagethread.cpp: the thread that makes a scan's pages ahead.
void SimPageThread(SimState* a_ps, unsigned int a_u32Generation);

// sim_wire.cpp: with a transport mode every task crosses the wire of a
// transport object made through driver.so (opened at "interfaceopen",
// closed after "interfaceclose"); the reply into a_pstrReply, false when
// the scanner could not be opened or a transfer failed. Called without the
// state lock. Inside says whether the calling thread answers a task that
// crossed (it then answers it directly); such an answer leaves the stop of
// the event thread to the wire (StopEventsLater), which stops it once it
// holds no lock of its own.
bool SimWireEntry(const char* a_szSerial, const char* a_szTask, const char* a_szCommand, const char* a_szMode,
                  const int* a_aiPorts, std::string* a_pstrReply);
bool SimWireInside();
void SimWireStopEventsLater();

// sim_service.cpp: whether the scanner service opened the library; calls a
// procedure as that caller expects it (the text, and for the service the
// device record too; lock not held); keeps and reports the panel buttons.
bool SimServiceCaller(const SimState& a_s);
void SimServiceRaise(bool a_blService, const char* a_szSerial, unsigned long long a_u64Function, char* a_szText);
void SimSetOcpButtons(SimState& a_s, const char* a_szTask, peer::Reply& a_reply);
void SimGetOcpButtons(SimState& a_s, const char* a_szTask, peer::Reply& a_reply);
// A registered pointer: 16 lower-case hexadecimal digits, or for the service
// also the "0x" form it prints pointers in (lock held).
bool SimServiceParsePtr(const SimState& a_s, const char* a_sz, unsigned long long* a_pu64);
