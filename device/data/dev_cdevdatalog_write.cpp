// dev_cdevdatalog_write.cpp: the text of the device information log from
// its record: the plain pages ("about", "info") and the XML forms.
#include <cstdlib>
#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "dev_cdevdatalog.h"
#include "dev_cdevdatalog_text.h"
#include "dev_cfgkeys.h"
#include "os_coscfg.h"
#include "os_coslocale.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

// Entry kinds.
enum EENTRY { ENTRY_PLAIN, ENTRY_LABEL, ENTRY_LABEL28, ENTRY_VERSION, ENTRY_RAWLINE, ENTRY_RAWTEXT, ENTRY_BLANK };

// The component versions in the order they are written: tag, label key,
// label default (null: the key is the label), XML kinds only.
const struct VersionRow {
  EDEVLOGVERSION eversion;
  const char* szTag;
  const char* szLabel;
  const char* szDefault;
  bool blXmlOnly;
} kVersions[] = {
    {DEVLOG_VERSION_TWAIN, "versiontwain", "Twain:", nullptr, false},
    {DEVLOG_VERSION_DRIVER, "versiondriver", "Driver.dll:", nullptr, false},
    {DEVLOG_VERSION_UI, "versionui", "Scanpanel:", nullptr, false},
    {DEVLOG_VERSION_TAPIR, "versiontapir", "Tapir.dll:", nullptr, false},
    {DEVLOG_VERSION_DEVICE, "versiondevice", "Device.dll:", nullptr, false},
    {DEVLOG_VERSION_DEVICEMANAGER, "versiondevicemanager", "DeviceManager.dll:", nullptr, false},
    {DEVLOG_VERSION_FIRMWARE, "versionfirmware", "about_firmware", "firmware: ", false},
    {DEVLOG_VERSION_FIRMWARETCM, "versionfirmwaretcm", "about_firmwaretcm", "tcm firmware: ", false},
    {DEVLOG_VERSION_GUIDEPOST, "versionguidepost", "GuidePost.exe:", nullptr, false},
    {DEVLOG_VERSION_DRIVERRIMEXE, "versiondriverrimexe", "DriverRimexe.exe:", nullptr, false},
    {DEVLOG_VERSION_RIMEXE, "versionrimexe", "Rimexe.exe:", nullptr, true},
    {DEVLOG_VERSION_CRASHHOOK, "versioncrashhook", "Crashhook.dll:", nullptr, true},
};

// The conversions of a format ("%%" left out); '*' stands for a width or
// precision taken from the arguments.
std::string Conversions(const char* a_szFormat) {
  // Reduces a format to the letters of the arguments it reads, so two formats can be compared.
  // "lamp: %d.%1.1d front hours" gives "dd", and "%-*.*s" gives "**s".
  std::string str;
  for (const char* sz = a_szFormat; sz && *sz; sz++) {
    if (*sz != '%') continue;
    sz++;
    if (*sz == '%') continue;
    while (*sz && strchr("-+ #0123456789.*hlLqjzt", *sz)) {
      if (*sz == '*') str.push_back('*');
      sz++;
    }
    // A lone '%' at the end stops the scan here; otherwise the loop's own step would move past the
    // terminator.
    if (!*sz) break;
    str.push_back(*sz);
  }
  return str;
}

// Turns the record into text, section by section. WriteInfo chooses the two blocks and calls the
// sections in page order; most of them hand their values to Entry, where the kind of log decides
// the layout. The pointers are borrowed from the record, so a Writer must not outlive it.
struct Writer {
  LogInfo* plog;
  const LogInfoScanner* pfirst;
  const LogInfoScanner* psecond;
  bool blXml;
  const char* szIndent;

