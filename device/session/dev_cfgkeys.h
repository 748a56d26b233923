// dev_cfgkeys.h: the driver's own configuration keys, three sections numbered
// from 1001 beside the services' sections 1 to 5, named once here for every
// layer that reads them (the device layer and the driver). The driver hands
// the tables to the services at start; the configuration store reads and
// writes the keys like its own, by number or by section and key name, and
// its files may override them.
#pragma once

#include <algorithm>
#include <cstddef>

#include "os_coscfg_keys.h"

// Section, tag, key name and default of every key, in the order of the tag
// table (the order of the numbers, except that 1032 follows 1003; 1015 is
// not used). A new key is a line at the end with the next number; the tables
// below follow it.
#define DEV_CFGKEYS(X)                                                        \
  X(DSIDENTITY, 1001, FORCEUNITS, "ForceUnits", "")                           \
  X(DSIDENTITY, 1002, FORCEMETERSREAL, "ForceMetersReal", "0")                \
  X(DSIDENTITY, 1003, FORCEOPENTIMEOUT, "ForceOpenTimeout", "0")              \
  X(DSIDENTITY, 1032, FORCEHISTORYOFF, "ForceHistoryOff", "0")                \
  X(DSIDENTITY, 1004, FORCEGUIDELAY, "ForceGuiDelay", "0")                    \
  X(DSIDENTITY, 1005, FORCEPROFILERESETALL, "ForceProfileResetAll", "0")      \
  X(DSIDENTITY, 1006, FORCEGUIBOUNCE, "ForceGuiBounce", "2")                  \
  X(DSIDENTITY, 1007, FORCEGUIDEPOSTBOUNCE, "ForceGuidePostBounce", "2")      \
  X(DSIDENTITY, 1008, FORCEGUIMSGDELAY, "ForceGuiMsgDelay", "3")              \
  X(DSIDENTITY, 1009, FORCEINDICATORSWARMUP, "ForceIndicatorsWarmup", "2")    \
  X(DSIDENTITY, 1010, FORCEINDICATORS, "ForceIndicators", "2")                \
  X(DSIDENTITY, 1011, FORCETAPIRUSEIMAGEEND, "ForceTapirUseImageEnd", "1")    \
  X(DSIDENTITY, 1012, FORCEIMAGECACHESIZE200, "ForceImageCacheSize200", "0")  \
  X(DSIDENTITY, 1013, FORCEIMAGECACHESIZE300, "ForceImageCacheSize300", "0")  \
  X(DSIDENTITY, 1014, FORCEINDICATORSWARMUPNOFIX, "ForceIndicatorsWarmupNoFix", "0") \
  X(DSIDENTITY, 1016, FORCEDRIVERASSISTANTBOUNCE, "ForceDriverAssistantBounce", "2") \
  X(DSIDENTITY, 1017, FORCESCANPANEL, "ForceScanpanel", "")                   \
  X(DSIDENTITY, 1018, FORCEGUIDEPOST, "ForceGuidepost", "")                   \
  X(DSIDENTITY, 1019, FORCESHOWDRIVERASSISTANT, "ForceShowDriverAssistant", "1") \
  X(DSIDENTITY, 1020, FORCEREMOVEBW, "ForceRemoveBw", "0")                    \
  X(DSIDENTITY, 1021, FORCEUIRESOURCEBEGINEND, "ForceUiResourceBeginEnd", "1") \
  X(DSIDENTITY, 1022, FORCESETALWAYSSETS, "ForceSetAlwaysSets", "0")          \
  X(DSIDENTITY, 1023, FORCEPATCHCODEDETECTIONENABLED, "ForcePatchCodeDetectionEnabled", "1") \
  X(DSIDENTITY, 1024, FORCETWAINDIRECTPACKJSON, "ForceTwainDirectPackJson", "1") \
  X(DSIDENTITY, 1025, FORCEUSENOTAVAILABLE, "ForceUseNotAvailable", "1")      \
  X(DSIDENTITY, 1026, FORCESHEETCOUNT, "ForceSheetCount", "-1")               \
  X(DSIDENTITY, 1027, FORCEIMAGECOUNT, "ForceImageCount", "-1")               \
  X(DSIDENTITY, 1028, FORCEIMAGEENDBLANKTAPIRIMAGES, "ForceImageEndBlankTapirImages", "0") \
  X(DSIDENTITY, 1029, FORCERUNFCCACHE, "ForceRunFcCache", "1")                \
  X(DSIDENTITY, 1030, FORCEENABLECOPYSIDESDIFFERENT, "ForceEnableCopySidesDifferent", "1") \
  X(DSIDENTITY, 1031, FORCEFBAFTERADF, "ForceFbAfterAdf", "2")                \
  X(DSIDENTITY, 1033, FORCEUPDATESCANNERONOPEN, "ForceUpdateScannerOnOpen", "0") \
  X(DSIDENTITY, 1034, FORCEPROFILECONFIG, "ForceProfileConfig", "0")          \
  X(DSIDENTITY, 1035, FORCEDZLOGTIMEOUTSECONDS, "ForceDzlogTimeoutSeconds", "90") \
  X(DSIDENTITY, 1036, FORCEDZLOGUSEMSINFO32, "ForceDzlogUseMsinfo32", "0")    \
  X(DSIDENTITY, 1037, FORCESLEEVEDOCUMENTFIX, "ForceSleeveDocumentFix", "0")  \
  X(IMAGES, 1038, DEVSAVE, "devsave", "false")                                \
  X(IMAGES, 1039, APPSAVE, "appsave", "false")                                \
  X(ENCRYPTIONPROFILES, 1040, PFXFILE, "PfxFile", "")                         \
  X(ENCRYPTIONPROFILES, 1041, PFXPASSWORD, "PfxPassword", "")                 \
  X(ENCRYPTIONPROFILES, 1042, ENCRYPTIONPROFILE00, "EncryptionProfile00", "") \
  X(ENCRYPTIONPROFILES, 1043, ENCRYPTIONPROFILE01, "EncryptionProfile01", "") \
  X(ENCRYPTIONPROFILES, 1044, ENCRYPTIONPROFILE02, "EncryptionProfile02", "") \
  X(ENCRYPTIONPROFILES, 1045, ENCRYPTIONPROFILE03, "EncryptionProfile03", "")

