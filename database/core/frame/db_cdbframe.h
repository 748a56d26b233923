// db_cdbframe.h: frame geometry (CDbFrame): the table of supported page
// sizes, the test whether a rotated frame lies on the page, and the
// conversions between page-size presets and frames.
//
// Units: 1/1200 inch for offsets, widths and heights; 1/10,000 degree for
// angles (valid: -3,600,000 to 3,600,000). Every double result is truncated
// toward zero. CDbFrame keeps no state; the size table is process-wide and
// written only by LoadCustomSupportedSizes (callers hold the driver's
// interface lock).
#pragma once

#include "db_types.h"

// Records of the size table: 0 empty, 1-84 the EDBID_SUPPORTEDSIZES values
// (75-84 the custom sizes USER0-USER9), 85 the end record.
constexpr int DB_SUPPORTEDSIZES_RECORDS = 86;
constexpr int DB_SUPPORTEDSIZES_LAST = 84;
constexpr int DB_SUPPORTEDSIZES_USER0 = 75;
constexpr int DB_SUPPORTEDSIZES_USERS = 10;
constexpr int DB_FRAMEANGLE_MAX = 3600000;

class CDbFrame {
 public:
  // The vertical extent of the rotated frame below its y offset; the height
  // itself for angle 0 (unchecked); 0 for a bad frame (logged at debug level).
  int GetMaxHeight(int a_iX, int a_iY, int a_iWidth, int a_iHeight, int a_iAngle);
  // 1 when the frame, rotated about its origin, lies on the physical page
  // (bounds inclusive) and meets the minimum size; else 0 with the first
  // broken rule logged at debug level.
  int IsValidFrame(int a_iX, int a_iY, int a_iWidth, int a_iHeight, int a_iAngle, int a_iMinWidth, int a_iMinHeight,
                   int a_iPhysicalWidth, int a_iPhysicalHeight);
  // The first preset (2-84) whose size equals the frame; 1 (NONE) for none
  // or a y offset other than 0. The x offset is not looked at.
  int SupportedSizesFromCurrentFrame(int a_iX, int a_iY, int a_iWidth, int a_iHeight);
  // One frame value of preset a_iSize for the frame side a_iId (FRAMEWIDTH,
  // FRAMEHEIGHT, FRAMEXOFFSET, FRAMEYOFFSET): NONE takes a_iWidth/a_iHeight;
  // the x offset centres the preset in a_iWidth when a_blCentre. 0 (logged)
  // for a size outside 1-84 or another id.
  int Cvt1200FromSupportedSizes(int a_iSize, bool a_blCentre, int a_iWidth, int a_iHeight, int a_iId);
  // 200, 300, 600 for the values 1-3; 1 (logged) for any other value.
  int CvtLongFromEdbidXnativeResolution(int a_iXnativeResolution);
  // Clears the custom sizes USER0-USER9, then fills them from the
  // configuration section SupportedSizes (keys N00-N50, up to the first
  // empty one): "<name> <unit> a b c d", selected by the text USERi in the
  // value; unit "inches" (any case): a, c inches and b, d hundredths, any
  // other unit centimetres and hundredths. Values with fewer than six
  // tokens are skipped; the last value naming a size wins.
  void LoadCustomSupportedSizes();
};
