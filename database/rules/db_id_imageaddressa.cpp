// db_id_imageaddressa.cpp: the rules of the image-address field templates.
#include "db_id_imageaddressa.h"

EOSSTS CIMAGEADDRESS_A::Validate(EDBID_WINDOW a_edbidwindow, const char* a_szText) {
  return DbRuleIaValidate(this, a_edbidwindow, a_szText);
}
