// Languages: the table, current/default/system language, registration,
// fallback chains and <languageinfo>; text conversions between UTF-8,
// 16-bit units, wchar_t and the C library's multibyte text.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "os_barecfg.h"
#include "os_coscfg.h"
#include "os_coslocale.h"
#include "testsupport.h"

namespace {

// Checks how COsLocale picks a language and how it converts text. The fixture gives each language
// test a fresh COsLocale and puts the static table and cached choices back to a known state, since
// those outlive the object. Configuration and registration set the state of the table rows,
// SetLanguage chooses a row, and the Find, Check and Get calls then resolve that choice through
// its neutral language to the default. The conversion tests need no object and call static
// functions, looking closely at buffer room, malformed input and what the returned count means.
// The last tests read the log messages these calls write.
class OsLocaleTest : public ::testing::Test {
 protected:
  // The statics are set before the object is built, so its constructor already starts from them.
  // Leaving one out would let an earlier test's registration or default language leak into the
  // next.
  void SetUp() override {
    // The table and caches are process-wide: start every test afresh.
    for (OsLanguageLookup& row : COsLocale::s_oslanguagelookup) row.eoslangstate = OS_LANGSTATE_ALLOWED;
    COsLocale::s_blResetRun = false;
    COsLocale::s_eoslanguage = OS_LANGUAGE_UNDEFINED;
    COsLocale::s_eoslanguageInfo = OS_LANGUAGE_UNDEFINED;
    m_poslocale = new COsLocale();
  }
  // The global pointer is cleared before the delete, so it never points at a destroyed object.
  void TearDown() override {
    g_poslocale = nullptr;
    delete m_poslocale;
  }
  // Reads the raw state of a row, without any fallback; language ids are used directly as row
  // numbers.
  int State(int a_i) { return COsLocale::s_oslanguagelookup[a_i].eoslangstate; }
  COsLocale* m_poslocale = nullptr;
};

}  // namespace

// Pins the row layout that language ids depend on, since an id is the index of its row. The last
// row is checked apart because the loop below stops before it, and the loop starts at 2 to leave
// out the undefined row and "auto".
TEST_F(OsLocaleTest, TableShape) {
  const OsLanguageLookup* ptable = COsLocale::s_oslanguagelookup;
  EXPECT_EQ(ptable[OS_LANGUAGE_LAST].u32Neutral, (uint32_t)OS_LANGUAGE_LAST);
  EXPECT_STREQ(ptable[OS_LANGUAGE_EN_USA].szLanguage, "en_usa");
  EXPECT_STREQ(ptable[OS_LANGUAGE_PT_BRA].szDocumentation, "Portuguese_Brazilian");
  EXPECT_STREQ(ptable[97].szIso, "sr-Latn-BA ");
  EXPECT_EQ(ptable[OS_LANGUAGE_AUTO].u16Twain, 0xFFFF);
  // Every sub-language follows its neutral directly, and every neutral
  // points to itself.
  for (int ii = 2; ii < OS_LANGUAGE_LAST; ii++) {
    uint32_t u32Neutral = ptable[ii].u32Neutral;
    EXPECT_EQ(ptable[u32Neutral].u32Neutral, u32Neutral) << ii;
    // Each row between a neutral and its sub-language must name that same neutral, so a family is
    // one unbroken block. English, for example, is row 39 with its sub-languages in 40 to 55.
    for (uint32_t jj = u32Neutral + 1; jj < (uint32_t)ii; jj++) EXPECT_EQ(ptable[jj].u32Neutral, u32Neutral) << ii;
  }
}

// The constructor sets g_poslocale, and the names are usable before any SetLanguage call.
TEST_F(OsLocaleTest, DefaultAndSystemLanguage) {
  EXPECT_EQ(g_poslocale, m_poslocale);
  EXPECT_EQ(COsLocale::DefaultLanguage(), OS_LANGUAGE_EN_USA);
  EXPECT_STREQ(m_poslocale->GetLanguageLexicon(OS_LANGUAGE_EN_USA), "en_usa");
  EXPECT_STREQ(m_poslocale->GetLanguageName(), "en_usa");
  EXPECT_EQ(m_poslocale->GetMeasurement(), 2);
  // The process runs in the C locale: no row matches, "auto" is the default.
  EXPECT_EQ(m_poslocale->SetLanguage(OS_LANGUAGE_AUTO), OS_STS_SUCCESS);
  // Position 0 is the language that actually gets used, after falling back where the chosen one is
  // not usable.
  EXPECT_EQ(m_poslocale->FindLanguageId(0, OS_LANGFIND_NEUTRAL), OS_LANGUAGE_EN_USA);
  EXPECT_EQ(m_poslocale->GetCurrentLanguage(), OS_LANGUAGE_EN_USA);
}

