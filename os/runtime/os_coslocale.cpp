// os_coslocale.cpp: the language table, the current and default languages,
// registration and fallback chains, and the text conversions.
#include "os_coslocale.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "os_coscfg.h"
#include "os_coslog.h"
#include "os_cosstring.h"

// Keeps one static table in which the row number is the language id; a row names its neutral, the
// main language of its group, and holds a state that tells whether the language may be used.
// LanguageTableReset sets the states from the configuration, RegisterLanguage raises single rows
// or groups, and SetLanguage goes from the requested row to its neutral and then to the default.
// The lookups read the current language and the same states. Table, default language and info text
// are static, so COsLocale objects share them, and this code takes no lock of its own.
COsLocale* g_poslocale = nullptr;

// Result of DefaultLanguage, kept after the first call; UNDEFINED means not worked out yet.
// Nothing here sets it back, so a configuration change after that call has no effect on the
// default.
EOSLANGUAGE COsLocale::s_eoslanguage = OS_LANGUAGE_UNDEFINED;
// Text built by GetLangInfo. It belongs to the language in s_eoslanguageInfo, and the two must be
// updated together.
char COsLocale::s_szLangInfo[512];
EOSLANGUAGE COsLocale::s_eoslanguageInfo = OS_LANGUAGE_UNDEFINED;
// Neutral found while s_szLangInfo was being built; it is written in the same step as the text.
EOSLANGUAGE COsLocale::s_eoslanguageNeutral = OS_LANGUAGE_UNDEFINED;
// Set by the first LanguageTableReset. From then on unforced resets return at once, which keeps
// registrations alive across calls of SetLanguage.
bool COsLocale::s_blResetRun = false;

