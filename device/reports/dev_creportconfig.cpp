// dev_creportconfig.cpp: the children of <reportconfig>, stored as their
// rows say, and the words the enumerated ones accept.
#include "dev_creportconfig.h"

#include "db_cdatabase.h"

// Turns the children of <reportconfig> into settings: one handler is generated per row of the
// child list, and the tables here pair the words a scanner may send with numbers. The tables must
// stand before the macro expansion that defines the handlers, because rows can refer to them by
// name. Each child is handled by itself, with no state kept in the class between calls.
#define DPSOURCE "dp_creportconfig.cpp"

namespace {

// The words each child accepts (a subset of the setting's lookup words for
// some settings), each list ending in a null word.
const DevReportWord s_awordFalseTrue[] = {{"false", 1}, {"true", 2}, {nullptr, 0}};
const DevReportWord s_awordAdfHandling[] = {{"normal", 1}, {"special", 2}, {nullptr, 0}};
const DevReportWord s_awordAdfTimeoutResponse[] = {{"stopfeeder", 1}, {"waitforpaper", 2}, {"endofjob", 3}, {nullptr, 0}};
const DevReportWord s_awordBackground[] = {{"black", 1}, {"white", 2}, {nullptr, 0}};
const DevReportWord s_awordProtection[] = {{"none", 1}, {"minimum", 2}, {"normal", 3}, {"maximum", 4}, {nullptr, 0}};
const DevReportWord s_awordMultifeedResponse[] = {
    {"continue", 1},  {"endofjob", 2},
    {"endofjobleavepaper", 3},  {"stopfeeder", 4},
    {"stopfeederleavepaper", 5},  {"endofjobgenerateimage", 6},
    {"endofjobholdpaperatexit", 7},  {"stopfeederholdpaperatexit", 8},
    {"interactiveholdpaperatexit", 9},  {nullptr, 0}};
const DevReportWord s_awordSensitivity[] = {{"none", 1}, {"low", 2}, {"medium", 3}, {"high", 4}, {nullptr, 0}};
const DevReportWord s_awordPaperjamResponse[] = {{"stopfeeder", 1}, {"endofjob", 2}, {nullptr, 0}};
// The numbers start at 2 here, so they are not positions in the table: "adf" is entry 0 but
// carries 2.
const DevReportWord s_awordPapersource[] = {{"adf", 2}, {"flatbed", 3}, {nullptr, 0}};
// The number 3 has no word in this list; "sameside" carries 4 and "detectonly" 5, so the gap must
// not be closed by renumbering.
const DevReportWord s_awordToggleMode[] = {{"none", 1}, {"bothsides", 2}, {"sameside", 4}, {"detectonly", 5}, {nullptr, 0}};
const DevReportWord s_awordPatchType[] = {
    {"none", 1}, {"multifeedoffonesheet", 2}, {"multifeedoffbetween", 3}, {"endjob", 4}, {nullptr, 0}};
const DevReportWord s_awordDateDelimiter[] = {
    {"none", 1}, {"forwardslash", 2}, {"hyphen", 3}, {"period", 4}, {"blank", 5}, {nullptr, 0}};
const DevReportWord s_awordDateFormat[] = {{"mmddyyyy", 1}, {"mmddyy", 2}, {"ddmmyyyy", 3}, {"ddmmyy", 4}, {"yyyymmdd", 5},
                                  {"yymmdd", 6},   {"ddd", 7},    {"yyyyddd", 8},  {"yyddd", 9},  {nullptr, 0}};
// The numbers jump from 2 to 5 between the large and the small fonts; 3 and 4 have no word here.
const DevReportWord s_awordFont[] = {{"largecomic", 1}, {"largecine", 2}, {"smallcomic", 5}, {"smallcine", 6}, {nullptr, 0}};
const DevReportWord s_awordIndexFormat[] = {
    {"compressleadingzeros", 1}, {"displayleadingzeros", 2}, {"suppressleadingzeros", 3}, {nullptr, 0}};
// The digit in a word is not its number: "patchtype1" carries 3 and "patchtype3" carries 5, while
// "patchtype6" happens to carry 6.
const DevReportWord s_awordIndexIncrement[] = {{"everysheet", 1}, {"patchtransfer", 2}, {"patchtype1", 3},
                                      {"patchtype2", 4}, {"patchtype3", 5},    {"patchtype6", 6}, {nullptr, 0}};
const DevReportWord s_awordIndexReset[] = {{"never", 1},      {"patchtransfer", 2}, {"patchtype1", 3},
                                  {"patchtype2", 4}, {"patchtype3", 5},    {"patchtype6", 6}, {nullptr, 0}};
// Three groups of three: 1 to 3 end in 24, 4 to 6 in 12 and 7 to 9 in tt, each running from the
// shortest form to the longest, so "hhmmss12" is 5.
const DevReportWord s_awordTimeFormat[] = {{"hhmm24", 1},     {"hhmmss24", 2}, {"hhmmssxx24", 3},
                                  {"hhmm12", 4},     {"hhmmss12", 5}, {"hhmmssxx12", 6},
                                  {"hhmmtt", 7},     {"hhmmsstt", 8}, {"hhmmssxxtt", 9}, {nullptr, 0}};

// The children, counted.
#define DEV_REPORTCONFIG_ONE(...) +1
// Each row expands to +1, so the sum is the number of rows; adding or removing a child stops the
// build until the 72 is changed too.
static_assert(0 DEV_REPORTCONFIG_CHILDREN(DEV_REPORTCONFIG_ONE) == 72, "reportconfig has 72 children");
#undef DEV_REPORTCONFIG_ONE

}  // namespace

CReportConfig::CReportConfig() = default;
CReportConfig::~CReportConfig() = default;

// Nothing is cleared on entry, so a child absent from a reply leaves its earlier value in place.
DEV_REPORT_DEFINE_ACCEPT(CReportConfig, EnterReportconfig)
DEV_REPORT_DEFINE_ACCEPT(CReportConfig, ExitReportconfig)

#define DEV_REPORTCONFIG_DEFINE(...) DEV_REPORT_DEFINE_CHILD(CReportConfig, EnterReportconfig, __VA_ARGS__)
DEV_REPORTCONFIG_CHILDREN(DEV_REPORTCONFIG_DEFINE)
#undef DEV_REPORTCONFIG_DEFINE

#undef DPSOURCE
