// Bounded copies, appends, formatted writes, trimming, replacing, tokens,
// searches and measures.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "os_cosmem.h"
#include "os_cosstring.h"

// A copy is made whole or not at all: nine characters and a terminator fit 10 bytes but not 9, and
// the refused call keeps "old" instead of a cut text.
TEST(OsString, CopyFitsOrLeavesDestination) {
  char sz[10];
  COsString::SStrCpy(sz, 10, "123456789");
  EXPECT_STREQ(sz, "123456789");
  char szSmall[9] = "old";
  COsString::SStrCpy(szSmall, 9, "123456789");
  EXPECT_STREQ(szSmall, "old");
  COsString::SMbsCpy(szSmall, 9, "mbs");
  EXPECT_STREQ(szSmall, "mbs");
}

// Each refused call must leave its destination alone, so one buffer serves them all and is
// compared only after a group of calls. The functions with a result report the refusal as null,
// -1, false or OS_STS_FAIL.
TEST(OsString, BadArgumentsAreRefusedWithoutCrash) {
  char sz[8] = "keep";
  COsString::SStrCpy(nullptr, 8, "x");
  COsString::SStrCpy(sz, 0, "x");
  COsString::SStrCpy(sz, 8, nullptr);
  COsString::SStrCat(sz, 8, nullptr);
  COsString::SStrCat(nullptr, 8, "x");
  COsString::SStrNcpy(sz, 8, "x", 0);
  COsString::SStrNcat(nullptr, 8, "x", 1);
  COsString::SStrTrim(sz, 0, " x ");
  EXPECT_STREQ(sz, "keep");
  EXPECT_EQ(COsString::SStrPrintf(nullptr, 8, "x"), -1);
  EXPECT_EQ(COsString::SStrPrintf(sz, 0, "x"), -1);
  EXPECT_EQ(COsString::SStrCatf(sz, 8, nullptr), -1);
  EXPECT_EQ(COsString::SStrTok(sz, nullptr, nullptr), nullptr);
  char* szState = nullptr;
  EXPECT_EQ(COsString::SStrTok(nullptr, ",", &szState), nullptr);
  EXPECT_EQ(COsString::StrIstr(nullptr, "a"), nullptr);
  EXPECT_EQ(COsString::StrNstr(sz, nullptr, 3, false), nullptr);
  EXPECT_FALSE(COsString::StrStartsWith(nullptr, "a", false));
  EXPECT_FALSE(COsString::StrEndsWith("a", nullptr, false));
  EXPECT_EQ(COsString::StrFirstNonWhitespace(nullptr), nullptr);
  EXPECT_EQ(COsString::StrFirstWhitespace(nullptr), nullptr);
  EXPECT_EQ(COsString::SStrGet(nullptr, 4), nullptr);
  EXPECT_EQ(COsString::SStrReplace(nullptr, 8, "a", "b", true), OS_STS_FAIL);
  EXPECT_EQ(COsString::SStrReplace(sz, 0, "a", "b", true), OS_STS_FAIL);
  EXPECT_STREQ(sz, "keep");
  wchar_t wsz[4] = L"ab";
  COsString::SWcsCpy(wsz, 4, nullptr);
  COsString::SWcsNcat(wsz, 4, L"c", 0);  // n of 0 is refused for wide text
  EXPECT_STREQ(wsz, L"ab");
  EXPECT_EQ(COsString::SWcsPrintf(nullptr, 4, L"x"), -1);
}

TEST(OsString, CatAcceptsExactRoomOnly) {
  char sz[10] = "12345";
  COsString::SStrCat(sz, 10, "6789");
  EXPECT_STREQ(sz, "123456789");
  char sz2[10] = "12345";
  // 5 + 5 characters and a terminator need 11 bytes. The append is refused as a whole, not cut to
  // fill the buffer.
  COsString::SStrCat(sz2, 10, "67890");
  EXPECT_STREQ(sz2, "12345");
  // A destination without terminator inside its size has no room.
  char szFull[4] = {'a', 'b', 'c', 'd'};
  COsString::SStrCat(szFull, 4, "");
  // The comparison is by bytes, as the array has no terminator for a string compare to stop at.
  EXPECT_EQ(memcmp(szFull, "abcd", 4), 0);
}

