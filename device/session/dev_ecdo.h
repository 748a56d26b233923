// dev_ecdo.h: one colour-dropout entry as the device reports it, and the
// sizes of the lists that GetEcdo parses into; private to device/.
#pragma once

#include <cstdint>

constexpr int DEV_ECDO_NAMESIZE = 255;
constexpr int DEV_ECDO_TEXTSIZE = 1024;
constexpr int DEV_ECDO_ALGORITHMSIZE = 64;
// A parse list has one entry more than it ever fills, so a full list is
// still ended by an empty name.
constexpr int DEV_ECDO_PARSEENTRIES = 64;
constexpr int DEV_ECDOCUSTOM_PARSEENTRIES = 11;
// Parsing stops once either list holds this many entries.
constexpr int DEV_ECDO_PARSEMAX = 62;
constexpr int DEV_ECDOCUSTOM_PARSEMAX = 9;

// A list ends at the first entry whose name is empty.
struct DevEcdoEntry {
  int32_t i32Value;
  char szName[DEV_ECDO_NAMESIZE];
  char szName2[DEV_ECDO_NAMESIZE];
  char szText[DEV_ECDO_TEXTSIZE];
  char szAlgorithm[DEV_ECDO_ALGORITHMSIZE];
};
