// sim_pattern.h: the page pattern of the simulated scanner, shared by the
// scanner (which writes it) and the tests (which recompute it). Header only,
// no dependencies beyond the C library.
//
// A page is a grid of 16 x 16 pixel cells, each white, dark ink, red or blue,
// chosen by a hash of (sheet, side, cell); a blank page is all white. Every
// row of a band of 16 rows is the same, so a writer makes one row per band.
// An uncompressed image holds the rows one after another (bw: 1 bit per
// pixel, most significant first, 0 = ink and 1 = paper as the scanner sends
// it and its TIFF files declare; gray_8: one byte; rgb_24: three),
// top row first, no padding, with the label (below, its terminating zero
// included) written over its first bytes. A JPEG image carries the same
// label in a comment marker instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace simpattern {

enum Format { FORMAT_BW = 0, FORMAT_GRAY = 1, FORMAT_RGB = 2 };
constexpr uint32_t CELL = 16;

struct Rgb {
  uint8_t r, g, b;
};

inline uint32_t Hash(uint32_t a_u) {
  a_u ^= a_u >> 16;
  a_u *= 0x7feb352dU;
  a_u ^= a_u >> 15;
  a_u *= 0x846ca68bU;
  a_u ^= a_u >> 16;
  return a_u;
}

// The colour of the cell that holds pixel (x, y) of one side (0 front,
// 1 rear) of a sheet.
inline Rgb Pixel(int a_iSheet, int a_iSide, bool a_blBlank, uint32_t a_u32X, uint32_t a_u32Y) {
  if (a_blBlank) return Rgb{255, 255, 255};
  const uint32_t u32 = Hash((uint32_t)a_iSheet * 0x9e3779b1U ^ Hash((uint32_t)a_iSide * 0x85ebca6bU ^
                                                                    Hash(a_u32X / CELL) * 0xc2b2ae35U ^ a_u32Y / CELL));
  const uint8_t u8 = (uint8_t)(u32 >> 24);
  switch (u32 & 7) {
    case 4:
    case 5:
      return Rgb{(uint8_t)(u8 & 63), (uint8_t)(u8 & 63), (uint8_t)(u8 & 63)};  // dark ink
    case 6:
      return Rgb{(uint8_t)(192 + (u8 & 63)), 32, 40};  // red
    case 7:
      return Rgb{24, 48, (uint8_t)(192 + (u8 & 63))};  // blue
    default:
      return Rgb{255, 255, 255};  // paper
  }
}

inline uint8_t Gray(Rgb a_rgb) { return (uint8_t)((a_rgb.r * 77 + a_rgb.g * 151 + a_rgb.b * 28) >> 8); }
inline bool Ink(Rgb a_rgb) { return Gray(a_rgb) < 128; }
// Colour (not gray): the channels differ by more than 64.
inline int Chroma(Rgb a_rgb) {
  int iMax = a_rgb.r > a_rgb.g ? a_rgb.r : a_rgb.g;
  iMax = iMax > a_rgb.b ? iMax : a_rgb.b;
  int iMin = a_rgb.r < a_rgb.g ? a_rgb.r : a_rgb.g;
  iMin = iMin < a_rgb.b ? iMin : a_rgb.b;
  return iMax - iMin;
}

inline size_t RowBytes(int a_iFormat, uint32_t a_u32Width) {
  return a_iFormat == FORMAT_BW ? (a_u32Width + 7) / 8 : a_iFormat == FORMAT_GRAY ? a_u32Width : (size_t)a_u32Width * 3;
}

// Pixels for a length in 1/1200 inch at a resolution (truncated), as the
// image readers compute them.
inline uint32_t Pixels(long a_lUnits, int a_iDpi) {
  return a_lUnits > 0 && a_iDpi > 0 ? (uint32_t)((double)a_lUnits * (double)a_iDpi / 1200.0) : 0;
}

