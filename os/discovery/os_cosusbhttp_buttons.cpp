// os_cosusbhttp_buttons.cpp: the ocpbuttons handlers of COsUsbHttp: the
// operator-panel button set read from the buttons file, turned into the
// "EventButtons" JSON member, the display string, PIN and display image.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_cosusb_folders.h"
#include "os_cosusbhttp_picture.h"
#include "os_cosusbhttp_state.h"

namespace {

// The ocpbuttons dispatch template: each handler named "this.<handler>".
const char s_szOcpButtonsTemplate[] =
    "<ocpbuttons enter='this.EnterOcpbuttons' exit='this.ExitOcpbuttons'>"
    "<displayimage exit='this.ExitOcpbuttonsDisplayimage'></displayimage>"
    "<displaystring exit='this.ExitOcpbuttonsDisplaystring'></displaystring>"
    "<securitypin exit='this.ExitOcpbuttonsSecuritypin'></securitypin>"
    "<button enter='this.EnterOcpbuttonsButton' exit='this.ExitOcpbuttonsButton'>"
    "<buttonnumber exit='this.ExitOcpbuttonsButtonButtonnumber'></buttonnumber>"
    "<text exit='this.ExitOcpbuttonsButtonText'></text>"
    "<papersource exit='this.ExitOcpbuttonsButtonPapersource'></papersource>"
    "<filename exit='this.ExitOcpbuttonsButtonFilename'></filename>"
    "<ocpgraphiclocation exit='this.ExitOcpbuttonsButtonOcpgraphiclocation'></ocpgraphiclocation>"
    "<program exit='this.ExitOcpbuttonsButtonProgram'></program>"
    "</button>"
    "</ocpbuttons>";

const char kPlaceholder[] = "@@@DISPLAYIMAGE@@@";
const char kObjectFormat[] =
    "{\"ButtonNumber\":\"%d\",\"Text\":\"%s\",\"PaperSource\":\"%s\",\"OcpGraphicLocation\":\"%s\",\"Image\":\"%s\"}";
constexpr size_t kJsonStart = 1048576;

// Word mappings of the button elements: text, stored word, whether the text
// is compared ignoring case.
struct WordMapping {
  const char* szText;
  const char* szStored;
  bool blIgnoreCase;
};
const WordMapping s_awordmappingPaper[] = {
    {"adf", "ADF", true}, {"flatbed", "Flatbed", false}, {"either", "Either", false}};
const WordMapping s_awordmappingLocation[] = {{"leftoftext", "Left", true},
                                              {"topoftext", "Top", false},
                                              {"bottomoftext", "Bottom", false},
                                              {"rightoftext", "Right", false}};

template <size_t N>
const char* MapWord(const WordMapping (&a_amap)[N], const char* a_szText) {
  for (const WordMapping& m : a_amap)
    if (a_szText && (m.blIgnoreCase ? !strcasecmp(a_szText, m.szText) : !strcmp(a_szText, m.szText)))
      return m.szStored;
  return nullptr;
}

OsUsbHttpState* StateOf(OsXmlCallback* a_p) {
  COsUsbHttp* posusbhttp = a_p ? (COsUsbHttp*)a_p->pvObject : nullptr;
  return posusbhttp ? posusbhttp->State() : nullptr;
}

const char* ContentOf(OsXmlCallback* a_p) { return a_p && a_p->szContent ? a_p->szContent : ""; }

void ClearButton(OsUsbHttpButton* a_pbutton, bool a_blFreeImage) {
  if (a_blFreeImage) OSMEMFREE(a_pbutton->szImage);
  memset(a_pbutton, 0, sizeof(*a_pbutton));
}

// The user's avatar: SHARED/zpscannerservice/avatars/USER.png, for a user
// name that is a plain file name only.
char* AvatarImage(const char* a_szUser) {
  if (!OsUsbIsPlainName(a_szUser)) return nullptr;
  char szRoot[512], szPath[1024];
  OsUsbCfgCopy(OS_CFGTAG_ROOTCOMMONDIRECTORYSHARED, szRoot, sizeof(szRoot));
  if (!szRoot[0]) return nullptr;
  COsString::SStrPrintf(szPath, sizeof(szPath), "%s/zpscannerservice/avatars/%s.png", szRoot, a_szUser);
  return OsUsbHttpPictureBase64(szPath, true, true);
}

// A growing text of tracked memory.
struct JsonText {
  char* sz = nullptr;
  size_t sizetUsed = 0;
  size_t sizetSize = 0;
  // Room for a_sizetMore more characters and the terminator; false (logged)
  // without memory.
  bool Reserve(size_t a_sizetMore) {
    if (sizetUsed + a_sizetMore + 1 <= sizetSize) return true;
    const size_t sizetNew = sizetUsed + a_sizetMore + kJsonStart;
    char* szNew = (char*)OSMEMALLOC(sizetNew, "eventbuttons");
    if (!szNew) {
      OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
      return false;
    }
    if (sz) memcpy(szNew, sz, sizetUsed + 1);
    OSMEMFREE(sz);
    sz = szNew;
    sizetSize = sizetNew;
    return true;
  }
  void Append(const char* a_sz) {
    const size_t n = strlen(a_sz);
    memcpy(sz + sizetUsed, a_sz, n + 1);
    sizetUsed += n;
  }
};

// Appends one button object. The text is percent-encoded whole (three bytes
// a byte and the terminator), however long.
bool AppendButton(JsonText* a_pjson, const OsUsbHttpButton* a_pbutton) {
  const size_t sizetText = strlen(a_pbutton->szText);
  const size_t sizetEncoded = 3 * sizetText + 1;
  char* szEncoded = (char*)OSMEMALLOC(sizetEncoded, "buttontext");
  if (!szEncoded) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return false;
  }
  COsMem::ConvertToUri(szEncoded, (int)sizetEncoded, nullptr, a_pbutton->szText, (int)sizetText);
  const char* szImage = a_pbutton->szImage ? a_pbutton->szImage : "";
  const size_t sizetObject = sizeof(kObjectFormat) + 16 + strlen(szEncoded) + strlen(a_pbutton->szPaperSource) +
                             strlen(a_pbutton->szGraphicLocation) + strlen(szImage);
  bool blOk = a_pjson->Reserve(sizetObject);
  if (blOk) {
    snprintf(a_pjson->sz + a_pjson->sizetUsed, a_pjson->sizetSize - a_pjson->sizetUsed, kObjectFormat,
             (int)a_pbutton->u32Number, szEncoded, a_pbutton->szPaperSource, a_pbutton->szGraphicLocation, szImage);
    a_pjson->sizetUsed += strlen(a_pjson->sz + a_pjson->sizetUsed);
  }
  OSMEMFREE(szEncoded);
  return blOk;
}

