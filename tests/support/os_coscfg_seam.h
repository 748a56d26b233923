// os_coscfg_seam.h: the configuration store's test seam (defined in
// os/services/os_coscfg_seam.cpp): a store over a bare, empty key table and
// its brand text and the caller's local key table set after its start.
#pragma once

#include "os_coscfg.h"

// A store over a bare, empty key table (no load, no folders), not published
// as g_poscfg; null when memory is short. Only OsCfgTestDeleteBare frees it.
COsCfg* OsCfgTestNewBare(EOSCFGENTITY a_eoscfgentity, const char* a_szName);
void OsCfgTestDeleteBare(COsCfg* a_poscfg);
// Replaces the store's brand identity text (what the module's BRAND
// resource gives it), bounded by the store's buffer.
void OsCfgTestSetBrand(COsCfg* a_poscfg, const char* a_szBrand);
// Installs (or, with any null pointer, drops) a local key table in the store,
// as the services-arguments block does at start.
void OsCfgTestSetLocalTable(COsCfg* a_poscfg, const OsCfgLookup* a_poscfglookupSection,
                            const OsCfgLookup* a_poscfglookupTag, const char** a_pszData);
