// db_id_batchcountenabled.h: the switches and choices of image addressing
// whose rules are all the image-address rules': batch counting, the batch
// end function, the address template and printing on patch sheets.
#pragma once

#include "db_cdbenum.h"
#include "db_rules_ia.h"

class CBATCHCOUNTENABLED : public CDbIaRules<CDbEnum> {
 public:
  ~CBATCHCOUNTENABLED() override {}
};
class CBATCHENDFUNCTION : public CDbIaRules<CDbEnum> {
 public:
  ~CBATCHENDFUNCTION() override {}
};
class CIMAGEADDRESSTEMPLATES : public CDbIaRules<CDbEnum> {
 public:
  ~CIMAGEADDRESSTEMPLATES() override {}
};
class CINDEXINGPRINTONPATCH : public CDbIaRules<CDbEnum> {
 public:
  ~CINDEXINGPRINTONPATCH() override {}
};
