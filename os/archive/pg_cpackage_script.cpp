// The package script: a text of "[PACKAGE]" and "[FILE]" sections of
// KEY=value lines that describes a package and the files it is packed from.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosmem_le.h"
#include "os_cosstring.h"
#include "pg_cpackage_impl.h"

namespace {

// The type words, and whether a package may have the type (every word may
// stand in a file section).
struct PgTypeWord {
  const char* szWord;
  EPGTYPE epgtype;
  bool blPackage;
};
const PgTypeWord s_apgtypeword[] = {
    {"COLORTABLE", PG_TYPE_COLORTABLE, true}, {"FIRMWARE", PG_TYPE_FIRMWARE, true},
    {"GAMMATABLE", PG_TYPE_GAMMATABLE, false}, {"INFO", PG_TYPE_INFO, false},
    {"LANGUAGE", PG_TYPE_LANGUAGE, true},     {"MISCELLANEOUS", PG_TYPE_MISCELLANEOUS, true},
    {"REBOOT", PG_TYPE_REBOOT, false},         {"GAMMA", PG_TYPE_GAMMA, false},
    {"COLOR_YCC", PG_TYPE_COLOR_YCC, false},   {"COLOR_CC", PG_TYPE_COLOR_CC, false},
    {"ECDO", PG_TYPE_ECDO, true},              {"MCDO", PG_TYPE_MCDO, true},
};

struct PgDestinationWord {
  const char* szWord;
  EPGDESTINATION epgdestination;
};
const PgDestinationWord s_apgdestinationword[] = {
    {"TAPIR", PG_DESTINATION_TAPIR}, {"NONE", PG_DESTINATION_NONE}, {"SCANNER", PG_DESTINATION_SCANNER}};

// The package type a part of the script's path presets.
struct PgPathType {
  const char* szPart;
  // When true, the part is compared with strcasecmp, so "ct" presets the colour table type, while
  // "fw" does not match "FW".
  bool blAnyCase;
  EPGTYPE epgtype;
};
const PgPathType s_apgpathtype[] = {{"CT", true, PG_TYPE_COLORTABLE},
                                    {"FW", false, PG_TYPE_FIRMWARE},
                                    {"LG", false, PG_TYPE_LANGUAGE},
                                    {"CD", false, PG_TYPE_ECDO}};

// The package file's extension by package type.
struct PgExtension {
  EPGTYPE epgtype;
  const char* szExtension;
};
// PG_TYPE_ECDO and PG_TYPE_MCDO share one extension, so a file's extension alone does not tell its
// type.
const PgExtension s_apgextension[] = {{PG_TYPE_COLORTABLE, ".dzpgct"},
                                      {PG_TYPE_FIRMWARE, ".dzpgfw"},
                                      {PG_TYPE_LANGUAGE, ".dzpglg"},
                                      {PG_TYPE_ECDO, ".dzpgcd"},
                                      {PG_TYPE_MCDO, ".dzpgcd"}};

// The keys, and the sections each may stand in.
enum EPGKEY { PG_KEY_MODEL, PG_KEY_NAME, PG_KEY_DESTINATION, PG_KEY_TYPE, PG_KEY_VERSION, PG_KEY_DESCRIPTION };
struct PgKey {
  const char* szKey;
  EPGKEY epgkey;
  bool blPackage;
  bool blFile;
};
const PgKey s_apgkey[] = {{"MODEL", PG_KEY_MODEL, true, false},
                          {"NAME", PG_KEY_NAME, false, true},
                          {"DESTINATION", PG_KEY_DESTINATION, false, true},
                          {"TYPE", PG_KEY_TYPE, true, true},
                          {"VERSION", PG_KEY_VERSION, true, true},
                          {"DESCRIPTION", PG_KEY_DESCRIPTION, true, true}};

const char* const s_szScriptWhere = "ParseScriptData";

bool IsBlank(char a_c) { return a_c == ' ' || a_c == '\t'; }

// Removes leading and trailing blanks and tabs in place.
char* Trim(char* a_sz) {
  while (IsBlank(*a_sz)) a_sz++;
  // The length is taken after the leading blanks are skipped, so a text of nothing but blanks ends
  // up empty. The result may point past the start of the buffer, so callers go on with the
  // returned pointer.
  size_t sizet = strlen(a_sz);
  while (sizet && IsBlank(a_sz[sizet - 1])) a_sz[--sizet] = 0;
  return a_sz;
}

// One line as the parser sees it: carriage returns dropped, the comment cut,
// blanks and tabs trimmed.
char* CleanLine(char* a_szLine) {
  // szTo never gets ahead of sz, so the line can be squeezed in place. A semicolon cuts even
  // inside quotes: DESCRIPTION="a;b" leaves DESCRIPTION="a, and the value becomes a.
  char* szTo = a_szLine;
  for (char* sz = a_szLine; *sz && *sz != ';'; sz++)
    if (*sz != '\r') *szTo++ = *sz;
  *szTo = 0;
  return Trim(a_szLine);
}

// The value of a key line: trimmed, then one double quote removed at each end.
char* CleanValue(char* a_szValue) {
  // Trimming comes before the quotes are removed, so blanks inside the quotes survive: the value "
  // a " in quotes keeps both of its blanks.
  a_szValue = Trim(a_szValue);
  if (*a_szValue == '"') a_szValue++;
  size_t sizet = strlen(a_szValue);
  // The length is measured again after the opening quote is gone, so a value that is a single
  // quote is empty here and the check on sizet keeps the index from wrapping.
  if (sizet && a_szValue[sizet - 1] == '"') a_szValue[sizet - 1] = 0;
  return a_szValue;
}

// The script path's backslash-separated parts 2-4 preset the package
// version, model number and type.
void PresetFromPath(const char* a_szPackage) {
  // Splitting works on a copy, which leaves the caller's path whole. For a stem of x\1.0\250\CT,
  // part 1 sets version 1.0, part 2 model 250 and part 3 the colour table type; part 0 is ignored.
  char szCopy[PG_PATHSIZE];
  COsString::SStrCpy(szCopy, sizeof(szCopy), a_szPackage);
  char* szState = nullptr;
  unsigned char* pu8Package = PgEntry(0);
  int iPart = 0;
  for (char* szPart = COsString::SStrTok(szCopy, "\\", &szState); szPart && iPart < 4;
       szPart = COsString::SStrTok(nullptr, "\\", &szState), iPart++) {
    if (iPart == 1) PgPutText(pu8Package + PG_PKG_VERSION, PG_VERSIONSIZE, szPart);
    // strtol gives 0 for a part that does not start with a number, so such a folder name presets
    // model 0.
    if (iPart == 2) OsMemPutLe32(pu8Package + PG_PKG_MODEL, (uint32_t)strtol(szPart, nullptr, 10));
    if (iPart != 3) continue;
    for (const PgPathType& t : s_apgpathtype)
      if (t.blAnyCase ? strcasecmp(szPart, t.szPart) == 0 : strcmp(szPart, t.szPart) == 0)
        OsMemPutLe32(pu8Package + PG_PKG_TYPE, t.epgtype);
  }
}

}  // namespace