TEST_F(OsLocaleTest, DefaultFromConfiguration) {
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_BRAND, OS_CFGTAG_DEFAULTLANGUAGEONNOMATCH, "FR_fra");
  // Clears the cached default so that the next DefaultLanguage call reads the configuration again.
  // Without this a value decided earlier would win, as the "klingon" step shows. The name matches
  // in spite of its mixed case.
  COsLocale::s_eoslanguage = OS_LANGUAGE_UNDEFINED;
  EXPECT_EQ(COsLocale::DefaultLanguage(), OS_LANGUAGE_FR_FRA);
  cfg.Set(OS_CFGSECTION_BRAND, OS_CFGTAG_DEFAULTLANGUAGEONNOMATCH, "klingon");
  EXPECT_EQ(COsLocale::DefaultLanguage(), OS_LANGUAGE_FR_FRA);  // decided once
  COsLocale::s_eoslanguage = OS_LANGUAGE_UNDEFINED;
  // Once the cache is cleared, the unknown name is really looked at and the built-in en_usa is
  // used.
  EXPECT_EQ(COsLocale::DefaultLanguage(), OS_LANGUAGE_EN_USA);
}

// A supported list naming a neutral language also admits its sub-languages: fr_fra and de_deu
// together open rows 59 to 69. The unknown xx_yyy is passed over, and "auto" stays usable without
// being listed.
TEST_F(OsLocaleTest, SupportedLanguagesLimitTheTable) {
  BareCfg cfg;
  cfg.Set(OS_CFGSECTION_BRAND, OS_CFGTAG_SUPPORTEDLANGUAGES, "fr_fra,de_deu,xx_yyy");
  ASSERT_EQ(m_poslocale->SetLanguage(OS_LANGUAGE_FR_CAN), OS_STS_SUCCESS);
  EXPECT_EQ(m_poslocale->FindLanguageId(0, OS_LANGFIND_NEUTRAL), OS_LANGUAGE_FR_CAN);
  for (int ii = 0; ii < OS_LANGUAGE_LAST; ii++) {
    bool blUsable = ii == OS_LANGUAGE_AUTO || (ii >= 59 && ii <= 69);
    // States up to OS_LANGSTATE_REGISTERED count as usable; the ones for not registered and not
    // allowed lie above it. The order of those values therefore matters.
    EXPECT_EQ(State(ii) <= OS_LANGSTATE_REGISTERED, blUsable) << ii;
  }
  // Not usable and without a usable neutral: the default, usable or not.
  ASSERT_EQ(m_poslocale->SetLanguage(OS_LANGUAGE_EN_GBR), OS_STS_SUCCESS);
  EXPECT_EQ(m_poslocale->FindLanguageId(0, OS_LANGFIND_NEUTRAL), OS_LANGUAGE_EN_USA);
  // Registration with reset keeps the unlisted languages not allowed.
  EXPECT_EQ(m_poslocale->RegisterLanguage(OS_LANGUAGE_IT_ITA, (EOSLANGREGISTER)3, true), OS_STS_SUCCESS);
  EXPECT_EQ(State(OS_LANGUAGE_IT_ITA), OS_LANGSTATE_NOTALLOWED);
  EXPECT_EQ(State(OS_LANGUAGE_FR_FRA), OS_LANGSTATE_NOTREGISTERED);
  // Case matters in the list.
  cfg.Set(OS_CFGSECTION_BRAND, OS_CFGTAG_SUPPORTEDLANGUAGES, "FR_FRA");
  // Reset by hand, because changing the configuration alone does not touch the states already in
  // the table. The upper-case spelling matches no row here, unlike in the default-language
  // setting, which accepts any case.
  COsLocale::LanguageTableReset(OS_LANGSTATE_ALLOWED, true);
  EXPECT_EQ(State(OS_LANGUAGE_FR_FRA), OS_LANGSTATE_NOTALLOWED);
}

// The list comes first, and one of its entries has to be found in the text, ignoring case:
// "german" is in "German_Germany.1252", but "dutch-belgian" is not in the shorter "dutch". Empty
// entries are skipped, so a list of ";" matches nothing.
TEST_F(OsLocaleTest, SemicolonList) {
  EXPECT_FALSE(COsLocale::SearchSemiColonString("english", "en_US.UTF-8"));
  EXPECT_TRUE(COsLocale::SearchSemiColonString("german", "German_Germany.1252"));
  EXPECT_TRUE(COsLocale::SearchSemiColonString("x;;french", "FRENCH"));
  EXPECT_FALSE(COsLocale::SearchSemiColonString("dutch-belgian;", "dutch"));
  EXPECT_FALSE(COsLocale::SearchSemiColonString(";", "anything"));
  EXPECT_FALSE(COsLocale::SearchSemiColonString("", ""));
}

// The casts choose between the overloads for a name, a TWAIN code and a language id. An unknown
// name or code gives OS_STS_FAIL, while an id outside the table gives OS_STS_BADARG.
TEST_F(OsLocaleTest, SetLanguageForms) {
  EXPECT_EQ(m_poslocale->SetLanguage("DE_AUT"), OS_STS_SUCCESS);
  EXPECT_EQ(m_poslocale->FindLanguageId(0, OS_LANGFIND_NEUTRAL), OS_LANGUAGE_DE_AUT);
  EXPECT_EQ(m_poslocale->SetLanguage("xx_xxx"), OS_STS_FAIL);
  EXPECT_EQ(m_poslocale->SetLanguage((const char*)nullptr), OS_STS_FAIL);
  EXPECT_EQ(m_poslocale->SetLanguage((unsigned short)0x6), OS_STS_SUCCESS);
  EXPECT_STREQ(m_poslocale->GetLanguageName(), "de_deu");
  EXPECT_EQ(m_poslocale->SetLanguage((unsigned short)0x7777), OS_STS_FAIL);
  EXPECT_EQ(m_poslocale->SetLanguage((EOSLANGUAGE)131), OS_STS_BADARG);
  EXPECT_EQ(m_poslocale->SetLanguage((EOSLANGUAGE)-1), OS_STS_BADARG);
  EXPECT_EQ(m_poslocale->GetLanguageId("He_Isr"), OS_LANGUAGE_HE_ISR);
  EXPECT_EQ(m_poslocale->GetLanguageId("nope"), OS_LANGUAGE_UNDEFINED);
  // A null name asks for the current language. It is still de_deu from the TWAIN code 0x6, which
  // shows that the failed calls in between changed nothing.
  EXPECT_EQ(m_poslocale->GetLanguageId(nullptr), OS_LANGUAGE_DE_DEU);
}

