// db_id_imagefilter.cpp: the rules of IMAGEFILTER.
#include "db_id_imagefilter.h"

#include "db_id_halftones.h"

EOSSTS CIMAGEFILTER::FixAccess() { return FixAccessByHalftones(this); }

EOSSTS CIMAGEFILTER::FixCurrent() { return FixCurrentByHalftones(this); }
