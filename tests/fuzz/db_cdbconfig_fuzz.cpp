// Fuzz target: the model configuration readers. The input is a DBCONFIG text
// and a report-inquiry text, split at the first NUL (without one, the same
// text serves as both): the DBCONFIG text's "common" and "SIMDUPLEX1" blocks
// are applied, the inquiry is kept as every kind of pending text and
// processed, then handed over as a prefixed reply; the store is then walked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "db_cdbconfig_impl.h"
#include "os_cosmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8Data, size_t a_sizetData) {
  static COsMem* s_posmem = new COsMem(OS_MEMMETHOD_MALLOC, 1);
  (void)s_posmem;
  const std::string strAll((const char*)a_pu8Data, a_sizetData);
  const size_t sizetNul = strAll.find('\0');
  const std::string strDbConfig = sizetNul == std::string::npos ? strAll : strAll.substr(0, sizetNul);
  const std::string strInquiry = sizetNul == std::string::npos ? strAll : strAll.substr(sizetNul + 1);

  CDbConfigImpl dbconfigimpl(nullptr);
  if (!dbconfigimpl.m_p) return 0;
  dbconfigimpl.LoadDbConfigText(strDbConfig.data(), strDbConfig.size());
  const uint32_t u32Length = (uint32_t)(strInquiry.size() / 2);
  dbconfigimpl.LoadReportInquiry(strInquiry.c_str(), 0, false, false, 1);
  dbconfigimpl.LoadReportInquiry(strInquiry.c_str(), u32Length, true, false, 1);
  dbconfigimpl.LoadReportInquiry(strInquiry.c_str(), 0, true, true, 2);
  dbconfigimpl.LoadReportInquiry(strInquiry.c_str(), u32Length, false, false, 2);
  dbconfigimpl.ProcessReportInquiry("SIMDUPLEX1", nullptr);
  dbconfigimpl.ProcessReportInquiryXmlReply("tapir", strInquiry.c_str(), 2);
  (void)dbconfigimpl.UseLanguage(true, 1);
  (void)dbconfigimpl.UseLanguage(false, 2);
  for (uint32_t u = 0; u < dbconfigimpl.m_p->u32Count; u++) {
    const DbConfigItem* p = &dbconfigimpl.m_p->adbconfigitem[u];
    if (strlen(p->szName) >= sizeof p->szName) __builtin_trap();
    (void)dbconfigimpl.GetString(p->szName, DB_CONFIGTARGET_COMMON);
  }
  for (const char* sz = dbconfigimpl.EnumGetFirst("imageformat", DB_CONFIGTARGET_COMMON); sz;
       sz = dbconfigimpl.EnumGetNext("imageformat", sz, DB_CONFIGTARGET_COMMON)) {
  }
  return 0;
}
