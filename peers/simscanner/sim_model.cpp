// sim_model.cpp: what the simulated scanner says about itself, the
// SIMDUPLEX1 model of the settings database's model configuration: a
// duplex, sheet-fed scanner without a flatbed.
#include <cstring>

#include "sim_state.h"

const char* const g_aszSimMeterNames[SIM_METERS] = {"meterlampfront", "meterlamprear", "meterpagecount", "meterpower",
                                                    "meterrearexit",  "metertransport", "metertray"};

namespace {

// The capability description, as the "reportinquiry" of "querysupport":
// its head with the supported features.
const char s_szInquiry[] =
    "\t<reportinquiry>\n"
    "\t\t<supported><id>endofsheet</id><id>dzloguseszip</id><id>ecdo</id></supported>\n";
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

}  // namespace

void SimWriteInquiry(SimState& a_s, peer::Reply& a_reply) {
  const char* szCartridge = a_s.m_blCartridgeDetect ? "\t\t<supported><id>cartridgedetect</id></supported>\n" : "";
  // A scenario's inquiry file presents another model.
  if (a_s.m_szInquiry[0]) {
    a_reply.Append("\t<reportinquiry>\n%s%s\n\t</reportinquiry>\n", szCartridge, a_s.m_szInquiry);
    return;
  }
  a_reply.Append("%s%s%s", s_szInquiry, szCartridge, s_szInquiryRest);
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

void SimWriteInterfaceOpen(peer::Reply& a_reply) {
  a_reply.Append("\t<reportinterfaceopen>\n\t\t<simulate>\n\t\t\t<simulation>true</simulation>\n"
                 "\t\t\t<simmodel>SIMDUPLEX1</simmodel>\n\t\t</simulate>\n\t</reportinterfaceopen>\n");
}
