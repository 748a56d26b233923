// drv_dbc_fixture.h: a source, include and destination folder with small
// hand-made headers for the database compiler tests.
#pragma once

#include <sys/stat.h>

#include <string>

#include "testsupport.h"

namespace dbctest {

// Header lines in the form the compiler reads ("NAME = value,").
const char* const kDbDef =
    "#pragma once\n"
    "enum EDBID {\n"
    "  DB_ID_UNDEFINED = 0,\n"
    "  DB_ID_ADFUNIQUE = 2,\n"
    "  DB_ID_BRIGHTNESS = 37,\n"
    "  DB_ID_CONTRAST = 55,\n"
    "  DB_ID_LANGUAGE = 153,\n"
    "  DB_ID_MULTIFEEDSOUND = 180,\n"
    "};\n"
    "enum {\n"
    "  DB_ID_ADFUNIQUE_ENUM_FALSE = 1,\n"
    "  DB_ID_ADFUNIQUE_ENUM_TRUE = 2,\n"
    "  DB_ID_LANGUAGE_ENUM_EN_USA = OS_LANGUAGE_EN_USA,\n"
    "};\n"
    "enum EDBBIN {\n"
    "  DB_BIN_SEARCH = 0,\n"
    "  DB_BIN_MACHINE = 1,\n"
    "  DB_BIN_BITONAL_FRONT = 2,\n"
    "  DB_BIN_BITONAL_REAR = 3,\n"
    "  DB_BIN_COLOR_FRONT = 4,\n"
    "  DB_BIN_COLOR_REAR = 5,\n"
    "  DB_BIN_LAST\n"
    "};\n"
    "enum {\n  DB_BIN_PASTTHEWORKRECORD = 16,\n};\n"
    "enum EDBCONTAINERTYPE {\n  DB_CONTAINERTYPE_RANGE = 1,\n  DB_CONTAINERTYPE_ENUM = 2,\n  DB_CONTAINERTYPE_STRING = 3,\n};\n"
    "enum EDBDATATYPE {\n  DB_DATATYPE_LONG = 1,\n  DB_DATATYPE_STRING = 2,\n};\n"
    "enum EDBACCESS {\n  DB_ACCESS_UNDEFINED = 0,\n  DB_ACCESS_READONLY = 3,\n  DB_ACCESS_READWRITE = 4,\n};\n"
    "enum EDBDEVICEDATA {\n  DB_DEVICEDATA_NONE = 0x00000000,\n  DB_DEVICEDATA_FWADFFLATBED = 0x00000004,\n};\n"
    "enum EDBGROUP {\n  DB_GROUP_ADF = 0x1,\n  DB_GROUP_IMAGEADJUST = 0x800,\n};\n";

// DB_ID_LANGUAGE_ENUM_EN_USA in db_def.h gets its value through the 99 here. Tests replace the
// number to tell which locale header was read.
const char* const kLocale =
    "enum EOSLANGUAGE {\n  OS_LANGUAGE_UNDEFINED = 0,\n  OS_LANGUAGE_AUTO = 1,\n  OS_LANGUAGE_EN_USA = 99,\n};\n";

// A test cuts off the first 12 characters, "<lookup_dbc>", to put another item in front, so the
// text must keep starting with exactly that tag.
const char* const kLookupOneItem =
    "<lookup_dbc><item><db><id>DB_ID_BRIGHTNESS</id></db><lx><id>brightness</id></lx>"
    "<tw><grp>DB_GROUP_IMAGEADJUST</grp><lx>Brightness</lx></tw></item></lookup_dbc>";

// One label item with all 19 languages, the English text given.
inline std::string LabelItem(const std::string& a_strKey, const std::string& a_strEnglish,
                             const std::string& a_strAttributes = "") {
  // The order matters: the compiler refuses an item whose languages are not in the order it
  // expects, so a new entry has to go in its proper place and not simply at the end.
  static const char* const aszLanguage[] = {"en_usa", "ar_arb", "ch_chn", "ch_twn", "cs_cze", "de_deu", "el_grc",
                                            "es_esp", "fr_fra", "hu_hun", "it_ita", "jp_jpn", "ko_kor", "nl_nld",
                                            "pl_pol", "pt_bra", "ro_rom", "ru_rus", "tr_tur"};
  // The attributes are appended directly to "<item", so they must begin with a space, as in "
  // remove='1'".
  std::string str = "<item" + a_strAttributes + "><label>" + a_strKey + "</label>";
  // Each language gets the same text, unescaped, so callers can pass markup on purpose, and a text
  // of 400 characters adds 7,600 to the item.
  for (const char* szLanguage : aszLanguage)
    str += std::string("<") + szLanguage + ">" + a_strEnglish + "</" + szLanguage + ">";
  return str + "</item>";
}

inline bool Exists(const std::string& a_strPath) {
  // lstat does not follow links, so a link counts as existing even when its target is gone.
  struct stat st;
  return lstat(a_strPath.c_str(), &st) == 0;
}

// src/ (sources and headers), dst/ (outputs).
class Folders {
 public:
  // Both folders must exist before the first Write. The headers go beside the sources because
  // Task() names no include folder, and tests overwrite or delete them there.
  Folders() {
    mkdir(Src().c_str(), 0755);
    mkdir(Dst().c_str(), 0755);
    Write("db_def.h", kDbDef);
    Write("os_coslocale.h", kLocale);
  }
  std::string Src() const { return m_tmp / "src"; }
  std::string Dst() const { return m_tmp / "dst"; }
  std::string Tmp() const { return m_tmp.path(); }
  void Write(const std::string& a_strName, const std::string& a_strText) const {
    testsupport::WriteFile(Src() + "/" + a_strName, a_strText);
  }
  std::string Out(const std::string& a_strName) const { return testsupport::ReadFile(Dst() + "/" + a_strName); }
  // The values are inserted without escaping, so a target given here reaches the compiler as it
  // stands, also a wrong one.
  std::string Task(const std::string& a_strTarget = "product") const {
    return "<task><source>" + Src() + "</source><destination>" + Dst() + "</destination><target>" + a_strTarget +
           "</target></task>";
  }

 private:
  // Every path the class hands out is derived from this folder, so two Folders objects do not
  // share files.
  testsupport::TempDir m_tmp;
};

}  // namespace dbctest
