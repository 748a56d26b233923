// os_coscfg_brand.cpp: the brand identity of the store. The company name can
// be forced through QVM_COMPANYNAMESHORT; otherwise the company folder is
// "zunar" and the brand keys keep their defaults until the binary's BRAND
// resource is read here.
#include "os_coscfg.h"
#include "os_cosstring.h"

void COsCfgImpl::GetBrand() {
  if (COsCfg::GetEnv("QVM_COMPANYNAMESHORT", nullptr, sizeof(m_szRootDirectory), m_szRootDirectory) ==
          OS_STS_SUCCESS &&
      m_szRootDirectory[0]) {
    COsString::SStrNcpy(m_szCompanyName, sizeof(m_szCompanyName), m_szRootDirectory, sizeof(m_szCompanyName) - 1);
    m_szCompanyName[sizeof(m_szCompanyName) - 1] = 0;
    COsString::SStrNcpy(m_szCompanyNameShort, sizeof(m_szCompanyNameShort), m_szRootDirectory,
                        sizeof(m_szCompanyNameShort) - 1);
    m_szCompanyNameShort[sizeof(m_szCompanyNameShort) - 1] = 0;
    Set(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAME, m_szCompanyName);
    Set(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT, m_szCompanyNameShort);
    return;
  }
  COsString::SStrCpy(m_szRootDirectory, sizeof(m_szRootDirectory), "zunar");
}
