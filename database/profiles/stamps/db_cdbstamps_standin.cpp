// db_cdbstamps_standin.cpp: the stamp graphics handle without an
// implementation. The stamps are not part of this library yet, so the
// handle never gets one and every operation answers as a handle whose
// implementation is missing.
#include "db_cdbstamps.h"

#include "os_coslog.h"

// Logs the missing implementation and answers ret.
#define STAMPS_IMPL(ret)                                                      \
  do {                                                                           \
    OSSTATEMISSING(m_pdbstampsimpl, OS_LOG_ASSERT, "m_pdbstampsimpl is null"); \
    return ret;                                                                  \
  } while (0)

CDbStamps::CDbStamps(CDatabase*) : m_pdbstampsimpl(nullptr) {}
CDbStamps::~CDbStamps() = default;

int CDbStamps::IsStampGraphicSizeValid(const char*) { STAMPS_IMPL(0); }
EOSSTS CDbStamps::StampGraphicAdd(const char*) { STAMPS_IMPL(OS_STS_FAIL); }
EOSSTS CDbStamps::StampGraphicDelete(const char*) { STAMPS_IMPL(OS_STS_FAIL); }
bool CDbStamps::StampGraphicRestore(bool, bool, bool) { STAMPS_IMPL(false); }
