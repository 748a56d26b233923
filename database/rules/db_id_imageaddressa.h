// db_id_imageaddressa.h: IMAGEADDRESS_A to IMAGEADDRESS_D, the field
// templates of the image address (A the fixed field), and
// IMAGEADDRESSSCANNER, the address the scanner reports. Their rules are the
// image-address rules'.
#pragma once

#include "db_cdbstring.h"
#include "db_rules_ia.h"

class CIMAGEADDRESSSCANNER : public CDbIaRules<CDbString> {
 public:
  ~CIMAGEADDRESSSCANNER() override {}
};

class CIMAGEADDRESS_A : public CDbIaRules<CDbString> {
 public:
  ~CIMAGEADDRESS_A() override {}
  // The image-address rules' check (every text without them).
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) override;
};
class CIMAGEADDRESS_B : public CIMAGEADDRESS_A {
 public:
  ~CIMAGEADDRESS_B() override {}
};
class CIMAGEADDRESS_C : public CIMAGEADDRESS_A {
 public:
  ~CIMAGEADDRESS_C() override {}
};
class CIMAGEADDRESS_D : public CIMAGEADDRESS_A {
 public:
  ~CIMAGEADDRESS_D() override {}
};
