// db_profileini_tables.h: the translation tables and the section list of the
// INI profile conversion (data only, written once).
#pragma once

// Pairs of (capability value name, setting value name), ended by a null pair.
namespace dbini {

// How a section's values are read: by camera position, or one value.
enum EReader { kFour, kColor, kBitonal, kSingle, kNone };

// How a read value becomes the setting's value text.
enum EConvert {
  // Suits values that already have the form the setting wants, such as numbers and free printer
  // message text. Rows using it carry no table.
  kAsRead,         // unchanged
  // Meant for switch values: "TRUE" becomes "true". Text without a counterpart passes through,
  // because nothing is looked up here.
  kLower,          // ASCII lower case
  kTable,          // through the row's table; "???" when not listed
  // Derives an on/off switch from a numeric limit whose number is written by another row. A
  // CAP_TRANSPORTTIMEOUT of "30" gives adftimeoutenabled "true" here and adftimeout "30" through
  // kAsRead; "0" gives "false" and "0".
  kZeroFalse,      // "false" for "0", else "true"
  // Reduces the alarm value to one switch, so an alarm other than "patchcode" leaves patchalarm at
  // "false".
  kPatch,          // "true" for "patchcode", else "false"
  // Rescales the number to the setting's smaller range: 40 becomes 2 and -100 becomes -5.
  kContrast,       // the number divided by 20
  kRotation,       // 90/180/270 to "<n>_degrees", else "0_degrees"
  // Depends on the side as well as on the value. The bitonal sides get "bw" whatever the section
  // says, and only the colour sides look at the "true".
  kGrayscale,      // bitonal sides "bw"; colour "true" gray_8, else rgb_24
  // The match is exact, so another spelling or another landscape variant does not count as
  // "TWOR_LANDSCAPE".
  kOrientation,    // "true" for exactly "TWOR_LANDSCAPE"
  // Each letter must be mapped once, from the text as read. C gives S and S gives 1, so a second
  // pass over the result would turn a C into 1. For example "CBS" becomes "S 1".
  kWriteSequence,  // B->space, C->S, F->Y, S->1
  // One row gives two results: the sound's file name without its folders, and then whether the
  // sound is enabled. The order of the two is part of the conversion.
  kSound,          // the file's last path component, then the enabled flag
  // One section gives four elements for each camera, which is why its row has no single setting
  // name.
  kFrames,         // four elements from the numbers of each camera
  // Needs three sections at once, so its row uses kNone as reader and names only the bitonal
  // section. The grey and colour sections cannot be found from the row itself.
  kBlankSize,      // bitonal, grey and colour sections together
  // Produces a list of windows instead of translating one word, so its row has no table although
  // the value is read as a single one.
  kCameraOrder,    // the window order list
  // Does not depend on the INI data at all: its rows have a null section and the reader kNone.
  kFixedTrue,      // always written: "true"
  // Writes the number whose on/off half comes from the kZeroFalse row for the same section. Unlike
  // that row it uses kNone, since the setting must be written in any case.
  kPageLimit,      // always written: the page-size limit as read
};

// One setting to write: where its value comes from, how it is read, and how it is turned into
// text. The rows are filled by position, so a change to the field order here means changing every
// initializer in kRows.
struct Row {
  // Null when the setting does not come from the INI data. It is not a unique key:
  // CAP_TRANSPORTTIMEOUT and CAP_PAGESIZELIMIT each appear in two rows, so a search by section
  // must not stop at the first hit.
  const char* szSection;
  // kNone marks rows whose conversion does not take its value from one of the ordinary readers:
  // the two fixed ones, the blank page size and the page limit.
  EReader ereader;
  // Null only in the ICAP_FRAMES row, whose conversion supplies the element names. Code that
  // prints or compares this name has to allow for that.
  const char* szName;
  EConvert econvert;
  // A flat list with keys at even positions and results at odd ones, walked two entries at a time
  // until a null key. No length is kept, so a table without its closing null pair would be read
  // past its end.
  const char* const* pszTable;
};

// Gives the tables one type that fits Row::pszTable, with both the text and the pointers constant.
// The array size follows from the initializer, so adding a pair needs no count elsewhere. The
// macro is undefined after the last table to keep its name out of the including sources.
#define DBINI_T(name) static const char* const name[]
DBINI_T(kAutoColorContent) = {"TWCL_CUSTOM", "custom", "TWCL_HIGH", "high", "TWCL_LOW", "low", "TWCL_MEDIUM",
                              "medium", "TWCL_NONE", "none", nullptr, nullptr};
DBINI_T(kBackgroundApplyTo) = {"TWBA_ALL", "all", "TWBA_NEUTRAL", "neutral", "TWBA_PREDOMINATE", "predominate",
                               nullptr, nullptr};
DBINI_T(kBackgroundMode) = {"TWBS_AUTOMATIC", "automatic", "TWBS_CHANGETOWHITE", "changetowhite", "TWBS_NONE", "none",
                            nullptr, nullptr};
// "TWBM_COMPSIZE" shortens to "size", so the result cannot be had by stripping the prefix.
DBINI_T(kBlankMode) = {"TWBM_COMPSIZE", "size", "TWBM_CONTENT", "content", "TWBM_NONE", "none", nullptr, nullptr};
DBINI_T(kColorBalanceMode) = {"TWCBM_AUTOMATIC", "automatic", "TWCBM_AUTOMATICBASIC", "automaticbasic",
                              "TWCBM_MANUAL", "manual", "TWCBM_NONE", "none", nullptr, nullptr};
DBINI_T(kCompression) = {"TWCP_NONE", "none", "TWCP_JPEG", "jpeg", "TWCP_GROUP4", "group4", nullptr, nullptr};
// Several results are different words from their keys: CONTINUOUS gives "longpaper", DOCUMENT
// gives "relative" and TRANSPORT gives "fixed". The pairs must therefore be kept by hand and not
// generated from the key.
DBINI_T(kCropping) = {"TWCR_AGGRESSIVEAUTOCROP", "aggressive", "TWCR_AUTOMATICBORDERDETECTION", "automatic",
                      "TWCR_CONTINUOUS", "longpaper", "TWCR_DOCUMENT", "relative", "TWCR_PHOTO", "photo",
                      "TWCR_PHOTOINROI", "photoinroi", "TWCR_TRANSPORT", "fixed", nullptr, nullptr};
DBINI_T(kDocumentType) = {"TWDT_PHOTO", "photo", "TWDT_TEXT", "text", "TWDT_TEXTWITHGRAPHICS", "textwithgraphics",
                          "TWDT_TEXTWITHPHOTO", "textwithphoto", nullptr, nullptr};
// Several keys share a result, so the table cannot be run backwards: "64levelscreen" comes from
// the plain key and from its ERRORDIFFUSION form. Keys must be compared whole, since "TWHT_AUTO"
// begins "TWHT_AUTOATP" and "TWHT_ERRORDIFFUSION" begins eight others. Note that AUTO gives "atp"
// while AUTOATP gives "adaptivethresholding".
DBINI_T(kHalftones) = {
    "TWHT_3LEVELSCREEN", "3levelscreen", "TWHT_16LEVELSCREEN", "16levelscreen", "TWHT_32LEVELSCREEN",
    "32levelscreen", "TWHT_64LEVELSCREEN", "64levelscreen", "TWHT_4LEVELBAYERDITHER", "4levelbayerdither",
    "TWHT_16LEVELBAYERDITHER", "16levelbayerdither", "TWHT_64LEVELBAYERDITHER", "64levelbayerdither",
    "TWHT_64LEVEL45DEGREECLUSTERDOT", "64level45degreeclusterdot", "TWHT_64LEVELDISPERSEDDOT", "64leveldisperseddot",
    "TWHT_ERRORDIFFUSION_3LEVELSCREEN", "3levelscreen", "TWHT_ERRORDIFFUSION_16LEVELSCREEN", "16levelscreen",
    "TWHT_ERRORDIFFUSION_32LEVELSCREEN", "32levelscreen", "TWHT_ERRORDIFFUSION_64LEVELSCREEN", "64levelscreen",
    "TWHT_ERRORDIFFUSION_4LEVELBAYERDITHER", "4levelbayerdither", "TWHT_ERRORDIFFUSION_16LEVELBAYERDITHER",
    "16levelbayerdither", "TWHT_ERRORDIFFUSION_64LEVELBAYERDITHER", "64levelbayerdither",
    "TWHT_ERRORDIFFUSION_64LEVEL45DEGREECLUSTERDOT", "64level45degreeclusterdot", "TWHT_AUTO", "atp", "TWHT_AUTOATP",
    "adaptivethresholding", "TWHT_CHROMATHR", "chromathr", "TWHT_ERRORDIFFUSION", "errordiffusion", "TWHT_NONE",
    "none", "TWHT_THRESHOLDING", "fixed", nullptr, nullptr};
DBINI_T(kEdgeFill) = {"TWIE_BLACK", "black", "TWIE_NONE", "none", "TWIE_WHITE", "white", nullptr, nullptr};
// "TWIF_LOWPASS" is the exception here: its result names the purpose, "halftoneremoval", and not
// the kind of filter.
DBINI_T(kImageFilter) = {"TWIF_AUTO", "auto", "TWIF_BANDPASS", "bandpass", "TWIF_HIGHPASS", "highpass",
                         "TWIF_LOWPASS", "halftoneremoval", "TWIF_NONE", "none", nullptr, nullptr};
DBINI_T(kImageMerge) = {"TWIM_FRONTONBOTTOM", "frontonbottom", "TWIM_FRONTONLEFT", "frontonleft",
                        "TWIM_FRONTONRIGHT", "frontonright", "TWIM_FRONTONTOP", "frontontop", "TWIM_NONE", "none",
                        nullptr, nullptr};
DBINI_T(kJpegQuality) = {"TWJQ_UNKNOWN", "unknown", "#0", "0", "#5", "5", "#10", "10", "#15", "15", "#20", "20",
                         "#25", "25", "#30", "30", "#35", "35", "#40", "draft", "#45", "45", "#50", "good", "#55",
                         "55", "#60", "60", "#65", "65", "#70", "70", "#75", "75", "#80", "better", "#85", "85",
                         "#90", "best", "#95", "95", "#100", "superior", nullptr, nullptr};
DBINI_T(kMediaType) = {"TWMT_CARDSTOCK", "cardstock", "TWMT_GLOSSYPAPER", "glossypaper", "TWMT_MAGAZINE", "magazine",
                       "TWMT_PLAINPAPER", "plainpaper", "TWMT_THINPAPER", "thinpaper", nullptr, nullptr};
// "TWMR_ENDOFJOB" is also the beginning of "TWMR_ENDOFJOBLEAVEPAPER", so a lookup by prefix would
// pick the wrong response.
DBINI_T(kMultifeedResponse) = {"TWMR_CONTINUE", "continue", "TWMR_ENDOFJOB", "endofjob", "TWMR_ENDOFJOBLEAVEPAPER",
                               "endofjobleavepaper", "TWMR_STOPFEEDER", "stopfeeder", nullptr, nullptr};
DBINI_T(kNoiseFilter) = {"TWNF_AUTO", "auto", "TWNF_LONEPIXEL", "lonepixel", "TWNF_MAJORITYRULE", "majorityrule",
                         "TWNF_NONE", "none", nullptr, nullptr};
// Two results differ from their keys: AUTO becomes "adfflatbed", naming both sources, and PLATEN
// becomes "flatbed".
DBINI_T(kPaperSource) = {"TWPU_ADF", "adf", "TWPU_AUTO", "adfflatbed", "TWPU_ELEVATOR500", "elevator500",
                         "TWPU_ELEVATOR250", "elevator250", "TWPU_ELEVATOR100", "elevator100", "TWPU_PLATEN",
                         "flatbed", nullptr, nullptr};
// The setting invertcolor is a switch, so the flavor is turned into a truth value: vanilla is
// "true" and chocolate is "false".
DBINI_T(kPixelFlavor) = {"TWPF_CHOCOLATE", "false", "TWPF_VANILLA", "true", nullptr, nullptr};
// Has the same keys as kPixelFlavor but keeps the flavor names, because invertcolorgroup4 takes a
// name and not a truth value. Swapping the two tables would still find every key and write the
// wrong kind of value.
DBINI_T(kPixelFlavorCodes) = {"TWPF_CHOCOLATE", "chocolate", "TWPF_VANILLA", "vanilla", nullptr, nullptr};
DBINI_T(kDateDelimiter) = {"TWPD_BLANK", "blank", "TWPD_FORWARDSLASH", "forwardslash", "TWPD_HYPHEN", "hyphen",
                           "TWPD_NONE", "none", "TWPD_PERIOD", "period", nullptr, nullptr};
DBINI_T(kDateFormat) = {"TWPE_DDMMYYYY", "ddmmyyyy", "TWPE_MMDDYYYY", "mmddyyyy", "TWPE_YYYYMMDD", "yyyymmdd",
                        "TWPE_DDD", "ddd", "TWPE_YYYYDDD", "yyyyddd", nullptr, nullptr};
// Eight fonts, each followed by its "180" form. The plain key is the beginning of the other, so
// only a comparison of the whole name keeps "smallcine" and "smallcine180" apart.
DBINI_T(kPrinterFont) = {"TWPN_BOLDLARGECINE", "boldlargecine", "TWPN_BOLDLARGECINE180", "boldlargecine180",
                         "TWPN_BOLDLARGECOMIC", "boldlargecomic", "TWPN_BOLDLARGECOMIC180", "boldlargecomic180",
                         "TWPN_BOLDSMALLCINE", "boldsmallcine", "TWPN_BOLDSMALLCINE180", "boldsmallcine180",
                         "TWPN_BOLDSMALLCOMIC", "boldsmallcomic", "TWPN_BOLDSMALLCOMIC180", "boldsmallcomic180",
                         "TWPN_LARGECINE", "largecine", "TWPN_LARGECINE180", "largecine180", "TWPN_LARGECOMIC",
                         "largecomic", "TWPN_LARGECOMIC180", "largecomic180", "TWPN_SMALLCINE", "smallcine",
                         "TWPN_SMALLCINE180", "smallcine180", "TWPN_SMALLCOMIC", "smallcomic", "TWPN_SMALLCOMIC180",
                         "smallcomic180", nullptr, nullptr};
// Feeds the setting iapadding, whose name gives no hint of the index format section it comes from.
DBINI_T(kIndexFormat) = {"TWPI_COMPRESSLEADINGZEROS", "compressleadingzeros", "TWPI_DISPLAYLEADINGZEROS",
                         "displayleadingzeros", "TWPI_SUPPRESSLEADINGZEROS", "suppressleadingzeros", nullptr,
                         nullptr};
// Serves printerwritesequence, which takes names. The letter-coded printerwritesequencestring goes
// through kWriteSequence instead. The image address keys lose their inner underscore as well:
// "TWPW_IMAGEADDRESS_A" gives "imageaddressa".
DBINI_T(kWriteSequenceNames) = {
    "TWPW_DDMMYYYY", "ddmmyyyy", "TWPW_MMDDYYYY", "mmddyyyy", "TWPW_YYYYMMDD", "yyyymmdd", "TWPW_CURRENTLEVELIA",
    "currentlevelia", "TWPW_DATE", "date", "TWPW_DAY", "day", "TWPW_DELIMITER", "delimiter", "TWPW_DOCUMENTCOUNT",
    "documentcount", "TWPW_FIXEDIA", "fixedia", "TWPW_FULLIAALLDELIMITERS", "fulliaalldelimiters",
    "TWPW_FULLIAFIXEDDELIMITERS", "fulliafixeddelimiters", "TWPW_FULLIANODELIMITERS", "fullianodelimiters",
    "TWPW_IMAGEADDRESS_A", "imageaddressa", "TWPW_IMAGEADDRESS_B", "imageaddressb", "TWPW_IMAGEADDRESS_C",
    "imageaddressc", "TWPW_IMAGEADDRESS_D", "imageaddressd", "TWPW_INDEX", "index", "TWPW_INDEXIA", "indexia",
    "TWPW_MESSAGE1", "message1", "TWPW_MESSAGE2", "message2", "TWPW_MESSAGE3", "message3", "TWPW_MESSAGE4",
    "message4", "TWPW_MESSAGE5", "message5", "TWPW_MESSAGE6", "message6", "TWPW_MESSAGE7", "message7",
    "TWPW_MESSAGE8", "message8", "TWPW_MESSAGE9", "message9", "TWPW_NONE", "none", "TWPW_SPACE", "space",
    "TWPW_TEXT", "text", "TWPW_TIME", "time", nullptr, nullptr};
// Orientation is part of the size, so "TWSS_4X6" and "TWSS_6X4" are separate entries. The same
// holds for the B series: "TWSS_B3", "TWSS_ISOB3" and "TWSS_JISB3" give three different results
// and must not be merged.
DBINI_T(kPaperSizes) = {
    "TWSS_3X5", "3x5", "TWSS_4X6", "4x6", "TWSS_4X7", "4x7", "TWSS_4X10", "4x10", "TWSS_5X3", "5x3", "TWSS_5X7",
    "5x7", "TWSS_6X4", "6x4", "TWSS_6X5", "6x5", "TWSS_7X4", "7x4", "TWSS_7X5", "7x5", "TWSS_8X10", "8x10",
    "TWSS_12X12", "12x12", "TWSS_57X88", "57x88", "TWSS_88X57", "88x57", "TWSS_90X130", "90x130", "TWSS_100X150",
    "100x150", "TWSS_127X177", "122x177", "TWSS_130X90", "130x90", "TWSS_150X100", "150x100", "TWSS_177X127",
    "177x127", "TWSS_2A0", "2a0", "TWSS_4A0", "4a0", "TWSS_A0", "a0", "TWSS_A1", "a1", "TWSS_A2", "a2", "TWSS_A3",
    "a3", "TWSS_A4", "a4", "TWSS_A5", "a5", "TWSS_A6", "a6", "TWSS_A7", "a7", "TWSS_A8", "a8", "TWSS_A9", "a9",
    "TWSS_A10", "a10", "TWSS_B3", "b3", "TWSS_BUSINESSCARD", "businesscard", "TWSS_C0", "c0", "TWSS_C1", "c1",
    "TWSS_C2", "c2", "TWSS_C3", "c3", "TWSS_C4", "c4", "TWSS_C5", "c5", "TWSS_C6", "c6", "TWSS_C7", "c7", "TWSS_C8",
    "c8", "TWSS_C9", "c9", "TWSS_C10", "c10", "TWSS_ISOB0", "isob0", "TWSS_ISOB1", "isob1", "TWSS_ISOB2", "isob2",
    "TWSS_ISOB3", "isob3", "TWSS_ISOB4", "isob4", "TWSS_ISOB5", "isob5", "TWSS_ISOB6", "isob6", "TWSS_ISOB7",
    "isob7", "TWSS_ISOB8", "isob8", "TWSS_ISOB9", "isob9", "TWSS_ISOB10", "isob10", "TWSS_JISB0", "jisb0",
    "TWSS_JISB1", "jisb1", "TWSS_JISB2", "jisb2", "TWSS_JISB3", "jisb3", "TWSS_JISB4", "jisb4", "TWSS_JISB5",
    "jisb5", "TWSS_JISB6", "jisb6", "TWSS_JISB7", "jisb7", "TWSS_JISB8", "jisb8", "TWSS_JISB9", "jisb9",
    "TWSS_JISB10", "jisb10", "TWSS_NONE", "none", "TWSS_USER0", "user0", "TWSS_USER1", "user1", "TWSS_USER2",
    "user2", "TWSS_USER3", "user3", "TWSS_USER4", "user4", "TWSS_USER5", "user5", "TWSS_USER6", "user6",
    "TWSS_USER7", "user7", "TWSS_USER8", "user8", "TWSS_USER9", "user9", "TWSS_USEXECUTIVE", "usexecutive",
    "TWSS_USLEDGER", "usledger", "TWSS_USLEGAL", "uslegal", "TWSS_USLETTER", "usletter", "TWSS_USSTATEMENT",
    "usstatement", nullptr, nullptr};
// "TWTP_BOTHSIDE" is shortened to "both" and "TWTP_DISABLED" becomes "none", not "disabled".
DBINI_T(kToggle) = {"TWTP_BOTHSIDE", "both", "TWTP_DETECTONLY", "detectonly", "TWTP_DISABLED", "none",
                    "TWTP_FRONTSIDE", "frontside", "TWTP_SAMESIDE", "sameside", nullptr, nullptr};
DBINI_T(kTimeoutResponse) = {"TWTR_ENDOFJOB", "endofjob", "TWTR_STOPFEEDER", "stopfeeder", nullptr, nullptr};
// A disabled sensitivity is written as "none", whereas kSensor writes its disabled state as
// "false"; the two tables are not interchangeable.
DBINI_T(kUltrasonic) = {"TWUS_DISABLED", "none", "TWUS_HIGH", "high", "TWUS_MEDIUM", "medium", "TWUS_LOW", "low",
                        nullptr, nullptr};
// Shared by the center, left and right sensor rows, so a change here affects all three settings.
DBINI_T(kSensor) = {"TWUO_DISABLED", "false", "TWUO_ENABLED", "true", nullptr, nullptr};
DBINI_T(kResolution) = {"#50", "50_dpi", "#75", "75_dpi", "#100", "100_dpi", "#150", "150_dpi", "#200", "200_dpi",
                        "#240", "240_dpi", "#250", "250_dpi", "#260", "260_dpi", "#300", "300_dpi", "#400",
                        "400_dpi", "#600", "600_dpi", "#1200", "1200_dpi", "#2400", "2400_dpi", "#3600", "3600_dpi",
                        "#4800", "4800_dpi", "#9600", "9600_dpi", "#19200", "19200_dpi", nullptr, nullptr};
#undef DBINI_T

// The settings in the order written.
static const Row kRows[] = {
    {"ICAP_ADDBORDER", kFour, "addborder", kLower, nullptr},
    {"CAP_TRANSPORTTIMEOUT", kSingle, "adftimeoutenabled", kZeroFalse, nullptr},
    {nullptr, kNone, "adfunique", kFixedTrue, nullptr},
    {"CAP_ALARMS", kSingle, "patchalarm", kPatch, nullptr},
    {"ICAP_AUTOCOLORAMOUNT", kFour, "autocoloramount", kAsRead, nullptr},
    {"ICAP_AUTOCOLORCONTENT", kFour, "autocolorcontent", kTable, kAutoColorContent},
    {"ICAP_AUTOCOLORTHRESHOLD", kFour, "autocolorthreshold", kAsRead, nullptr},
    {"ICAP_AUTOMATICDESKEW", kFour, "imagedeskew", kLower, nullptr},
    {"ICAP_BACKGROUNDADJUSTAGGRESSIVENESS", kColor, "backgroundadjustaggressiveness", kAsRead, nullptr},
    {"ICAP_BACKGROUNDADJUSTAPPLYTO", kColor, "backgroundadjustapplyto", kTable, kBackgroundApplyTo},
    {"ICAP_BACKGROUNDADJUSTMODE", kColor, "backgroundadjustmode", kTable, kBackgroundMode},
    {"CAP_BLANKPAGECONTENT", kFour, "blankimagecontent", kLower, nullptr},
    {"CAP_BLANKPAGEMODE", kFour, "blankimagemode", kTable, kBlankMode},
    {"CAP_BLANKPAGECOMPSIZEBW", kNone, "blankimagesize", kBlankSize, nullptr},
    {"ICAP_BRIGHTNESS", kColor, "colorbrightness", kAsRead, nullptr},
    {"CAP_CAMERAENABLE", kFour, "windowenabled", kLower, nullptr},
    {"ICAP_COLORBALANCEBLUE", kColor, "colorbalanceblue", kAsRead, nullptr},
    {"ICAP_COLORBALANCEGREEN", kColor, "colorbalancegreen", kAsRead, nullptr},
    {"ICAP_COLORBALANCEMODE", kColor, "colorbalancemode", kTable, kColorBalanceMode},
    {"ICAP_COLORBALANCERED", kColor, "colorbalancered", kAsRead, nullptr},
    {"ICAP_GAMMAENABLED", kColor, "coloroutputromm", kLower, nullptr},
    {"ICAP_COLORSHARPEN", kColor, "colorsharpen", kAsRead, nullptr},
    {"ICAP_COMPRESSION", kFour, "compressionmode", kTable, kCompression},
    {"ICAP_CONTRAST", kFour, "contrast", kContrast, nullptr},
    {"ICAP_CROPPINGMODE", kFour, "imagecroppingmode", kTable, kCropping},
    {"ICAP_DOCUMENTTYPE", kFour, "documenttype", kTable, kDocumentType},
    {"ICAP_ECDO", kFour, "ecdoenum", kAsRead, nullptr},
    {"ICAP_FRAMES", kFour, nullptr, kFrames, nullptr},
    {"ICAP_HALFTONES", kBitonal, "binarizationmode", kTable, kHalftones},
    {"ICAP_HOLEFILLENABLED", kFour, "holefillenabled", kLower, nullptr},
    {"ICAP_IMAGEEDGEBOTTOM", kFour, "edgefillbottom", kAsRead, nullptr},
    {"ICAP_IMAGEEDGEFILL", kFour, "edgefill", kTable, kEdgeFill},
    {"ICAP_IMAGEEDGEFILLALLSIZE", kFour, "edgefillallsides", kLower, nullptr},
    {"ICAP_IMAGEEDGELEFT", kFour, "edgefillleft", kAsRead, nullptr},
    {"ICAP_IMAGEEDGERIGHT", kFour, "edgefillright", kAsRead, nullptr},
    {"ICAP_IMAGEEDGETOP", kFour, "edgefilltop", kAsRead, nullptr},
    {"ICAP_IMAGEFILTER", kBitonal, "filterimage", kTable, kImageFilter},
    {"ICAP_GRAYSCALE", kColor, "imageformat", kGrayscale, nullptr},
    {"CAP_IMAGEMERGE", kSingle, "imagemerge", kTable, kImageMerge},
    {"ICAP_SKEWANGLE", kFour, "imageskewangle", kAsRead, nullptr},
    {"ICAP_JPEGQUALITY", kColor, "compressionjpegquality", kTable, kJpegQuality},
    {nullptr, kNone, "lowpowermodeunique", kFixedTrue, nullptr},
    {"CAP_ENERGYSTAR", kSingle, "lowpowermodetimeout", kAsRead, nullptr},
    {"ICAP_MEDIATYPE", kFour, "mediatype", kTable, kMediaType},
    {"CAP_PAGESIZELIMIT", kSingle, "multifeedlengthenabled", kZeroFalse, nullptr},
    {"CAP_MULTIFEEDRESPONSE", kSingle, "multifeedresponse", kTable, kMultifeedResponse},
    {"CAP_MULTIFEEDSOUND", kSingle, "multifeedsound", kSound, nullptr},
    {"ICAP_NOISEFILTER", kBitonal, "filternoise", kTable, kNoiseFilter},
    {"ICAP_ORIENTATION", kFour, "imageframelandscape", kOrientation, nullptr},
    {"ICAP_ROTATION", kFour, "imagerotateorthogonal", kRotation, nullptr},
    {"CAP_PAGESIZELIMIT", kNone, "multifeedlength", kPageLimit, nullptr},
    {"CAP_PAPERSOURCE", kSingle, "papersource", kTable, kPaperSource},
    {"ICAP_PIXELFLAVOR", kFour, "invertcolor", kTable, kPixelFlavor},
    {"ICAP_PIXELFLAVORCODES", kFour, "invertcolorgroup4", kTable, kPixelFlavorCodes},
    {"CAP_PRINTERDATEDELIMITER", kSingle, "printerdatedelimiter", kTable, kDateDelimiter},
    {"CAP_PRINTERDATEFORMAT", kSingle, "printerdateformat", kTable, kDateFormat},
    {"CAP_PRINTERENABLED", kSingle, "printerenabled", kLower, nullptr},
    {"CAP_PRINTERFONT", kSingle, "printerfont", kTable, kPrinterFont},
    {"CAP_PRINTERINDEXFORMAT", kSingle, "iapadding", kTable, kIndexFormat},
    {"CAP_PRINTERINDEXDIGITS", kSingle, "printerindexdigits", kAsRead, nullptr},
    {"CAP_PRINTERPOSITION", kSingle, "printerposition", kAsRead, nullptr},
    {"CAP_PRINTERWRITESEQUENCE", kSingle, "printerwritesequence", kTable, kWriteSequenceNames},
    {"CAP_PRINTERWRITESEQUENCEMESSAGE1", kSingle, "printerwritesequencemessage1", kAsRead, nullptr},
    {"CAP_PRINTERWRITESEQUENCEMESSAGE2", kSingle, "printerwritesequencemessage2", kAsRead, nullptr},
    {"CAP_PRINTERWRITESEQUENCEMESSAGE3", kSingle, "printerwritesequencemessage3", kAsRead, nullptr},
    {"CAP_PRINTERWRITESEQUENCEMESSAGE4", kSingle, "printerwritesequencemessage4", kAsRead, nullptr},
    {"CAP_PRINTERWRITESEQUENCEMESSAGE5", kSingle, "printerwritesequencemessage5", kAsRead, nullptr},
    {"CAP_PRINTERWRITESEQUENCEMESSAGE6", kSingle, "printerwritesequencemessage6", kAsRead, nullptr},
    {"CAP_PRINTERWRITESEQUENCESTRING", kSingle, "printerwritesequencestring", kWriteSequence, nullptr},
    {"CAP_SIDESDIFFERENT", kSingle, "sidesdifferent", kLower, nullptr},
    {"ICAP_STREAKREMOVALAGGRESSIVENESS", kFour, "streakremovalaggressiveness", kAsRead, nullptr},
    {"ICAP_STREAKREMOVALENABLED", kFour, "streakremoval", kLower, nullptr},
    {"ICAP_SUPPORTEDSIZES", kSingle, "imagepreset", kTable, kPaperSizes},
    {"ICAP_THRESHOLD", kBitonal, "binarizationthreshold", kAsRead, nullptr},
    {"CAP_TOGGLEPATCH", kSingle, "patchtogglemode", kTable, kToggle},
    {"CAP_TRANSPORTAUTOSTART", kSingle, "adfautostart", kLower, nullptr},
    {"CAP_TRANSPORTTIMEOUT", kSingle, "adftimeout", kAsRead, nullptr},
    {"CAP_TRANSPORTTIMEOUTRESPONSE", kSingle, "adftimeoutresponse", kTable, kTimeoutResponse},
    {"CAP_ULTRASONICSENSITIVITY", kSingle, "multifeeduddssensitivity", kTable, kUltrasonic},
    {"CAP_ULTRASONICSENSORCENTER", kSingle, "multifeeduddssensorcenter", kTable, kSensor},
    {"CAP_ULTRASONICSENSORLEFT", kSingle, "multifeeduddssensorleft", kTable, kSensor},
    {"CAP_ULTRASONICSENSORRIGHT", kSingle, "multifeeduddssensorright", kTable, kSensor},
    {"CAP_CAMERAORDER", kSingle, "windowtag", kCameraOrder, nullptr},
    {"ICAP_XRESOLUTION", kFour, "imageresolutionx", kTable, kResolution},
};

// Model families by the beginning of the configured model name, for INI data
// files without a name of their own.
struct Family {
  // Compared with the beginning of the model name only, so "SIMFLAT" covers a model name that goes
  // on with further characters.
  const char* szPrefix;
  const char* szFamily;
};
// No prefix here is the beginning of another, so the order does not matter. A longer prefix that
// starts with an existing one would have to stand before it if the first match wins. The list has
// no closing null entry, so a loop must take its end from the array size.
static const Family kFamilies[] = {
    {"SIMDUPLEX", "simduplex1"}, {"SIMSIMPLEX", "simsimplex1"}, {"SIMFLAT", "simflatbed1"},
    {"SIMTABLE", "simtable1"},   {"SIMHIGH", "simhighspeed1"},
};

}  // namespace dbini