  const char* Label(const char* a_szKey, const char* a_szDefault) {
    // Without a default the key itself is the label. The XML kinds also get the key back, which
    // saves a database lookup, because Entry writes tags there and no labels.
    if (!a_szDefault || plog->egli > GLI_INFO) return a_szKey;
    const char* sz = plog->pdatabase ? plog->pdatabase->LabelGet(a_szKey, a_szDefault, -1) : nullptr;
    return sz && sz[0] ? sz : a_szDefault;
  }
  // A label used as a format: only when its conversions are the default's
  // (or a_szAlso's), so that a label text can never read arguments it
  // was not given.
  const char* Format(const char* a_szKey, const char* a_szDefault, const char* a_szAlso = nullptr) {
    const char* sz = Label(a_szKey, a_szDefault);
    const std::string str = Conversions(sz);
    // The letters must match in number and order: a label for "%d Front / %d Rear" has to reduce
    // to "dd". Any other text is logged and the default is used. a_szAlso admits one further
    // pattern for a default that reads no arguments.
    if (str == Conversions(a_szDefault) || (a_szAlso && str == a_szAlso)) return sz;
    OSLOG(OS_LOG_ERROR, "label <%s> does not fit its values...", a_szKey);
    return a_szDefault;
  }
  void NewLine() {
    // Line breaks go before a line and not after it, so the text does not begin with an empty
    // line.
    if (plog->sizetText) DevLogAppend(plog, "\n");
  }
  // Makes a value fit for element content. Control characters other than tab are dropped, line
  // breaks included. The cast to unsigned keeps bytes from 0x80 up, which are negative where char
  // is signed and would otherwise be dropped with them.
  void Escaped(const char* a_sz) {
    for (const char* sz = a_sz; *sz; sz++) {
      if (*sz == '<')
        DevLogAppend(plog, "&lt;");
      else if (*sz == '>')
        DevLogAppend(plog, "&gt;");
      else if (*sz == '&')
        DevLogAppend(plog, "&amp;");
      else if ((unsigned char)*sz >= 0x20 || *sz == '\t')
        DevLogAppend(plog, "%c", *sz);
    }
  }

  // Writes one value in the layout of the log's kind. The first value decides whether a labelled
  // or tagged entry appears at all; the second is used by the "about" page only. Null values count
  // as empty.
  void Entry(EENTRY a_e, const char* a_szValue1, const char* a_szValue2, const char* a_szTag, const char* a_szKey,
             const char* a_szDefault) {
    const char* v1 = a_szValue1 ? a_szValue1 : "";
    const char* v2 = a_szValue2 ? a_szValue2 : "";
    const char* szLabel = a_szKey ? Label(a_szKey, a_szDefault) : nullptr;
    switch (plog->egli) {
      case GLI_ABOUT:
        if (a_e == ENTRY_RAWTEXT) {
          DevLogAppend(plog, "%s", v1);
        } else if (a_e == ENTRY_RAWLINE) {
          NewLine();
          DevLogAppend(plog, "%s\n", v1);
        } else if (a_e == ENTRY_BLANK) {
          if (plog->sizetText) DevLogAppend(plog, "\n\n");
        } else if (szLabel && v1[0]) {
          // The label stands on its own line with the value below it. A second value is added only
          // when it differs: "1.0" and "1.2" give "1.0 / 1.2", while twice "1.0" gives one "1.0".
          NewLine();
          DevLogAppend(plog, "%s\n%s", szLabel, v1);
          if (v2[0] && strcmp(v1, v2) != 0) DevLogAppend(plog, " / %s", v2);
        }
        return;
      case GLI_INFO:
        if (a_e == ENTRY_BLANK) {
          // One break here and the one before the next entry together make one empty line.
          NewLine();
          return;
        }
        // An empty value drops the whole line, so no label is left standing without a value.
        if (!v1[0]) return;
        if (a_e == ENTRY_RAWTEXT) {
          DevLogAppend(plog, "%s", v1);
          return;
        }
        NewLine();
        // Width and precision are the same number, so a label is padded or cut to exactly that
        // many bytes and the values line up in a column. ENTRY_LABEL has no column and puts one
        // space after the label.
        if (a_e == ENTRY_LABEL && szLabel)
          DevLogAppend(plog, "%s ", szLabel);
        else if (a_e == ENTRY_LABEL28 && szLabel)
          DevLogAppend(plog, "%-*.*s", plog->iLabelWidth, plog->iLabelWidth, szLabel);
        else if (a_e == ENTRY_VERSION && szLabel)
          DevLogAppend(plog, "%-*.*s%s ", plog->iVersionWidth, plog->iVersionWidth, szLabel, plog->szVersionWord);
        DevLogAppend(plog, "%s", v1);
        return;
      case GLI_GENERALXML:
      case GLI_DEVICELIST:
      case GLI_DEVICEXML:
        // A missing value leaves no element at all instead of an empty one.
        if (a_e == ENTRY_BLANK || !v1[0]) return;
        // Raw text and raw lines are written without escaping, so a caller must pass finished
        // markup; only tagged values go through Escaped.
        if (a_e == ENTRY_RAWTEXT) {
          DevLogAppend(plog, "%s", v1);
        } else if (a_e == ENTRY_RAWLINE) {
          NewLine();
          DevLogAppend(plog, "%s%s", szIndent, v1);
        } else if (a_szTag) {
          NewLine();
          DevLogAppend(plog, "%s\t<%s>", szIndent, a_szTag);
          Escaped(v1);
          DevLogAppend(plog, "</%s>", a_szTag);
        }
        return;
      default:
        OSLOG(OS_LOG_ERROR, "Unknown log type <%d>...", (int)plog->egli);
        return;
    }
  }

