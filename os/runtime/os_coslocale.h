// os_coslocale.h: languages the system can present and text conversions
// between UTF-8, 16-bit units and wchar_t (COsLocale, g_poslocale).
//
// The language table is process-wide and unguarded: the settings database
// sets and registers languages while it runs its commands, lookups read the
// same data. The conversions keep no state and are safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "os_def.h"

// A language: the index of its row in the language table.
enum EOSLANGUAGE : int {
  OS_LANGUAGE_UNDEFINED = 0,
  OS_LANGUAGE_AUTO = 1,
  OS_LANGUAGE_AF_ZAF = 2,
  OS_LANGUAGE_SQ_ALB = 3,
  OS_LANGUAGE_AR_ARB = 4,
  OS_LANGUAGE_AR_DZA = 5,
  OS_LANGUAGE_AR_BHR = 6,
  OS_LANGUAGE_AR_EGY = 7,
  OS_LANGUAGE_AR_IRQ = 8,
  OS_LANGUAGE_AR_JOR = 9,
  OS_LANGUAGE_AR_KWT = 10,
  OS_LANGUAGE_AR_LBN = 11,
  OS_LANGUAGE_AR_LBY = 12,
  OS_LANGUAGE_AR_MAR = 13,
  OS_LANGUAGE_AR_OMN = 14,
  OS_LANGUAGE_AR_QAT = 15,
  OS_LANGUAGE_TWAIN_AR_ARB = 16,
  OS_LANGUAGE_AR_SYR = 17,
  OS_LANGUAGE_AR_TUN = 18,
  OS_LANGUAGE_AR_ARE = 19,
  OS_LANGUAGE_AR_YEM = 20,
  OS_LANGUAGE_AS_IND = 21,
  OS_LANGUAGE_EU_ESP = 22,
  OS_LANGUAGE_BE_BLR = 23,
  OS_LANGUAGE_BG_BGR = 24,
  OS_LANGUAGE_CA_ESP = 25,
  OS_LANGUAGE_CH_CHN = 26,
  OS_LANGUAGE_TWAIN_CH_PRC = 27,
  OS_LANGUAGE_TWAIN_CH_CHN = 28,
  OS_LANGUAGE_CH_SGP = 29,
  OS_LANGUAGE_CH_TWN = 30,
  OS_LANGUAGE_CH_HKG = 31,
  OS_LANGUAGE_CH_MAC = 32,
  OS_LANGUAGE_TWAIN_CH_TWN = 33,
  OS_LANGUAGE_HR_HRV = 34,
  OS_LANGUAGE_CS_CZE = 35,
  OS_LANGUAGE_DA_DNK = 36,
  OS_LANGUAGE_NL_NLD = 37,
  OS_LANGUAGE_NL_BEL = 38,
  OS_LANGUAGE_EN_USA = 39,
  OS_LANGUAGE_EN_AUS = 40,
  OS_LANGUAGE_EN_BLZ = 41,
  OS_LANGUAGE_EN_CAN = 42,
  OS_LANGUAGE_EN_029 = 43,
  OS_LANGUAGE_EN_IND = 44,
  OS_LANGUAGE_EN_IRL = 45,
  OS_LANGUAGE_EN_JAM = 46,
  OS_LANGUAGE_EN_MYS = 47,
  OS_LANGUAGE_EN_NZL = 48,
  OS_LANGUAGE_EN_PHL = 49,
  OS_LANGUAGE_EN_SGP = 50,
  OS_LANGUAGE_EN_ZAF = 51,
  OS_LANGUAGE_EN_TTO = 52,
  OS_LANGUAGE_EN_GBR = 53,
  OS_LANGUAGE_TWAIN_EN_USA = 54,
  OS_LANGUAGE_EN_ZWE = 55,
  OS_LANGUAGE_ET_EST = 56,
  OS_LANGUAGE_FO_FAO = 57,
  OS_LANGUAGE_FI_FIN = 58,
  OS_LANGUAGE_FR_FRA = 59,
  OS_LANGUAGE_FR_BEL = 60,
  OS_LANGUAGE_FR_CAN = 61,
  OS_LANGUAGE_FR_LUX = 62,
  OS_LANGUAGE_FR_MCO = 63,
  OS_LANGUAGE_FR_CHE = 64,
  OS_LANGUAGE_DE_DEU = 65,
  OS_LANGUAGE_DE_AUT = 66,
  OS_LANGUAGE_DE_LIE = 67,
  OS_LANGUAGE_DE_LUX = 68,
  OS_LANGUAGE_DE_CHE = 69,
  OS_LANGUAGE_EL_GRC = 70,
  OS_LANGUAGE_HE_ISR = 71,
  OS_LANGUAGE_HI_IND = 72,
  OS_LANGUAGE_HU_HUN = 73,
  OS_LANGUAGE_IS_ISL = 74,
  OS_LANGUAGE_ID_IDN = 75,
  OS_LANGUAGE_IT_ITA = 76,
  OS_LANGUAGE_IT_CHE = 77,
  OS_LANGUAGE_JP_JPN = 78,
  OS_LANGUAGE_KO_KOR = 79,
  OS_LANGUAGE_TWAIN_KO_KOR = 80,
  OS_LANGUAGE_LV_LAV = 81,
  OS_LANGUAGE_LT_LIT = 82,
  OS_LANGUAGE_NO_NOR = 83,
  OS_LANGUAGE_NB_NOR = 84,
  OS_LANGUAGE_NN_NOR = 85,
  OS_LANGUAGE_FA_IRN = 86,
  OS_LANGUAGE_PL_POL = 87,
  OS_LANGUAGE_PT_BRA = 88,
  OS_LANGUAGE_PT_PRT = 89,
  OS_LANGUAGE_RO_ROM = 90,
  OS_LANGUAGE_RU_RUS = 91,
  OS_LANGUAGE_SR_CYRL = 92,
  OS_LANGUAGE_SR_CYRL_BIH = 93,
  OS_LANGUAGE_SR_CYRL_MNE = 94,
  OS_LANGUAGE_SR_CYRL_SRB = 95,
  OS_LANGUAGE_SR_LATN = 96,
  OS_LANGUAGE_SR_LATN_BIH = 97,
  OS_LANGUAGE_SR_LATN_MNE = 98,
  OS_LANGUAGE_SR_LATN_SRB = 99,
  OS_LANGUAGE_SK_SVK = 100,
  OS_LANGUAGE_SL_SVN = 101,
  OS_LANGUAGE_ES_ESP = 102,
  OS_LANGUAGE_ES_ARG = 103,
  OS_LANGUAGE_ES_BOL = 104,
  OS_LANGUAGE_ES_CHL = 105,
  OS_LANGUAGE_ES_COL = 106,
  OS_LANGUAGE_ES_CRI = 107,
  OS_LANGUAGE_ES_DOM = 108,
  OS_LANGUAGE_ES_ECU = 109,
  OS_LANGUAGE_ES_SLV = 110,
  OS_LANGUAGE_ES_GTM = 111,
  OS_LANGUAGE_ES_HND = 112,
  OS_LANGUAGE_ES_MEX = 113,
  OS_LANGUAGE_TWAIN_ES_ESP = 114,
  OS_LANGUAGE_ES_NIC = 115,
  OS_LANGUAGE_ES_PAN = 116,
  OS_LANGUAGE_ES_PRY = 117,
  OS_LANGUAGE_ES_PER = 118,
  OS_LANGUAGE_ES_PRI = 119,
  OS_LANGUAGE_ES_URY = 120,
  OS_LANGUAGE_ES_USA = 121,
  OS_LANGUAGE_ES_VEN = 122,
  OS_LANGUAGE_SV_SWE = 123,
  OS_LANGUAGE_SV_FIN = 124,
  OS_LANGUAGE_TH_THA = 125,
  OS_LANGUAGE_TR_TUR = 126,
  OS_LANGUAGE_UK_UKR = 127,
  OS_LANGUAGE_UR_PAK = 128,
  OS_LANGUAGE_UR_IND = 129,
  OS_LANGUAGE_VI_VNM = 130,
  OS_LANGUAGE_LAST = 131,
};

