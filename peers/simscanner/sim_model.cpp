// sim_model.cpp: what the simulated scanner says about itself, the
// SIMDUPLEX1 model of the settings database's model configuration: a
// duplex, sheet-fed scanner without a flatbed. Named SIMDUPLEXFB1 (the
// scenario's "model" line) it is the second model: it senses paper in its
// feeder ("paperdetectable"), feeds from the feeder, a flatbed or both (by
// default the feeder, then the flatbed), and
// its interface open names the folder of the flatbed's own device library
// ("reportresource"/"flatbed", the scenario's "flatbed <folder>", default
// "simflatbed"). That library is this one built as the flatbed
// (SIM_FLATBED_LIBRARY): model SIMFLATBED1, one "flatbed" camera. Named
// SIMPRINT1 it is the printing model: the duplex scanner with digital
// stamps (its <stamp> block) and the imprinter's capabilities.
#include <cstdio>
#include <cstring>

#include "sim_state.h"

const char* const g_aszSimMeterNames[SIM_METERS] = {"meterlampfront", "meterlamprear", "meterpagecount", "meterpower",
                                                    "meterrearexit",  "metertransport", "metertray"};

#ifdef SIM_FLATBED_LIBRARY
const bool g_blSimFlatbedLibrary = true;
#else
const bool g_blSimFlatbedLibrary = false;
#endif

