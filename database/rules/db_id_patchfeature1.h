// db_id_patchfeature1.h: the patch types the scanner reports (1, 4, 6 and
// the level patches 2 and 3), the patch heads 1 to 4 and the patch
// transfer, sent as detected only while patch detection is on. Their rules
// are the image-address rules'.
#pragma once

#include "db_cdbenum.h"
#include "db_rules_ia.h"

class CPATCHFEATURE1 : public CDbIaRules<CDbEnum> {
 public:
  ~CPATCHFEATURE1() override {}
  // The image-address rules' element (nothing without them).
  EOSSTS MakeXml(long a_lValue, EDBDEVICEDATA a_edbdevicedata) override;
};
class CPATCHFEATURE4 : public CPATCHFEATURE1 {
 public:
  ~CPATCHFEATURE4() override {}
};
class CPATCHFEATURE6 : public CPATCHFEATURE1 {
 public:
  ~CPATCHFEATURE6() override {}
};
class CPATCHLEVEL2 : public CPATCHFEATURE1 {
 public:
  ~CPATCHLEVEL2() override {}
};
class CPATCHLEVEL3 : public CPATCHFEATURE1 {
 public:
  ~CPATCHLEVEL3() override {}
};

class CPATCHHEAD1 : public CPATCHFEATURE1 {
 public:
  ~CPATCHHEAD1() override {}
  // The image-address rules' check (every value without them).
  EOSSTS Validate(EDBID_WINDOW a_edbidwindow, int a_iValue) override;
};
class CPATCHHEAD2 : public CPATCHHEAD1 {
 public:
  ~CPATCHHEAD2() override {}
};
class CPATCHHEAD3 : public CPATCHHEAD1 {
 public:
  ~CPATCHHEAD3() override {}
};
class CPATCHHEAD4 : public CPATCHHEAD1 {
 public:
  ~CPATCHHEAD4() override {}
};

class CPATCHTRANSFER : public CPATCHFEATURE1 {
 public:
  ~CPATCHTRANSFER() override {}
  // The base default with image-address rules, else access 0.
  EOSSTS FixDefault() override;
};