const char* PgExtensionOf(int32_t a_i32Type) {
  for (const PgExtension& e : s_apgextension)
    if (e.epgtype == a_i32Type) return e.szExtension;
  // An empty string rather than null for a type without an extension, such as
  // PG_TYPE_MISCELLANEOUS, lets the caller measure and append the result unchecked.
  return "";
}

EPGSTS CPackage::OpenScript(const char* a_szPath) {
  if (OSSTATEMISSING(m_ppackageimpl, OS_LOG_ERROR, "m_ppackageimpl is null...")) return PG_STS_FAIL;
  // Held until the whole script is read and parsed, because the entries being filled are in the
  // process-wide table. ScriptOpen takes no lock itself.
  CPackageLock lock;
  return m_ppackageimpl->ScriptOpen(a_szPath);
}

// Presets from the path go in first, then the script's own lines, and the extension is chosen last
// from the type that results. Every failure returns through Abandon.
EPGSTS CPackageImpl::ScriptOpen(const char* a_szPath) {
  Clear();
  const char* szPath = a_szPath ? a_szPath : "";
  const char* szDot = strrchr(szPath, '.');
  const char* szSlash = strrchr(szPath, '/');
  // A dot counts as the start of an extension only after the last slash: /a/pkg.txt gives the stem
  // /a/pkg, while /a.b/pkg is kept whole.
  size_t sizetStem = szDot && (!szSlash || szDot > szSlash) ? (size_t)(szDot - szPath) : strlen(szPath);
  if (!*szPath || sizetStem >= sizeof(m_szPath)) return Abandon(Fail("OpenScript", "Unable to open file: %s", szPath));
  memcpy(m_szPath, szPath, sizetStem);
  m_szPath[sizetStem] = 0;
  // Must run before ScriptParse, so that MODEL, TYPE and VERSION lines in the script replace what
  // the path suggested.
  PresetFromPath(m_szPath);

  const int fd = PgOpenRead(szPath);
  if (fd < 0) return Abandon(Fail("OpenScript", "Unable to open file: %s", szPath));
  uint64_t u64Size = 0;
  // Refusing SIZE_MAX and above keeps the later size plus one from wrapping to 0 in the
  // allocation.
  if (!PgFileSize(fd, &u64Size) || u64Size >= (uint64_t)SIZE_MAX) {
    close(fd);
    return Abandon(Fail("OpenScript", "Unable to get file size: %s", szPath));
  }
  if (u64Size > PG_SCRIPTMAX) {
    close(fd);
    return Abandon(Fail("OpenScript", "Script too large: %s", szPath));
  }
  char* szText = static_cast<char*>(OSMEMALLOC((size_t)u64Size + 1, "script"));
  if (!szText) {
    close(fd);
    return Abandon(Fail("OpenScript", "Unable to allocate enough memory"));
  }
  bool blRead = PgReadAll(fd, szText, (size_t)u64Size);
  close(fd);
  if (!blRead) {
    OSMEMFREE(szText);
    return Abandon(Fail("OpenScript", "Unable to read file: %s", szPath));
  }
  // ScriptParse finds its end by the terminator, which takes the extra byte allocated above. A
  // zero byte within the file therefore ends the script early.
  szText[u64Size] = 0;
  EPGSTS epgsts = ScriptParse(szText);
  // The text can go before the result is looked at, since the table holds copies of the values and
  // not pointers into it.
  OSMEMFREE(szText);
  if (epgsts != PG_STS_SUCCESS) return Abandon(epgsts);

  const char* szExtension = PgExtensionOf((int32_t)OsMemGetLe32(PgEntry(0) + PG_PKG_TYPE));
  // The strict comparison leaves a byte for the terminator. When the extension does not fit, the
  // path stays the bare stem and the open still succeeds.
  if (strlen(m_szPath) + strlen(szExtension) < sizeof(m_szPath))
    COsString::SStrCat(m_szPath, sizeof(m_szPath), szExtension);
  m_lFile = 1;
  return PG_STS_SUCCESS;
}