namespace {

// The capability description, as the "reportinquiry" of "querysupport":
// its head with the supported features. Every model numbers its images
// ("ia"; patch sheets are read, counted and sorted on, as the sorting
// below), counts documents and sheets, and powers off after a time-out it
// can be told to keep or not.
const char s_szInquiry[] =
    "\t<reportinquiry>\n"
    "\t\t<supported><id>endofsheet</id><id>dzloguseszip</id><id>ecdo</id><id>ia</id>"
    "<id>powerofftimeoutenabled</id></supported>\n"
    "\t\t<enum><id>indexingformat</id><value>none</value><value>singlepage</value><value>multiplepage</value>"
    "<value>imageaddress</value></enum>\n";
// The rest of it, after the features a scenario may add.
const char s_szInquiryRest[] =
    "\t\t<range><id>sheetwidth</id><rangemin>1200</rangemin><rangemax>14400</rangemax></range>\n"
    "\t\t<range><id>sheetheight</id><rangemin>1200</rangemin><rangemax>40800</rangemax></range>\n"
    "\t\t<range><id>multifeedlength</id><rangemin>1200</rangemin><rangemax>40800</rangemax></range>\n"
    "\t\t<enum><id>imageformat</id><value>bw</value><value>rgb_24</value><value>gray_8</value></enum>\n"
    "\t\t<enum><id>cameratype</id><value>front</value><value>rear</value></enum>\n"
    "\t\t<enum><id>papersource</id><value>adf</value></enum>\n"
    "\t\t<enum><id>language</id><value>en_usa</value><value>de_deu</value><value>fr_fra</value></enum>\n"
    "\t\t<enum><id>resolutionxoptical</id><value>600_dpi</value></enum>\n"
    "\t\t<enum><id>illumination</id><value>normal</value></enum>\n"
    "\t\t<enum><id>imagecroppingmode</id><value>automatic</value><value>aggressive</value><value>fixed</value>"
    "<value>relative</value><value>longpaper</value></enum>\n"
    "\t\t<string><id>modelnamedialog</id><value>Simulated Duplex Scanner 1</value></string>\n"
    "\t</reportinquiry>\n";

// The colour-dropout entries the scanner can drop.
const char s_szEcdo[] =
    "\t<reportecdo>\n"
    "\t\t<ecdo>red</ecdo>\n\t\t<text>Red</text>\n\t\t<algorithm>normal</algorithm>\n"
    "\t\t<ecdo>green</ecdo>\n\t\t<text>Green</text>\n\t\t<algorithm>normal</algorithm>\n"
    "\t\t<ecdo>blue</ecdo>\n\t\t<text>Blue</text>\n\t\t<algorithm>zmcdo</algorithm>\n"
    "\t\t<ecdo>custom1</ecdo>\n\t\t<text>Learned colour</text>\n\t\t<algorithm>discovery</algorithm>\n"
    "\t</reportecdo>\n";

// The second model's capabilities beyond the first's, and the flatbed's.
const char s_szInquirySecond[] =
    "\t\t<supported><id>paperdetectable</id></supported>\n"
    "\t\t<enum><id>papersource</id><value>adf</value><value>flatbed</value><value>adfflatbed</value></enum>\n"
    "\t\t<enum><id>papersourcedefaultflatbed</id><value>adfflatbed</value></enum>\n"
    "\t\t<enum><id>cameratype</id><value>front</value><value>rear</value><value>flatbed</value></enum>\n";
const char s_szInquiryFlatbed[] =
    "\t<reportinquiry>\n"
    "\t\t<range><id>sheetwidth</id><rangemin>1200</rangemin><rangemax>10200</rangemax></range>\n"
    "\t\t<range><id>sheetheight</id><rangemin>1200</rangemin><rangemax>14040</rangemax></range>\n"
    "\t\t<enum><id>imageformat</id><value>bw</value><value>rgb_24</value><value>gray_8</value></enum>\n"
    "\t\t<enum><id>cameratype</id><value>flatbed</value></enum>\n"
    "\t\t<enum><id>papersource</id><value>flatbed</value></enum>\n"
    "\t\t<enum><id>illumination</id><value>normal</value></enum>\n"
    "\t\t<string><id>modelnamedialog</id><value>Simulated Flatbed 1</value></string>\n"
    "\t</reportinquiry>\n";

// ---- Sorting (the pockets the scanner can route sheets to) ----------------------
// What the scanner announces of its sorting: rules by barcode, patch code
// and size, and the pocket of multifeed sheets; the feeder's barcode limits.
#define SIM_POCKETS "<value>uppertray</value><value>lowertray</value><value>rearexit</value>"
const char s_szInquirySorting[] =
    "\t\t<range><id>barcodecount</id><rangemin>1</rangemin><rangemax>4</rangemax></range>\n"
    "\t\t<enum><id>barcodesearchmode</id><value>horizontal</value><value>vertical</value>"
    "<value>horizontalandvertical</value></enum>\n"
    "\t\t<enum><id>barcodesearcharea</id><value>entiredocument</value><value>partialdocument</value></enum>\n"
    "\t\t<sortbarcode>"
    "<range><id>sortbarcoderulegroupcount</id><rangemin>1</rangemin><rangemax>4</rangemax></range>"
    "<range><id>sortbarcoderulecount</id><rangemin>1</rangemin><rangemax>4</rangemax></range>"
    "<range><id>sortbarcodelength</id><rangemin>1</rangemin><rangemax>40</rangemax></range>"
    "<range><id>sortbarcodefollowingcount</id><rangemin>1</rangemin><rangemax>99</rangemax></range>"
    "<enum><id>sortbarcodetype</id><value>any1d</value><value>nonedetected</value><value>interleaved2of5</value>"
    "<value>code3of9</value><value>codabar</value><value>code128</value><value>ean13</value><value>ean8</value>"
    "<value>upca</value><value>upce</value><value>pdf417</value><value>qrcode</value></enum>"
    "<enum><id>sortbarcodecomparemode</id><value>none</value><value>number</value><value>string</value></enum>"
    "<enum><id>sortbarcodecomparemodenumber</id><value>equal</value><value>notequal</value><value>lessthan</value>"
    "<value>greaterthan</value><value>lessthanequal</value><value>greaterthanequal</value></enum>"
    "<enum><id>sortbarcodecomparemodestring</id><value>equal</value><value>notequal</value><value>contains</value>"
    "<value>startswith</value><value>notstartwith</value><value>endswith</value><value>notendwith</value></enum>"
    "<enum><id>sortbarcodelengthmode</id><value>any</value><value>equal</value><value>notequal</value>"
    "<value>lessthan</value><value>greaterthan</value><value>between</value></enum>"
    "<enum><id>sortbarcodepaperdestination</id>" SIM_POCKETS "</enum>"
    "<enum><id>sortbarcodefollowingmode</id><value>none</value><value>some</value><value>between</value>"
    "<value>all</value></enum>"
    "</sortbarcode>\n"
    "\t\t<sortpatch>"
    "<range><id>sortpatchrulecount</id><rangemin>1</rangemin><rangemax>4</rangemax></range>"
    "<range><id>sortpatchfollowingcount</id><rangemin>0</rangemin><rangemax>8</rangemax></range>"
    "<enum><id>sortpatchtype</id><value>patchtransfer</value><value>patchtype1</value><value>patchtype2</value>"
    "<value>patchtype3</value><value>patchtype4</value><value>patchtype6</value><value>patchtype10</value>"
    "<value>patchtype11</value><value>patchtype12</value><value>patchtype13</value><value>patchtype14</value>"
    "<value>patchtype15</value><value>all</value></enum>"
    "<enum><id>sortpatchdeleteimage</id><value>false</value><value>true</value></enum>"
    "<enum><id>sortpatchpaperdestination</id>" SIM_POCKETS "</enum>"
    "<enum><id>sortpatchfollowingmode</id><value>none</value><value>some</value><value>between</value>"
    "<value>all</value></enum>"
    "</sortpatch>\n"
    "\t\t<sortsize>"
    "<range><id>sortsizerulecount</id><rangemin>1</rangemin><rangemax>2</rangemax></range>"
    "<range><id>sortsizeuppertraylength</id><rangemin>1200</rangemin><rangemax>40800</rangemax></range>"
    "<range><id>sortsizelowertraylength</id><rangemin>1200</rangemin><rangemax>20400</rangemax></range>"
    "<range><id>sortsizerearexitlength</id><rangemin>1200</rangemin><rangemax>40800</rangemax></range>"
    "<enum><id>sortsizepaperdestination</id>" SIM_POCKETS "</enum>"
    "<enum><id>sortsizelengthmode</id><value>lessthan</value><value>greaterthan</value><value>between</value></enum>"
    "</sortsize>\n"
    "\t\t<sortmultifeed><enum><id>sortmultifeedpaperdestination</id>" SIM_POCKETS "</enum></sortmultifeed>\n";
#undef SIM_POCKETS
// ---- End of sorting ------------------------------------------------------------
// The printing model's capabilities beyond the first's.
const char s_szInquiryPrint[] =
    "\t\t<supported><id>printer</id><id>printonimage</id><id>printerhighres</id>"
    "<id>iacheckdigit</id><id>iawritesequence160</id><id>sheetcount</id>"
    "<id>sleevemultidoclocate</id></supported>\n"
    "\t\t<supported><id>dualstacking</id><id>dualstackingpatchtype10thru15</id></supported>\n"
    "\t\t<range><id>dualstackinglength1</id><rangemin>1200</rangemin><rangemax>20400</rangemax></range>\n"
    "\t\t<range><id>dualstackinglength2</id><rangemin>1200</rangemin><rangemax>40800</rangemax></range>\n"
    "\t\t<supported><id>calibrationtypeenabled</id><id>metertypeenabled</id></supported>\n"
    "\t\t<enum><id>calibrationtype</id><value>getrawimage</value><value>image</value><value>udds</value></enum>\n"
    "\t\t<enum><id>diagnostictype</id><value>diaglampfront</value><value>diagadfmotor</value></enum>\n"
    "\t\t<enum><id>metertype</id><value>meterpagecount</value><value>metertray</value></enum>\n"
    "\t\t<enum><id>printerfont</id><value>largecomic</value><value>smallcomic</value></enum>\n"
    "\t\t<range><id>printerposition</id><rangemin>0</rangemin><rangemax>40800</rangemax></range>\n"
    "\t\t<range><id>printerfontresize</id><rangemin>50</rangemin><rangemax>200</rangemax></range>\n"
    "\t\t<range><id>printonimagepositionx</id><rangemin>0</rangemin><rangemax>14400</rangemax></range>\n"
    "\t\t<range><id>printonimagepositiony</id><rangemin>0</rangemin><rangemax>40800</rangemax></range>\n"
    "\t\t<enum><id>printertimeformat</id><value>hhmm24</value><value>hhmmss24</value></enum>\n"
    "\t\t<enum><id>printerindexincrement</id><value>everysheet</value><value>patchtransfer</value></enum>\n"
    "\t\t<enum><id>printerindexreset</id><value>never</value><value>patchtransfer</value></enum>\n"
    "\t\t<range><id>printerindexresetvalue</id><rangemin>0</rangemin><rangemax>999999999</rangemax></range>\n"
    "\t\t<range><id>splitdocumentlength</id><rangemin>0</rangemin><rangemax>40800</rangemax></range>\n"
    "\t\t<stamp>\n"
    "\t\t\t<supported><id>stampcount</id></supported>\n"
    "\t\t\t<range><id>stampgraphicsize</id><rangemin>1</rangemin><rangemax>1000000</rangemax></range>\n"
    "\t\t\t<enum><id>stampgraphicfileformat</id><value>png</value></enum>\n"
    "\t\t\t<range><id>stamppositionx</id><rangemin>0</rangemin><rangemax>13200</rangemax></range>\n"
    "\t\t\t<range><id>stamppositiony</id><rangemin>0</rangemin><rangemax>39600</rangemax></range>\n"
    "\t\t</stamp>\n";

bool SecondModel(const SimState& a_s) { return strcmp(a_s.m_szModel, "SIMDUPLEXFB1") == 0; }
bool PrintModel(const SimState& a_s) { return strcmp(a_s.m_szModel, "SIMPRINT1") == 0; }

}  // namespace

