// os_cosusbhttp_picture.h: the pictures sent to the scanner's panel. Private
// to os/discovery.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest picture file sent (button or display image).
constexpr size_t kOsUsbHttpPictureMax = 1048576;

// The base64 text (COsMem::Free) of a picture file, or null (logged unless
// a_blQuiet) when it is no regular file, is larger than kOsUsbHttpPictureMax,
// cannot be read, or is not a PNG, JPEG or BMP image by both its name and its
// first bytes (a_blPngOnly: PNG only).
char* OsUsbHttpPictureBase64(const char* a_szPath, bool a_blPngOnly, bool a_blQuiet);
// The bytes of such a picture file (same checks) in a new block (COsMem::Free),
// their count through *a_psizetBytes; null (count 0) when refused.
uint8_t* OsUsbHttpPictureRead(const char* a_szPath, bool a_blPngOnly, bool a_blQuiet, size_t* a_psizetBytes);