TEST_F(OsLocaleTest, RegistrationDecidesFallback) {
  EXPECT_EQ(m_poslocale->SetLanguage(OS_LANGUAGE_DE_AUT), OS_STS_SUCCESS);
  EXPECT_EQ(m_poslocale->FindLanguageId(0, OS_LANGFIND_NEUTRAL), OS_LANGUAGE_DE_AUT);

  // The value 3 registers a language together with its sub-languages, and the reset first turns
  // the other rows to not registered. The row for "auto" is kept usable as a sub-language.
  EXPECT_EQ(m_poslocale->RegisterLanguage(OS_LANGUAGE_DE_DEU, (EOSLANGREGISTER)3, true), OS_STS_SUCCESS);
  EXPECT_EQ(State(OS_LANGUAGE_DE_DEU), OS_LANGSTATE_REGISTERED);
  EXPECT_EQ(State(OS_LANGUAGE_DE_AUT), OS_LANGSTATE_SUBLANG);
  EXPECT_EQ(State(OS_LANGUAGE_EN_USA), OS_LANGSTATE_NOTREGISTERED);
  EXPECT_EQ(State(OS_LANGUAGE_AUTO), OS_LANGSTATE_SUBLANG);
  // Going to en_usa first makes the next call a real change of language and not a repeat of the
  // one already set.
  m_poslocale->SetLanguage(OS_LANGUAGE_EN_USA);
  EXPECT_EQ(m_poslocale->SetLanguage(OS_LANGUAGE_DE_AUT), OS_STS_SUCCESS);
  EXPECT_EQ(m_poslocale->FindLanguageId(0, OS_LANGFIND_NEUTRAL), OS_LANGUAGE_DE_AUT);
  // A registered sub-language reads its neutral's texts.
  EXPECT_STREQ(m_poslocale->GetLanguageLexicon(OS_LANGUAGE_DE_AUT), "de_deu");

  // Without the sub-languages de_aut is no longer usable. SetLanguage still accepts it, but the
  // lookup then resolves to its neutral, de_deu.
  EXPECT_EQ(m_poslocale->RegisterLanguage(OS_LANGUAGE_DE_DEU, OS_LANGREGISTER_LANGUAGE, true), OS_STS_SUCCESS);
  EXPECT_EQ(State(OS_LANGUAGE_DE_AUT), OS_LANGSTATE_NOTREGISTERED);
  m_poslocale->SetLanguage(OS_LANGUAGE_EN_USA);
  EXPECT_EQ(m_poslocale->FindLanguageId(0, OS_LANGFIND_NEUTRAL), OS_LANGUAGE_EN_USA);
  EXPECT_EQ(m_poslocale->SetLanguage(OS_LANGUAGE_DE_AUT), OS_STS_SUCCESS);
  EXPECT_EQ(m_poslocale->FindLanguageId(0, OS_LANGFIND_NEUTRAL), OS_LANGUAGE_DE_DEU);
  // Neither the language nor a neutral is usable: the default.
  EXPECT_EQ(m_poslocale->SetLanguage(OS_LANGUAGE_FR_CAN), OS_STS_SUCCESS);
  EXPECT_EQ(m_poslocale->FindLanguageId(0, OS_LANGFIND_NEUTRAL), OS_LANGUAGE_EN_USA);
  // Follows the text source for each case: fr_can has no usable neutral and takes the default,
  // de_che takes its neutral de_deu, and an id outside the table takes the default as well.
  EXPECT_STREQ(m_poslocale->GetLanguageLexicon(OS_LANGUAGE_EN_USA), "en_usa");
  EXPECT_STREQ(m_poslocale->GetLanguageLexicon(OS_LANGUAGE_FR_CAN), "en_usa");
  EXPECT_STREQ(m_poslocale->GetLanguageLexicon(OS_LANGUAGE_DE_CHE), "de_deu");
  EXPECT_STREQ(m_poslocale->GetLanguageLexicon((EOSLANGUAGE)500), "en_usa");

  // An unknown name gives the same OS_STS_BADARG as an id out of range, where SetLanguage keeps
  // the two apart.
  EXPECT_EQ(m_poslocale->RegisterLanguage((EOSLANGUAGE)132, OS_LANGREGISTER_LANGUAGE, false), OS_STS_BADARG);
  EXPECT_EQ(m_poslocale->RegisterLanguage("nope", OS_LANGREGISTER_LANGUAGE, false), OS_STS_BADARG);
}

