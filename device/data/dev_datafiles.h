// dev_datafiles.h: the small device data files kept per scanner model and
// serial number (accumulators.xml, metrics.txt) and the names that place
// them. Plain functions over text; no lock of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dev_types.h"

class CDatabase;

// The setaccumulators record: a serial number and three counts, each with a
// flag telling it was given.
struct DevDataSetAccumulators {
  char szSerialnumber[128];
  bool blMultifeed;
  int32_t iMultifeed;
  bool blPaperjam;
  int32_t iPaperjam;
  bool blOthererror;
  int32_t iOthererror;
};

// The three error counts of a scanner.
struct DevDataAccumulators {
  int64_t i64Multifeed;
  int64_t i64Paperjam;
  int64_t i64Othererror;
};

// True for a serial number that may name a folder or a file: 1 to 127
// letters, digits, '-' or '_'.
bool DevDataSerialNumberIsSafe(const char* a_szSerialnumber);

// The accumulators text, exactly the file's bytes (no line end at the end).
// The length written, or -1 when the buffer is too small.
int DevDataAccumulatorsText(const DevDataAccumulators* a_paccumulators, char* a_szOut, size_t a_sizetOut);
// Reads the counts of an accumulators text: each element found by name, its
// content read as atoi reads it; a missing element counts 0. A null text
// gives three zeros.
void DevDataAccumulatorsRead(const char* a_szText, DevDataAccumulators* a_paccumulators);

// The metrics text of a scan's sheet and image counts; length or -1.
int DevDataMetricsText(unsigned a_uSheets, unsigned a_uImages, char* a_szOut, size_t a_sizetOut);
// Replaces LogDirectory/metrics.txt with the metrics text (written to a
// temporary name and renamed). False (logged) without a log folder or when
// the write failed.
bool DevDataWriteMetrics(unsigned a_uSheets, unsigned a_uImages);

// The model folder name of a firmware: for the flatbed (2) the model
// configuration string "modeldirectoryflatbed" when the database has it,
// else the key ModelDirectoryReal (the folder above "lib" when the key names
// the lib folder). False when there is none or it is no plain folder name.
bool DevDataModelDir(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase, char* a_szOut, size_t a_sizetOut);
// The serial number of the firmware's scanner as the model configuration
// lists it ("" when none).
const char* DevDataConfigSerialNumber(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase);
// The model name of the firmware's scanner as the model configuration holds
// it ("" when none).
const char* DevDataConfigModel(EDBID_FIRMWARE a_edbidfirmware, CDatabase* a_pdatabase);
