// os_cosusbprobe_steps.h: the state and steps the three probes share
// (private to os/discovery): the walk state of COsUsbProbeBase, the
// simulation options and the simulated device, the order of flatbed and
// scanner records with the choice of the selected device, and the
// serial-number range.
#pragma once

#include <cstddef>

#include "os_cosusb_types.h"

// Records each probe list holds at most.
constexpr int kOsUsbProbeRecords = 128;

class COpenUsb;

// What every probe keeps for the walks of COsUsbProbeBase: its two lists
// (kOsUsbProbeRecords records each; null while it has none), the selected
// device, the simulation choice, the cursors and the OpenUSB binding.
struct OsUsbProbeWalk {
  OsUsbInfo* afound;            // GetFirst/GetNext, GetFirstOnline/GetNextOnline
  OsUsbInfo* aregistered;       // GetFirstFilter/GetNextFilter
  OsUsbInfo selected;
  char szSimulationModel[64];   // "*" the default model
  bool blSimulation;
  int iCursor;
  int iCursorFilter;
  int iCursorOnline;
  bool blFirst;
  COpenUsb* posopenusb;
};

// The pause between the tries of the list probes (and before a pnp.list
// poll); tests replace it to move a clock of their own.
extern void (*g_pfnOsUsbProbeSleep)(int a_iMilliseconds);

// What a probe's found record carries: no serial number of its own
// ("0000000000000000"), USB 2.0, revision 0, connected, probe state 2.
void OsUsbProbeStamp(OsUsbInfo* a_p);

// Reads the options: "<simulation>true</simulation>" takes the <mdl> text
// as the model, "<simulation>once</simulation>" the model "*" (the default
// record); either sets *a_pblSimulation, which nothing here clears. The
// model is emptied first.
void OsUsbProbeReadOptions(const char* a_szOptions, char* a_szModel, size_t a_sizetModel, bool* a_pblSimulation);

// The registered record a simulation stands for: "*" the first marked
// simdefault (else the first); a name the first USB record of that model
// (else that default), logged; null for an empty model or list.
const OsUsbInfo* OsUsbProbeSimulationChoice(OsUsbInfo* a_aregistered, int a_iRegistered, const char* a_szModel);

// The simulated device: the choice copied into the first found slot and
// stamped (no device file, serial "0000000000000000", USB 2.0, connected,
// found), selected, one found. 0; 6 (OS_STS_NOTFOUND) with nothing registered.
EOSSTS OsUsbProbeSimulate(OsUsbInfo* a_aregistered, int a_iRegistered, const char* a_szModel, OsUsbInfo* a_afound,
                          int* a_piFound, OsUsbInfo* a_pselected);

// A flatbed record directly before a scanner's goes after it, until none
// does; then the first "models" record is copied to *a_pselected. False when
// there is none.
bool OsUsbProbeOrderAndSelect(OsUsbInfo* a_afound, int a_iFound, OsUsbInfo* a_pselected);

// True when the serial number lies within the limits that are set (compared
// as atoi reads them); an empty serial passes. A rejection is logged with
// the record's ids and its value kept in *a_piValue.
bool OsUsbProbeSerialInRange(const char* a_szMinimum, const char* a_szMaximum, const char* a_szSerial,
                             uint32_t a_u32Vid, uint32_t a_u32Pid, int* a_piValue);

// A number of the configuration (section 1); 0 without a store or value.
long OsUsbProbeCfgNumber(unsigned a_uTag);