// A call is accepted if either n or the source with its terminator fits the size. As with strncpy,
// a source of n or more characters gets no terminator, so "abcdef" with n of 3 writes just "abc"
// and the caller must end the text.
TEST(OsString, NcpyFollowsStrncpyWithinSize) {
  struct Case {
    const char* szSrc;
    size_t sizetDst, sizetN;
    const char* szExpect;  // null: refused
    size_t sizetCmp;
  } acase[] = {
      {"abcdef", 10, 3, "abcXXXXXXX", 10},  // no terminator added
      {"ab", 10, 5, "ab\0\0\0XXXXX", 10},   // zeros up to n
      {"ab", 4, 9, "ab\0\0", 4},            // never past the size
      {"abcdefghij", 4, 9, nullptr, 0},     // neither rule holds
      {"abc", 4, 3, "abcX", 4},
  };
  for (const Case& c : acase) {
    char sz[10];
    // The fill shows exactly which bytes were written, and the expected texts contain it where
    // nothing may change. The array keeps 10 bytes even when the size passed is 4.
    memset(sz, 'X', sizeof(sz));
    COsString::SStrNcpy(sz, c.sizetDst, c.szSrc, c.sizetN);
    if (c.szExpect)
      EXPECT_EQ(memcmp(sz, c.szExpect, c.sizetCmp), 0) << c.szSrc << " " << c.sizetN;
    else
      EXPECT_EQ(memcmp(sz, "XXXXXXXXXX", 10), 0) << c.szSrc;
  }
}

// Unlike SStrNcpy, the result here is terminated, so its room counts: "ab" plus 2 characters needs
// 5 bytes and fits, plus 3 needs 6 and is refused.
TEST(OsString, NcatAppendsAtMostN) {
  struct Case {
    const char* szStart;
    size_t sizetDst;
    const char* szSrc;
    size_t sizetN;
    const char* szExpect;
  } acase[] = {
      {"ab", 10, "cdef", 2, "abcd"},
      {"ab", 10, "cdef", 0, "ab"},
      {"ab", 5, "cdef", 2, "abcd"},
      {"ab", 5, "cdef", 3, "ab"},     // neither n nor the whole source fits
      {"ab", 5, "c", 100, "abc"},     // the whole source fits
      {"ab", 5, "c", (size_t)-1, "abc"},
      {"ab", 4, "cdef", (size_t)-1, "ab"},
  };
  // The largest size_t as n means the whole source. A check that simply added 2 + n + 1 would wrap
  // round to 2 and seem to fit, so the case with size 4 must still be refused.
  for (const Case& c : acase) {
    char sz[10];
    strcpy(sz, c.szStart);
    COsString::SStrNcat(sz, c.sizetDst, c.szSrc, c.sizetN);
    EXPECT_STREQ(sz, c.szExpect) << c.szSrc << " " << c.sizetN;
  }
}

// Sizes of the wide forms count wide characters, not bytes: 6 holds five and the terminator. The
// refusals keep the old text just as the narrow ones do.
TEST(OsString, WideFormsMatchNarrow) {
  wchar_t wsz[6];
  COsString::SWcsCpy(wsz, 6, L"abcde");
  EXPECT_STREQ(wsz, L"abcde");
  COsString::SWcsCpy(wsz, 6, L"abcdef");
  EXPECT_STREQ(wsz, L"abcde");
  COsString::SWcsCpy(wsz, 6, L"ab");
  COsString::SWcsCat(wsz, 6, L"cde");
  EXPECT_STREQ(wsz, L"abcde");
  COsString::SWcsCat(wsz, 6, L"f");
  EXPECT_STREQ(wsz, L"abcde");
  COsString::SWcsCpy(wsz, 6, L"ab");
  COsString::SWcsNcat(wsz, 6, L"cdefgh", 2);
  EXPECT_STREQ(wsz, L"abcd");
  // Here n equals the size, but the source is shorter, so zeros fill the rest and the result is
  // terminated.
  COsString::SWcsNcpy(wsz, 6, L"xy", 6);
  EXPECT_STREQ(wsz, L"xy");
  EXPECT_EQ(COsString::SWcsPrintf(wsz, 6, L"%d", 12345), 5);
  EXPECT_STREQ(wsz, L"12345");
  EXPECT_EQ(COsString::SWcsPrintf(wsz, 6, L"%d", 123456), -1);
  // Six digits need seven places. The call reports -1, yet the last place still holds the
  // terminator.
  EXPECT_EQ(wsz[5], 0);
}

