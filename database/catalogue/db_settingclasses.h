// db_settingclasses.h: one class per setting (C + its name), each over the
// container the catalogue gives it. A class whose setting has rules of its
// own comes from its header in database/rules/ (db_classes.h includes it);
// every other class is its container's behaviour and nothing else.
#pragma once

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"

// The container class of each catalogue container word.
typedef CDbEnum CDbContainerENUM;
typedef CDbRange CDbContainerRANGE;
typedef CDbString CDbContainerSTRING;

#define DB_TRIVIAL_CLASS(NAME, CONTAINER)          \
  class C##NAME : public CDbContainer##CONTAINER { \
   public:                                         \
    ~C##NAME() override {}                         \
  };
#include "db_classes.h"
#undef DB_TRIVIAL_CLASS
