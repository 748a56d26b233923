// drv_cfgkeys.cpp: the driver's configuration key tables and their defaults.
#include "drv_cfgkeys.h"

#include "os_cosstring.h"

// Maps section names to their numbers; the null name ends the list.
const OsCfgLookup s_oscfglookuplocalSection[] = {
    {"dsIdentity", DRV_CFGSECTION_DSIDENTITY},
    {"Images", DRV_CFGSECTION_IMAGES},
    {"EncryptionProfiles", DRV_CFGSECTION_ENCRYPTIONPROFILES},
    {nullptr, OS_CFG_LOCALBASE},
};

#define DRV_CFGKEYS_TAG(section, number, name, text, value) {text, number},
// Names, numbers and defaults all expand from the one DRV_CFGKEYS list, so a key added there
// reaches this table, the defaults and the range check together.
const OsCfgLookup s_oscfglookuplocalTag[] = {DRV_CFGKEYS(DRV_CFGKEYS_TAG){nullptr, OS_CFG_LOCALBASE}};
#undef DRV_CFGKEYS_TAG

// Indexed by section and tag number, each less OS_CFG_LOCALBASE. The entries are null until
// DrvCfgKeysSetDefaults has run.
const char* s_oscfglookupLocal[DRV_CFG_SECTIONS][DRV_CFG_TAGS];

namespace {

struct DrvCfgDefault {
  unsigned int uSection;
  unsigned int uTag;
  const char* szValue;
};

#define DRV_CFGKEYS_DEFAULT(section, number, name, text, value) {DRV_CFGSECTION_##section, number, value},
const DrvCfgDefault s_adrvcfgdefault[] = {DRV_CFGKEYS(DRV_CFGKEYS_DEFAULT)};
#undef DRV_CFGKEYS_DEFAULT

// Every number must land inside the value table.
#define DRV_CFGKEYS_CHECK(section, number, name, text, value)                                   \
  static_assert(DRV_CFGSECTION_##section - OS_CFG_LOCALBASE < DRV_CFG_SECTIONS &&             \
                    (number) - OS_CFG_LOCALBASE < DRV_CFG_TAGS && (number) > OS_CFG_LOCALBASE, \
                "key outside the value table");
// A tag number must lie above the base, so column 0 belongs to no key.
DRV_CFGKEYS(DRV_CFGKEYS_CHECK)
#undef DRV_CFGKEYS_CHECK

}  // namespace

// Stores pointers to the default texts, not copies. Calling it again puts every listed key back to
// its default.
void DrvCfgKeysSetDefaults() {
  for (const DrvCfgDefault& d : s_adrvcfgdefault)
    s_oscfglookupLocal[d.uSection - OS_CFG_LOCALBASE][d.uTag - OS_CFG_LOCALBASE] = d.szValue;
}

// Writes the addresses of the three tables as text, so they mean something only inside this
// process. The tables are static and the addresses stay good; values changed later are seen
// through them. False when the print reports a negative result.
bool DrvCfgKeysArguments(char* a_szArguments, size_t a_sizetArguments) {
  return COsString::SStrPrintf(a_szArguments, a_sizetArguments,
                               "<arguments>\n\t<cfgsectionptr>%p</cfgsectionptr>\n\t<cfgtagptr>%p</cfgtagptr>\n\t"
                               "<cfgdataptr>%p</cfgdataptr>\n</arguments>",
                               (const void*)s_oscfglookuplocalSection, (const void*)s_oscfglookuplocalTag,
                               (const void*)s_oscfglookupLocal) >= 0;
}