// Formatted writes differ from copies: text that does not fit is cut, terminated and kept, and -1
// reports the loss. The largest success in 10 bytes is therefore 9.
TEST(OsString, PrintfCutsAndFails) {
  char sz[10];
  EXPECT_EQ(COsString::SStrPrintf(sz, 10, "%s", "abcdefghijkl"), -1);
  EXPECT_STREQ(sz, "abcdefghi");
  EXPECT_EQ(COsString::SStrPrintf(sz, 10, "%d", 42), 2);
  EXPECT_EQ(COsString::SMbsPrintf(sz, 10, "%s", "123456789"), 9);
  EXPECT_EQ(COsString::SMbsPrintf(sz, 10, "%s", "1234567890"), -1);
}

// The result is the length of the whole text, not of the part added: 3 + 2 gives 5, then 5 + 4
// gives 9.
TEST(OsString, CatfReturnsNewTotalLength) {
  char sz[10] = "abc";
  EXPECT_EQ(COsString::SStrCatf(sz, 10, "%d", 12), 5);
  EXPECT_STREQ(sz, "abc12");
  EXPECT_EQ(COsString::SStrCatf(sz, 10, "%s", "xyzw"), 9);
  EXPECT_EQ(COsString::SStrCatf(sz, 10, "%s", "q"), -1);
  EXPECT_STREQ(sz, "abc12xyzw");
  char szCut[8] = "abc";
  // Of "12345" only four characters fit behind "abc" in 8 bytes. The cut part stays in the buffer,
  // so -1 does not mean that the text is unchanged.
  EXPECT_EQ(COsString::SStrCatf(szCut, 8, "%s", "12345"), -1);
  EXPECT_STREQ(szCut, "abc1234");
}

// The size is checked against the trimmed text: " abcd " has six characters, but the four left
// need just 5 bytes. Blanks inside the text stay.
TEST(OsString, Trim) {
  struct Case {
    const char* szSrc;
    size_t sizetDst;
    const char* szExpect;
  } acase[] = {
      {"  ab c \n", 10, "ab c"},
      {"   ", 10, ""},
      {"", 10, ""},
      {" abcd ", 5, "abcd"},
      {" abcde ", 5, "old"},  // exactly size characters: refused
  };
  for (const Case& c : acase) {
    char sz[10] = "old";
    COsString::SStrTrim(sz, c.sizetDst, c.szSrc);
    EXPECT_STREQ(sz, c.szExpect) << "<" << c.szSrc << ">";
  }
  char szSelf[16] = "\t x y \t";
  // Source and destination are the same buffer, and the text moves two places down over itself, so
  // the copy must cope with overlap.
  COsString::SStrTrim(szSelf, sizeof(szSelf), szSelf);
  EXPECT_STREQ(szSelf, "x y");
}

// The search goes on behind each replacement, never inside it: "aaa" with "a" to "aa" ends at six
// letters, and "abab" becomes "baba" without the new "ab" in its middle being replaced.
// OS_STS_EMPTY means nothing was replaced, which includes an empty search text.
TEST(OsString, Replace) {
  struct Case {
    const char* szText;
    size_t sizetText;
    const char* szFind;
    const char* szRepl;
    bool blAll;
    EOSSTS eossts;
    const char* szExpect;
  } acase[] = {
      {"aaa", 16, "a", "aa", true, OS_STS_SUCCESS, "aaaaaa"},
      {"aaa", 16, "a", "aa", false, OS_STS_SUCCESS, "aaaa"},
      {"xyz", 16, "a", "aa", true, OS_STS_EMPTY, "xyz"},
      {"one two one", 16, "one", "1", true, OS_STS_SUCCESS, "1 two 1"},
      {"one two one", 16, "one", "", true, OS_STS_SUCCESS, " two "},
      {"abab", 16, "ab", "ba", true, OS_STS_SUCCESS, "baba"},
      {"aaa", 6, "a", "aa", true, OS_STS_FAIL, "aaaaa"},  // first two made, third overflows
      {"abc", 16, "", "x", true, OS_STS_EMPTY, "abc"},
      {"abc", 16, "", "", true, OS_STS_EMPTY, "abc"},
  };
  for (const Case& c : acase) {
    char sz[16];
    strcpy(sz, c.szText);
    // On OS_STS_FAIL the text may be partly changed. With size 6, "aaa" grows to 4 and then 5
    // characters; the third step would need 7 bytes and is not made.
    EXPECT_EQ(COsString::SStrReplace(sz, c.sizetText, c.szFind, c.szRepl, c.blAll), c.eossts) << c.szText;
    EXPECT_STREQ(sz, c.szExpect) << c.szText << " " << c.szFind;
  }
}

