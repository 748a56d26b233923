// db_devicesimulation.h: the device simulation record the database keeps
// twice: the simulation the driver asks the device library for, and the one
// a simulated device offers in its interface-open report; and the debug
// record of the caller's logging and image-saving wishes. Every text is
// zero-terminated in a fixed array; a list ends at its first empty entry.
#pragma once

#include <cstdint>

constexpr int DB_SIMULATION_MODESIZE = 64;
constexpr int DB_SIMULATION_NAMESIZE = 255;
constexpr int DB_SIMULATION_MODELS = 32;
constexpr int DB_SIMULATION_FLATBEDS = 8;
constexpr int DB_SIMULATION_FLAGS = 32;
constexpr int DB_SIMULATION_FLAGTEXTSIZE = 1024;

struct DbSimulationFlag {
  char szId[DB_SIMULATION_NAMESIZE];
  char szValue[DB_SIMULATION_NAMESIZE];
  char szText[DB_SIMULATION_FLAGTEXTSIZE];
};

struct DbDeviceSimulation {
  char szSimulation[DB_SIMULATION_MODESIZE];
  char aszModel[DB_SIMULATION_MODELS][DB_SIMULATION_NAMESIZE];
  char aszFlatbed[DB_SIMULATION_FLATBEDS][DB_SIMULATION_NAMESIZE];
  char szFlatbedIntegrated[DB_SIMULATION_NAMESIZE];
  unsigned char auchModelSelected[DB_SIMULATION_MODELS];
  DbSimulationFlag adbsimulationflag[DB_SIMULATION_FLAGS];
};

constexpr int DB_DEBUG_TEXTSIZE = 64;

// What the caller asked of logging and of keeping images at interface open.
struct DbDebug {
  char szLogging[DB_DEBUG_TEXTSIZE];
  int32_t lLogginglevel;
  char szImagesfromscanner[DB_DEBUG_TEXTSIZE];
  char szImagestoapp[DB_DEBUG_TEXTSIZE];
};