// State of a language row: 0-2 usable, 3-4 not (its neutral may stand in).
enum EOSLANGSTATE : int {
  OS_LANGSTATE_ALLOWED = 0,        // initial
  OS_LANGSTATE_SUBLANG = 1,        // sub-language of a registered neutral (and "auto")
  OS_LANGSTATE_REGISTERED = 2,
  OS_LANGSTATE_NOTREGISTERED = 3,
  OS_LANGSTATE_NOTALLOWED = 4,
};

// Flags of RegisterLanguage; callers pass 3.
enum EOSLANGREGISTER : int {
  OS_LANGREGISTER_LANGUAGE = 1,       // no effect of its own
  OS_LANGREGISTER_SUBLANGS = 2,       // also the sub-languages of a neutral
  OS_LANGREGISTER_DOCUMENTATION = 4,  // a documentation name is required (name form: look it up by it)
};

// Reach of FindLanguageId's fallback chain.
enum EOSLANGFIND : int {
  OS_LANGFIND_NEUTRAL = 0,   // the language and its neutral
  OS_LANGFIND_SIBLINGS = 1,  // also the usable sibling sub-languages
  OS_LANGFIND_DEFAULT = 2,   // also the default language
};

// One row of the language table.
struct OsLanguageLookup {
  uint32_t u32Neutral;        // row of the neutral language (itself for a neutral)
  int32_t eoslangstate;       // EOSLANGSTATE, changed at run time
  const char* szLanguage;     // lexicon code ("en_usa"); "twain_" rows are aliases
  uint32_t u32LangId;         // 0 on this platform
  uint32_t u32CodePage;       // read by nothing
  const char* szOsLocale;     // ';'-separated C library locale name prefixes
  const char* szDocumentation;  // documentation (and language folder) name
  const char* szIso;          // ISO tag
  uint16_t u16Twain;          // TWAIN language code; 0x4000 bit: no code of its own
  uint8_t u8Rtl;              // written right to left
};

