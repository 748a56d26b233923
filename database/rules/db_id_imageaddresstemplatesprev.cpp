// db_id_imageaddresstemplatesprev.cpp: the rules of
// IMAGEADDRESSTEMPLATES_PREV.
#include "db_id_imageaddresstemplatesprev.h"

#include "db_rules_ia.h"

EOSSTS CIMAGEADDRESSTEMPLATES_PREV::FixCurrent() { return DbRuleIaFixCurrent(this); }