// The display image: a readable .png named by displayimage, else the user's
// avatar, else the placeholder.
void BuildDisplayImage(OsUsbHttpState* a_p) {
  OSMEMFREE(a_p->szDisplayImage);
  a_p->szDisplayImage = nullptr;
  if (a_p->szDisplayImageFile[0] && strstr(a_p->szDisplayImageFile, ".png")) {
    a_p->szDisplayImage = OsUsbHttpPictureBase64(a_p->szDisplayImageFile, true, false);
    if (a_p->szDisplayImage) OSLOG(OS_LOG_DEBUG, "user image from registercallback caller...");
  }
  if (!a_p->szDisplayImage || !a_p->szDisplayImage[0]) {
    OSMEMFREE(a_p->szDisplayImage);
    char szUser[256];
    COsSync::SpinLock(&a_p->lStrings);
    COsString::SStrCpy(szUser, sizeof(szUser), a_p->szUserName);
    COsSync::SpinUnlock(&a_p->lStrings);
    a_p->szDisplayImage = AvatarImage(szUser);
    if (a_p->szDisplayImage) OSLOG(OS_LOG_DEBUG, "user image from username.png file...");
  }
  if (!a_p->szDisplayImage) {
    OSLOG(OS_LOG_DEBUG, "user image not found...<%s>", a_p->szDisplayImageFile);
    a_p->szDisplayImage = (char*)OSMEMALLOC(32, "displayimage");
    if (a_p->szDisplayImage) COsString::SStrCpy(a_p->szDisplayImage, 32, kPlaceholder);
  }
}