class COsLocale {
 public:
  // Makes itself g_poslocale; the current language is DefaultLanguage().
  COsLocale();
  // Does nothing (services stop clears g_poslocale).
  ~COsLocale();
  COsLocale(const COsLocale&) = delete;
  COsLocale& operator=(const COsLocale&) = delete;

  // ---- Languages --------------------------------------------------------------
  // The default language, decided once: key DefaultLanguageOnNoMatch when it
  // names a language, else OS_LANGUAGE_EN_USA.
  static EOSLANGUAGE DefaultLanguage();
  // The system language (from the C library's locale name), decided once.
  EOSLANGUAGE GetCurrentLanguage();
  // Makes a language current (0 and OS_LANGUAGE_AUTO: the system language;
  // unusable: its neutral, else the default): OS_STS_SUCCESS, or
  // OS_STS_BADARG above 130. Pass an EOSLANGUAGE: a plain integer selects the
  // TWAIN form below.
  EOSSTS SetLanguage(EOSLANGUAGE a_eoslanguage);
  // By lexicon code, ignoring case; OS_STS_FAIL when no row has it.
  EOSSTS SetLanguage(const char* a_szLanguage);
  // By TWAIN language code; OS_STS_FAIL when no row has it.
  EOSSTS SetLanguage(unsigned short a_u16Twain);
  // Marks a language registered (with OS_LANGREGISTER_SUBLANGS also its
  // sub-languages); a_blReset first makes every language not registered.
  // OS_STS_SUCCESS, or OS_STS_BADARG above 131 / for an unknown name.
  EOSSTS RegisterLanguage(EOSLANGUAGE a_eoslanguage, EOSLANGREGISTER a_eoslangregister, bool a_blReset);
  EOSSTS RegisterLanguage(const char* a_szName, EOSLANGREGISTER a_eoslangregister, bool a_blReset);
  // The first registered language after a_eoslanguage, or 0 (enumerate by
  // feeding each result back in).
  EOSLANGUAGE GetRegisteredLanguage(EOSLANGUAGE a_eoslanguage);
  // The language when usable, else (a_blUseNeutral) its usable neutral, else 0.
  EOSLANGUAGE CheckLanguage(EOSLANGUAGE a_eoslanguage, bool a_blUseNeutral);
  // The language when registered, else (a_blUseNeutral) its registered
  // neutral, else 0; *a_pszLexicon (which must not hold null on entry)
  // receives the chosen lexicon code.
  EOSLANGUAGE CheckLanguageAndNeutral(EOSLANGUAGE a_eoslanguage, bool a_blUseNeutral, const char** a_pszLexicon);
  EOSLANGUAGE CheckLanguageAndNeutral(const char* a_szLanguage, bool a_blUseNeutral, const char** a_pszLexicon);
  // Sets every row to a_eoslangstate, or, when key SupportedLanguages lists
  // languages, only those (with their sub-languages) and the rest to not
  // allowed. Without a_blForce only the first call acts.
  static void LanguageTableReset(EOSLANGSTATE a_eoslangstate, bool a_blForce);
  // Row of a lexicon code (ignoring case); null: the current language;
  // 0 when not found.
  EOSLANGUAGE GetLanguageId(const char* a_szLanguage);
  // Lexicon code of the current language.
  const char* GetLanguageName();
  // Lexicon code to use for a language (0: current), walking to a usable
  // neutral; "en_usa" when there is none.
  const char* GetLanguageLexicon(EOSLANGUAGE a_eoslanguage);
  // Language id column (0 on this platform).
  uint32_t GetLanguageLangId(bool a_blNeutral, EOSLANGUAGE a_eoslanguage);
  // Right-to-left flag of a lexicon code (null: the current language).
  bool GetLanguageRtl(const char* a_szLanguage);
  // The n-th candidate of the current language's fallback chain (0: the
  // language itself), 0 / null when there is none.
  EOSLANGUAGE FindLanguageId(int a_iIndex, EOSLANGFIND a_eoslangfind);
  const char* FindLanguageName(int a_iIndex, EOSLANGFIND a_eoslangfind);
  const char* FindLanguageIso(int a_iIndex, EOSLANGFIND a_eoslangfind);
  const char* FindLanguageDocumentation(int a_iIndex, EOSLANGFIND a_eoslangfind);
  // The <languageinfo> block of the current language (cached, process-wide
  // buffer rebuilt when the language changes).
  const char* GetLangInfo();
  // The locale's measurement: 1 metric, 2 US units; always 2 on this
  // platform (tests may set another answer through a seam).
  int GetMeasurement();
  // True when a non-empty item of the ';'-separated list equals the start of
  // the locale name, ignoring case.
  static bool SearchSemiColonString(const char* a_szList, const char* a_szLocale);

