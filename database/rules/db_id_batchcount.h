// db_id_batchcount.h: the counters of image addressing and indexing whose
// rules are all the image-address rules': BATCHCOUNT (sheets per batch),
// INDEXINGDOCUMENT and INDEXINGSHEET (document and sheet counts).
#pragma once

#include "db_cdbrange.h"
#include "db_rules_ia.h"

class CBATCHCOUNT : public CDbIaRules<CDbRange> {
 public:
  ~CBATCHCOUNT() override {}
};
class CINDEXINGDOCUMENT : public CDbIaRules<CDbRange> {
 public:
  ~CINDEXINGDOCUMENT() override {}
};
class CINDEXINGSHEET : public CDbIaRules<CDbRange> {
 public:
  ~CINDEXINGSHEET() override {}
};