enum EDEVCFGSECTION : unsigned int {
  DEV_CFGSECTION_DSIDENTITY = 1001,
  DEV_CFGSECTION_IMAGES = 1002,
  DEV_CFGSECTION_ENCRYPTIONPROFILES = 1003,
};

#define DEV_CFGKEYS_ENUM(section, number, name, text, value) DEV_CFGTAG_##name = number,
enum EDEVCFGTAG : unsigned int { DEV_CFGKEYS(DEV_CFGKEYS_ENUM) };
#undef DEV_CFGKEYS_ENUM

// The three tables handed to the configuration store: the section and tag
// lists (each ended by a row with no name and the number 1000) and the
// values, indexed [section - 1000][tag - 1000], as wide as the highest key
// number of DEV_CFGKEYS asks.
#define DEV_CFGKEYS_NUMBER(section, number, name, text, value) (number),
constexpr unsigned int DEV_CFG_SECTIONS = 4;
constexpr unsigned int DEV_CFG_TAGS = std::max({DEV_CFGKEYS(DEV_CFGKEYS_NUMBER)}) + 1 - OS_CFG_LOCALBASE;
#undef DEV_CFGKEYS_NUMBER
extern const OsCfgLookup s_oscfglookuplocalSection[];
extern const OsCfgLookup s_oscfglookuplocalTag[];
extern const char* s_oscfglookupLocal[DEV_CFG_SECTIONS][DEV_CFG_TAGS];

// Writes every key's default into the value table (entries no key uses stay
// null). Not locked: called before the services start or while a host opens
// an entry point.
void DevCfgKeysSetDefaults();
// Formats the services-arguments block naming the three tables; false when
// it does not fit the buffer (logged by the bounded formatter).
bool DevCfgKeysArguments(char* a_szArguments, size_t a_sizetArguments);
