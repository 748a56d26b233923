// drv_guireplytext.h: appending to a reply or task text for the UI program
// with a running length (one strlen per writer, not per line), and the safe
// forms of outside text: escaped element content, CDATA with every "]]>"
// split, and a label format whose one conversion is filled in while every
// other '%' stays literal. Private to driver/ui.
#pragma once

#include <cstddef>

class DrvGuiText {
 public:
  // Appends after the text already in a_sz (a_size bytes in all).
  DrvGuiText(char* a_sz, size_t a_size);
  // printf-style; output that does not fit is cut (the text stays terminated).
  void Printf(const char* a_szFormat, ...) __attribute__((format(printf, 2, 3)));
  void Cat(const char* a_sz);
  // a_sz with &, <, >, ' and " as entities.
  void Escaped(const char* a_sz);
  // The inside of a CDATA section: a_sz with each "]]>" as "]]]]><![CDATA[>".
  void Cdata(const char* a_sz);
  size_t Length() const { return m_len; }

 private:
  void Put(const char* a_sz, size_t a_len);
  char* m_sz;
  size_t m_size;
  size_t m_len;
};

// Copies a_szFormat into a_szOut (a_sizeOut bytes), its first "%s" (a_cConversion
// 's') or "%d" ('d') replaced by a_szValue; any other '%' is copied as it is.
void DrvGuiSubstituteOne(char* a_szOut, size_t a_sizeOut, const char* a_szFormat, char a_cConversion,
                         const char* a_szValue);