// neutral, state, lexicon, language id, code page, OS locale names,
// documentation name, ISO tag, TWAIN code, right-to-left
OsLanguageLookup COsLocale::s_oslanguagelookup[OS_LANGUAGE_LAST + 1] = {
    {0, 0, "", 0, 0, "", "", "", 0x4000, 0},  // 0
    {1, 0, "auto", 0, 0, "", "", "", 0xFFFF, 0},  // 1
    {2, 0, "af_zaf", 0, 0, "afrikaans", "Afrikaans", "af-ZA", 0xE, 0},  // 2
    {3, 0, "sq_alb", 0, 0, "albanian", "Albanian", "sq-AL", 0xF, 0},  // 3
    {4, 0, "ar_arb", 0, 0, "arabic", "Arabic", "ar-SA", 0x10, 1},  // 4
    {4, 0, "ar_dza", 0, 0, "arabic-algeria", "Arabic_Algeria", "ar-DZ", 0x11, 1},  // 5
    {4, 0, "ar_bhr", 0, 0, "arabic-bahrain", "Arabic_Bahrain", "ar-BH", 0x12, 1},  // 6
    {4, 0, "ar_egy", 0, 0, "arabic-eqypt", "Arabic_Egypt", "ar-EG", 0x13, 1},  // 7
    {4, 0, "ar_irq", 0, 0, "arabic-irqa", "Arabic_Iraq", "ar-IQ", 0x14, 1},  // 8
    {4, 0, "ar_jor", 0, 0, "arabic-jordon", "Arabic_Jordan", "ar-JO", 0x15, 1},  // 9
    {4, 0, "ar_kwt", 0, 0, "arabic-kuwiat", "Arabic_Kuwait", "ar-KW", 0x16, 1},  // 10
    {4, 0, "ar_lbn", 0, 0, "arabic-lebanon", "Arabic_Lebanon", "ar-LB", 0x17, 1},  // 11
    {4, 0, "ar_lby", 0, 0, "arabic-libya", "Arabic_Libya", "ar-LY", 0x18, 1},  // 12
    {4, 0, "ar_mar", 0, 0, "arabic-morocco", "Arabic_Morocco", "ar-MA", 0x19, 1},  // 13
    {4, 0, "ar_omn", 0, 0, "arabic-omna", "Arabic_Oman", "ar-OM", 0x1A, 1},  // 14
    {4, 0, "ar_qat", 0, 0, "arabic-qatar", "Arabic_Qatar", "ar-QA", 0x1B, 1},  // 15
    {4, 0, "twain_ar_arb", 0, 0, "", "", "", 0x1C, 1},  // 16
    {4, 0, "ar_syr", 0, 0, "arabic-syria", "Arabic_Syria", "ar-SY", 0x1D, 1},  // 17
    {4, 0, "ar_tun", 0, 0, "arabic-tunisia", "Arabic_Tunisia", "ar-TN", 0x1E, 1},  // 18
    {4, 0, "ar_are", 0, 0, "arabic-uae", "Arabic_UAE", "ar-AE", 0x1F, 1},  // 19
    {4, 0, "ar_yem", 0, 0, "arabic-yemen", "Arabic_Yemen", "ar-YE", 0x20, 1},  // 20
    {21, 0, "as_ind", 0, 0, "assamese", "Assamese", "as-IN", 0x57, 0},  // 21
    {22, 0, "eu_esp", 0, 0, "", "Basque", "eu-ES", 0x21, 0},  // 22
    {23, 0, "be_blr", 0, 0, "", "Belorussian", "be-BY", 0x22, 0},  // 23
    {24, 0, "bg_bgr", 0, 0, "", "Bulgarian", "bg-BG", 0x23, 0},  // 24
    {25, 0, "ca_esp", 0, 0, "catalan", "Catalan", "ca-ES", 0x24, 0},  // 25
    {26, 0, "ch_chn", 0, 0, "chinese-simplified", "Chinese_Simplified", "zh-Hans", 0x25, 0},  // 26
    {26, 0, "twain_ch_prc", 0, 0, "", "", "", 0x27, 0},  // 27
    {26, 0, "twain_ch_chn", 0, 0, "", "", "", 0x29, 0},  // 28
    {26, 0, "ch_sgp", 0, 0, "chinese-singapore", "Chinese_Singapore", "zh-SG", 0x28, 0},  // 29
    {30, 0, "ch_twn", 0, 0, "chinese-traditional", "Chinese_Traditional", "zh-Hant", 0x2A, 0},  // 30
    {30, 0, "ch_hkg", 0, 0, "", "Chinese_HongKong", "zh-HK", 0x26, 0},  // 31
    {30, 0, "ch_mac", 0, 0, "", "Chinese_Macau", "zh-MO", 0x402A, 0},  // 32
    {30, 0, "twain_ch_twn", 0, 0, "", "", "", 0x2B, 0},  // 33
    {34, 0, "hr_hrv", 0, 0, "croatian", "Croatian", "hr-HR", 0x2C, 0},  // 34
    {35, 0, "cs_cze", 0, 0, "czech", "Czech", "cs-CZ", 0x2D, 0},  // 35
    {36, 0, "da_dnk", 0, 0, "danish", "Danish", "da-DK", 0x0, 0},  // 36
    {37, 0, "nl_nld", 0, 0, "dutch", "Dutch", "nl-NL", 0x1, 0},  // 37
    {37, 0, "nl_bel", 0, 0, "dutch-belgian;", "Dutch_Belgian", "nl-BE", 0x2E, 0},  // 38
    {39, 0, "en_usa", 0, 0, "english", "English", "en-US", 0x2, 0},  // 39
    {39, 0, "en_aus", 0, 0, "english-aus", "Australian", "en-AU", 0x2F, 0},  // 40
    {39, 0, "en_blz", 0, 0, "english-belize", "English_Belize", "en-BZ", 0x4002, 0},  // 41
    {39, 0, "en_can", 0, 0, "english-can", "Canadian", "en-CA", 0x30, 0},  // 42
    {39, 0, "en_029", 0, 0, "english-caribbean", "English_Caribbean", "en-029", 0x4002, 0},  // 43
    {39, 0, "en_ind", 0, 0, "english-india", "English_India", "en-IN", 0x4002, 0},  // 44
    {39, 0, "en_irl", 0, 0, "english-ire", "Irish", "en-IE", 0x31, 0},  // 45
    {39, 0, "en_jam", 0, 0, "english-jamaica", "English_Jamaica", "en-JM", 0x4002, 0},  // 46
    {39, 0, "en_mys", 0, 0, "english-malaysia", "English_Malaysia", "en-MY", 0x4002, 0},  // 47
    {39, 0, "en_nzl", 0, 0, "english-nz", "English_NewZealand", "en-NZ", 0x32, 0},  // 48
    {39, 0, "en_phl", 0, 0, "english-philippines", "English_Philippines", "en-PH", 0x4002, 0},  // 49
    {39, 0, "en_sgp", 0, 0, "english-singapore", "English_Singapore", "en-SG", 0x4002, 0},  // 50
    {39, 0, "en_zaf", 0, 0, "english-south africa", "English_SouthAfrica", "en-ZA", 0x33, 0},  // 51
    {39, 0, "en_tto", 0, 0, "english-trinidad y tobago", "English_Trinidad", "en-TT", 0x4002, 0},  // 52
    {39, 0, "en_gbr", 0, 0, "english-uk", "English_UK", "en-GB", 0x34, 0},  // 53
    {39, 0, "twain_en_usa", 0, 0, "", "", "", 0xD, 0},  // 54
    {39, 0, "en_zwe", 0, 0, "english-zimbabwe", "English_Zimbabwe", "en-ZW", 0x4002, 0},  // 55
    {56, 0, "et_est", 0, 0, "estonian", "Estonian", "et-EE", 0x35, 0},  // 56
    {57, 0, "fo_fao", 0, 0, "", "Faroese", "fo-FO", 0x36, 0},  // 57
    {58, 0, "fi_fin", 0, 0, "finnish", "Finnish", "fi-FL", 0x4, 0},  // 58
    {59, 0, "fr_fra", 0, 0, "french", "French", "fr-FR", 0x5, 0},  // 59
    {59, 0, "fr_bel", 0, 0, "french-belgian", "French_Belgian", "fr-BE", 0x38, 0},  // 60
    {59, 0, "fr_can", 0, 0, "french-canadian", "French_Canadian", "fr-CA", 0x3, 0},  // 61
    {59, 0, "fr_lux", 0, 0, "french-luxembourg", "French_Luxembourg", "fr-LU", 0x39, 0},  // 62
    {59, 0, "fr_mco", 0, 0, "french-monaco", "French_Monaco", "fr-MC", 0x4005, 0},  // 63
    {59, 0, "fr_che", 0, 0, "french-swiss", "French_Switzerland", "fr-CH", 0x3A, 0},  // 64
    {65, 0, "de_deu", 0, 0, "german", "German", "de-DE", 0x6, 0},  // 65
    {65, 0, "de_aut", 0, 0, "german-austria", "German_Austria", "de-AT", 0x3B, 0},  // 66
    {65, 0, "de_lie", 0, 0, "german-lichtenstein", "German_Liechtenstein", "de-LI", 0x3D, 0},  // 67
    {65, 0, "de_lux", 0, 0, "german-luxembourg", "German_Luxembourg", "de-LU", 0x3C, 0},  // 68
    {65, 0, "de_che", 0, 0, "german-swiss", "German_Switzerland", "de-CH", 0x3E, 0},  // 69
    {70, 0, "el_grc", 0, 0, "greek", "Greek", "el-GR", 0x3F, 0},  // 70
    {71, 0, "he_isr", 0, 0, "hebrew", "Hebrew", "he-IL", 0x40, 1},  // 71
    {72, 0, "hi_ind", 0, 0, "", "Hindi", "hi-IN", 0x5E, 0},  // 72
    {73, 0, "hu_hun", 0, 0, "hungarian", "Hungarian", "hu-HU", 0x41, 0},  // 73
    {74, 0, "is_isl", 0, 0, "icelandic", "Icelandic", "is-IS", 0x7, 0},  // 74
    {75, 0, "id_idn", 0, 0, "", "Indonesian", "id-ID", 0x42, 0},  // 75
    {76, 0, "it_ita", 0, 0, "italian", "Italian", "it-IT", 0x8, 0},  // 76
    {76, 0, "it_che", 0, 0, "italian-swiss", "Italian_Switzerland", "it-CH", 0x43, 0},  // 77
    {78, 0, "jp_jpn", 0, 0, "japanese", "Japanese", "ja-JP", 0x44, 0},  // 78
    {79, 0, "ko_kor", 0, 0, "korean", "Korean", "ko-KR", 0x45, 0},  // 79
    {79, 0, "twain_ko_kor", 0, 0, "", "", "", 0x46, 0},  // 80
    {81, 0, "lv_lav", 0, 0, "", "Latvian", "lv-LV", 0x47, 0},  // 81
    {82, 0, "lt_lit", 0, 0, "lithuanian", "Lithuanian", "lt-LT", 0x48, 0},  // 82
    {83, 0, "no_nor", 0, 0, "norwegian", "Norwegian", "no-NO", 0x9, 0},  // 83
    {83, 0, "nb_nor", 0, 0, "norwegian-bokmal", "Norwegian_Bokmal", "nb-NO", 0x49, 0},  // 84
    {83, 0, "nn_nor", 0, 0, "norwegian-nynorsk", "Norwegian_Nynorsk", "nn-NO", 0x4A, 0},  // 85
    {86, 0, "fa_irn", 0, 0, "", "Persian", "fa-IR", 0x37, 1},  // 86
    {87, 0, "pl_pol", 0, 0, "polish", "Polish", "pl-PL", 0x4B, 0},  // 87
    {88, 0, "pt_bra", 0, 0, "portuguese", "Portuguese_Brazilian", "pt-BR", 0x4C, 0},  // 88
    {88, 0, "pt_prt", 0, 0, "portuguese-portugal", "Portuguese_Portugal", "pt-PT", 0xA, 0},  // 89
    {90, 0, "ro_rom", 0, 0, "romanian", "Romanian", "ro-RO", 0x4D, 0},  // 90
    {91, 0, "ru_rus", 0, 0, "russian", "Russian", "ru_RU", 0x4E, 0},  // 91
    {92, 0, "sr_cyrl", 0, 0, "", "Serbian_Cyrillic", "sr-Cyrl", 0x6A, 0},  // 92
    {92, 0, "sr_cyrl_bih", 0, 0, "", "Serbian_CyrillicBosnia", "sr-Cyrl-BA", 0x406A, 0},  // 93
    {92, 0, "sr_cyrl_mne", 0, 0, "", "Serbian_CyrillicMontenegro", "sr-Cyrl-ME", 0x406A, 0},  // 94
    {92, 0, "sr_cyrl_srb", 0, 0, "", "Serbian_CyrillicSerbia", "sr-Cyrl-RS", 0x406A, 0},  // 95
    {96, 0, "sr_latn", 0, 0, "", "Serbian_Latin", "sr-Latn", 0x4F, 0},  // 96
    {96, 0, "sr_latn_bih", 0, 0, "", "Serbian_LatinBosnia", "sr-Latn-BA ", 0x404F, 0},  // 97
    {96, 0, "sr_latn_mne", 0, 0, "", "Serbian_LatinMontenegro", "sr-Latn-ME", 0x404F, 0},  // 98
    {96, 0, "sr_latn_srb", 0, 0, "", "Serbian_LatinSerbia", "sr-Latn-RS", 0x404F, 0},  // 99
    {100, 0, "sk_svk", 0, 0, "slovak", "Slovak", "sk-SK", 0x50, 0},  // 100
    {101, 0, "sl_svn", 0, 0, "slovenian", "Slovenian", "sl-SI", 0x51, 0},  // 101
    {102, 0, "es_esp", 0, 0, "spanish", "Spanish", "es-ES", 0xB, 0},  // 102
    {102, 0, "es_arg", 0, 0, "spanish-argentina", "Spanish_Argentina", "es-AR", 0x400B, 0},  // 103
    {102, 0, "es_bol", 0, 0, "spanish-bolivia", "Spanish_Bolivia", "es-BO", 0x400B, 0},  // 104
    {102, 0, "es_chl", 0, 0, "spanish-chile", "Spanish_Chile", "es-CL", 0x400B, 0},  // 105
    {102, 0, "es_col", 0, 0, "spanish-colombia", "Spanish_Colombia", "es-CO", 0x400B, 0},  // 106
    {102, 0, "es_cri", 0, 0, "spanish-costa rica", "Spanish_CostaRica", "es-CR", 0x400B, 0},  // 107
    {102, 0, "es_dom", 0, 0, "spanish-dominican republic", "Spanish_DominicanRepublic", "es-DO", 0x400B, 0},  // 108
    {102, 0, "es_ecu", 0, 0, "spanish-ecuadora", "Spanish_Ecuadora", "es-EC", 0x400B, 0},  // 109
    {102, 0, "es_slv", 0, 0, "spanish-el salvador", "Spanish_ElSalvador", "es-SV", 0x400B, 0},  // 110
    {102, 0, "es_gtm", 0, 0, "spanish-guatemala", "Spanish_Guatemala", "es-GT", 0x400B, 0},  // 111
    {102, 0, "es_hnd", 0, 0, "spanish-honduras", "Spanish_Honduras", "es-HN", 0x400B, 0},  // 112
    {102, 0, "es_mex", 0, 0, "spanish-mexican", "Spanish_Mexican", "es-MX", 0x52, 0},  // 113
    {102, 0, "twain_es_esp", 0, 0, "", "", "", 0x53, 0},  // 114
    {102, 0, "es_nic", 0, 0, "spanish-nicaragua", "Spanish_Nicaragua", "es-NI", 0x400B, 0},  // 115
    {102, 0, "es_pan", 0, 0, "spanish-panama", "Spanish_Panama", "es-PA", 0x400B, 0},  // 116
    {102, 0, "es_pry", 0, 0, "spanish-paraguay", "Spanish_Paraguay", "es-PY", 0x400B, 0},  // 117
    {102, 0, "es_per", 0, 0, "spanish-peru", "Spanish_Peru", "es-PE", 0x400B, 0},  // 118
    {102, 0, "es_pri", 0, 0, "spanish-puerto rico", "Spanish_PuertoRico", "es-PR", 0x400B, 0},  // 119
    {102, 0, "es_ury", 0, 0, "spanish-uruguay", "Spanish_Uruguay", "es-UY", 0x400B, 0},  // 120
    {102, 0, "es_usa", 0, 0, "", "Spanish_USA", "es-US", 0x400B, 0},  // 121
    {102, 0, "es_ven", 0, 0, "spanish-venezuela", "Spanish_Venezuela", "es-VE", 0x400B, 0},  // 122
    {123, 0, "sv_swe", 0, 0, "swedish", "Swedish", "sv-SE", 0xC, 0},  // 123
    {123, 0, "sv_fin", 0, 0, "swedish-finland", "Swedish_Finland", "sv-FI", 0x6C, 0},  // 124
    {125, 0, "th_tha", 0, 0, "thai", "Thai", "th-TH", 0x54, 0},  // 125
    {126, 0, "tr_tur", 0, 0, "turkish", "Turkish", "tr-TR", 0x55, 0},  // 126
    {127, 0, "uk_ukr", 0, 0, "", "Ukranian", "uk-UA", 0x56, 0},  // 127
    {128, 0, "ur_pak", 0, 0, "", "Urdu", "ur-PK", 0x70, 1},  // 128
    {128, 0, "ur_ind", 0, 0, "", "Urdu_India", "ur-IN", 0x4070, 1},  // 129
    {130, 0, "vi_vnm", 0, 0, "", "Vietnamese", "vi-VN", 0x71, 0},  // 130
    {131, 0, "", 0, 0, "", "", "", 0x4000, 0},  // 131
};

