// os_markupcount.h: counting markup in a callback text outside its CDATA
// sections (the fuzz targets' check that no value adds or ends an element).
#pragma once

#include <cstdlib>
#include <string>

// The text with its CDATA sections left out: markup there is text. Aborts
// on a section left open.
inline std::string MarkupOutsideCdata(const std::string& a_str) {
  std::string str;
  size_t at = 0;
  for (size_t open = a_str.find("<![CDATA["); open != std::string::npos; open = a_str.find("<![CDATA[", at)) {
    str += a_str.substr(at, open - at);
    const size_t close = a_str.find("]]>", open + 9);
    if (close == std::string::npos) abort();  // every section is closed
    at = close + 3;
  }
  return str + a_str.substr(at);
}

// How often a_sz stands in the markup of a_strText.
inline size_t CountInMarkup(const std::string& a_strText, const char* a_sz) {
  const std::string str = MarkupOutsideCdata(a_strText);
  size_t n = 0;
  for (size_t at = str.find(a_sz); at != std::string::npos; at = str.find(a_sz, at + 1)) n++;
  return n;
}