// The "EventButtons" member from the table; the table's images are freed.
void BuildButtonsJson(OsUsbHttpState* a_p) {
  OSMEMFREE(a_p->szButtonsJson);
  a_p->szButtonsJson = nullptr;
  JsonText json;
  if (json.Reserve(0)) json.Append("\"EventButtons\":[");
  bool blAny = false;
  for (uint32_t u32 = 1; u32 < kOsUsbHttpButtons; u32++) {
    OsUsbHttpButton* pbutton = &a_p->aosusbhttpbutton[u32];
    if (!pbutton->u32Number || pbutton->u32Number > a_p->u32MaxButtons) {
      OSLOG(OS_LOG_DEBUG, "Skipping #%d: no data...%d", (int)u32, (int)pbutton->u32Number);
    } else if (!pbutton->szProgram[0] || !COsFile::Exists(pbutton->szProgram)) {
      OSLOG(OS_LOG_DEBUG, "Skipping #%d: missing program...%d <%s>", (int)u32, (int)pbutton->u32Number,
            pbutton->szProgram);
    } else if (json.sz) {
      if (blAny && json.Reserve(1)) json.Append(",");
      if (AppendButton(&json, pbutton)) blAny = true;
    }
    OSMEMFREE(pbutton->szImage);
    pbutton->szImage = nullptr;
  }
  if (!json.sz) return;
  if (json.Reserve(1)) json.Append("]");
  if (!blAny) json.sz[0] = 0;
  a_p->szButtonsJson = json.sz;
}

}  // namespace

// In this source, so that linking the constructor links the handlers too.
const char* OsUsbHttpButtonsTemplate() { return s_szOcpButtonsTemplate; }

