// dev_creportconfig_children.h: the children of <reportconfig> in template
// order, one row each, as dev_reportstore.h describes; the meters are the
// rows of <reportmeter>. The word lists are defined in dev_creportconfig.cpp;
// rows that store no setting carry id 0 and no words.
#pragma once

#include "dev_creportmeter_children.h"

// Lists the children of <reportconfig> as an X-macro: whoever expands it passes a macro X, which
// receives the handler suffix, the element name, the storing kind, the database id and the word
// list of each row. The ENUM kinds need a word list to turn a word into a value, while number and
// text rows pass nullptr. The list names are resolved where the macro is expanded, so they must be
// in scope there if X uses that argument. The meter rows are spliced in at their template
// position. <printer> feeds DB_ID_PRINTERENABLED, while <printerenabled> is IGNORED. Every line
// but the last needs its trailing backslash, and a line comment between rows would swallow the
// following row.
#define DEV_REPORTCONFIG_CHILDREN(X)                                                              \
  X(Vendor, "vendor", IGNORED, 0, nullptr)                                                          \
  X(Model, "model", MODEL, 0, nullptr)                                                              \
  X(Wire, "wire", WIRE, 0, nullptr)                                                                 \
  X(Serialnumber, "serialnumber", SERIALNUMBER, 0, nullptr)                                         \
  X(Adfautostart, "adfautostart", ENUM, DB_ID_TRANSPORTAUTOSTART, s_awordFalseTrue)                 \
  X(Adfhandling, "adfhandling", ENUM, DB_ID_FEEDERMODE, s_awordAdfHandling)                         \
  X(Adftimeout, "adftimeout", NUMBER, DB_ID_TRANSPORTTIMEOUT, nullptr)                              \
  X(Adftimeoutresponse, "adftimeoutresponse", ENUM, DB_ID_TRANSPORTTIMEOUTRESPONSE, s_awordAdfTimeoutResponse) \
  X(Background, "background", ENUM, DB_ID_BACKGROUND, s_awordBackground)                           \
  X(Iascanner, "iascanner", TEXT, DB_ID_IMAGEADDRESSSCANNER, nullptr)                               \
  X(Imagecount, "imagecount", NUMBER, DB_ID_XFERCOUNT, nullptr)                                     \
  X(Indexingdocument, "indexingdocument", NUMBERIFPRESENT, DB_ID_INDEXINGDOCUMENT, nullptr)         \
  X(Indexingprintonpatch, "indexingprintonpatch", ENUMIFPRESENT, DB_ID_INDEXINGPRINTONPATCH, s_awordFalseTrue) \
  X(Indexingsheet, "indexingsheet", NUMBERIFPRESENT, DB_ID_INDEXINGSHEET, nullptr)                  \
  X(IntelligentDocumentProtection, "intelligentdocumentprotection", ENUM, DB_ID_INTELLIGENTDOCUMENTPROTECTION, s_awordProtection) \
  X(Lowpowermodetimeout, "lowpowermodetimeout", NUMBER, DB_ID_ENERGYSTAR, nullptr)                  \
  X(Magnificationfrontx, "magnificationfrontx", FORCEDNUMBER, DB_ID_MAGNIFICATIONFRONTX, nullptr)   \
  X(Magnificationfronty, "magnificationfronty", FORCEDNUMBER, DB_ID_MAGNIFICATIONFRONTY, nullptr)   \
  X(Magnificationrearx, "magnificationrearx", FORCEDNUMBER, DB_ID_MAGNIFICATIONREARX, nullptr)      \
  X(Magnificationreary, "magnificationreary", FORCEDNUMBER, DB_ID_MAGNIFICATIONREARY, nullptr)      \
  DEV_REPORTMETER_CHILDREN(X)                                                                        \
  X(Multifeedlength, "multifeedlength", NUMBER, DB_ID_PAGESIZELIMIT, nullptr)                       \
  X(Multifeedresponse, "multifeedresponse", ENUM, DB_ID_MULTIFEEDRESPONSE, s_awordMultifeedResponse) \
  X(Multifeedsound, "multifeedsound", TEXT, DB_ID_MULTIFEEDSOUND, nullptr)                          \
  X(Multifeeduddssensitivity, "multifeeduddssensitivity", ENUM, DB_ID_ULTRASONICSENSITIVITY, s_awordSensitivity) \
  X(Paperdetectable, "paperdetectable", IGNORED, 0, nullptr)                                        \
  X(Paperdetected, "paperdetected", FEEDERLOADED, DB_ID_FEEDERLOADED, s_awordFalseTrue)             \
  X(Paperjamresponse, "paperjamresponse", ENUM, DB_ID_PAPERJAMRESPONSE, s_awordPaperjamResponse)    \
  X(Papersource, "papersource", ENUM, DB_ID_PAPERSOURCE, s_awordPapersource)                        \
  X(Patchtogglemode, "patchtogglemode", ENUM, DB_ID_TOGGLEPATCH, s_awordToggleMode)                 \
  X(Patchtoggleoutputfront, "patchtoggleoutputfront", IGNORED, 0, nullptr)                          \
  X(Patchtoggleoutputrear, "patchtoggleoutputrear", IGNORED, 0, nullptr)                            \
  X(Patchtype10, "patchtype10", ENUM, DB_ID_PATCHTYPE10, s_awordPatchType)                          \
  X(Patchtype11, "patchtype11", ENUM, DB_ID_PATCHTYPE11, s_awordPatchType)                          \
  X(Patchtype12, "patchtype12", ENUM, DB_ID_PATCHTYPE12, s_awordPatchType)                          \
  X(Patchtype13, "patchtype13", ENUM, DB_ID_PATCHTYPE13, s_awordPatchType)                          \
  X(Patchtype14, "patchtype14", ENUM, DB_ID_PATCHTYPE14, s_awordPatchType)                          \
  X(Patchtype15, "patchtype15", ENUM, DB_ID_PATCHTYPE15, s_awordPatchType)                          \
  X(Powerofftimeout, "powerofftimeout", NUMBER, DB_ID_POWEROFFTIMEOUT, nullptr)                     \
  X(Powerofftimeoutenabled, "powerofftimeoutenabled", ENUM, DB_ID_POWEROFFTIMEOUTENABLED, s_awordFalseTrue) \
  X(Printer, "printer", ENUM, DB_ID_PRINTERENABLED, s_awordFalseTrue)                               \
  X(Printerenabled, "printerenabled", IGNORED, 0, nullptr)                                          \
  X(Printerdatedelimiter, "printerdatedelimiter", ENUM, DB_ID_PRINTERDATEDELIMITER, s_awordDateDelimiter) \
  X(Printerdateformat, "printerdateformat", ENUM, DB_ID_PRINTERDATEFORMAT, s_awordDateFormat)       \
  X(Printerfont, "printerfont", ENUM, DB_ID_PRINTERFONT, s_awordFont)                               \
  X(Printerfontresize, "printerfontresize", NUMBER, DB_ID_PRINTERFONTRESIZE, nullptr)               \
  X(Printerindex, "printerindex", NUMBER, DB_ID_PRINTERINDEX, nullptr)                              \
  X(Printerindexdigits, "printerindexdigits", NUMBER, DB_ID_PRINTERINDEXDIGITS, nullptr)            \
  X(Printerindexformat, "printerindexformat", ENUM, DB_ID_PRINTERINDEXFORMAT, s_awordIndexFormat)   \
  X(Printerindexincrement, "printerindexincrement", ENUM, DB_ID_PRINTERINDEXINCREMENT, s_awordIndexIncrement) \
  X(Printerindexreset, "printerindexreset", ENUM, DB_ID_PRINTERINDEXRESET, s_awordIndexReset)       \
  X(Printerindexresetvalue, "printerindexresetvalue", NUMBER, DB_ID_PRINTERINDEXRESETVALUE, nullptr) \
  X(Printerposition, "printerposition", NUMBER, DB_ID_PRINTERPOSITION, nullptr)                     \
  X(Printertimeformat, "printertimeformat", ENUM, DB_ID_PRINTERTIMEFORMAT, s_awordTimeFormat)       \
  X(Printerwritesequence1, "printerwritesequence1", TEXT, DB_ID_PRINTERWRITESEQUENCESTRING, nullptr) \
  X(Printerwritesequencemessage1, "printerwritesequencemessage1", TEXT, DB_ID_PRINTERWRITESEQUENCEMESSAGE1, nullptr) \
  X(Printertest, "printertest", ENUM, DB_ID_PRINTERTEST, s_awordFalseTrue)                          \
  X(Printonimagefront, "printonimagefront", ENUM, DB_ID_PRINTONIMAGEFRONT, s_awordFalseTrue)        \
  X(Printonimagepositionx, "printonimagepositionx", NUMBER, DB_ID_PRINTONIMAGEPOSITIONX, nullptr)   \
  X(Printonimagepositiony, "printonimagepositiony", NUMBER, DB_ID_PRINTONIMAGEPOSITIONY, nullptr)   \
  X(Printonimagerear, "printonimagerear", ENUM, DB_ID_PRINTONIMAGEREAR, s_awordFalseTrue)           \
  X(Countonlymode, "countonlymode", ENUM, DB_ID_COUNTONLYMODE, s_awordFalseTrue)                    \
  X(Simulation, "simulation", IGNORED, 0, nullptr)                                                  \
  X(Timedate, "timedate", FORCEDTEXT, DB_ID_TIMEDATE, nullptr)                                      \
  X(Timedateutc, "timedateutc", FORCEDTEXT, DB_ID_TIMEDATEUTC, nullptr)