// With the documentation flag the text is compared with the documentation names, ignoring case.
// Rows whose name is blank must not match, or registering one of them would pull in every other
// blank row.
TEST_F(OsLocaleTest, RegisterByDocumentationNameSkipsBlankRows) {
  EXPECT_EQ(m_poslocale->RegisterLanguage("arabic", (EOSLANGREGISTER)(3 | OS_LANGREGISTER_DOCUMENTATION), true),
            OS_STS_SUCCESS);
  EXPECT_EQ(State(OS_LANGUAGE_AR_ARB), OS_LANGSTATE_REGISTERED);
  EXPECT_EQ(State(OS_LANGUAGE_AR_DZA), OS_LANGSTATE_SUBLANG);
  EXPECT_EQ(State(OS_LANGUAGE_TWAIN_AR_ARB), OS_LANGSTATE_NOTREGISTERED);  // no documentation name
  // This row has no documentation name to search for, so the call succeeds without registering
  // even the row it was given.
  EXPECT_EQ(m_poslocale->RegisterLanguage(OS_LANGUAGE_TWAIN_EN_USA, OS_LANGREGISTER_DOCUMENTATION, false),
            OS_STS_SUCCESS);
  EXPECT_EQ(State(OS_LANGUAGE_TWAIN_EN_USA), OS_LANGSTATE_NOTREGISTERED);
  // Enumerating registered languages: "auto" first, then the Arabic rows.
  std::vector<int> vi;
  // Each call returns the next usable row after the one passed in. Zero, the undefined language,
  // both starts the walk and ends it, and rows that are usable as sub-languages are included.
  for (EOSLANGUAGE e = m_poslocale->GetRegisteredLanguage(OS_LANGUAGE_UNDEFINED); e;
       e = m_poslocale->GetRegisteredLanguage(e))
    vi.push_back(e);
  std::vector<int> viExpect = {1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20};
  EXPECT_EQ(vi, viExpect);
  EXPECT_EQ(m_poslocale->GetRegisteredLanguage((EOSLANGUAGE)131), OS_LANGUAGE_UNDEFINED);
  // A not-allowed row stays as it is.
  COsLocale::s_oslanguagelookup[OS_LANGUAGE_TH_THA].eoslangstate = OS_LANGSTATE_NOTALLOWED;
  // Registration cannot lift a ban: the call succeeds and the row keeps its state.
  EXPECT_EQ(m_poslocale->RegisterLanguage(OS_LANGUAGE_TH_THA, OS_LANGREGISTER_LANGUAGE, false), OS_STS_SUCCESS);
  EXPECT_EQ(State(OS_LANGUAGE_TH_THA), OS_LANGSTATE_NOTALLOWED);
}

// Only de_deu is registered, so de_aut resolves to it when the neutral is allowed and to undefined
// when it is not. Unlike FindLanguageId there is no step to the default: en_usa gives undefined
// too.
TEST_F(OsLocaleTest, CheckLanguageAndNeutral) {
  m_poslocale->RegisterLanguage(OS_LANGUAGE_DE_DEU, OS_LANGREGISTER_LANGUAGE, true);
  const char* szLexicon = "";
  EXPECT_EQ(m_poslocale->CheckLanguageAndNeutral(OS_LANGUAGE_DE_AUT, true, &szLexicon), OS_LANGUAGE_DE_DEU);
  EXPECT_STREQ(szLexicon, "de_deu");
  EXPECT_EQ(m_poslocale->CheckLanguageAndNeutral(OS_LANGUAGE_DE_AUT, false, &szLexicon), OS_LANGUAGE_UNDEFINED);
  EXPECT_EQ(m_poslocale->CheckLanguageAndNeutral("DE_DEU", false, nullptr), OS_LANGUAGE_DE_DEU);
  EXPECT_EQ(m_poslocale->CheckLanguageAndNeutral(OS_LANGUAGE_EN_USA, true, nullptr), OS_LANGUAGE_UNDEFINED);
  EXPECT_EQ(m_poslocale->CheckLanguageAndNeutral("zz", true, nullptr), OS_LANGUAGE_UNDEFINED);
  const char* szNull = nullptr;
  // The lexicon argument may be left out with a null pointer, but a pointer to a null string makes
  // the check fail even for a usable language. Callers have to set their variable first, as the ""
  // above does.
  EXPECT_EQ(m_poslocale->CheckLanguageAndNeutral(OS_LANGUAGE_DE_DEU, true, &szNull), OS_LANGUAGE_UNDEFINED);
  EXPECT_EQ(m_poslocale->CheckLanguageAndNeutral((EOSLANGUAGE)131, true, nullptr), OS_LANGUAGE_UNDEFINED);
  EXPECT_EQ(m_poslocale->CheckLanguage(OS_LANGUAGE_DE_CHE, true), OS_LANGUAGE_DE_DEU);
  EXPECT_EQ(m_poslocale->CheckLanguage(OS_LANGUAGE_DE_CHE, false), OS_LANGUAGE_UNDEFINED);
  EXPECT_EQ(m_poslocale->CheckLanguage((EOSLANGUAGE)200, true), OS_LANGUAGE_UNDEFINED);
  // A state written straight into the table, above the usable ones, makes the row unusable even
  // though the neutral is allowed.
  COsLocale::s_oslanguagelookup[OS_LANGUAGE_IT_ITA].eoslangstate = 9;
  EXPECT_EQ(m_poslocale->CheckLanguage(OS_LANGUAGE_IT_ITA, true), OS_LANGUAGE_UNDEFINED);
}