// Separators in a row count as one, so ";;" yields no empty token. The position is kept in the
// caller's pointer: the first call passes the text, later ones null with the same pointer.
TEST(OsString, TokensReentrant) {
  // The text is an array because tokenizing writes terminators into it, which a string literal
  // does not allow.
  char sz[] = "a,b;;c";
  char* szState = nullptr;
  std::string strOut;
  for (char* szTok = COsString::SStrTok(sz, ",;", &szState); szTok; szTok = COsString::SStrTok(nullptr, ",;", &szState))
    strOut += std::string(szTok) + "|";
  EXPECT_EQ(strOut, "a|b|c|");
  wchar_t wsz[] = L"x y";
  wchar_t* wszState = nullptr;
  EXPECT_STREQ(COsString::SWcsTok(wsz, L" ", &wszState), L"x");
  EXPECT_STREQ(COsString::SWcsTok(nullptr, L" ", &wszState), L"y");
  EXPECT_EQ(COsString::SWcsTok(nullptr, L" ", &wszState), nullptr);
}

TEST(OsString, Searches) {
  char szHello[] = "Hello World";
  EXPECT_EQ(COsString::StrIstr(szHello, "WORLD"), szHello + 6);
  EXPECT_EQ(COsString::StrIstr(szHello, "xyz"), nullptr);
  // Empty search text is found only in empty text, unlike strstr, which finds it at the start of
  // any text. StrNstr follows the same rule below.
  EXPECT_EQ(COsString::StrIstr(szHello, ""), nullptr);
  char szEmpty[] = "";
  EXPECT_EQ(COsString::StrIstr(szEmpty, ""), szEmpty);

  char szAab[] = "aab";
  char szAaab[] = "aaab";
  char szXab[] = "xab";
  // The first 'a' begins a match that fails at the second character. The search must go back and
  // start again one place later, or it would miss the match at 1.
  EXPECT_EQ(COsString::StrNstr(szAab, "ab", 3, false), szAab + 1);
  EXPECT_EQ(COsString::StrNstr(szAaab, "aab", 4, false), szAaab + 1);
  // The match would end at index 3, past the 2 characters allowed, so it does not count although
  // it begins inside them.
  EXPECT_EQ(COsString::StrNstr(szXab, "ab", 2, false), nullptr);
  EXPECT_EQ(COsString::StrNstr(szXab, "AB", 3, true), szXab + 1);
  EXPECT_EQ(COsString::StrNstr(szXab, "AB", 3, false), nullptr);
  EXPECT_EQ(COsString::StrNstr(szEmpty, "", 1, false), szEmpty);
  EXPECT_EQ(COsString::StrNstr(szEmpty, "", 0, false), nullptr);
  EXPECT_EQ(COsString::StrNstr(szXab, "", 3, false), nullptr);
}

TEST(OsString, WildCmp) {
  struct Case {
    const char* szPattern;
    const char* szText;
    bool blMatch;
  } acase[] = {
      {"a*c?", "abbcd", true}, {"a*c", "abd", false}, {"*", "", true},   {"", "", true},
      {"", "a", false},        {"a?c", "abc", true},  {"a?c", "ac", false}, {"*.txt", "name.txt", true},
      {"*.txt", "name.TXT", false}, {"a**b", "axxb", true}, {"*a*b*", "xxaxxbxx", true}, {"abc", "ab", false},
      {"ab*", "ab", true},    {"*b", "aaa", false},
  };
  // As with strcmp, 0 means equal. A star takes any run of characters, even none, and a question
  // mark exactly one: in "abbcd" the star of "a*c?" takes "bb" and the mark takes "d".
  for (const Case& c : acase)
    EXPECT_EQ(COsString::StrWildCmp(c.szPattern, c.szText) == 0, c.blMatch) << c.szPattern << " " << c.szText;
}