void SimWriteInquiry(SimState& a_s, peer::Reply& a_reply) {
  if (g_blSimFlatbedLibrary && !a_s.m_szInquiry[0]) {
    a_reply.Append("%s", s_szInquiryFlatbed);
    return;
  }
  // Features a scenario adds (with a model's own inquiry or a file's).
  char szAdded[128];
  snprintf(szAdded, sizeof(szAdded), "%s%s",
           a_s.m_blCartridgeDetect ? "\t\t<supported><id>cartridgedetect</id></supported>\n" : "",
           a_s.m_blPromptToStart ? "\t\t<supported><id>prompttostart</id></supported>\n" : "");
  // A scenario's inquiry file presents another model.
  if (a_s.m_szInquiry[0]) {
    a_reply.Append("\t<reportinquiry>\n%s%s\n\t</reportinquiry>\n", szAdded, a_s.m_szInquiry);
    return;
  }
  // The second model's lines come first: the driver takes the first of two
  // enumerations of one name.
  a_reply.Append("%s%s%s%s%s%s", s_szInquiry, SecondModel(a_s) ? s_szInquirySecond : "",
                 PrintModel(a_s) ? s_szInquiryPrint : "", szAdded, s_szInquirySorting, s_szInquiryRest);
}

void SimWriteEcdo(peer::Reply& a_reply) { a_reply.Append("%s", s_szEcdo); }