// The chain runs from the current language to its neutral, then the other members of the family in
// table order, then the default. For en_gbr that is 53, 39, 40 to 52, 54, 55 and finally 65; 53 is
// not repeated.
TEST_F(OsLocaleTest, FallbackChain) {
  COsLocale::s_eoslanguage = OS_LANGUAGE_DE_DEU;  // a default other than the base
  ASSERT_EQ(m_poslocale->SetLanguage(OS_LANGUAGE_EN_GBR), OS_STS_SUCCESS);
  std::vector<int> vi;
  // The limit of 40 ends the test even if the chain never returned undefined; the expected chain
  // has 18 entries.
  for (int ii = 0; ii < 40; ii++) {
    EOSLANGUAGE e = m_poslocale->FindLanguageId(ii, OS_LANGFIND_DEFAULT);
    if (!e) break;
    vi.push_back(e);
  }
  std::vector<int> viExpect = {53, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 54, 55, 65};
  EXPECT_EQ(vi, viExpect);
  // The flag sets how far the chain goes. With the neutral flag just positions 0 and 1 exist; with
  // siblings the last is 16, so 17, which holds the default above, is undefined.
  EXPECT_EQ(m_poslocale->FindLanguageId(2, OS_LANGFIND_NEUTRAL), OS_LANGUAGE_UNDEFINED);
  EXPECT_EQ(m_poslocale->FindLanguageId(17, OS_LANGFIND_SIBLINGS), OS_LANGUAGE_UNDEFINED);
  EXPECT_STREQ(m_poslocale->FindLanguageName(1, OS_LANGFIND_NEUTRAL), "en_usa");
  EXPECT_STREQ(m_poslocale->FindLanguageIso(2, OS_LANGFIND_SIBLINGS), "en-AU");
  EXPECT_STREQ(m_poslocale->FindLanguageDocumentation(2, OS_LANGFIND_SIBLINGS), "Australian");
  EXPECT_EQ(m_poslocale->FindLanguageName(30, OS_LANGFIND_SIBLINGS), nullptr);
  // A neutral current language: its sub-languages count from position 1.
  ASSERT_EQ(m_poslocale->SetLanguage(OS_LANGUAGE_SV_SWE), OS_STS_SUCCESS);
  // sv_swe is its own neutral, so no position is spent on a separate one: sv_fin follows at 1 and
  // the default at 2. With the neutral flag the chain is over after position 0.
  EXPECT_EQ(m_poslocale->FindLanguageId(1, OS_LANGFIND_SIBLINGS), OS_LANGUAGE_SV_FIN);
  EXPECT_EQ(m_poslocale->FindLanguageId(2, OS_LANGFIND_DEFAULT), OS_LANGUAGE_DE_DEU);
  EXPECT_EQ(m_poslocale->FindLanguageId(1, OS_LANGFIND_NEUTRAL), OS_LANGUAGE_UNDEFINED);
}

// The block is compared character by character, tabs and line ends included. The folder is the
// documentation name, and a language that is its own neutral appears in both places.
TEST_F(OsLocaleTest, LangInfoBlock) {
  ASSERT_EQ(m_poslocale->SetLanguage(OS_LANGUAGE_RU_RUS), OS_STS_SUCCESS);
  EXPECT_STREQ(m_poslocale->GetLangInfo(),
               "\t\t<languageinfo>\n\t\t\t<language>ru_rus</language>\n\t\t\t<languagefolder><![CDATA[Russian]]>"
               "</languagefolder>\n\t\t\t<languageiso>ru_RU</languageiso>\n\t\t\t<languageneutral>ru_rus"
               "</languageneutral>\n\t\t\t<languagertl>false</languagertl>\n\t\t</languageinfo>\n");
  ASSERT_EQ(m_poslocale->SetLanguage(OS_LANGUAGE_HE_ISR), OS_STS_SUCCESS);
  // The block has to be built again after a change of language; text kept from ru_rus would still
  // say false here.
  EXPECT_NE(strstr(m_poslocale->GetLangInfo(), "<languagertl>true</languagertl>"), nullptr);
  ASSERT_EQ(m_poslocale->SetLanguage(OS_LANGUAGE_AR_EGY), OS_STS_SUCCESS);
  std::string str = m_poslocale->GetLangInfo();
  EXPECT_NE(str.find("<languageneutral>ar_arb</languageneutral>"), std::string::npos) << str;
  EXPECT_NE(str.find("<![CDATA[Arabic_Egypt]]>"), std::string::npos) << str;
  EXPECT_EQ(COsLocale::s_eoslanguageNeutral, OS_LANGUAGE_AR_ARB);
  // A null name asks about the current language, ar_egy at this point. An unknown name answers
  // false, the same as a known left-to-right language.
  EXPECT_TRUE(m_poslocale->GetLanguageRtl(nullptr));
  EXPECT_TRUE(m_poslocale->GetLanguageRtl("HE_ISR"));
  EXPECT_FALSE(m_poslocale->GetLanguageRtl("en_usa"));
  EXPECT_FALSE(m_poslocale->GetLanguageRtl("zz"));
  EXPECT_EQ(m_poslocale->GetLanguageLangId(true, OS_LANGUAGE_UNDEFINED), 0u);
}