TEST(OsString, AffixTests) {
  EXPECT_TRUE(COsString::StrEndsWith("name.TXT", ".txt", true));
  EXPECT_FALSE(COsString::StrEndsWith("name.TXT", ".txt", false));
  // The text is shorter than the affix, so a comparison counted back from its end would begin
  // before the text; the lengths have to be compared first.
  EXPECT_FALSE(COsString::StrEndsWith("xt", ".txt", true));
  EXPECT_TRUE(COsString::StrStartsWith("Prefix", "pre", true));
  EXPECT_FALSE(COsString::StrStartsWith("Prefix", "pre", false));
  EXPECT_FALSE(COsString::StrStartsWith("pr", "pre", false));
  // An empty affix is at the start and end of every text.
  for (const char* sz : {"", "a", "ab", "abc"}) {
    EXPECT_TRUE(COsString::StrStartsWith(sz, "", false)) << sz;
    EXPECT_TRUE(COsString::StrEndsWith(sz, "", true)) << sz;
  }
}

TEST(OsString, WhitespacePositions) {
  char sz[] = " \t ab cd";
  EXPECT_EQ(COsString::StrFirstNonWhitespace(sz), sz + 3);
  EXPECT_EQ(COsString::StrFirstWhitespace(sz + 3), sz + 5);
  char szNone[] = "abc";
  // Without whitespace the result points to the terminator, not null, so the difference from the
  // start is the length of the first word.
  EXPECT_EQ(COsString::StrFirstWhitespace(szNone), szNone + 3);
}

