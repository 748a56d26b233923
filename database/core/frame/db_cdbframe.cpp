// db_cdbframe.cpp: frame geometry: the size table, rotated frames on the
// page, presets and frames, and the custom sizes of the configuration.
#include "db_cdbframe.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_coslog.h"

namespace {

// One record of the size table, in 1/1200 inch: record 2, for instance, is 10200 x 13200, that is
// 8.5 x 11 inches. A record with a side of 0 has no size yet and is passed over by the search in
// SupportedSizesFromCurrentFrame.
struct DbSupportedSize {
  // Equals the record's own index for 1-84, so a search can hand it back as the preset value.
  int iValue;
  int iWidth;
  int iHeight;
};

// Indexed by EDBID_SUPPORTEDSIZES value. The sizes are the table's own, not
// computed from the names (B3 and ISOB3 are alike, 57X88 is 5748 x 8004).
DbSupportedSize s_dbsupportedsizes[DB_SUPPORTEDSIZES_RECORDS] = {
    {0, 0, 0},           {1, 14400, 31200},   {2, 10200, 13200},   {3, 10200, 16800},   {4, 6984, 9912},
    {5, 13200, 20400},   {6, 8700, 12600},    {7, 14028, 19836},   {8, 16668, 23616},   {9, 4956, 6984},
    {10, 10812, 15300},  {11, 7644, 10812},   {12, 5376, 7644},    {13, 79464, 112344}, {14, 56172, 79464},
    {15, 39732, 56172},  {16, 28056, 39732},  {17, 19836, 28056},  {18, 9912, 14028},   {19, 3492, 4956},
    {20, 2448, 3492},    {21, 1740, 2448},    {22, 1224, 1740},    {23, 47244, 66792},  {24, 33396, 47244},
    {25, 23616, 33396},  {26, 16668, 23616},  {27, 11808, 16668},  {28, 8304, 11808},   {29, 5904, 8304},
    {30, 4152, 5904},    {31, 2928, 4152},    {32, 2076, 2928},    {33, 1464, 2076},    {34, 48660, 68784},
    {35, 34392, 48660},  {36, 24324, 34392},  {37, 17196, 24324},  {38, 12132, 17196},  {39, 8592, 12132},
    {40, 6036, 8592},    {41, 4296, 6036},    {42, 3012, 4296},    {43, 2124, 3012},    {44, 1500, 2124},
    {45, 43320, 61272},  {46, 30612, 43320},  {47, 21636, 30612},  {48, 15300, 21636},  {49, 3816, 5376},
    {50, 2688, 3816},    {51, 1884, 2688},    {52, 1320, 1884},    {53, 6600, 10200},   {54, 4248, 2376},
    {55, 7200, 6000},    {56, 14400, 14400},  {57, 4200, 6000},    {58, 4800, 7200},    {59, 6000, 8400},
    {60, 9600, 12000},   {61, 4800, 8400},    {62, 4800, 12000},   {63, 4716, 7080},    {64, 6000, 8352},
    {65, 4248, 6132},    {66, 5748, 8004},    {67, 6000, 4200},    {68, 7200, 4800},    {69, 8400, 6000},
    {70, 8400, 4800},    {71, 7080, 4716},    {72, 8352, 6000},    {73, 6132, 4248},    {74, 8004, 5748},
    {75, 0, 0},          {76, 0, 0},          {77, 0, 0},          {78, 0, 0},          {79, 0, 0},
    {80, 0, 0},          {81, 0, 0},          {82, 0, 0},          {83, 0, 0},          {84, 0, 0},
    {0, 0, 0},
};

// Record 1 does carry a size in the table, but the search starts behind it and
// Cvt1200FromSupportedSizes takes the caller's width and height in its place.
constexpr int kSizeNone = 1;
constexpr int kCustomKeys = 51;  // N00-N50
// Counts the terminating null, so a value may have at most 255 characters.
constexpr size_t kCustomValueBytes = 256;
// Name, unit and four numbers; whatever follows the sixth token is ignored.
constexpr int kCustomTokens = 6;

// Takes 1/10,000 degree: 900000 becomes 90.0 degrees and then pi/2. The double divisor keeps
// fractions of a degree that an integer division would drop.
double Radians(int a_iAngle) { return a_iAngle / 10000.0 * M_PI / 180.0; }

// Also serves as a range test: a value that differs from its clamped self does not fit an int.
int ClampToInt(long long a_ll) {
  return a_ll > INT_MAX ? INT_MAX : a_ll < INT_MIN ? INT_MIN : (int)a_ll;
}

// The checks shared by GetMaxHeight and IsValidFrame: the text of the first
// broken rule, or null.
const char* BrokenFrameRule(int a_iX, int a_iY, int a_iWidth, int a_iHeight, int a_iAngle) {
  // The order decides which rule is reported when several are broken at once.
  if (a_iX < 0) return "a_lFrameXoffset < 0";
  if (a_iY < 0) return "a_lFrameYoffset < 0";
  if (a_iWidth <= 0) return "a_lFrameWidth <= 0";
  if (a_iHeight <= 0) return "a_lFrameHeight <= 0";
  // Both bounds are valid, so a full turn either way passes.
  if (a_iAngle < -DB_FRAMEANGLE_MAX || a_iAngle > DB_FRAMEANGLE_MAX) return "a_lFrameAngle out of range";
  return nullptr;
}

// A whole number of a custom size token; non-numbers give 0, and numbers
// beyond int are held at its bounds so that the arithmetic below cannot overflow.
long long CustomNumber(const char* a_sz) {
  // strtol stops at the first character that is not a digit, so "12x" reads as 12.
  long l = strtol(a_sz, nullptr, 10);
  return l > INT_MAX ? INT_MAX : l < INT_MIN ? INT_MIN : l;
}

// Reads one custom size value into *a_piWidth/*a_piHeight: false when it is
// not a size (too long, fewer than six tokens, a size beyond int).
bool ParseCustomSize(const char* a_szValue, int* a_piWidth, int* a_piHeight) {
  // strtok_r writes nulls into the text it splits, so it works on a copy and the configuration's
  // own string stays whole.
  char szBuffer[kCustomValueBytes];
  // Must come before the strcpy below, which does not check the length itself.
  if (strlen(a_szValue) >= sizeof szBuffer) {
    OSLOG(OS_LOG_ERROR, "custom size is too long...<%.64s>", a_szValue);
    return false;
  }
  strcpy(szBuffer, a_szValue);
  // These point into szBuffer and are good only until the function returns.
  const char* aszToken[kCustomTokens] = {};
  int iTokens = 0;
  char* szSave = nullptr;
  for (char* sz = strtok_r(szBuffer, " \t", &szSave); sz && iTokens < kCustomTokens;
       sz = strtok_r(nullptr, " \t", &szSave))
    aszToken[iTokens++] = sz;
  if (iTokens < kCustomTokens) return false;
  // The first pair is the width and the second the height, each as whole units and hundredths. The
  // name in token 0 is not looked at here; the caller searches the whole value for it.
  const long long a = CustomNumber(aszToken[2]), b = CustomNumber(aszToken[3]);
  const long long c = CustomNumber(aszToken[4]), d = CustomNumber(aszToken[5]);
  long long llWidth, llHeight;
  if (strcasecmp(aszToken[1], "inches") == 0) {
    // An inch is 1200 units and a hundredth 12, so "8 50" gives 9600 + 600 = 10200.
    llWidth = a * 1200 + b * 12;
    llHeight = c * 1200 + d * 12;
  } else {
    // A centimetre is 1200 / 2.54 units, scaled by 100 to stay in integers. Multiplying first
    // keeps the precision: "21 0" gives 2520000 / 254 = 9921, with the fraction cut off.
    llWidth = (a * 120000 + b * 1200) / 254;
    llHeight = (c * 120000 + d * 1200) / 254;
  }
  // Tested before either output is written, so a refused value leaves the caller's width and
  // height as they were.
  if (llWidth != ClampToInt(llWidth) || llHeight != ClampToInt(llHeight)) {
    OSLOG(OS_LOG_ERROR, "custom size is too large...<%s>", a_szValue);
    return false;
  }
  *a_piWidth = (int)llWidth;
  *a_piHeight = (int)llHeight;
  return true;
}

}  // namespace