// Before each character the code wants room for as many wide characters as the sequence has bytes,
// plus a terminator. For "a" and the euro sign that is 1 + 3 + 1 = 5, so a buffer of 5 takes both
// while one of 4 stops after the "a", although two characters and a terminator would fit.
TEST(OsLocaleConvert, Utf8ToWideReservesRoomByLength) {
  wchar_t wsz[5];
  EXPECT_EQ(COsLocale::CopyUnicodeFromUtf8(wsz, 5, "a\xe2\x82\xac"), 2);
  EXPECT_EQ(wsz[0], L'a');
  EXPECT_EQ(wsz[1], (wchar_t)0x20AC);
  EXPECT_EQ(wsz[2], 0);
  wchar_t wszSmall[4];
  EXPECT_EQ(COsLocale::CopyUnicodeFromUtf8(wszSmall, 4, "a\xe2\x82\xac"), 1);  // source bytes consumed
  EXPECT_EQ(wszSmall[0], L'a');
  EXPECT_EQ(wszSmall[1], 0);
  wchar_t wszWide[8];
  EXPECT_EQ(COsLocale::CopyUnicodeFromUtf8(wszWide, 8, "\xf0\x9f\x98\x80"), 1);
  EXPECT_EQ(wszWide[0], (wchar_t)0x1F600);
  // Six-byte sequences are decoded as well: the low six bits of 0x84 are 4, and shifted left by 24
  // they give 0x4000000. Today's UTF-8 standard ends at four bytes.
  EXPECT_EQ(COsLocale::CopyUnicodeFromUtf8(wszWide, 8, "\xfc\x84\x80\x80\x80\x80"), 1);
  EXPECT_EQ(wszWide[0], (wchar_t)0x4000000);
  // A stray continuation byte or a sequence cut by the terminator stops.
  EXPECT_EQ(COsLocale::CopyUnicodeFromUtf8(wszWide, 8, "ab\x80z"), 2);
  EXPECT_STREQ(wszWide, L"ab");
  EXPECT_EQ(COsLocale::CopyUnicodeFromUtf8(wszWide, 8, "ab\xe2\x82"), 2);
  EXPECT_STREQ(wszWide, L"ab");
  EXPECT_EQ(COsLocale::CopyUnicodeFromUtf8(nullptr, 8, "a"), 0);
}

TEST(OsLocaleConvert, Utf8To16BitUnits) {
  unsigned short au16[8];
  EXPECT_EQ(COsLocale::CopyUnicode2FromUtf8(au16, 8, "\xc3\xa9\xe2\x82\xac!"), 3);
  EXPECT_EQ(au16[0], 0xE9);
  EXPECT_EQ(au16[1], 0x20AC);
  EXPECT_EQ(au16[2], '!');
  EXPECT_EQ(au16[3], 0);
  // A four-byte form is read as three bytes; its last byte then is stray.
  EXPECT_EQ(COsLocale::CopyUnicode2FromUtf8(au16, 8, "\xf0\x9f\x98\x80"), 3);
  // A buffer of 3 holds two characters and the terminator, so the third is refused.
  EXPECT_EQ(COsLocale::CopyUnicode2FromUtf8(au16, 3, "abc"), 2);
}

TEST(OsLocaleConvert, WideToUtf8AgreesWithPython) {
  // The values sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFD
  // and 0x10000. Together the 11 characters take 28 bytes.
  std::vector<wchar_t> vwch = {L'A', 0x7F, 0x80, 0x7FF, 0x800, 0x20AC, 0xFFFD, 0x10000, 0x1F600, 0x10FFFF, L'z', 0};
  char sz[64];
  int iBytes = COsLocale::CopyUtf8FromUnicode(sz, sizeof(sz), vwch.data(), (size_t)-1);
  ASSERT_GT(iBytes, 0);
  EXPECT_EQ((size_t)iBytes, COsLocale::GetUtf8LengthFromUnicode(vwch.data(), (size_t)-1));
  // A null buffer turns the copy into a length query, which must agree with the copy and with the
  // separate length function. The count of -1 means up to the terminator.
  EXPECT_EQ(COsLocale::CopyUtf8FromUnicode(nullptr, 0, vwch.data(), (size_t)-1), iBytes);
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "out.bin", std::string(sz, (size_t)iBytes));
  std::string strExpect;
  for (wchar_t wch : vwch)
    if (wch) strExpect += std::to_string((long)wch) + ",";
  std::string strOut;
  // Python's decoder is strict and raises an error on malformed bytes, so the command itself would
  // fail. Otherwise it prints each code point in decimal with a comma, the same form built in
  // strExpect.
  ASSERT_EQ(testsupport::RunCommand("python3 -c \"import sys; d=open(sys.argv[1],'rb').read().decode('utf-8'); "
                                    "print(''.join(str(ord(c))+',' for c in d), end='')\" '" +
                                        (tmp / "out.bin") + "'",
                                    &strOut),
            0);
  EXPECT_EQ(strOut, strExpect);
  // Back again.
  wchar_t wsz[32];
  EXPECT_EQ(COsLocale::CopyUnicodeFromUtf8(wsz, 32, sz), 11);
  EXPECT_EQ(memcmp(wsz, vwch.data(), 11 * sizeof(wchar_t)), 0);
}