void SimWriteConfig(SimState& a_s, peer::Reply& a_reply) {
  a_reply.Append("\t<reportconfig>\n\t\t<vendor>Simulated</vendor>\n\t\t<model>%s</model>\n\t\t<wire>usb</wire>\n"
                 "\t\t<serialnumber>%s</serialnumber>\n\t</reportconfig>\n",
                 a_s.m_szModel, a_s.m_szSerialNumber);
}

void SimWriteVersions(peer::Reply& a_reply, bool a_blUser) {
  if (a_blUser) {
    a_reply.Append("\t<reportversionuser>\n\t\t<versiondevicemanager>1.0.0</versiondevicemanager>\n"
                   "\t\t<versionfirmware>2.3.4</versionfirmware>\n\t\t<versiondevice>1.0.1</versiondevice>\n"
                   "\t</reportversionuser>\n");
    return;
  }
  a_reply.Append("\t<reportversion>\n\t\t<versionnumber>1000100</versionnumber>\n"
                 "\t\t<versiontext>simulated scanner 1.0.1</versiontext>\n\t</reportversion>\n");
}

void SimWriteInterfaceOpen(SimState& a_s, peer::Reply& a_reply) {
  a_reply.Append("\t<reportinterfaceopen>\n\t\t<simulate>\n\t\t\t<simulation>true</simulation>\n"
                 "\t\t\t<simmodel>%s</simmodel>\n\t\t</simulate>\n\t</reportinterfaceopen>\n",
                 a_s.m_szModel);
  if (!SecondModel(a_s) || !a_s.m_szFlatbedFolder[0]) return;
  a_reply.Append("\t<reportresource>\n\t\t<flatbed>%s</flatbed>\n\t\t<resource>\n"
                 "\t\t\t<devicetype>flatbed</devicetype>\n"
                 "\t\t\t<devicefilename><![CDATA[device]]></devicefilename>\n\t\t</resource>\n"
                 "\t</reportresource>\n",
                 a_s.m_szFlatbedFolder);
}
