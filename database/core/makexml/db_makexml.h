// db_makexml.h: what the device-configuration builders share with their
// tests beyond the database's public face: the check of a sorter text
// against the task it must fit in.
#pragma once

#include "db_types.h"

class COsXmlTask;

// Builds a task holding a_szText unchanged: DB_STS_SUCCESS, or
// DB_STS_REFUSED (logged with the
// feature's name) when the text would not fit whole into the task.
EOSSTS DbXmlPassThroughTask(COsXmlTask* a_posxmltask, const char* a_szText, const char* a_szFeature);