// Parses the script's text (changed in place) into the table; m_lFiles
// counts the file sections.
EPGSTS CPackageImpl::ScriptParse(char* a_szText) {
  long lLine = 0, lLastLine = 0;
  char szLast[PG_ERRORSIZE] = "";  // the last line read, for the messages
  // Starting at 0 means that key lines ahead of any section header belong to the package.
  long lSection = 0;               // 0 the package, else the file's entry
  for (char* szNext = a_szText; szNext;) {
    char* szLine = szNext;
    char* szEnd = strchr(szLine, '\n');
    if (szEnd) *szEnd = 0;
    szNext = szEnd ? szEnd + 1 : nullptr;
    // Blank and comment lines are counted too, so the numbers in messages match the file.
    lLine++;
    szLine = CleanLine(szLine);
    if (!*szLine) continue;
    lLastLine = lLine;
    // Copied before the equals sign is overwritten below, so that messages can show the whole
    // line.
    snprintf(szLast, sizeof(szLast), "%s", szLine);
    if (strcmp(szLine, "[PACKAGE]") == 0) {
      lSection = 0;
      continue;
    }
    if (strcmp(szLine, "[FILE]") == 0) {
      // Tested before the count is raised, so m_lFiles never passes PG_MAXFILES.
      if (m_lFiles >= PG_MAXFILES) return Fail(s_szScriptWhere, "Too many files on line %ld: %s", lLine, szLast);
      lSection = ++m_lFiles;
      continue;
    }
    // Section headers must match exactly, so [file] or an unclosed [FILE ends here.
    if (*szLine == '[') return Fail(s_szScriptWhere, "Unexpected '[' on line %ld: %s", lLine, szLast);
    // The first equals sign splits the line, so a value may hold more of them: DESCRIPTION=a=b
    // stores a=b.
    char* szEquals = strchr(szLine, '=');
    if (!szEquals) return Fail(s_szScriptWhere, "Unexpected line %ld: %s", lLine, szLast);
    *szEquals = 0;
    // The line was trimmed only at its ends; NAME = x still has a blank after the key.
    const char* szKey = Trim(szLine);
    const char* szValue = CleanValue(szEquals + 1);
    const PgKey* ppgkey = nullptr;
    for (const PgKey& k : s_apgkey)
      if (strcmp(szKey, k.szKey) == 0) ppgkey = &k;
    if (!ppgkey) return Fail(s_szScriptWhere, "Unrecognized field on line %ld: %s", lLine, szLast);
    if (!(lSection ? ppgkey->blFile : ppgkey->blPackage))
      return Fail(s_szScriptWhere, "Invalid field on line %ld: %s", lLine, szLast);
    unsigned char* pu8Entry = PgEntry(lSection);
    switch (ppgkey->epgkey) {
      case PG_KEY_MODEL:
        OsMemPutLe32(pu8Entry + PG_PKG_MODEL, (uint32_t)strtol(szValue, nullptr, 10));
        break;
      case PG_KEY_NAME:
        // The name is used as a file name beside the package: one plain name.
        if (!PgTextIsPlainName(szValue)) return Fail(s_szScriptWhere, "Invalid value on line %ld: %s", lLine, szLast);
        // The plain name check has already refused empty names and those of PG_NAMESIZE or more
        // characters, so nothing is cut here.
        PgPutText(pu8Entry + PG_FILE_NAME, PG_NAMESIZE, szValue);
        break;
      case PG_KEY_DESTINATION: {
        const PgDestinationWord* pword = nullptr;
        for (const PgDestinationWord& w : s_apgdestinationword)
          if (strcmp(szValue, w.szWord) == 0) pword = &w;
        if (!pword) return Fail(s_szScriptWhere, "Unrecognized value on line %ld: %s", lLine, szLast);
        OsMemPutLe32(pu8Entry + PG_FILE_DESTINATION, pword->epgdestination);
        break;
      }
      case PG_KEY_TYPE: {
        const PgTypeWord* pword = nullptr;
        for (const PgTypeWord& w : s_apgtypeword)
          if (strcmp(szValue, w.szWord) == 0) pword = &w;
        if (!pword) return Fail(s_szScriptWhere, "Unrecognized value on line %ld: %s", lLine, szLast);
        // A known word can still be wrong for the package: GAMMATABLE passes in a file section but
        // is refused here.
        if (!lSection && !pword->blPackage)
          return Fail(s_szScriptWhere, "Invalid value on line %ld: %s", lLine, szLast);
        OsMemPutLe32(pu8Entry + (lSection ? PG_FILE_TYPE : PG_PKG_TYPE), pword->epgtype);
        break;
      }
      case PG_KEY_VERSION:
        // PgPutText clears the field and keeps at most PG_VERSIONSIZE - 1 bytes, so a longer value
        // is cut without an error. An empty value in the package section wipes the version taken
        // from the path.
        PgPutText(pu8Entry + (lSection ? PG_FILE_VERSION : PG_PKG_VERSION), PG_VERSIONSIZE, szValue);
        break;
      case PG_KEY_DESCRIPTION:
        PgPutText(pu8Entry + (lSection ? PG_FILE_DESCRIPTION : PG_PKG_DESCRIPTION), PG_DESCRIPTIONSIZE, szValue);
        break;
    }
  }
  if (!PgEntry(0)[PG_PKG_DESCRIPTION]) return Fail(s_szScriptWhere, "Missing %ld: %s", lLastLine, szLast);
  for (long lFile = 1; lFile <= m_lFiles; lFile++) {
    const unsigned char* pu8File = PgEntry(lFile);
    // Zero stands for "not set" in each field, so a key given with an empty value counts as
    // missing too. Only the first gap in this order is reported, and checking waits until the end
    // because keys may come in any order.
    const char* szMissing = !pu8File[PG_FILE_NAME]                          ? "NAME"
                            : !OsMemGetLe32(pu8File + PG_FILE_DESTINATION) ? "DESTINATION"
                            : !OsMemGetLe32(pu8File + PG_FILE_TYPE)        ? "TYPE"
                            : !pu8File[PG_FILE_DESCRIPTION]                ? "DESCRIPTION"
                            : !pu8File[PG_FILE_VERSION]                    ? "VERSION"
                                                                            : nullptr;
    if (szMissing) return Fail(s_szScriptWhere, "Missing %s for file %ld", szMissing, lFile);
  }
  return PG_STS_SUCCESS;
}
