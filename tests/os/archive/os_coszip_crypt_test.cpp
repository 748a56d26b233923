// Tests of the archive passwords and the traditional cipher.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "os_coszip.h"

namespace {

// Checks that an unknown kind or malformed input yields an empty string, and that the second
// argument changes the password but its letter case does not.
TEST(ZipCrypt, PasswordsByKindAndInputShape) {
  // The same 33-character input gives a password for "service" below, so only the kind causes this
  // empty result.
  EXPECT_STREQ("", COsZip::GetPassword("other", "acme", "QdQENATHzVTiNL5tgClXI1LHoOyJsUCOM"));
  EXPECT_STREQ("", COsZip::GetPassword("service", "acme", "QdUMAKTDnRItKG6rtKpZS2NDnIxMsAAN"));   // no marker
  EXPECT_STREQ("", COsZip::GetPassword("service", "acme", "QdVUAUROzAWeHY5avDhVM7YThJlOqCDNVC"));  // even
  const char* a = COsZip::GetPassword("service", "acme", "QdQENATHzVTiNL5tgClXI1LHoOyJsUCOM");
  // Copied before the next call overwrites the buffer; comparing through the pointer would compare
  // the new text with itself.
  std::string first = a;
  EXPECT_FALSE(first.empty());
  const char* b = COsZip::GetPassword("service", "other", "QdQENATHzVTiNL5tgClXI1LHoOyJsUCOM");
  // Compares the addresses, not the text.
  EXPECT_EQ(a, b);  // one process-wide buffer, overwritten
  EXPECT_NE(first, std::string(b));
  EXPECT_EQ(first, std::string(COsZip::GetPassword("service", "ACME", "QdQENATHzVTiNL5tgClXI1LHoOyJsUCOM")));
}

}  // namespace