TEST(OsString, Measures) {
  EXPECT_EQ(COsString::SStrLen("abc", 10), 3);
  EXPECT_EQ(COsString::SStrLen("abc", 4), 3);
  // The terminator must lie within the given size. Here it is at index 3, just outside, and -1
  // keeps this apart from an empty text, whose length is 0.
  EXPECT_EQ(COsString::SStrLen("abc", 3), -1);
  EXPECT_EQ(COsString::SStrLen(nullptr, 3), -1);
  // A short unterminated buffer is never read past its given length.
  char szFour[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(COsString::SStrLen(szFour, 4), -1);

  const char* szOld = setlocale(LC_CTYPE, nullptr);
  // The name is copied because later setlocale calls may overwrite the string returned.
  std::string strOld = szOld ? szOld : "C";
  if (setlocale(LC_CTYPE, "C.UTF-8")) {
    // The accented letter takes two bytes, so six bytes make five characters. The count depends on
    // the locale, hence the skip where C.UTF-8 is not installed.
    EXPECT_EQ(COsString::SUtf8Len("h\xc3\xa9llo"), 5u);
    // Bytes that are not valid UTF-8 give 0, the same as empty text, so 0 alone does not prove
    // that a text is empty.
    EXPECT_EQ(COsString::SUtf8Len("\xff\xfe"), 0u);
  }
  EXPECT_EQ(COsString::SUtf8Len(""), 0u);
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  setlocale(LC_CTYPE, strOld.c_str());
}

namespace {

// Runs a_fn with standard input reading a_strInput from a pipe.
template <class F>
void WithStdin(const std::string& a_strInput, F a_fn) {
  int aiPipe[2];
  ASSERT_EQ(pipe(aiPipe), 0);
  // The whole input is written before anything reads it, so it must fit the pipe's buffer or the
  // write would block.
  ASSERT_EQ(write(aiPipe[1], a_strInput.data(), a_strInput.size()), (ssize_t)a_strInput.size());
  // With the last write end closed, a reader gets end of file after the text instead of waiting
  // for more.
  close(aiPipe[1]);
  fflush(stdin);
  int iSaved = dup(STDIN_FILENO);
  // Replacing descriptor 0 itself lets both the stdin stream and direct uses of the descriptor see
  // the pipe.
  dup2(aiPipe[0], STDIN_FILENO);
  close(aiPipe[0]);
  clearerr(stdin);
  // A failed ASSERT inside the callable returns only from it, so standard input is still restored
  // below.
  a_fn();
  dup2(iSaved, STDIN_FILENO);
  close(iSaved);
  // Reading to the end sets the stream's end-of-file flag, which would stay set for later tests.
  clearerr(stdin);
}

}  // namespace

TEST(OsString, GetReadsOneLine) {
  // A call ends at \r, at \n or after seven characters, one less than the buffer. What is left
  // waits for the next call, so "longerthanbuffer" comes out as 7 + 7 + 2 characters.
  WithStdin("first\r\nsecond line\nlongerthanbuffer", [] {
    char sz[8];
    EXPECT_EQ(COsString::SStrGet(sz, sizeof(sz)), sz);
    EXPECT_STREQ(sz, "first");
    EXPECT_EQ(COsString::SStrGet(sz, sizeof(sz)), sz);  // the \n after \r
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(COsString::SStrGet(sz, sizeof(sz)), sz);
    EXPECT_STREQ(sz, "second ");
    EXPECT_EQ(COsString::SStrGet(sz, sizeof(sz)), sz);
    EXPECT_STREQ(sz, "line");
    EXPECT_EQ(COsString::SStrGet(sz, sizeof(sz)), sz);
    EXPECT_STREQ(sz, "longert");
    EXPECT_EQ(COsString::SStrGet(sz, sizeof(sz)), sz);
    EXPECT_STREQ(sz, "hanbuff");
    EXPECT_EQ(COsString::SStrGet(sz, sizeof(sz)), nullptr);  // input ends first
    // The last piece is in the buffer although the result is null, so a caller that looks only at
    // the result misses a final line without a line end.
    EXPECT_STREQ(sz, "er");
  });
}

// The call tells whether the next character is in the given set, and a null set accepts any. The
// fgetc at the end proves that three peeks consumed nothing.
TEST(OsString, PendingStdinPeeksWithoutConsuming) {
  WithStdin("q", [] {
    EXPECT_FALSE(COsString::SStrIsPendingStdin("xyz", false));
    EXPECT_TRUE(COsString::SStrIsPendingStdin("aq", false));
    EXPECT_TRUE(COsString::SStrIsPendingStdin(nullptr, false));
    EXPECT_EQ(fgetc(stdin), 'q');
  });
}

TEST(OsString, PendingStdinSeesAPeekedCharacterWithTheWriterOpen) {
  int aiPipe[2];
  ASSERT_EQ(pipe(aiPipe), 0);
  ASSERT_EQ(write(aiPipe[1], "q", 1), 1);
  fflush(stdin);
  int iSaved = dup(STDIN_FILENO);
  dup2(aiPipe[0], STDIN_FILENO);
  close(aiPipe[0]);
  clearerr(stdin);
  // This peek does not match, but it moves 'q' from the pipe into the stream buffer. From here on,
  // a check of the descriptor alone would find nothing waiting.
  EXPECT_FALSE(COsString::SStrIsPendingStdin("x", false));
  // The pipe is empty now and still open: only the stream buffer holds 'q'.
  EXPECT_TRUE(COsString::SStrIsPendingStdin("q", false));
  EXPECT_EQ(fgetc(stdin), 'q');
  // The write end is closed only after the checks: a closed pipe counts as ready to read, which
  // would hide a check that ignores the stream buffer.
  close(aiPipe[1]);
  dup2(iSaved, STDIN_FILENO);
  close(iSaved);
  clearerr(stdin);
}

TEST(OsString, DuplicateUsesManager) {
  // StrDuplicate finds the memory manager without being given it, and returns null while there is
  // none. The test therefore needs a process in which no COsMem exists yet.
  EXPECT_EQ(COsString::StrDuplicate("abc", __FILE__, __LINE__), nullptr);  // no manager yet
  COsMem* posmem = new COsMem(OS_MEMMETHOD_GLOBALALLOC, 1);
  EXPECT_EQ(COsString::StrDuplicate(nullptr, __FILE__, __LINE__), nullptr);
  // The last two arguments are extra bytes and the number of characters to copy, where 0 copies
  // the whole text.
  char* sz = COsString::StrDuplicate("abcdef", __FILE__, __LINE__, 4, 0);
  ASSERT_NE(sz, nullptr);
  EXPECT_STREQ(sz, "abcdef");
  OsMemSettings settings;
  ASSERT_EQ(posmem->GetSettings((void*)sz, &settings, 0), OS_STS_SUCCESS);
  // The reported size is 6 characters, 4 extra bytes, the terminator and a constant 64, together
  // 75.
  EXPECT_EQ(settings.u64Size, 6u + 4 + 1 + 64);
  posmem->Free(sz, __FILE__, __LINE__, OS_LOG_MEM, true);
  sz = COsString::StrDuplicate("abcdef", __FILE__, __LINE__, 0, 3);
  EXPECT_STREQ(sz, "abc");
  posmem->Free(sz, __FILE__, __LINE__, OS_LOG_MEM, true);
  // A count beyond the text copies the text only.
  sz = COsString::StrDuplicate("ab", __FILE__, __LINE__, 0, 10);
  EXPECT_STREQ(sz, "ab");
  posmem->Free(sz, __FILE__, __LINE__, OS_LOG_MEM, true);
  delete posmem;
}

// ---- Log lines of refusals --------------------------------------------------------

#include "os_oslogcapture.h"

// The lines quote what was passed in: the source for copies and the format, not the formatted
// result, for the printf family. If a pointer is null, the pointers and the size are logged
// instead, with null shown as (nil).
TEST(OsStringLog, RefusalsAreLoggedWithTheirTexts) {
  OsLogCapture log;
  char sz[4] = "abc";
  // All four bytes are used, so the text has no terminator. The expected line shows just these
  // four behind padding, which means the log must limit what it reads to the given size.
  char szFour[4] = {'w', 'x', 'y', 'z'};
  wchar_t wsz[4];
  COsString::SStrCpy(sz, sizeof(sz), "toolong");
  COsString::SStrCat(sz, sizeof(sz), "more");
  COsString::SStrNcpy(sz, sizeof(sz), "abcdef", 9);
  COsString::SStrNcat(sz, sizeof(sz), "zz", 5);
  COsString::SStrCpy(nullptr, 8, "x");
  COsString::SStrPrintf(sz, sizeof(sz), "%s-%d", "long", 1);
  COsString::SMbsPrintf(sz, sizeof(sz), "mbs%d", 1234);
  COsString::SStrCatf(sz, sizeof(sz), "catf%d", 5);
  COsString::SWcsCpy(wsz, 4, L"wide!");
  COsString::SWcsPrintf(wsz, 4, L"w%d", 12345);
  COsString::SWcsNcat(wsz, 4, L"x", 0);
  COsString::SStrTrim(sz, sizeof(sz), "  trimmed  ");
  COsString::SStrLen(szFour, sizeof(szFour));
  COsString::StrIstr(nullptr, "a");
  COsString::StrFirstWhitespace(nullptr);
  char szRepl[6] = "aaa";
  // The line quotes the buffer after the failure, so it shows the five letters left by the first
  // two replacements, not the original three.
  COsString::SStrReplace(szRepl, sizeof(szRepl), "a", "aa", true);
  COsString::SStrReplace(nullptr, 6, "a", nullptr, true);
  const char* aszExpect[] = {
      "SStrCpy failed...<toolong>",
      "SStrCat failed...<more>",
      "SStrNcpy failed...<abcdef>",
      "SStrNcat failed...<zz>",
      "SStrCpy failed...(nil) 8 0x",
      "SStrPrintf failed...<%s-%d>",
      "SMbsPrintf failed...<mbs%d>",
      "SStrCatf failed...<catf%d>",
      "SWcsCpy failed...<wide!>",
      "SWcsPrintf failed...<w%d>",
      "SWcsNcat failed...0x",
      "SStrTrim failed...<  trimmed  >",
      "SStrLen failed...<            wxyz>",
      "StrIstr failed...(nil) 0x",
      "a_szSrc is null...",
      "buffer overflow...<aaaaa> 6 <a> <aa>",
      "null argument...(nil) 6 0x",
  };
  for (const char* szExpect : aszExpect) EXPECT_TRUE(log.Has(szExpect, "os_cosstring")) << szExpect << "\n" << log.Text();
}
