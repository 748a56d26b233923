// db_id_stampborder.h: the digital stamp's on/off and choice settings that
// only the model's "stamp" key decides: STAMPBORDER, STAMPFIRSTPAGEONLY,
// STAMPGRAPHIC, STAMPORIENTATION and STAMPTEXT.
#pragma once

#include "db_cdbenum.h"

class CSTAMPBORDER : public CDbEnum {
 public:
  ~CSTAMPBORDER() override {}
  // Access 0 without the "stamp" key; the built-in list otherwise (no base
  // rules).
  EOSSTS FixDefault() override;
};

class CSTAMPFIRSTPAGEONLY : public CSTAMPBORDER {
 public:
  ~CSTAMPFIRSTPAGEONLY() override {}
};
class CSTAMPGRAPHIC : public CSTAMPBORDER {
 public:
  ~CSTAMPGRAPHIC() override {}
};
class CSTAMPORIENTATION : public CSTAMPBORDER {
 public:
  ~CSTAMPORIENTATION() override {}
};
class CSTAMPTEXT : public CSTAMPBORDER {
 public:
  ~CSTAMPTEXT() override {}
};