  void Cd() {
    if (plog->egli == GLI_ABOUT) {
      COsString::SStrCpy(plog->szTitleCdName, sizeof(plog->szTitleCdName), pfirst->szCdName);
      COsString::SStrCpy(plog->szTitleCdVersion, sizeof(plog->szTitleCdVersion), pfirst->szCdVersion);
      // The two titles are joined with " / " only when the second block has its own, different
      // name. The versions are joined under the same condition, so names and versions stay in the
      // same order.
      if (psecond != pfirst && psecond->szCdName[0] && strcmp(psecond->szCdName, pfirst->szCdName) != 0) {
        COsString::SStrCat(plog->szTitleCdName, sizeof(plog->szTitleCdName), " / ");
        COsString::SStrCat(plog->szTitleCdName, sizeof(plog->szTitleCdName), psecond->szCdName);
        COsString::SStrCat(plog->szTitleCdVersion, sizeof(plog->szTitleCdVersion), " / ");
        COsString::SStrCat(plog->szTitleCdVersion, sizeof(plog->szTitleCdVersion), psecond->szCdVersion);
      }
      // The joined title is also the first text of the page; as raw text it needs no label.
      Entry(ENTRY_RAWTEXT, plog->szTitleCdName, nullptr, nullptr, nullptr, nullptr);
      return;
    }
    Entry(ENTRY_PLAIN, pfirst->szCdName, psecond->szCdName, "cdname", nullptr, nullptr);
    Entry(ENTRY_BLANK, nullptr, nullptr, nullptr, nullptr, nullptr);
    Entry(ENTRY_LABEL, pfirst->szCdVersion, psecond->szCdVersion, "versioncd", "about_version", "version: ");
  }

  void Identity() {
    Entry(ENTRY_BLANK, nullptr, nullptr, nullptr, nullptr, nullptr);
    // XML keeps model and connection as separate elements, while the "info" page puts them in one
    // value: model "X1" with connection "USB" becomes "X1 (USB)". A connection without a model is
    // not shown on the page.
    if (blXml) {
      Entry(ENTRY_PLAIN, pfirst->szModel, nullptr, "model", nullptr, nullptr);
      Entry(ENTRY_PLAIN, pfirst->szConnection, nullptr, "connection", nullptr, nullptr);
    } else {
      std::string str = pfirst->szModel;
      if (plog->egli == GLI_INFO && pfirst->szConnection[0] && !str.empty())
        str += std::string(" (") + pfirst->szConnection + ")";
      Entry(ENTRY_LABEL, str.c_str(), psecond->szModel, "model", "about_scanner", "scanner: ");
    }
    Entry(ENTRY_LABEL, pfirst->szSerialnumber, psecond->szSerialnumber, "serialnumber", "about_serialnumber",
          "serial number: ");
  }