// Turns the frame about its origin, takes the y of the four corners and returns how far the lowest
// one lies below the origin. A frame of 1200 x 2400 at 900000 (90 degrees) has corners 0, 1200, 0
// and 1200 below it, so the answer is 1200.
int CDbFrame::GetMaxHeight(int a_iX, int a_iY, int a_iWidth, int a_iHeight, int a_iAngle) {
  if (a_iAngle == 0) return a_iHeight;
  if (const char* sz = BrokenFrameRule(a_iX, a_iY, a_iWidth, a_iHeight, a_iAngle)) {
    OSLOG(OS_LOG_DEBUG, "%s", sz);
    return 0;
  }
  const double s = sin(Radians(a_iAngle)), c = cos(Radians(a_iAngle));
  // In long long, so that adding a large extent to a large offset cannot overflow.
  const long long y = a_iY;
  const long long y1 = y + (long long)(a_iWidth * s);
  const long long y2 = y + (long long)(a_iHeight * c);
  const long long y3 = y + (long long)(a_iHeight * c + a_iWidth * s);
  // The origin takes part in the maximum, so the result is not negative: at 180 degrees no corner
  // lies below the origin and the answer is 0.
  return ClampToInt(std::max(std::max(y, y1), std::max(y2, y3)) - y);
}