// Row y of an uncompressed image into a_pu8 (RowBytes long). The colour is
// looked up once per cell.
inline void Row(int a_iSheet, int a_iSide, bool a_blBlank, int a_iFormat, uint32_t a_u32Width, uint32_t a_u32Y,
                uint8_t* a_pu8) {
  if (a_iFormat == FORMAT_BW) memset(a_pu8, 0xFF, RowBytes(FORMAT_BW, a_u32Width));
  for (uint32_t x0 = 0; x0 < a_u32Width; x0 += CELL) {
    const Rgb rgb = Pixel(a_iSheet, a_iSide, a_blBlank, x0, a_u32Y);
    const uint32_t u32End = a_u32Width - x0 < CELL ? a_u32Width : x0 + CELL;
    if (a_iFormat == FORMAT_BW) {
      if (Ink(rgb))
        for (uint32_t x = x0; x < u32End; x++) a_pu8[x / 8] &= (uint8_t)~(0x80 >> (x % 8));
    } else if (a_iFormat == FORMAT_GRAY) {
      memset(a_pu8 + x0, Gray(rgb), u32End - x0);
    } else {
      for (uint32_t x = x0; x < u32End; x++) {
        a_pu8[3 * x] = rgb.r;
        a_pu8[3 * x + 1] = rgb.g;
        a_pu8[3 * x + 2] = rgb.b;
      }
    }
  }
}

// The label: "QVMSIM sheet=<n> side=<front|rear|flatbed> window=<id>";
// the length written without the terminating zero (negative: no room).
inline int Label(char* a_sz, size_t a_sizet, int a_iSheet, const char* a_szCamera, const char* a_szWindow) {
  const int i = snprintf(a_sz, a_sizet, "QVMSIM sheet=%d side=%s window=%s", a_iSheet, a_szCamera, a_szWindow);
  return i < 0 || (size_t)i >= a_sizet ? -1 : i;
}

// What the scanner reports of a page, measured on its pixels (one pixel per
// cell, weighted by the cell's pixels): the share of ink and colour in
// percent, and how strong the colour is.
struct Measure {
  int m_iBlankContent;  // ink or colour pixels, percent of all, rounded up
  int m_iColorAmount;   // colour pixels per thousand, at most 200
  int m_iColorThreshold;  // mean chroma of the colour pixels, 0-100
};

inline Measure MeasurePage(int a_iSheet, int a_iSide, bool a_blBlank, uint32_t a_u32Width, uint32_t a_u32Height) {
  unsigned long long u64Content = 0, u64Color = 0, u64Chroma = 0;
  for (uint32_t y = 0; y < a_u32Height; y += CELL) {
    const uint32_t u32Rows = a_u32Height - y < CELL ? a_u32Height - y : CELL;
    for (uint32_t x = 0; x < a_u32Width; x += CELL) {
      const Rgb rgb = Pixel(a_iSheet, a_iSide, a_blBlank, x, y);
      const unsigned long long u64Pixels = (unsigned long long)u32Rows * (a_u32Width - x < CELL ? a_u32Width - x : CELL);
      const int iChroma = Chroma(rgb);
      if (Ink(rgb) || iChroma > 64) u64Content += u64Pixels;
      if (iChroma > 64) {
        u64Color += u64Pixels;
        u64Chroma += (unsigned long long)iChroma * u64Pixels;
      }
    }
  }
  const unsigned long long u64All = (unsigned long long)a_u32Width * a_u32Height;
  Measure measure = {0, 0, 0};
  if (!u64All) return measure;
  measure.m_iBlankContent = (int)((u64Content * 100 + u64All - 1) / u64All);
  const unsigned long long u64Amount = u64Color * 1000 / u64All;
  measure.m_iColorAmount = (int)(u64Amount > 200 ? 200 : u64Amount);
  measure.m_iColorThreshold = u64Color ? (int)(u64Chroma * 100 / (u64Color * 255)) : 0;
  return measure;
}

}  // namespace simpattern