  void Accessories() {
    if (plog->egli == GLI_ABOUT) return;
    // The rear background counts only for a duplex scanner, so a rear flag left set on a simplex
    // one has no effect.
    const bool blWhite = plog->blWhiteFront || (!plog->blSimplex && plog->blWhiteRear);
    if (plog->egli == GLI_INFO) {
      std::string str;
      // Puts ", " before each name but the first, so the list has no stray separator whichever
      // accessories are present.
      auto add = [&](const char* a_sz) { str += (str.empty() ? "" : ", ") + std::string(a_sz); };
      if (plog->blFlatbed)
        add(plog->szFlatbedName[0] ? plog->szFlatbedName : Label("enum_accessorylist_platen", "platen"));
      if (plog->blPrinter) add(Label("enum_accessorylist_printer", "printer"));
      if (blWhite)
        add(Label("enum_accessorylist_whitebackground", "white background"));
      else if (!plog->blScanner)
        add(Label("enum_accessorylist_blackbackground", "black background"));
      Entry(ENTRY_LABEL, str.c_str(), nullptr, nullptr, "about_accessories", "accessories: ");
      return;
    }
    if (plog->blSimplex) Entry(ENTRY_PLAIN, "true", nullptr, "simplex", nullptr, nullptr);
    if (plog->blFlatbed) {
      Entry(ENTRY_PLAIN, "true", nullptr, "flatbed", nullptr, nullptr);
      // A name the device gave goes as character data (its "]]>" split).
      std::string str = plog->szFlatbedName;
      // The replacement is 15 characters long, and the search resumes behind it. Resuming any
      // earlier would find the "]]>" inside the replacement itself, and the loop would not end.
      for (size_t at = str.find("]]>"); at != std::string::npos; at = str.find("]]>", at + 15))
        str.replace(at, 3, "]]]]><![CDATA[>");
      NewLine();
      // Written directly and not through Entry, whose escaping would turn the CDATA markers into
      // plain text.
      DevLogAppend(plog, "%s\t<flatbedname><![CDATA[%s]]></flatbedname>", szIndent, str.c_str());
    }
    if (plog->blPrinter) Entry(ENTRY_PLAIN, "true", nullptr, "printer", nullptr, nullptr);
    // The background is written for either colour, but the rear one only for a duplex scanner.
    Entry(ENTRY_PLAIN, plog->blWhiteFront ? "white" : "black", nullptr, "background", nullptr, nullptr);
    if (!plog->blSimplex)
      Entry(ENTRY_PLAIN, plog->blWhiteRear ? "white" : "black", nullptr, "backgroundrear", nullptr, nullptr);
  }