// The euro sign needs three bytes and a terminator, so a size of 3 yields nothing and 4 is just
// enough. A lone surrogate such as 0xD800 ends the conversion, and the text before it is kept.
TEST(OsLocaleConvert, WideToUtf8Limits) {
  char sz[8];
  const wchar_t wszEuro[] = {0x20AC, 0};
  EXPECT_EQ(COsLocale::CopyUtf8FromUnicode(sz, 3, wszEuro, (size_t)-1), 0);  // 3 bytes + terminator
  EXPECT_EQ(COsLocale::CopyUtf8FromUnicode(sz, 4, wszEuro, (size_t)-1), 3);
  const wchar_t wszBad[] = {L'a', 0xD800, L'b', 0};
  EXPECT_EQ(COsLocale::CopyUtf8FromUnicode(sz, 8, wszBad, (size_t)-1), 1);
  EXPECT_STREQ(sz, "a");
  EXPECT_EQ(COsLocale::GetUtf8LengthFromUnicode(wszBad, (size_t)-1), 1u);
  const wchar_t wszHuge[] = {0x8000000, 0};
  EXPECT_EQ(COsLocale::GetUtf8LengthFromUnicode(wszHuge, 1), 0u);
  const wchar_t wszMax[] = {0x7FFFFFF, 0};
  // The largest value taken is 0x7FFFFFF, encoded in six bytes; the next one, 0x8000000, gives a
  // length of 0.
  EXPECT_EQ(COsLocale::GetUtf8LengthFromUnicode(wszMax, 1), 6u);
  const wchar_t wszNeg[] = {(wchar_t)-5, 0};
  EXPECT_EQ(COsLocale::GetUtf8LengthFromUnicode(wszNeg, 1), 1u);
  EXPECT_EQ(COsLocale::GetUtf8LengthFromUnicode(L"", (size_t)-1), 0u);
  EXPECT_EQ(COsLocale::GetUtf8LengthFromUnicode(L"abc", 0), 0u);
  EXPECT_EQ(COsLocale::GetUtf8LengthFromUnicode(nullptr, 3), 0u);
}

// Returns source units, not bytes: three characters and the terminator make 4. The text needs 6
// bytes and its terminator one more, and with the byte that must stay free that makes 8, so a size
// of 7 drops the terminator from the count and returns 3.
TEST(OsLocaleConvert, Units16ToUtf8CountsTerminator) {
  const unsigned short au16[] = {'a', 0xE9, 0x20AC, 0};  // 1 + 2 + 3 bytes
  EXPECT_EQ(COsLocale::GetUtf8LengthFromUnicode2(au16, (size_t)-1), 6u);
  char sz[16];
  // The terminator is converted as well, and one byte must stay free.
  EXPECT_EQ(COsLocale::CopyUtf8FromUnicode2(sz, 8, au16, (size_t)-1), 4);
  EXPECT_STREQ(sz, "a\xc3\xa9\xe2\x82\xac");
  EXPECT_EQ(COsLocale::CopyUtf8FromUnicode2(sz, 7, au16, (size_t)-1), 3);
  // An explicit count of 2 stops before the terminator of the source, so 2 comes back; the output
  // is terminated all the same.
  EXPECT_EQ(COsLocale::CopyUtf8FromUnicode2(sz, 8, au16, 2), 2);
  EXPECT_STREQ(sz, "a\xc3\xa9");
  const unsigned short au16Bad[] = {'a', 0xDC00, 0};
  EXPECT_EQ(COsLocale::CopyUtf8FromUnicode2(sz, 8, au16Bad, (size_t)-1), 1);
  // With a null buffer the result is the byte length, 6, and not the count of units.
  EXPECT_EQ(COsLocale::CopyUtf8FromUnicode2(nullptr, 0, au16, (size_t)-1), 6);
}

