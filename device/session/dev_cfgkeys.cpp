// dev_cfgkeys.cpp: the driver's configuration key tables and their defaults.
#include "dev_cfgkeys.h"

#include "os_cosstring.h"

// Expands the one key list into a name lookup, a list of defaults and compile-time range checks,
// so these cannot drift apart. DevCfgKeysSetDefaults fills the value table from the defaults, and
// DevCfgKeysArguments gives out the addresses of the two lookups and the value table as text.
const OsCfgLookup s_oscfglookuplocalSection[] = {
    {"dsIdentity", DEV_CFGSECTION_DSIDENTITY},
    {"Images", DEV_CFGSECTION_IMAGES},
    {"EncryptionProfiles", DEV_CFGSECTION_ENCRYPTIONPROFILES},
    {nullptr, OS_CFG_LOCALBASE},
};

#define DEV_CFGKEYS_TAG(section, number, name, text, value) {text, number},
const OsCfgLookup s_oscfglookuplocalTag[] = {DEV_CFGKEYS(DEV_CFGKEYS_TAG){nullptr, OS_CFG_LOCALBASE}};
#undef DEV_CFGKEYS_TAG

const char* s_oscfglookupLocal[DEV_CFG_SECTIONS][DEV_CFG_TAGS];

namespace {

struct DrvCfgDefault {
  unsigned int uSection;
  unsigned int uTag;
  const char* szValue;
};

#define DEV_CFGKEYS_DEFAULT(section, number, name, text, value) {DEV_CFGSECTION_##section, number, value},
const DrvCfgDefault s_adrvcfgdefault[] = {DEV_CFGKEYS(DEV_CFGKEYS_DEFAULT)};
#undef DEV_CFGKEYS_DEFAULT

// Every number must land inside the value table.
#define DEV_CFGKEYS_CHECK(section, number, name, text, value)                                   \
  static_assert(DEV_CFGSECTION_##section - OS_CFG_LOCALBASE < DEV_CFG_SECTIONS &&             \
                    (number) - OS_CFG_LOCALBASE < DEV_CFG_TAGS && (number) > OS_CFG_LOCALBASE, \
                "key outside the value table");
// With 1045 as the highest number the table is 46 wide, so tags use indexes 1 to 45; 1000 itself
// is refused because it marks the end row.
DEV_CFGKEYS(DEV_CFGKEYS_CHECK)
#undef DEV_CFGKEYS_CHECK

}  // namespace

void DevCfgKeysSetDefaults() {
  // ForceGuiBounce, tag 1006 in section 1001, puts "2" at [1][6]. Only the literal's pointer is
  // stored, and a value set earlier for a key is replaced.
  for (const DrvCfgDefault& d : s_adrvcfgdefault)
    s_oscfglookupLocal[d.uSection - OS_CFG_LOCALBASE][d.uTag - OS_CFG_LOCALBASE] = d.szValue;
}

bool DevCfgKeysArguments(char* a_szArguments, size_t a_sizetArguments) {
  // The addresses mean something only inside this process.
  return COsString::SStrPrintf(a_szArguments, a_sizetArguments,
                               "<arguments>\n\t<cfgsectionptr>%p</cfgsectionptr>\n\t<cfgtagptr>%p</cfgtagptr>\n\t"
                               "<cfgdataptr>%p</cfgdataptr>\n</arguments>",
                               (const void*)s_oscfglookuplocalSection, (const void*)s_oscfglookuplocalTag,
                               (const void*)s_oscfglookupLocal) >= 0;
}
