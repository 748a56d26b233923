// db_settingclasses.h: one class per setting (C + its name), each over the
// container the catalogue gives it. A class whose setting has rules of its
// own gets its own header and source; until then it is its container's
// behaviour and nothing else.
#pragma once

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"

// The container class of each catalogue container word.
typedef CDbEnum CDbContainerENUM;
typedef CDbRange CDbContainerRANGE;
typedef CDbString CDbContainerSTRING;

#define DB_CATALOGUE_SETTING(NAME, ID, CONTAINER, SCOPE)      \
  class C##NAME : public CDbContainer##CONTAINER {            \
   public:                                                    \
    C##NAME() : CDbContainer##CONTAINER() {}                  \
    ~C##NAME() override {}                                    \
  };
#include "db_catalogue.h"
#undef DB_CATALOGUE_SETTING
