// drv_cdrvtwaindirect_tables.h: the bins of a TWAIN Direct source or pixel
// format, the standard attribute vocabulary with the setting each name
// stands for, and the order in which a configure action applies settings.
// Static data, written once; read by any thread.
#pragma once

#include "db_idbounds.h"

// Which part of the scanner and which colour class.
enum ETDBIN : int {
  TD_BIN_UNDEFINED = 0,
  TD_BIN_ANY_BITONAL = 1,
  TD_BIN_ANY_GRAY = 2,
  TD_BIN_ANY_COLOR = 3,
  TD_BIN_FEEDER_BITONAL = 4,
  TD_BIN_FEEDERFRONT_BITONAL = 5,
  TD_BIN_FEEDERREAR_BITONAL = 6,
  TD_BIN_FEEDER_GRAY = 7,
  TD_BIN_FEEDERFRONT_GRAY = 8,
  TD_BIN_FEEDERREAR_GRAY = 9,
  TD_BIN_FEEDER_COLOR = 10,
  TD_BIN_FEEDERFRONT_COLOR = 11,
  TD_BIN_FEEDERREAR_COLOR = 12,
  TD_BIN_FLATBED_BITONAL = 13,
  TD_BIN_FLATBED_GRAY = 14,
  TD_BIN_FLATBED_COLOR = 15,
};

// The bins of each colour class, as bits of 1 << ETDBIN.
constexpr int TD_BINMASK_BITONAL = 0x2072;
constexpr int TD_BINMASK_GRAYCOLOR = 0xDF8C;

// Sides and colour classes that compose a bin.
enum ETDSIDE : int { TD_SIDE_NONE = 0, TD_SIDE_ANY, TD_SIDE_FEEDER, TD_SIDE_FRONT, TD_SIDE_REAR, TD_SIDE_FLATBED };
enum ETDCLASS : int { TD_CLASS_BITONAL = 0, TD_CLASS_GRAY, TD_CLASS_COLOR };

// The bin of a side and class (TD_BIN_UNDEFINED for no side).
ETDBIN TdBinCompose(ETDSIDE a_etdside, ETDCLASS a_etdclass);
// The side of a bin (TD_SIDE_ANY for TD_BIN_UNDEFINED and any bin out of range).
ETDSIDE TdBinSide(int a_iBin);
// True for a bin of the bitonal class; false for gray, colour and none.
bool TdBinIsBitonal(int a_iBin);
bool TdBinIsGrayOrColor(int a_iBin);

// One standard attribute name and the setting it stands for (0: none).
struct TwainDirectLookup {
  const char* szName;
  int iEdbid;
};
// Row 0 "***UNDEFINED***", rows 1-37 the names, row 38 the end (empty name).
constexpr int TD_LOOKUP_ROWS = 39;
extern const TwainDirectLookup s_atwaindirectlookup[TD_LOOKUP_ROWS];
// The row whose name equals a_szName exactly (the end row excluded); null
// for none.
const TwainDirectLookup* TdLookupAttribute(const char* a_szName);

// One setting of the application order and how it is used: 2 and 3
// applied in row order, 1 never set by a task, 0 the closing rows.
struct TdCapabilityOrder {
  int iEdbid;
  int iFlag;
};
// A row for every id from 1 to DB_ID_MAX (the unused ones too), then the
// three closing rows; the build checks that every setting has its row.
constexpr int TD_ORDER_ROWS = DB_ID_MAX + 3;
extern const TdCapabilityOrder s_adbidcapabilityordering[TD_ORDER_ROWS];
// The first row of a_iEdbid in the order of application: its index
// (TD_ORDER_ROWS for an id without a row), and the row itself (null).
int TdOrderRank(int a_iEdbid);
const TdCapabilityOrder* TdOrderRow(int a_iEdbid);
