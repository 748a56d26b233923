// dev_creportmeter_children.h: the usage meters, the children of
// <reportmeter> in template order, one row each as dev_reportstore.h
// describes. <reportconfig> reports the same meters, stored the same way.
#pragma once

#define DEV_REPORTMETER_CHILDREN(X)                                            \
  X(Meterfirstscan, "meterfirstscan", FIRSTSCANMETER, DB_ID_METERFIRSTSCAN, nullptr) \
  X(Meterlampfront, "meterlampfront", FORCEDNUMBER, DB_ID_METERLAMPFRONT, nullptr) \
  X(Meterlamprear, "meterlamprear", FORCEDNUMBER, DB_ID_METERLAMPREAR, nullptr)    \
  X(Meterpagecount, "meterpagecount", FORCEDNUMBER, DB_ID_METERPAGECOUNT, nullptr) \
  X(Meterpower, "meterpower", FORCEDNUMBER, DB_ID_METERPOWER, nullptr)             \
  X(Meterrearexit, "meterrearexit", FORCEDNUMBER, DB_ID_METERREAREXIT, nullptr)    \
  X(Metertransport, "metertransport", FORCEDNUMBER, DB_ID_METERTRANSPORT, nullptr) \
  X(Metertray, "metertray", FORCEDNUMBER, DB_ID_METERTRAY, nullptr)
