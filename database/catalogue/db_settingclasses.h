// db_settingclasses.h: one class per setting (C + its name), each over the
// container the catalogue gives it. A class whose setting has rules of its
// own gets its own header and source; until then it is its container's
// behaviour and nothing else.
#pragma once

#include "db_catalogue.h"
#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"

#define DB_SETTING_CLASS(NAME, ID, CONTAINER, SCOPE) \
  class C##NAME : public CONTAINER {                 \
   public:                                           \
    C##NAME() : CONTAINER() {}                       \
    ~C##NAME() override {}                           \
  };
DB_CATALOGUE(DB_SETTING_CLASS)
#undef DB_SETTING_CLASS