  void Versions() {
    Entry(ENTRY_BLANK, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (const VersionRow& row : kVersions) {
      // Rows marked for XML are left out of the text pages; the table's order is the order of
      // output.
      if (row.blXmlOnly && !blXml) continue;
      const char* v1 = pfirst->aszVersion[row.eversion];
      const char* v2 = psecond->aszVersion[row.eversion];
      if (row.eversion == DEVLOG_VERSION_FIRMWARETCM && !v1[0] && !v2[0]) continue;
      Entry(ENTRY_VERSION, v1, v2, row.szTag, row.szLabel, row.szDefault);
    }
  }

  void Hours(const char* a_szKey, const char* a_szDefault, int32_t a_i32) {
    // The value is in tenths of hours: 1234 becomes 123 and 4, printed as "123.4". Each default
    // passed here must read exactly two integers, since Format checks a label against that default
    // and not against these arguments.
    DevLogAppend(plog, Format(a_szKey, a_szDefault), (int)(a_i32 / 10), (int)(a_i32 % 10));
  }

  void MetersText() {
    const LogInfoMeters& m = plog->meters;
    Entry(ENTRY_LABEL, plog->szTimeDate, nullptr, "timedate", "about_timedate", "date / time: ");
    // The comma joins the line break and the text into one statement under the if, so an unknown
    // meter leaves no empty line. A meter of 0 is known and is shown.
    if (m.i32Power != DEVLOG_NOMETER) NewLine(), Hours("about_meterpower", "power-on: %d.%1.1d hours", m.i32Power);
    if (m.i32Transport != DEVLOG_NOMETER)
      NewLine(), Hours("about_metertransport", "transport: %d.%1.1d hours", m.i32Transport);
    if (m.i32LampFront != DEVLOG_NOMETER) {
      NewLine();
      // The rear lamp is shown only together with the front one; when the rear is unknown, a
      // shorter label with one value is used.
      if (m.i32LampRear != DEVLOG_NOMETER)
        DevLogAppend(plog, Format("about_meterlamps", "lamp: %d.%1.1d front hours / %d.%1.1d rear hours"),
                     (int)(m.i32LampFront / 10), (int)(m.i32LampFront % 10), (int)(m.i32LampRear / 10),
                     (int)(m.i32LampRear % 10));
      else
        Hours("about_meterlampfront", "lamp: %d.%1.1d front hours", m.i32LampFront);
    }
    if (m.szFirstScan[0]) NewLine(), DevLogAppend(plog, Format("about_meterfirstscan", "first scan: %s"), m.szFirstScan);
    const struct {
      int32_t i32;
      const char* szKey;
      const char* szDefault;
    } acount[] = {{m.i32PageCount, "about_meterpagecount", "total pages: %d"},
                  {m.i32RearExit, "about_meterrearexit", "rear exit motor: %d actuations"},
                  {m.i32Tray, "about_metertray", "tray: %d actuations"},
                  {m.i32MultifeedCount, "about_multifeedcount", "multifeed count: %d"}};
    // The rows are printed in table order, and each default reads the single integer passed with
    // it.
    for (const auto& c : acount)
      if (c.i32 != DEVLOG_NOMETER) NewLine(), DevLogAppend(plog, Format(c.szKey, c.szDefault), (int)c.i32);
    if (m.i32PatchCountFront != DEVLOG_NOMETER) {
      NewLine();
      if (m.i32PatchCountRear != DEVLOG_NOMETER)
        DevLogAppend(plog, Format("about_patchcount", "patch count: %d Front / %d Rear"), (int)m.i32PatchCountFront,
                     (int)m.i32PatchCountRear);
      else
        DevLogAppend(plog, Format("about_patchcountfront", "patch count: %d Front"), (int)m.i32PatchCountFront);
    }
  }

  void MetersXml() {
    const LogInfoMeters& m = plog->meters;
    const char* szForce = g_poscfg ? g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEMETERSREAL) : nullptr;
    // Only the general log can show hours with a decimal, and only when the setting is a non-zero
    // number. Otherwise the raw tenths are written: 1234 stays "1234" and does not become "123.4".
    const bool blReal = plog->egli == GLI_GENERALXML && szForce && atoi(szForce) != 0;
    // The multifeed and patch counts appear in the general log only.
    const bool blCounts = plog->egli == GLI_GENERALXML;
    const struct {
      int32_t i32;
      const char* szTag;
      bool blHours;
      bool blCount;
    } ameter[] = {{m.i32Power, "meterpower", true, false},         {m.i32Transport, "metertransport", true, false},
                  {m.i32LampFront, "meterlampfront", true, false}, {m.i32LampRear, "meterlamprear", true, false},
                  {0, "meterfirstscan", false, false},             {m.i32PageCount, "meterpagecount", false, false},
                  {m.i32RearExit, "meterrearexit", false, false},  {m.i32Tray, "metertray", false, false},
                  {m.i32MultifeedCount, "multifeedcount", false, true},
                  {m.i32PatchCountFront, "patchcountfront", false, true},
                  {m.i32PatchCountRear, "patchcountrear", false, true}};
    for (const auto& r : ameter) {
      if (r.blCount && !blCounts) continue;
      // This row's number is a filler that keeps the first scan at its place in the order. The
      // value is text, so it goes through Entry, which escapes it and leaves it out when empty.
      if (!strcmp(r.szTag, "meterfirstscan")) {
        Entry(ENTRY_PLAIN, m.szFirstScan, nullptr, r.szTag, nullptr, nullptr);
        continue;
      }
      if (r.i32 == DEVLOG_NOMETER) continue;
      NewLine();
      if (r.blHours && blReal)
        DevLogAppend(plog, "%s\t<%s>%d.%1.1d</%s>", szIndent, r.szTag, (int)(r.i32 / 10), (int)(r.i32 % 10), r.szTag);
      else
        DevLogAppend(plog, "%s\t<%s>%d</%s>", szIndent, r.szTag, (int)r.i32, r.szTag);
    }
    if (!plog->szConsumable) return;
    Entry(ENTRY_RAWLINE, "<reportconsumablemeters>", nullptr, nullptr, nullptr, nullptr);
    std::string str = plog->szConsumable;
    size_t at = 0;
    // Either line-end character ends a line, so "a\r\n\tb" yields "a", an empty piece that is
    // dropped, and "b" without its tab. The position then moves past the size, which ends the
    // loop. Lines are written raw, as they already hold markup.
    while (at <= str.size()) {
      size_t end = str.find_first_of("\r\n", at);
      if (end == std::string::npos) end = str.size();
      std::string strLine = str.substr(at, end - at);
      if (!strLine.empty() && strLine[0] == '\t') strLine.erase(0, 1);
      if (!strLine.empty()) Entry(ENTRY_RAWLINE, strLine.c_str(), nullptr, nullptr, nullptr, nullptr);
      at = end + 1;
    }
    Entry(ENTRY_RAWLINE, "</reportconsumablemeters>", nullptr, nullptr, nullptr, nullptr);
  }