// Applies the shared rules, then the minimum size, then tests the four rotated corners against the
// page. Testing corners is enough, because a rectangle whose corners all lie within another,
// unrotated one lies within it completely.
int CDbFrame::IsValidFrame(int a_iX, int a_iY, int a_iWidth, int a_iHeight, int a_iAngle, int a_iMinWidth,
                           int a_iMinHeight, int a_iPhysicalWidth, int a_iPhysicalHeight) {
  const char* szBroken = BrokenFrameRule(a_iX, a_iY, a_iWidth, a_iHeight, a_iAngle);
  // Testing szBroken first keeps the earlier message, so the log names the first broken rule and
  // not the last.
  if (!szBroken && a_iWidth < a_iMinWidth) szBroken = "a_lFrameWidth < a_lMinWidth";
  if (!szBroken && a_iHeight < a_iMinHeight) szBroken = "a_lFrameHeight < a_lMinHeight";
  if (szBroken) {
    OSLOG(OS_LOG_DEBUG, "%s", szBroken);
    return 0;
  }
  const double s = sin(Radians(a_iAngle)), c = cos(Radians(a_iAngle));
  const long long x = a_iX, y = a_iY;
  // Corner order is origin, end of the width edge, end of the height edge, opposite corner. At x
  // 1200 a 1200 x 2400 frame turned by 90 degrees has its third corner at 1200 - 2400 = -1200 and
  // is rejected.
  const long long allX[4] = {x, x + (long long)(a_iWidth * c), x + (long long)(-a_iHeight * s),
                             x + (long long)(a_iWidth * c - a_iHeight * s)};
  const long long allY[4] = {y, y + (long long)(a_iWidth * s), y + (long long)(a_iHeight * c),
                             y + (long long)(a_iWidth * s + a_iHeight * c)};
  // Logged ahead of the page test, so the corners of a rejected frame can be seen too.
  OSLOG(OS_LOG_DEBUG,
        "a_lFrameXoffset:%d a_lFrameYoffset:%d a_lFrameWidth:%d a_lFrameHeight:%d a_lFrameAngle:%d "
        "a_lPhysicalWidth:%d a_lPhysicalHeight:%d  (x,y):(%lld,%lld);(%lld,%lld);(%lld,%lld);(%lld,%lld)",
        a_iX, a_iY, a_iWidth, a_iHeight, a_iAngle, a_iPhysicalWidth, a_iPhysicalHeight, allX[0], allY[0], allX[1],
        allY[1], allX[2], allY[2], allX[3], allY[3]);
  for (int i = 0; i < 4; i++) {
    if (allX[i] < 0 || allX[i] > a_iPhysicalWidth) {
      OSLOG(OS_LOG_DEBUG, "(X%d < 0) || (X%d > a_lPhysicalWidth)", i, i);
      return 0;
    }
    if (allY[i] < 0 || allY[i] > a_iPhysicalHeight) {
      OSLOG(OS_LOG_DEBUG, "(Y%d < 0) || (Y%d > a_lPhysicalHeight)", i, i);
      return 0;
    }
  }
  return 1;
}

int CDbFrame::SupportedSizesFromCurrentFrame(int a_iX, int a_iY, int a_iWidth, int a_iHeight) {
  OSLOG(OS_LOG_DEBUG, "a_lFrameXoffset:%d a_lFrameYoffset:%d a_lFrameWidth:%d a_lFrameHeight:%d", a_iX, a_iY,
        a_iWidth, a_iHeight);
  // A preset's y offset is 0 in Cvt1200FromSupportedSizes, so a frame that starts lower cannot
  // have come from one.
  if (a_iY != 0) return kSizeNone;
  // Some sizes occur twice and the lowest value wins: 16668 x 23616 is both record 8 and record
  // 26, and gives 8. Custom sizes come last and so lose to an equal built-in one.
  for (int i = kSizeNone + 1; i <= DB_SUPPORTEDSIZES_LAST; i++) {
    const DbSupportedSize& r = s_dbsupportedsizes[i];
    if (r.iWidth > 0 && r.iHeight > 0 && r.iWidth == a_iWidth && r.iHeight == a_iHeight) return r.iValue;
  }
  return kSizeNone;
}