namespace {

// Row 131 behind it is the end mark, so range checks against this constant refuse the end mark
// while checks against OS_LANGUAGE_LAST let it through.
constexpr int kLastLanguage = 130;  // highest real language row

// A configuration key's text; empty without a configuration store.
const char* ConfigText(unsigned a_uSection, unsigned a_uTag) {
  // A missing store and a missing key both end up as an empty string, so callers can look at the
  // first character without a null check.
  const char* szValue = g_poscfg ? g_poscfg->Get(a_uSection, a_uTag) : nullptr;
  return szValue ? szValue : "";
}

// No range check: the caller must have limited the index to 0..OS_LANGUAGE_LAST. The reference
// leads into the static table, so a write through it is seen by all users of the table.
inline OsLanguageLookup& Row(int a_i) { return COsLocale::s_oslanguagelookup[a_i]; }
// The index test must come first, because it keeps Row from reading behind the array. The end row
// is recognised by its neutral, 131, so loops that use this test visit rows up to 130 and leave
// the end row's state alone.
inline bool IsEnd(int a_i) { return a_i > OS_LANGUAGE_LAST || Row(a_i).u32Neutral == (uint32_t)OS_LANGUAGE_LAST; }
// Relies on the numeric order of the state enumeration: a state inserted between ALLOWED and
// REGISTERED would count as usable too.
inline bool Usable(int a_iState) { return a_iState >= OS_LANGSTATE_ALLOWED && a_iState <= OS_LANGSTATE_REGISTERED; }

// Row whose lexicon code (or documentation name) equals the text ignoring
// case, searched from a_iFirst up to the end mark; -1 when none.
int FindRow(const char* a_szText, int a_iFirst, bool a_blDocumentation) {
  // Null is treated as not found, so the callers that take a name need no check of their own
  // before the search.
  if (!a_szText) return -1;
  // The lowest matching row wins. Callers pass 1 as the start to keep row 0 out of the search, or
  // 0 to include it.
  for (int ii = a_iFirst; !IsEnd(ii); ii++) {
    const char* szField = a_blDocumentation ? Row(ii).szDocumentation : Row(ii).szLanguage;
    if (!strcasecmp(szField, a_szText)) return ii;
  }
  return -1;
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------

COsLocale::COsLocale() : m_eoslanguage(OS_LANGUAGE_UNDEFINED), m_blSet(false), m_eoslanguageSystem(OS_LANGUAGE_UNDEFINED) {
  // Must be set before DefaultLanguage runs, since that method resolves the configured name
  // through g_poslocale and would otherwise skip the configuration and store en_usa as the default
  // for good.
  g_poslocale = this;
  // Assigned without a check of the table states and with m_blSet still false, so the first
  // SetLanguage does its full work even when it asks for this same language.
  m_eoslanguage = DefaultLanguage();
}

COsLocale::~COsLocale() {}

// ---- Current, default and system language ------------------------------------------------

EOSLANGUAGE COsLocale::DefaultLanguage() {
  // Worked out once per process; later calls return the stored id.
  if (s_eoslanguage != OS_LANGUAGE_UNDEFINED) return s_eoslanguage;
  EOSLANGUAGE eoslanguage = OS_LANGUAGE_UNDEFINED;
  const char* szDefault = ConfigText(OS_CFGSECTION_BRAND, OS_CFGTAG_DEFAULTLANGUAGEONNOMATCH);
  // The configured text is a lexicon code such as "de_deu", which gives row 65. Without a locale
  // object there is nothing to search with, and the fallback below applies.
  if (szDefault && *szDefault && g_poslocale) eoslanguage = g_poslocale->GetLanguageId(szDefault);
  // Covers a missing setting as well as a name that is not in the table, so the stored default is
  // a real language and the cache test above works from now on.
  if (eoslanguage == OS_LANGUAGE_UNDEFINED) eoslanguage = OS_LANGUAGE_EN_USA;
  s_eoslanguage = eoslanguage;
  return s_eoslanguage;
}

EOSLANGUAGE COsLocale::GetCurrentLanguage() {
  // The detected language is kept per object, so a later change of the process locale is not
  // noticed.
  if (m_eoslanguageSystem != OS_LANGUAGE_UNDEFINED) {
    OSLOG(OS_LOG_DEBUG, "GetCurrentLanguage: already set to %d", (int)m_eoslanguageSystem);
    return m_eoslanguageSystem;
  }
  // A null locale argument only queries the setting and changes nothing. A C program starts in the
  // "C" locale, which no name in the table matches, so the result is then the default language.
  const char* szLocale = setlocale(LC_ALL, nullptr);
  if (!szLocale) szLocale = "";
  OSLOG(OS_LOG_DEBUG, "setlocale=<%s>", szLocale);
  // Goes from the last row down because the names are matched as prefixes and a neutral stands
  // before its variants. For "french-canadian" row 61 is reached before row 59, whose "french"
  // would match as well. Rows 0 and 1 are not real languages and are left out.
  for (int ii = kLastLanguage; ii >= 2; ii--) {
    if (!Row(ii).szOsLocale[0]) {
      OSLOG(OS_LOG_DEBUG, "s_oslanguagelookup[%d]: szOsLocale is not assigned", ii);
      continue;
    }
    OSLOG(OS_LOG_DEBUG, "s_oslanguagelookup[%d]: szLanguage=<%s>", ii, Row(ii).szLanguage);
    if (SearchSemiColonString(Row(ii).szOsLocale, szLocale)) {
      m_eoslanguageSystem = (EOSLANGUAGE)ii;
      return m_eoslanguageSystem;
    }
  }
  // No row matched. The default is stored like a detected language, so the table is not searched
  // again.
  m_eoslanguageSystem = DefaultLanguage();
  return m_eoslanguageSystem;
}

EOSSTS COsLocale::SetLanguage(EOSLANGUAGE a_eoslanguage) {
  // Compares with the language in effect, not the one last asked for. If fr_can was answered with
  // fr_fra, asking for fr_can again runs through the whole check again. The m_blSet part keeps the
  // constructor's unchecked value from ending the call here.
  if (m_blSet && a_eoslanguage == m_eoslanguage) {
    OSLOG(OS_LOG_DEBUG, "SetLanguage already %d", (int)a_eoslanguage);
    return OS_STS_SUCCESS;
  }
  // Refuses the end mark, row 131, as well as ids outside the table.
  if (a_eoslanguage < 0 || a_eoslanguage > kLastLanguage) {
    OSLOG(OS_LOG_ERROR, "SetLanguage bad arg...");
    return OS_STS_BADARG;
  }
  // The states must be filled in before CheckLanguage reads them. Being unforced, the reset does
  // nothing once the table has been set up, so languages registered after a reset keep their
  // state.
  LanguageTableReset(OS_LANGSTATE_ALLOWED, false);
  // Both ids mean "use the system language" and are replaced here, before the check, so that the
  // states of the detected row decide.
  if (a_eoslanguage == OS_LANGUAGE_UNDEFINED || a_eoslanguage == OS_LANGUAGE_AUTO)
    a_eoslanguage = GetCurrentLanguage();
  // May return the neutral in place of the requested language: with fr_can not registered and
  // fr_fra registered, 61 becomes 59.
  EOSLANGUAGE eoslanguage = CheckLanguage(a_eoslanguage, true);
  if (eoslanguage == OS_LANGUAGE_UNDEFINED) {
    OSLOG(OS_LOG_DEBUG, "SetLanguage: not supported, so use default");
    // The default is taken without a check of its state. The call still reports success, so a
    // caller that needs to know what was chosen must read the current language back.
    eoslanguage = DefaultLanguage();
  }
  m_eoslanguage = eoslanguage;
  m_blSet = true;
  return OS_STS_SUCCESS;
}

EOSSTS COsLocale::SetLanguage(const char* a_szLanguage) {
  // Starts at row 1, so "auto" is accepted and leads to the system language. Null and unknown
  // names both give -1 and then OS_STS_FAIL.
  int iRow = FindRow(a_szLanguage, 1, false);
  if (iRow < 0) {
    OSLOG(OS_LOG_ERROR, "SetLanguage could not find language %s", a_szLanguage ? a_szLanguage : "(null)");
    return OS_STS_FAIL;
  }
  return SetLanguage((EOSLANGUAGE)iRow);
}

EOSSTS COsLocale::SetLanguage(unsigned short a_u16Twain) {
  // Several rows share a code and the first one wins: 0x4002 selects en_blz (row 41) and 0x400B
  // selects es_arg (row 103). Zero is a real code here, Danish, and 0xFFFF is the row for "auto".
  // Starting at 1 and stopping before the end mark leaves 0x4000 unmatched.
  for (int ii = 1; !IsEnd(ii); ii++)
    if (Row(ii).u16Twain == a_u16Twain) return SetLanguage((EOSLANGUAGE)ii);
  OSLOG(OS_LOG_ERROR, "SetLanguageFromTwain could not find TWAIN language %d", (int)a_u16Twain);
  return OS_STS_FAIL;
}

// ---- Registration ---------------------------------------------------------------------------

void COsLocale::LanguageTableReset(EOSLANGSTATE a_eoslangstate, bool a_blForce) {
  // A forced reset discards registrations; an unforced one acts only if no reset has run before.
  if (!a_blForce && s_blResetRun) return;
  s_blResetRun = true;
  OSLOG(OS_LOG_DEBUG, "LanguageTableReset: initialize all langauges to default of %d", (int)a_eoslangstate);
  // The list is cut into items in a buffer of its own, because the configuration text is const and
  // must stay whole for later resets.
  char szList[512];
  COsString::SStrCpy(szList, sizeof(szList), "");
  const char* szKey = ConfigText(OS_CFGSECTION_BRAND, OS_CFGTAG_SUPPORTEDLANGUAGES);
  if (szKey) COsString::SStrCpy(szList, sizeof(szList), szKey);
  if (!szList[0]) {
    // Without a configured list no language is held back, and the rows up to 130 get the state the
    // caller asked for.
    for (int ii = 0; !IsEnd(ii); ii++) Row(ii).eoslangstate = a_eoslangstate;
  } else {
    OSLOG(OS_LOG_DEBUG, "LanguageTableReset: initialize all languages to not allowed");
    // With a list the rows are closed first and the listed groups opened below, so a language that
    // is not named stays out of reach of RegisterLanguage.
    for (int ii = 0; !IsEnd(ii); ii++) Row(ii).eoslangstate = OS_LANGSTATE_NOTALLOWED;
  }
  // Has to follow the loops above, which also overwrite this row. As a result
  // GetRegisteredLanguage returns AUTO when a walk starts at row 0.
  Row(OS_LANGUAGE_AUTO).eoslangstate = OS_LANGSTATE_SUBLANG;
  if (!szList[0]) return;
  char* szState = nullptr;
  for (char* szItem = COsString::SStrTok(szList, ",", &szState); szItem;
       szItem = COsString::SStrTok(nullptr, ",", &szState)) {
    int iRow = -1;
    // Unlike FindRow this comparison respects case, so "FR_FRA" in the list is not found and is
    // skipped.
    for (int ii = 0; !IsEnd(ii) && iRow < 0; ii++)
      if (!strcmp(Row(ii).szLanguage, szItem)) iRow = ii;
    if (iRow < 0) {
      OSLOG(OS_LOG_DEBUG, "LanguageTableReset: no neutral langauge for %s", szItem);
      continue;
    }
    OSLOG(OS_LOG_DEBUG, "LanguageTableReset: allow neutral langauge for %s", szItem);
    Row(iRow).eoslangstate = a_eoslangstate;
    // Opens the rest of the group, up to the next row that is its own neutral. "fr_fra" at row 59
    // opens rows 60 to 64 and stops at 65, German. This needs the variants to stand directly
    // behind their neutral in the table.
    for (int ii = iRow + 1; !IsEnd(ii) && Row(ii).u32Neutral != (uint32_t)ii; ii++)
      Row(ii).eoslangstate = a_eoslangstate;
  }
}

EOSSTS COsLocale::RegisterLanguage(EOSLANGUAGE a_eoslanguage, EOSLANGREGISTER a_eoslangregister, bool a_blReset) {
  // The upper limit is OS_LANGUAGE_LAST, one more than SetLanguage accepts.
  if (a_eoslanguage < 0 || a_eoslanguage > OS_LANGUAGE_LAST) {
    OSLOG(OS_LOG_ERROR, "RegisterLanguage bad arg (%d)...", (int)a_eoslanguage);
    return OS_STS_BADARG;
  }
  OSLOG(OS_LOG_DEBUG, "RegisterLanguage: %d %d", (int)a_eoslanguage, (int)a_blReset);
  // Forced, so earlier registrations are dropped and the configured list is read again before this
  // row's state is tested. It also marks the table as reset. A registration made before any reset
  // would be overwritten by the one in the first SetLanguage, so the first call of a series should
  // pass true.
  if (a_blReset) LanguageTableReset(OS_LANGSTATE_NOTREGISTERED, true);
  OsLanguageLookup& row = Row(a_eoslanguage);
  // The configuration outranks the caller. Success is returned although nothing was registered, so
  // the return value does not tell whether the language can be used.
  if (row.eoslangstate == OS_LANGSTATE_NOTALLOWED) {
    OSLOG(OS_LOG_DEBUG, "RegisterLanguage: not allowed");
    return OS_STS_SUCCESS;
  }
  // A caller working with documentation names cannot use a row that has none, so the row keeps its
  // state, again with success.
  if ((a_eoslangregister & OS_LANGREGISTER_DOCUMENTATION) && !row.szDocumentation[0]) {
    OSLOG(OS_LOG_DEBUG, "RegisterLanguage: documentation name is blank");
    return OS_STS_SUCCESS;
  }
  // Set before the sublanguage tests, so the requested row is registered whichever way the method
  // leaves from here.
  row.eoslangstate = OS_LANGSTATE_REGISTERED;
  if (!(a_eoslangregister & OS_LANGREGISTER_SUBLANGS)) {
    OSLOG(OS_LOG_DEBUG, "RegisterLanguage: caller doesn't want sublangs");
    return OS_STS_SUCCESS;
  }
  // Only a neutral passes its registration on. Registering fr_can with the sublanguage flag
  // changes row 61 alone.
  if (row.u32Neutral != (uint32_t)a_eoslanguage) {
    OSLOG(OS_LOG_DEBUG, "RegisterLanguage: at sublangs, so we are done");
    return OS_STS_SUCCESS;
  }
  for (int ii = a_eoslanguage + 1; !IsEnd(ii); ii++) {
    OsLanguageLookup& rowSub = Row(ii);
    // Rows registered in their own right are skipped so that they are not lowered to SUBLANG. If
    // fr_can is registered first and fr_fra afterwards with the flag, row 61 stays REGISTERED
    // while 60 and 62 to 64 become SUBLANG.
    if (rowSub.u32Neutral != (uint32_t)a_eoslanguage || rowSub.eoslangstate == OS_LANGSTATE_REGISTERED) continue;
    if ((a_eoslangregister & OS_LANGREGISTER_DOCUMENTATION) && !rowSub.szDocumentation[0]) {
      OSLOG(OS_LOG_DEBUG, "RegisterLanguage: sublang %d's documentation name is blank", ii);
      continue;
    }
    OSLOG(OS_LOG_DEBUG, "RegisterLanguage: include sublang at %d (%s)", ii, rowSub.szLanguage);
    rowSub.eoslangstate = OS_LANGSTATE_SUBLANG;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsLocale::RegisterLanguage(const char* a_szName, EOSLANGREGISTER a_eoslangregister, bool a_blReset) {
  // The documentation flag also decides which column is searched: with it the name is one like
  // "French_Canadian", without it a code like "fr_can". An unknown name returns before any reset,
  // so the registrations stay as they were.
  int iRow = FindRow(a_szName, 0, (a_eoslangregister & OS_LANGREGISTER_DOCUMENTATION) != 0);
  if (iRow < 0) {
    OSLOG(OS_LOG_DEBUG, "RegisterLanguage not found (%s)...", a_szName ? a_szName : "(null)");
    return OS_STS_BADARG;
  }
  return RegisterLanguage((EOSLANGUAGE)iRow, a_eoslangregister, a_blReset);
}

EOSLANGUAGE COsLocale::GetRegisteredLanguage(EOSLANGUAGE a_eoslanguage) {
  if (a_eoslanguage < 0 || a_eoslanguage > kLastLanguage) {
    OSLOG(OS_LOG_ERROR, "GetRegisteredLanguage bad arg (%d)...", (int)a_eoslanguage);
    return OS_LANGUAGE_UNDEFINED;
  }
  // The search begins behind the given row, so a caller walks the languages by passing each result
  // back in until UNDEFINED comes. Rows that are merely ALLOWED are passed over. With 130 as the
  // argument the loop meets the end mark at once.
  for (int ii = a_eoslanguage + 1; !IsEnd(ii); ii++)
    if (Row(ii).eoslangstate == OS_LANGSTATE_SUBLANG || Row(ii).eoslangstate == OS_LANGSTATE_REGISTERED)
      return (EOSLANGUAGE)ii;
  OSLOG(OS_LOG_DEBUG, "GetRegisteredLanguage no more supported languages (%d)...", (int)a_eoslanguage);
  return OS_LANGUAGE_UNDEFINED;
}

EOSLANGUAGE COsLocale::CheckLanguage(EOSLANGUAGE a_eoslanguage, bool a_blUseNeutral) {
  int iLanguage = a_eoslanguage;
  // Each step moves to a different neutral, so the walk ends within the table.
  for (int iStep = 0; iStep <= OS_LANGUAGE_LAST; iStep++) {
    // Tested on each pass because the index may have come from the table's neutral column as well
    // as from the caller.
    if (iLanguage < 0 || iLanguage > OS_LANGUAGE_LAST) {
      OSLOG(OS_LOG_ERROR, "SetLanguage overflow...");
      return OS_LANGUAGE_UNDEFINED;
    }
    int iState = Row(iLanguage).eoslangstate;
    // The first usable row on the way wins, so a usable variant is preferred to its neutral.
    if (Usable(iState)) return (EOSLANGUAGE)iLanguage;
    // Just these two states lead on to the neutral; any other value is treated as a damaged table
    // and stops the walk.
    if (iState != OS_LANGSTATE_NOTREGISTERED && iState != OS_LANGSTATE_NOTALLOWED) {
      OSLOG(OS_LOG_ERROR, "SetLanguage invalid language state...");
      return OS_LANGUAGE_UNDEFINED;
    }
    int iNeutral = (int)Row(iLanguage).u32Neutral;
    // A neutral names itself, which marks the end of the chain. In the present table that limits
    // the walk to two rows; the step limit matters only if a changed table formed a loop.
    if (!a_blUseNeutral || iNeutral == iLanguage) return OS_LANGUAGE_UNDEFINED;
    iLanguage = iNeutral;
  }
  return OS_LANGUAGE_UNDEFINED;
}

EOSLANGUAGE COsLocale::CheckLanguageAndNeutral(EOSLANGUAGE a_eoslanguage, bool a_blUseNeutral,
                                               const char** a_pszLexicon) {
  // The lexicon pointer is optional, but when given it must already point to a non-null string, so
  // callers have to set it before the call. On failure that string stays in place and can serve as
  // the caller's default.
  if (a_eoslanguage < 0 || a_eoslanguage > kLastLanguage || (a_pszLexicon && !*a_pszLexicon)) {
    OSLOG(OS_LOG_ERROR, "CheckLanguageAndNeutral bad arg (%d)...", (int)a_eoslanguage);
    return OS_LANGUAGE_UNDEFINED;
  }
  OSLOG(OS_LOG_DEBUG, "CheckLanguageAndNeutral: %d %d", (int)a_eoslanguage, a_pszLexicon ? 1 : 0);
  OsLanguageLookup& row = Row(a_eoslanguage);
  // Stricter than CheckLanguage: only REGISTERED counts, not ALLOWED or SUBLANG. If fr_fra was
  // registered with its sublanguages, fr_che (row 64) is SUBLANG, so the call returns 59 with
  // "fr_fra" when neutrals may be used.
  if (row.eoslangstate == OS_LANGSTATE_REGISTERED) {
    OSLOG(OS_LOG_DEBUG, "CheckLanguageAndNeutral: given language is supported");
    // The text lies in the static table; the caller must not free it.
    if (a_pszLexicon) *a_pszLexicon = row.szLanguage;
    return a_eoslanguage;
  }
  if (!a_blUseNeutral) return OS_LANGUAGE_UNDEFINED;
  int iNeutral = (int)row.u32Neutral;
  if (iNeutral > kLastLanguage) {
    OSLOG(OS_LOG_ERROR, "CheckLanguageAndNeutral bad arg (%d)...", iNeutral);
    return OS_LANGUAGE_UNDEFINED;
  }
  // Nothing further to try, since the neutral is the row that has just failed.
  if (iNeutral == (int)a_eoslanguage) {
    OSLOG(OS_LOG_DEBUG, "CheckLanguageAndNeutral: at neutral and it is not supported");
    return OS_LANGUAGE_UNDEFINED;
  }
  // One step to the neutral is the whole fallback; its own neutral is not followed.
  if (Row(iNeutral).eoslangstate == OS_LANGSTATE_REGISTERED) {
    OSLOG(OS_LOG_DEBUG, "CheckLanguageAndNeutral: neutral is supported (%d)", iNeutral);
    if (a_pszLexicon) *a_pszLexicon = Row(iNeutral).szLanguage;
    return (EOSLANGUAGE)iNeutral;
  }
  return OS_LANGUAGE_UNDEFINED;
}

EOSLANGUAGE COsLocale::CheckLanguageAndNeutral(const char* a_szLanguage, bool a_blUseNeutral,
                                               const char** a_pszLexicon) {
  // The name only picks the row. The range and lexicon checks are left to the overload called
  // below, so a bad lexicon pointer goes unreported when the name is unknown.
  int iRow = FindRow(a_szLanguage, 0, false);
  if (iRow < 0) {
    OSLOG(OS_LOG_ERROR, "CheckLanguageAndNeutral not found (%s)...", a_szLanguage ? a_szLanguage : "(null)");
    return OS_LANGUAGE_UNDEFINED;
  }
  return CheckLanguageAndNeutral((EOSLANGUAGE)iRow, a_blUseNeutral, a_pszLexicon);
}

// ---- Lookups -----------------------------------------------------------------------------------

EOSLANGUAGE COsLocale::GetLanguageId(const char* a_szLanguage) {
  // Null asks for the current language, whereas an unknown name gives UNDEFINED.
  if (!a_szLanguage) return m_eoslanguage;
  int iRow = FindRow(a_szLanguage, 0, false);
  if (iRow < 0) {
    OSLOG(OS_LOG_ERROR, "GetLanguageId: not found (%s)...", a_szLanguage);
    return OS_LANGUAGE_UNDEFINED;
  }
  return (EOSLANGUAGE)iRow;
}

// Gives the current row's code as it stands, without looking at states or neutrals as
// GetLanguageLexicon does.
const char* COsLocale::GetLanguageName() { return Row(m_eoslanguage).szLanguage; }

const char* COsLocale::GetLanguageLexicon(EOSLANGUAGE a_eoslanguage) {
  // UNDEFINED stands for the current language.
  int iLanguage = a_eoslanguage == OS_LANGUAGE_UNDEFINED ? m_eoslanguage : a_eoslanguage;
  if (iLanguage < 0 || iLanguage > OS_LANGUAGE_LAST) {
    OSLOG(OS_LOG_ERROR, "SetLanguage out of range...");
    return "en_usa";
  }
  for (int iStep = 0; iStep <= OS_LANGUAGE_LAST; iStep++) {
    int iState = Row(iLanguage).eoslangstate;
    // SUBLANG does not count here, so such a variant is answered with its neutral's code: fr_can
    // as a sublanguage of a registered fr_fra gives "fr_fra".
    if (iState == OS_LANGSTATE_ALLOWED || iState == OS_LANGSTATE_REGISTERED) return Row(iLanguage).szLanguage;
    int iNeutral = (int)Row(iLanguage).u32Neutral;
    if (iNeutral == iLanguage) {
      OSLOG(OS_LOG_ERROR, "GetLanguageLexicon: language not supported %d", iLanguage);
      // The fallback is this fixed code and not the configured default. The method therefore has a
      // non-null answer for any input.
      return "en_usa";
    }
    if (iNeutral > kLastLanguage) {
      OSLOG(OS_LOG_ERROR, "SetLanguage out of range...");
      return "en_usa";
    }
    iLanguage = iNeutral;
  }
  return "en_usa";
}

uint32_t COsLocale::GetLanguageLangId(bool a_blNeutral, EOSLANGUAGE a_eoslanguage) {
  int iLanguage = a_eoslanguage == OS_LANGUAGE_UNDEFINED ? m_eoslanguage : a_eoslanguage;
  // Zero is the answer for an id outside the table.
  if (iLanguage < 0 || iLanguage > OS_LANGUAGE_LAST) return 0;
  // The neutral is used without a check, so the table's neutral column must hold valid row
  // numbers.
  if (a_blNeutral) iLanguage = (int)Row(iLanguage).u32Neutral;
  return Row(iLanguage).u32LangId;
}

bool COsLocale::GetLanguageRtl(const char* a_szLanguage) {
  if (!a_szLanguage) return Row(m_eoslanguage).u8Rtl != 0;
  // Matches the exact code without falling back to a neutral. An unknown code is logged and
  // treated as left-to-right.
  for (int ii = 1; ii <= kLastLanguage; ii++)
    if (!strcasecmp(Row(ii).szLanguage, a_szLanguage)) return Row(ii).u8Rtl != 0;
  OSLOG(OS_LOG_ERROR, "GetLanguageRtl: language not found %s", a_szLanguage);
  return false;
}

EOSLANGUAGE COsLocale::FindLanguageId(int a_iIndex, EOSLANGFIND a_eoslangfind) {
  if (a_iIndex < 0) return OS_LANGUAGE_UNDEFINED;
  // Positions count outward from the current language. With fr_can current and the whole table
  // allowed: 0 is fr_can, 1 fr_fra, 2 fr_bel, 3 fr_lux, 4 fr_mco, 5 fr_che, and with
  // OS_LANGFIND_DEFAULT 6 is the default language if that is not fr_fra. Higher positions give
  // UNDEFINED.
  if (a_iIndex == 0) return m_eoslanguage;
  int iCurrent = m_eoslanguage;
  int iBase = iCurrent;
  // Applies when the current language is a variant: its neutral takes position 1 and becomes the
  // base for the siblings. If the neutral is not usable, the sequence ends after position 0,
  // without siblings or default.
  if (iCurrent >= 0 && iCurrent <= kLastLanguage && Row(iCurrent).u32Neutral != (uint32_t)iCurrent) {
    iBase = CheckLanguage((EOSLANGUAGE)Row(iCurrent).u32Neutral, true);
    if (iBase == OS_LANGUAGE_UNDEFINED || a_iIndex == 1) return (EOSLANGUAGE)iBase;
  }
  // For this mode the sequence ends with the neutral, so a current language that is its own
  // neutral has position 0 only.
  if (a_eoslangfind == OS_LANGFIND_NEUTRAL) return OS_LANGUAGE_UNDEFINED;
  // Position 1 is already taken by the neutral when the current language is a variant; otherwise
  // the first variant found gets it.
  int iPosition = (iBase != iCurrent) ? 2 : 1;
  for (int ii = iBase + 1; iBase >= 0 && !IsEnd(ii); ii++) {
    // The current language was position 0 and must not appear a second time among its siblings.
    if (Row(ii).u32Neutral != (uint32_t)iBase || ii == iCurrent) continue;
    // Unusable variants take up no position, so the numbering has no gaps and a caller can stop at
    // the first UNDEFINED.
    if (CheckLanguage((EOSLANGUAGE)ii, false) == OS_LANGUAGE_UNDEFINED) continue;
    if (iPosition == a_iIndex) return (EOSLANGUAGE)ii;
    iPosition++;
  }
  // After the loop iPosition is one past the last variant, which is the default language's place.
  // It is left out when the base is the default, since the caller has then met it already.
  if (a_eoslangfind == OS_LANGFIND_DEFAULT && iBase != DefaultLanguage() && iPosition == a_iIndex)
    return DefaultLanguage();
  return OS_LANGUAGE_UNDEFINED;
}

const char* COsLocale::FindLanguageName(int a_iIndex, EOSLANGFIND a_eoslangfind) {
  // A caller can count up from 0 until null comes, which marks the end of the sequence. The text
  // returned belongs to the static table.
  EOSLANGUAGE eoslanguage = FindLanguageId(a_iIndex, a_eoslangfind);
  return eoslanguage > OS_LANGUAGE_UNDEFINED && eoslanguage <= OS_LANGUAGE_LAST ? Row(eoslanguage).szLanguage
                                                                                 : nullptr;
}

const char* COsLocale::FindLanguageIso(int a_iIndex, EOSLANGFIND a_eoslangfind) {
  EOSLANGUAGE eoslanguage = FindLanguageId(a_iIndex, a_eoslangfind);
  return eoslanguage > OS_LANGUAGE_UNDEFINED && eoslanguage <= OS_LANGUAGE_LAST ? Row(eoslanguage).szIso : nullptr;
}

const char* COsLocale::FindLanguageDocumentation(int a_iIndex, EOSLANGFIND a_eoslangfind) {
  EOSLANGUAGE eoslanguage = FindLanguageId(a_iIndex, a_eoslangfind);
  return eoslanguage > OS_LANGUAGE_UNDEFINED && eoslanguage <= OS_LANGUAGE_LAST ? Row(eoslanguage).szDocumentation
                                                                                 : nullptr;
}

const char* COsLocale::GetLangInfo() {
  // The text is rebuilt only after the current language has changed. Callers get the shared buffer
  // itself and must copy it if they need it beyond the next rebuild.
  if (m_eoslanguage == s_eoslanguageInfo && s_szLangInfo[0]) return s_szLangInfo;
  // Stands when the loop finds nothing, so a neutral, or a variant whose neutral is not usable, is
  // reported as its own neutral.
  EOSLANGUAGE eoslanguageNeutral = m_eoslanguage;
  for (int ii = 1; ii <= OS_LANGUAGE_LAST; ii++) {
    // In this mode index 1 gives the neutral or UNDEFINED and index 2 gives UNDEFINED, so the loop
    // ends by its second pass at the latest.
    EOSLANGUAGE eoslanguage = FindLanguageId(ii, OS_LANGFIND_NEUTRAL);
    if (eoslanguage == OS_LANGUAGE_UNDEFINED) break;
    eoslanguageNeutral = eoslanguage;
  }
  const OsLanguageLookup& row = Row(m_eoslanguage);
  COsString::SStrPrintf(s_szLangInfo, sizeof(s_szLangInfo),
                        "\t\t<languageinfo>\n\t\t\t<language>%s</language>\n\t\t\t<languagefolder><![CDATA[%s]]>"
                        "</languagefolder>\n\t\t\t<languageiso>%s</languageiso>\n\t\t\t<languageneutral>%s"
                        "</languageneutral>\n\t\t\t<languagertl>%s</languagertl>\n\t\t</languageinfo>\n",
                        row.szLanguage, row.szDocumentation, row.szIso, Row(eoslanguageNeutral).szLanguage,
                        row.u8Rtl ? "true" : "false");
  // Recorded after the text has been written, so that the test at the top pairs the buffer with
  // the right language.
  s_eoslanguageInfo = m_eoslanguage;
  s_eoslanguageNeutral = eoslanguageNeutral;
  return s_szLangInfo;
}

// The measurement a test has set, 0 for none.
static int s_iTestMeasurement = 0;

// The measurement's test seam (declared in tests/support/os_coslocale_seam.h).
void OsLocaleSetTestMeasurement(int a_iMeasurement) { s_iTestMeasurement = a_iMeasurement; }

// Zero means that no test value is set, so a test cannot make this method return 0.
int COsLocale::GetMeasurement() { return s_iTestMeasurement ? s_iTestMeasurement : 2; }

bool COsLocale::SearchSemiColonString(const char* a_szList, const char* a_szLocale) {
  // Null on either side counts as no match.
  if (!a_szList || !a_szLocale) return false;
  const char* szItem = a_szList;
  while (*szItem) {
    const char* szEnd = strchr(szItem, ';');
    // The last item may end with the string instead of a semicolon, and its length is then the
    // rest of the text.
    size_t sizetItem = szEnd ? (size_t)(szEnd - szItem) : strlen(szItem);
    // An item matches when the locale begins with it, ignoring case: "dutch" matches
    // "Dutch_Netherlands.1252", but "dutch-belgian" does not match "dutch". The length test is
    // needed because comparing zero characters reports equality, and an empty item would then
    // match any locale.
    if (sizetItem && !strncasecmp(szItem, a_szLocale, sizetItem)) return true;
    if (!szEnd) break;
    // After a closing semicolon, as in "dutch-belgian;", this points at the terminating zero and
    // the loop ends.
    szItem = szEnd + 1;
  }
  return false;
}
