// dev_dbstates.h: the database-wide states (EDBSTATE) that the device layer
// reads or sets beyond those the database names itself; private to device/.
#pragma once

#include "db_types.h"

constexpr EDBSTATE DEV_DBSTATE_DIAGNOSTIC = (EDBSTATE)7;      // a diagnostic session is active
constexpr EDBSTATE DEV_DBSTATE_CONFIGONLY = (EDBSTATE)8;      // the transfer sends setconfig only
constexpr EDBSTATE DEV_DBSTATE_UISET = (EDBSTATE)11;          // the UI program sets a value
constexpr EDBSTATE DEV_DBSTATE_ECDOLEARN = (EDBSTATE)12;      // custom colour-dropout learning
constexpr EDBSTATE DEV_DBSTATE_UIREPORT = (EDBSTATE)14;       // values are reported to the UI program
constexpr EDBSTATE DEV_DBSTATE_TRANSFER = (EDBSTATE)16;       // the settings are sent to the device