int CDbFrame::Cvt1200FromSupportedSizes(int a_iSize, bool a_blCentre, int a_iWidth, int a_iHeight, int a_iId) {
  // Guards the table index below, and keeps out the empty first record and the end record.
  if (a_iSize < kSizeNone || a_iSize > DB_SUPPORTEDSIZES_LAST) {
    OSLOG(OS_LOG_ERROR, "bad a_edbidsupportedsizes...%d", a_iSize);
    return 0;
  }
  const DbSupportedSize& r = s_dbsupportedsizes[a_iSize];
  const bool blNone = a_iSize == kSizeNone;
  switch (a_iId) {
    case DB_ID_FRAMEWIDTH:
      return blNone ? a_iWidth : r.iWidth;
    case DB_ID_FRAMEHEIGHT:
      return blNone ? a_iHeight : r.iHeight;
    // A width of 10200 and preset 9 (4956 wide) leave 5244; 5244 / 24 = 218, times 12 gives 2616,
    // where the exact half would be 2622. A preset wider than the given width gives a negative
    // offset.
    case DB_ID_FRAMEXOFFSET:
      // Centred in the given width, cut to a whole 1/100 inch.
      return blNone || !a_blCentre ? 0 : ClampToInt(((long long)a_iWidth - r.iWidth) / 24 * 12);
    case DB_ID_FRAMEYOFFSET:
      return 0;
    default:
      OSLOG(OS_LOG_ERROR, "Unrecognized frame side...%d", a_iId);
      return 0;
  }
}

int CDbFrame::CvtLongFromEdbidXnativeResolution(int a_iXnativeResolution) {
  switch (a_iXnativeResolution) {
    case DB_ID_XNATIVERESOLUTION_ENUM_200_DPI:
      return 200;
    case DB_ID_XNATIVERESOLUTION_ENUM_300_DPI:
      return 300;
    case DB_ID_XNATIVERESOLUTION_ENUM_600_DPI:
      return 600;
    default:
      OSLOG(OS_LOG_ERROR, "Unrecognized xnativeresolution...%d", a_iXnativeResolution);
      // The fallback is 1 and not 0, so a division by the result stays defined.
      return 1;
  }
}

// For each of the ten custom sizes this walks the configured values from the start, so one value
// can serve more than one size and the order of the keys matters only among values naming the same
// size.
void CDbFrame::LoadCustomSupportedSizes() {
  // A size that is no longer configured must not live on from an earlier load.
  for (int i = 0; i < DB_SUPPORTEDSIZES_USERS; i++) {
    s_dbsupportedsizes[DB_SUPPORTEDSIZES_USER0 + i].iWidth = 0;
    s_dbsupportedsizes[DB_SUPPORTEDSIZES_USER0 + i].iHeight = 0;
  }
  // Comes after the clearing, so without a configuration no custom size remains.
  if (!g_poscfg) return;
  for (int i = 0; i < DB_SUPPORTEDSIZES_USERS; i++) {
    char szPattern[16];
    snprintf(szPattern, sizeof szPattern, "USER%d", i);
    for (int k = 0; k < kCustomKeys; k++) {
      // Adding k to the first tag needs the tags for N00-N50 to be consecutive.
      const char* szValue = g_poscfg->Get(OS_CFGSECTION_SUPPORTEDSIZES, OS_CFGTAG_N0 + k);
      // The first empty key ends the walk, so values behind a gap in the numbering are not read.
      if (!szValue || !szValue[0]) break;
      int iWidth = 0, iHeight = 0;
      // The name is matched anywhere in the value and with its case. A value that does not parse
      // is passed over and leaves a size found under an earlier key in place.
      if (!strstr(szValue, szPattern) || !ParseCustomSize(szValue, &iWidth, &iHeight)) continue;
      s_dbsupportedsizes[DB_SUPPORTEDSIZES_USER0 + i].iWidth = iWidth;
      s_dbsupportedsizes[DB_SUPPORTEDSIZES_USER0 + i].iHeight = iHeight;
    }
  }
}