  void Copyright() {
    char sz[512] = "";
    // The brand's own text comes first. Otherwise the label is used, and it may read one integer,
    // the year; the default reads none, and the extra argument is then ignored.
    if (!g_poscfg || !g_poscfg->BrandGetCopyright(sz, sizeof(sz)) || !sz[0])
      COsString::SStrPrintf(sz, sizeof(sz), Format("about_copyright", "copyright", "d"), 2021);
    if (!sz[0]) return;
    Entry(ENTRY_BLANK, nullptr, nullptr, nullptr, nullptr, nullptr);
    NewLine();
    DevLogAppend(plog, "%s", sz);
  }
};

}  // namespace

void CDevDataLog::WriteInfo(LogInfo* a_plog) {
  if (!a_plog) return;
  // The length must be zero before anything is written, because NewLine and the "about" layout
  // test it to recognise the start of the page.
  a_plog->sizetText = 0;
  a_plog->szText[0] = '\0';
  // The kinds are compared by order here and in Label: the text kinds come first and the XML kinds
  // from GLI_GENERALXML on. A new kind must keep to that order.
  const EGLI_TYPE e = a_plog->egli;
  Writer w{a_plog, &a_plog->ascanner[0], &a_plog->ascanner[1], e >= GLI_GENERALXML, e == GLI_DEVICELIST ? "\t\t" : ""};
  // For the flatbed's firmware, block B becomes the first block and the empty block C the second,
  // so scanner values do not appear beside it.
  if (!a_plog->blScanner) {
    LogInfoScanner& b = a_plog->ascanner[1];
    // A flatbed without a title of its own takes the scanner's name and version. This changes the
    // record itself, so the copy stays after the text is written.
    if (!b.szCdName[0]) {
      COsString::SStrCpy(b.szCdName, sizeof(b.szCdName), a_plog->ascanner[0].szCdName);
      COsString::SStrCpy(b.szCdVersion, sizeof(b.szCdVersion), a_plog->ascanner[0].szCdVersion);
    }
    w.pfirst = &a_plog->ascanner[1];
    w.psecond = &a_plog->ascanner[2];
  }
  // Normally 27 columns, an empty word and the space after it make 28, the same column as the
  // other padded labels. These fields must be set before the first entry is written.
  a_plog->iLabelWidth = 28;
  a_plog->iVersionWidth = 27;
  a_plog->szVersionWord = "";
  // For a right-to-left language the text pages put the word for "version" between the label and
  // the number.
  if (e <= GLI_INFO && g_poslocale && g_poslocale->GetLanguageRtl(nullptr)) {
    a_plog->iVersionWidth = 28;
    a_plog->szVersionWord = w.Label("about_version", "version");
  }
  const char* szRoot = e == GLI_DEVICEXML ? "device" : "tw_log";
  if (w.blXml) DevLogAppend(a_plog, "%s<%s>", w.szIndent, szRoot);
  w.Cd();
  w.Identity();
  w.Accessories();
  w.Versions();
  if (e != GLI_ABOUT) {
    w.Entry(ENTRY_BLANK, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (w.blXml)
      w.MetersXml();
    else
      w.MetersText();
  }
  // Without a file the counts are appended to the log text, so this has to come before the closing
  // root tag.
  WriteAccumulators(a_plog, nullptr);
  if (e == GLI_INFO) w.Copyright();
  if (w.blXml) DevLogAppend(a_plog, "\n%s</%s>", w.szIndent, szRoot);
}