EOSSTS COsUsbHttp::COsUsbHttp_EnterOcpbuttons(OsXmlCallback* a_p) {
  OsUsbHttpState* p = StateOf(a_p);
  if (!p) return OS_STS_SUCCESS;
  OSMEMFREE(p->szButtonsJson);
  p->szButtonsJson = nullptr;
  OSMEMFREE(p->szDisplayImage);
  p->szDisplayImage = nullptr;
  p->szDisplayImageFile[0] = 0;
  p->szSecurityPin[0] = 0;
  ClearButton(&p->osusbhttpbuttonCurrent, true);
  for (OsUsbHttpButton& b : p->aosusbhttpbutton) ClearButton(&b, true);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttons(OsXmlCallback* a_p) {
  OsUsbHttpState* p = StateOf(a_p);
  if (!p) return OS_STS_SUCCESS;
  // A current button left by a document cut short gives its picture back.
  ClearButton(&p->osusbhttpbuttonCurrent, true);
  BuildDisplayImage(p);
  BuildButtonsJson(p);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsDisplayimage(OsXmlCallback* a_p) {
  if (OsUsbHttpState* p = StateOf(a_p))
    COsString::SStrCpy(p->szDisplayImageFile, sizeof(p->szDisplayImageFile), ContentOf(a_p));
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsDisplaystring(OsXmlCallback* a_p) {
  OsUsbHttpState* p = StateOf(a_p);
  if (!p) return OS_STS_SUCCESS;
  char szDisplay[sizeof(p->szDisplayString)];
  COsString::SStrCpy(szDisplay, sizeof(szDisplay), ContentOf(a_p));
  if (OsUsbHttpCfgLong(OS_CFGTAG_FORCE_HTTPEVENTADDHOSTNAME, 0))
    COsString::SStrCatf(szDisplay, sizeof(szDisplay), " - %s",
                        COsCfg::InfoGetString(OS_CFGINFO_NETWORK_HOSTNAME, 0, true));
  COsSync::SpinLock(&p->lStrings);
  COsString::SStrCpy(p->szDisplayString, sizeof(p->szDisplayString), szDisplay);
  COsSync::SpinUnlock(&p->lStrings);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsSecuritypin(OsXmlCallback* a_p) {
  if (OsUsbHttpState* p = StateOf(a_p)) COsString::SStrCpy(p->szSecurityPin, sizeof(p->szSecurityPin), ContentOf(a_p));
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_EnterOcpbuttonsButton(OsXmlCallback* a_p) {
  // The current button's picture (if any) was handed to the table or freed.
  if (OsUsbHttpState* p = StateOf(a_p)) ClearButton(&p->osusbhttpbuttonCurrent, false);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsButton(OsXmlCallback* a_p) {
  OsUsbHttpState* p = StateOf(a_p);
  if (!p) return OS_STS_SUCCESS;
  OsUsbHttpButton* pcurrent = &p->osusbhttpbuttonCurrent;
  const uint32_t u32 = pcurrent->u32Number;
  if (!u32 || u32 > p->u32MaxButtons || u32 >= kOsUsbHttpButtons) {
    ClearButton(pcurrent, true);
    return OS_STS_SUCCESS;
  }
  OsUsbHttpButton* pentry = &p->aosusbhttpbutton[u32];
  OSMEMFREE(pentry->szImage);
  *pentry = *pcurrent;
  pcurrent->szImage = nullptr;
  if (!pentry->szImage) {
    pentry->szImage = (char*)OSMEMALLOC(1, "buttonimage");
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsButtonButtonnumber(OsXmlCallback* a_p) {
  if (OsUsbHttpState* p = StateOf(a_p)) {
    const char* sz = ContentOf(a_p);
    // Decimal digits only; anything else is no number (0: dropped).
    char* pszEnd = nullptr;
    const unsigned long ul = strtoul(sz, &pszEnd, 10);
    p->osusbhttpbuttonCurrent.u32Number = (pszEnd && pszEnd != sz && ul <= 0xFFFFFFFFul) ? (uint32_t)ul : 0;
  }
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsButtonText(OsXmlCallback* a_p) {
  if (OsUsbHttpState* p = StateOf(a_p))
    COsString::SStrCpy(p->osusbhttpbuttonCurrent.szText, sizeof(p->osusbhttpbuttonCurrent.szText), ContentOf(a_p));
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsButtonPapersource(OsXmlCallback* a_p) {
  OsUsbHttpState* p = StateOf(a_p);
  if (!p) return OS_STS_SUCCESS;
  const char* szStored = MapWord(s_awordmappingPaper, ContentOf(a_p));
  if (!szStored) {
    OSLOG(OS_LOG_ERROR, "unrecognized papersource...<%s>..using either", ContentOf(a_p));
    szStored = "Either";
  }
  COsString::SStrCpy(p->osusbhttpbuttonCurrent.szPaperSource, sizeof(p->osusbhttpbuttonCurrent.szPaperSource),
                     szStored);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsButtonFilename(OsXmlCallback* a_p) {
  OsUsbHttpState* p = StateOf(a_p);
  if (!p || !ContentOf(a_p)[0]) return OS_STS_SUCCESS;
  OSMEMFREE(p->osusbhttpbuttonCurrent.szImage);
  p->osusbhttpbuttonCurrent.szImage = OsUsbHttpPictureBase64(ContentOf(a_p), false, false);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsButtonOcpgraphiclocation(OsXmlCallback* a_p) {
  OsUsbHttpState* p = StateOf(a_p);
  if (!p) return OS_STS_SUCCESS;
  const char* szStored = MapWord(s_awordmappingLocation, ContentOf(a_p));
  if (!szStored) {
    OSLOG(OS_LOG_ERROR, "unrecognized ocpgraphiclocation...<%s>..using leftoftext", ContentOf(a_p));
    szStored = "Left";
  }
  COsString::SStrCpy(p->osusbhttpbuttonCurrent.szGraphicLocation,
                     sizeof(p->osusbhttpbuttonCurrent.szGraphicLocation), szStored);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsButtonProgram(OsXmlCallback* a_p) {
  if (OsUsbHttpState* p = StateOf(a_p))
    COsString::SStrCpy(p->osusbhttpbuttonCurrent.szProgram, sizeof(p->osusbhttpbuttonCurrent.szProgram),
                       ContentOf(a_p));
  return OS_STS_SUCCESS;
}
