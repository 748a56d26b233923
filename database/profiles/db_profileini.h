// db_profileini.h: profiles of the older INI form (sections named after the
// scanner's capabilities, one value per camera by position) turned into XML
// profile files of today's layout. Only window 0 is written, no sorting part;
// values the model does not take are left for the profile's apply to refuse.
//
// The INI file is read once, from the descriptor the profile files' open
// gives (a regular file of root or this user, no link, in a held or trusted
// folder), and its keys are looked up in memory by the configuration
// store's .ini rules (os_initext.h); the XML file is written through its
// held folder. No lock of its own.
#pragma once

#include <cstddef>

#include "db_types.h"

// What the converting profile gives the conversion.
struct DbProfileIniSource {
  const char* szUserFolder;     // where the XML file is written
  const char* szDriverVersion;  // the header's driverversion
  const char* szModel;          // the model name of the configuration, null when none
};

// Builds the XML text of the INI file into a_szText (a_sizetText bytes; 65,536
// are enough for any INI text the reader sees). DB_STS_SUCCESS with the
// length in *a_psizetLength; DB_STS_FAIL when the text would not fit (the
// buffer then holds no usable text). Every value from the file is written so
// that the text stays well-formed XML.
EOSSTS DbProfileIniText(const char* a_szIniFile, const DbProfileIniSource& a_source, char* a_szText,
                        size_t a_sizetText, size_t* a_psizetLength);

// The same from INI text already in memory (a_sizetIni bytes at a_pbIni).
EOSSTS DbProfileIniTextOf(const char* a_pbIni, size_t a_sizetIni, const DbProfileIniSource& a_source, char* a_szText,
                          size_t a_sizetText, size_t* a_psizetLength);
// Converts a_szIniFile into a_source.szUserFolder / the INI file's name, the
// file replaced whole (a new file renamed over the name in that folder, held
// as the profile list holds it or through the chain of trust; a folder whose
// chain fails gets nothing). When that is the INI file's own path the INI text is
// kept as its name + ".bck" (moved back if the XML cannot be written). With
// a_blSkipIfConverted nothing is done when that XML file is another file
// with the INI file's modification time. a_szOutPath (may be null) gets the
// XML path when written, else "". 0, or 1 when no buffer could be had, the
// text did not fit or the file could not be written.
int DbProfileConvertIni2Xml(const char* a_szIniFile, bool a_blSkipIfConverted, const DbProfileIniSource& a_source,
                            char* a_szOutPath, unsigned long a_ulOutSize);

// The last path component of a_szPath ("/" and "\" both separate; the whole
// text when it has none). Names from profiles are joined to folders only
// through this, so they never leave the folder.
const char* DbProfileNameOf(const char* a_szPath);