TEST(OsLocaleConvert, MultibyteAndPlainCopies) {
  const char* szOld = setlocale(LC_CTYPE, nullptr);
  // The name is copied because a later setlocale call may overwrite the string it returned. It is
  // needed below to restore the process-wide setting for the tests that follow.
  std::string strOld = szOld ? szOld : "C";
  // The multibyte functions follow LC_CTYPE, so these checks run only where the C.UTF-8 locale
  // exists. The counts include the terminator: five characters give 6, and an invalid byte gives
  // 0.
  if (setlocale(LC_CTYPE, "C.UTF-8")) {
    wchar_t wsz[8];
    EXPECT_EQ(COsLocale::CopyUnicodeFromMultibyte(wsz, 8, "h\xc3\xa9llo"), 6);
    EXPECT_EQ(wsz[1], (wchar_t)0xE9);
    EXPECT_EQ(COsLocale::CopyUnicodeFromMultibyte(wsz, 8, "\xff"), 0);
    EXPECT_EQ(COsLocale::CopyUnicodeFromMultibyte(wsz, 3, "abcdef"), 3);  // cut, terminated
    EXPECT_STREQ(wsz, L"ab");
    char sz[8];
    EXPECT_EQ(COsLocale::CopyMultibyteFromUnicode(sz, 8, L"h\u00e9"), 4);
    EXPECT_STREQ(sz, "h\xc3\xa9");
    const wchar_t wszBad[] = {0xD800, 0};
    EXPECT_EQ(COsLocale::CopyMultibyteFromUnicode(sz, 8, wszBad), 0);
  }
  setlocale(LC_CTYPE, strOld.c_str());
  wchar_t wsz[4] = L"xyz";
  // An empty source returns 0 but still empties the target, so no old text is left behind.
  EXPECT_EQ(COsLocale::CopyUnicodeFromString(wsz, 4, ""), 0);
  EXPECT_STREQ(wsz, L"");
  char sz[6] = "old";
  EXPECT_EQ(COsLocale::CopyStringFromUnicode(sz, 6, L""), 0);
  EXPECT_STREQ(sz, "");
  EXPECT_EQ(COsLocale::CopyStringFromUtf8(sz, 6, "abc"), 4);
  // Nothing is cut to fit: text too long for the buffer leaves it untouched. The 4 equals the size
  // of the kept "abc" with its terminator, so it does not show that the new text was copied.
  EXPECT_EQ(COsLocale::CopyUtf8FromString(sz, 6, "abcdefgh"), 4);  // refused: keeps "abc"
  EXPECT_STREQ(sz, "abc");
  EXPECT_EQ(COsLocale::CopyUtf8FromString(sz, 6, ""), 0);
  // Here an empty source counts its terminator and returns 1, where the UTF-8 copy just above
  // returns 0.
  EXPECT_EQ(COsLocale::CopyStringFromMultibyte(sz, 6, ""), 1);
  EXPECT_EQ(COsLocale::CopyMultibyteFromString(sz, 6, "hello"), 6);
  EXPECT_EQ(COsLocale::CopyMultibyteFromString(nullptr, 6, "hello"), 0);
}

// ---- Log lines --------------------------------------------------------------------------

#include "os_oslogcapture.h"

// Makes each failing call once, ignoring its result, and then looks for the messages. The TWAIN
// code 0x7777 shows up in decimal as 30583.
TEST_F(OsLocaleTest, FailuresAreLogged) {
  OsLogCapture log;
  m_poslocale->SetLanguage("xx_xxx");
  m_poslocale->SetLanguage((unsigned short)0x7777);
  m_poslocale->SetLanguage((EOSLANGUAGE)131);
  m_poslocale->GetLanguageId("nope");
  m_poslocale->GetLanguageRtl("nope");
  m_poslocale->RegisterLanguage((EOSLANGUAGE)132, OS_LANGREGISTER_LANGUAGE, false);
  m_poslocale->GetRegisteredLanguage((EOSLANGUAGE)131);
  m_poslocale->CheckLanguageAndNeutral("nope", true, nullptr);
  // The reset leaves just English and German registered, so that asking for fr_fra, row 59, is
  // reported as not supported. In the fixture's starting state each row is allowed and there would
  // be nothing to report.
  m_poslocale->RegisterLanguage(OS_LANGUAGE_EN_USA, OS_LANGREGISTER_LANGUAGE, true);
  m_poslocale->RegisterLanguage(OS_LANGUAGE_DE_DEU, OS_LANGREGISTER_LANGUAGE, false);
  m_poslocale->GetLanguageLexicon(OS_LANGUAGE_FR_FRA);
  wchar_t wsz[2];
  // With room for two, "a" and the terminator fill the buffer and "b" is the overflow. The next
  // call starts with a continuation byte, which gives the illegal-character message.
  COsLocale::CopyUnicodeFromUtf8(wsz, 2, "ab");
  COsLocale::CopyUnicodeFromUtf8(wsz, 2, "\x80");
  const char* aszExpect[] = {
      "SetLanguage could not find language xx_xxx",
      "SetLanguageFromTwain could not find TWAIN language 30583",
      "SetLanguage bad arg...",
      "GetLanguageId: not found (nope)...",
      "GetLanguageRtl: language not found nope",
      "RegisterLanguage bad arg (132)...",
      "GetRegisteredLanguage bad arg (131)...",
      "CheckLanguageAndNeutral not found (nope)...",
      "GetLanguageLexicon: language not supported 59",
      "Buffer overflow...",
      "Illegal character...",
  };
  for (const char* szExpect : aszExpect)
    EXPECT_TRUE(log.Has(szExpect, "os_coslocale")) << szExpect << "\n" << log.Text();
}

// The messages are matched as they are written, "langauges" included, so a change to the wording
// in the logging code has to be made here too. Row 39 is en_usa, and 40, en_aus, is the first
// sub-language that the value 3 brings in.
TEST_F(OsLocaleTest, RegistrationTraces) {
  OsLogCapture log(1);
  m_poslocale->RegisterLanguage(OS_LANGUAGE_EN_USA, (EOSLANGREGISTER)3, true);
  EXPECT_TRUE(log.Has("RegisterLanguage: 39 1", "os_coslocale"));
  EXPECT_TRUE(log.Has("LanguageTableReset: initialize all langauges to default of 3", "os_coslocale"));
  EXPECT_TRUE(log.Has("RegisterLanguage: include sublang at 40 (en_aus)", "os_coslocale"));
  m_poslocale->RegisterLanguage("nope", OS_LANGREGISTER_LANGUAGE, false);
  EXPECT_TRUE(log.Has("RegisterLanguage not found (nope)...", "os_coslocale"));
}