  // ---- Text conversions ---------------------------------------------------------
  // Sizes count destination elements (bytes, 16-bit units, wchar_t); all but
  // the plain copies zero-fill the destination first, so what was converted
  // before a stop is terminated. A count of (size_t)-1 means "to the
  // terminator". Null arguments give 0.
  // UTF-8 to 16-bit units: units written; when stopped early (illegal byte,
  // overflow, cut sequence), the source bytes consumed.
  static int CopyUnicode2FromUtf8(unsigned short* a_pu16Dst, size_t a_sizetDst, const char* a_szSrc);
  // UTF-8 (1 to 6-byte forms) to wchar_t: as above, in characters.
  static int CopyUnicodeFromUtf8(wchar_t* a_wszDst, size_t a_sizetDst, const char* a_szSrc);
  // 16-bit units to UTF-8: units converted (with (size_t)-1 the terminator
  // is converted too). Null destination or size 0: the UTF-8 length.
  static int CopyUtf8FromUnicode2(char* a_szDst, size_t a_sizetDst, const unsigned short* a_pu16Src,
                                  size_t a_sizetCount);
  // wchar_t to UTF-8: bytes written, 0 on overflow. Null destination or
  // size 0: the UTF-8 length.
  static int CopyUtf8FromUnicode(char* a_szDst, size_t a_sizetDst, const wchar_t* a_wszSrc, size_t a_sizetCount);
  // UTF-8 bytes needed (no terminator); stops at an illegal value.
  static size_t GetUtf8LengthFromUnicode2(const unsigned short* a_pu16Src, size_t a_sizetCount);
  static size_t GetUtf8LengthFromUnicode(const wchar_t* a_wszSrc, size_t a_sizetCount);
  // C library multibyte <-> wchar_t: characters (bytes) + 1, 0 on failure.
  // The String forms give an empty destination and 0 for an empty source.
  static int CopyUnicodeFromMultibyte(wchar_t* a_wszDst, size_t a_sizetDst, const char* a_szSrc);
  static int CopyUnicodeFromString(wchar_t* a_wszDst, size_t a_sizetDst, const char* a_szSrc);
  static int CopyMultibyteFromUnicode(char* a_szDst, size_t a_sizetDst, const wchar_t* a_wszSrc);
  static int CopyStringFromUnicode(char* a_szDst, size_t a_sizetDst, const wchar_t* a_wszSrc);
  // Plain bounded copies (the same encoding here): length + 1; a source that
  // does not fit leaves the destination as it was. The Utf8 forms give 0 and
  // an empty destination for an empty source.
  static int CopyStringFromUtf8(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);
  static int CopyUtf8FromString(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);
  static int CopyStringFromMultibyte(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);
  static int CopyMultibyteFromString(char* a_szDst, size_t a_sizetDst, const char* a_szSrc);

  // ---- Process-wide state ------------------------------------------------------------
  static OsLanguageLookup s_oslanguagelookup[OS_LANGUAGE_LAST + 1];
  static EOSLANGUAGE s_eoslanguage;          // cached default language (0: not decided)
  static char s_szLangInfo[512];             // cached <languageinfo> block
  static EOSLANGUAGE s_eoslanguageInfo;      // language the block was made for
  static EOSLANGUAGE s_eoslanguageNeutral;   // and its neutral
  static bool s_blResetRun;                  // the table has been reset once

 private:
  EOSLANGUAGE m_eoslanguage;        // current language
  bool m_blSet;                     // set by SetLanguage
  EOSLANGUAGE m_eoslanguageSystem;  // cached system language (0: not decided)
};
