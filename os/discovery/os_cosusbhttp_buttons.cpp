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
#include "os_cosusb_paths.h"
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

// Stands in when neither the named picture nor the avatar gives an image. Its 18 characters and
// terminator must stay within the 32 bytes BuildDisplayImage allocates for it.
const char kPlaceholder[] = "@@@DISPLAYIMAGE@@@";
// The argument order in AppendButton must match these five fields. Only Text is encoded before it
// goes in; the paper source and graphic location are stored words from the mapping tables, or
// empty when the element was absent.
const char kObjectFormat[] =
    "{\"ButtonNumber\":\"%d\",\"Text\":\"%s\",\"PaperSource\":\"%s\",\"OcpGraphicLocation\":\"%s\",\"Image\":\"%s\"}";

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

// Returns a pointer to a table literal, so it must not be freed, or nullptr when nothing matches;
// the caller then picks the default. N follows the table, so a new row needs no other change.
template <size_t N>
const char* MapWord(const WordMapping (&a_amap)[N], const char* a_szText) {
  for (const WordMapping& m : a_amap)
    if (a_szText && (m.blIgnoreCase ? !strcasecmp(a_szText, m.szText) : !strcmp(a_szText, m.szText)))
      return m.szStored;
  return nullptr;
}

// Null when the callback, its object or the object's state is missing. The handlers take that as
// nothing to do and still report success. The cast is unchecked: pvObject must be a COsUsbHttp.
OsUsbHttpState* StateOf(OsXmlCallback* a_p) {
  COsUsbHttp* posusbhttp = a_p ? (COsUsbHttp*)a_p->pvObject : nullptr;
  return posusbhttp ? posusbhttp->State() : nullptr;
}

// Never null, so handlers can copy it or look at its first character without a check; missing
// content reads as empty text.
const char* ContentOf(OsXmlCallback* a_p) { return a_p && a_p->szContent ? a_p->szContent : ""; }

// Pass false only when the picture pointer is already null or has another owner: the memset drops
// the pointer, so a picture still owned here would leak.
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
  // Without a configured root the path would begin at "/zpscannerservice", directly under the file
  // system root.
  if (!szRoot[0]) return nullptr;
  COsString::SStrPrintf(szPath, sizeof(szPath), "%s/zpscannerservice/avatars/%s.png", szRoot, a_szUser);
  return OsUsbHttpPictureBase64(szPath, true, true);
}

// A text of tracked memory sized once for what it will hold.
struct SizedJsonText {
  // There is no destructor: whoever uses the struct must free this text or hand it on, as
  // BuildButtonsJson does.
  char* sz = nullptr;
  // Bytes written so far, without the terminator, so it is also the offset where the next text
  // goes.
  size_t sizetUsed = 0;
  size_t sizetSize = 0;
  // False (logged) without memory.
  bool Allocate(size_t a_sizetSize) {
    sz = (char*)OSMEMALLOC(a_sizetSize, "eventbuttons");
    if (!sz) OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    sizetSize = sz ? a_sizetSize : 0;
    return sz != nullptr;
  }
  void Append(const char* a_sz) {
    const size_t n = strlen(a_sz);
    // A text goes in whole or not at all. With 60 of 64 bytes used, 3 more fit with their
    // terminator and 4 do not. After a failed Allocate the size is 0, so this also returns before
    // sz is touched.
    if (sizetUsed + n + 1 > sizetSize) return;
    memcpy(sz + sizetUsed, a_sz, n + 1);
    sizetUsed += n;
  }
};

// Whether the table entry is sent: a number in range and a program that
// exists (logged when not).
bool IsSent(const OsUsbHttpState* a_p, uint32_t a_u32Index, bool a_blLog) {
  const OsUsbHttpButton* pbutton = &a_p->aosusbhttpbutton[a_u32Index];
  // Number 0 marks an entry that no button of the file filled.
  if (!pbutton->u32Number || pbutton->u32Number > a_p->u32MaxButtons) {
    if (a_blLog) OSLOG(OS_LOG_DEBUG, "Skipping #%d: no data...%d", (int)a_u32Index, (int)pbutton->u32Number);
    return false;
  }
  struct stat st;
  if (!pbutton->szProgram[0] || !OsUsbLookAt(pbutton->szProgram, &st)) {
    if (a_blLog)
      OSLOG(OS_LOG_DEBUG, "Skipping #%d: missing program...%d <%s>", (int)a_u32Index, (int)pbutton->u32Number,
            pbutton->szProgram);
    return false;
  }
  return true;
}

// The room one button object takes (its text percent-encoded whole).
size_t ObjectSize(const OsUsbHttpButton* a_pbutton) {
  // The 16 leaves room for the printed number, at most 11 characters for an int. A text of 6 bytes
  // counts as 18, the worst case of AppendButton's encoding. Change this sum together with
  // kObjectFormat.
  return sizeof(kObjectFormat) + 16 + 3 * strlen(a_pbutton->szText) + strlen(a_pbutton->szPaperSource) +
         strlen(a_pbutton->szGraphicLocation) + (a_pbutton->szImage ? strlen(a_pbutton->szImage) : 0) + 1;
}

// Appends one button object. The text is percent-encoded whole (three bytes
// a byte and the terminator), however long.
bool AppendButton(SizedJsonText* a_pjson, const OsUsbHttpButton* a_pbutton) {
  const size_t sizetText = strlen(a_pbutton->szText);
  const size_t sizetEncoded = 3 * sizetText + 1;
  char* szEncoded = (char*)OSMEMALLOC(sizetEncoded, "buttontext");
  if (!szEncoded) {
    OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
    return false;
  }
  COsMem::ConvertToUri(szEncoded, (int)sizetEncoded, nullptr, a_pbutton->szText, (int)sizetText);
  const char* szImage = a_pbutton->szImage ? a_pbutton->szImage : "";
  // Writes straight at the end of the text, not through Append, so the space left is passed as the
  // limit.
  snprintf(a_pjson->sz + a_pjson->sizetUsed, a_pjson->sizetSize - a_pjson->sizetUsed, kObjectFormat,
           (int)a_pbutton->u32Number, szEncoded, a_pbutton->szPaperSource, a_pbutton->szGraphicLocation, szImage);
  // Measures what was really written; the return value of snprintf would also count characters
  // that did not fit.
  a_pjson->sizetUsed += strlen(a_pjson->sz + a_pjson->sizetUsed);
  OSMEMFREE(szEncoded);
  return true;
}

// The display image: a readable .png named by displayimage, else the user's
// avatar, else the placeholder.
void BuildDisplayImage(OsUsbHttpState* a_p) {
  OSMEMFREE(a_p->szDisplayImage);
  a_p->szDisplayImage = nullptr;
  // The test is case-sensitive and finds ".png" anywhere in the name: "me.png" is tried, while
  // "me.PNG" goes straight on to the avatar.
  if (a_p->szDisplayImageFile[0] && strstr(a_p->szDisplayImageFile, ".png")) {
    a_p->szDisplayImage = OsUsbHttpPictureBase64(a_p->szDisplayImageFile, true, false);
    if (a_p->szDisplayImage) OSLOG(OS_LOG_DEBUG, "user image from registercallback caller...");
  }
  // An empty result counts as no picture, and is freed here because the avatar's pointer is about
  // to replace it.
  if (!a_p->szDisplayImage || !a_p->szDisplayImage[0]) {
    OSMEMFREE(a_p->szDisplayImage);
    char szUser[256];
    // MonitorUserChanged rewrites the name under this lock. Copying it first keeps the file access
    // in AvatarImage outside the spin lock.
    COsSync::SpinLock(&a_p->lStrings);
    COsString::SStrCpy(szUser, sizeof(szUser), a_p->szUserName);
    COsSync::SpinUnlock(&a_p->lStrings);
    a_p->szDisplayImage = AvatarImage(szUser);
    if (a_p->szDisplayImage) OSLOG(OS_LOG_DEBUG, "user image from username.png file...");
  }
  if (!a_p->szDisplayImage) {
    OSLOG(OS_LOG_DEBUG, "user image not found...<%s>", a_p->szDisplayImageFile);
    a_p->szDisplayImage = (char*)OSMEMALLOC(32, "displayimage");
    // If even this small allocation fails, szDisplayImage stays null, so its readers must allow
    // for that.
    if (a_p->szDisplayImage) COsString::SStrCpy(a_p->szDisplayImage, 32, kPlaceholder);
  }
}

// The "EventButtons" member from the table; the table's images are freed.
void BuildButtonsJson(OsUsbHttpState* a_p) {
  OSMEMFREE(a_p->szButtonsJson);
  a_p->szButtonsJson = nullptr;
  // Sized once: the member's frame and every object sent.
  size_t sizetSize = 64;
  // Entries are stored under their button number and 0 means no number, so the walk starts at 1.
  // The extra byte for each object is its comma.
  for (uint32_t u32 = 1; u32 < kOsUsbHttpButtons; u32++)
    if (IsSent(a_p, u32, false)) sizetSize += ObjectSize(&a_p->aosusbhttpbutton[u32]) + 1;
  SizedJsonText json;
  if (json.Allocate(sizetSize)) json.Append("\"EventButtons\":[");
  bool blAny = false;
  // This loop runs even when the allocation failed, because it also releases the picture of each
  // entry, sent or not.
  for (uint32_t u32 = 1; u32 < kOsUsbHttpButtons; u32++) {
    OsUsbHttpButton* pbutton = &a_p->aosusbhttpbutton[u32];
    if (IsSent(a_p, u32, true) && json.sz) {
      if (blAny) json.Append(",");
      // The flag turns true only once an object is in the text, which keeps a comma from preceding
      // the first one.
      if (AppendButton(&json, pbutton)) blAny = true;
    }
    OSMEMFREE(pbutton->szImage);
    pbutton->szImage = nullptr;
  }
  if (!json.sz) return;
  json.Append("]");
  // With no button sent the result is an empty string, not an empty array. A null szButtonsJson
  // instead means that memory ran out or nothing has been built since the last clearing.
  if (!blAny) json.sz[0] = 0;
  // Ownership passes to the state; the next EnterOcpbuttons or the next build frees it.
  a_p->szButtonsJson = json.sz;
}

}  // namespace

// In this source, so that linking the constructor links the handlers too.
const char* OsUsbHttpButtonsTemplate() { return s_szOcpButtonsTemplate; }

// Clears what the previous reading left, so a button removed from the file does not linger in the
// table. The display string is not touched here, as logins set it too.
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
  // Both results are built only at the closing element, when the picture name and all buttons are
  // known, so the order of the elements in the file does not matter.
  BuildDisplayImage(p);
  BuildButtonsJson(p);
  return OS_STS_SUCCESS;
}

// Keeps only the file name; the picture is loaded by BuildDisplayImage when the whole set has been
// read.
EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsDisplayimage(OsXmlCallback* a_p) {
  if (OsUsbHttpState* p = StateOf(a_p))
    COsString::SStrCpy(p->szDisplayImageFile, sizeof(p->szDisplayImageFile), ContentOf(a_p));
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsDisplaystring(OsXmlCallback* a_p) {
  OsUsbHttpState* p = StateOf(a_p);
  if (!p) return OS_STS_SUCCESS;
  // The text is put together in a local buffer, so the configuration calls run outside the spin
  // lock and a reader that takes the lock never sees the name without its host suffix. With the
  // option on, "Scanner" on host1 becomes "Scanner - host1".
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

// The PIN stays text, so leading zeros survive: "0042" is not turned into 42.
EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsSecuritypin(OsXmlCallback* a_p) {
  if (OsUsbHttpState* p = StateOf(a_p)) COsString::SStrCpy(p->szSecurityPin, sizeof(p->szSecurityPin), ContentOf(a_p));
  return OS_STS_SUCCESS;
}

// Zeroes the fields first, so a button that lacks an element does not inherit the value of the
// button before it.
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
  // The number is used as the table index, so it must stay below kOsUsbHttpButtons as well as
  // within u32MaxButtons. A rejected button is dropped together with its picture.
  if (!u32 || u32 > p->u32MaxButtons || u32 >= kOsUsbHttpButtons) {
    ClearButton(pcurrent, true);
    return OS_STS_SUCCESS;
  }
  OsUsbHttpButton* pentry = &p->aosusbhttpbutton[u32];
  // When two buttons carry the same number the later one wins; the earlier picture must be freed
  // before the copy overwrites its pointer.
  OSMEMFREE(pentry->szImage);
  *pentry = *pcurrent;
  // After the copy both structs point to the same picture. Clearing this one leaves the table as
  // sole owner; otherwise ExitOcpbuttons would free a picture the table still uses.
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
    // Text that does not start with a number leaves pszEnd at sz and gives 0. Where unsigned long
    // has 64 bits, the range test keeps 4294967297 from being narrowed to button 1.
    p->osusbhttpbuttonCurrent.u32Number = (pszEnd && pszEnd != sz && ul <= 0xFFFFFFFFul) ? (uint32_t)ul : 0;
  }
  return OS_STS_SUCCESS;
}

// Stored as read; the percent-encoding happens only in AppendButton.
EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsButtonText(OsXmlCallback* a_p) {
  if (OsUsbHttpState* p = StateOf(a_p))
    COsString::SStrCpy(p->osusbhttpbuttonCurrent.szText, sizeof(p->osusbhttpbuttonCurrent.szText), ContentOf(a_p));
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsButtonPapersource(OsXmlCallback* a_p) {
  OsUsbHttpState* p = StateOf(a_p);
  if (!p) return OS_STS_SUCCESS;
  const char* szStored = MapWord(s_awordmappingPaper, ContentOf(a_p));
  // Empty content lands here too, as does "Flatbed", because only "adf" is matched in any case. A
  // button without the element keeps an empty paper source instead.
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
  // A second filename element in the same button replaces the first picture, which has to be
  // released first. An empty element returns above and leaves the earlier picture in place.
  OSMEMFREE(p->osusbhttpbuttonCurrent.szImage);
  p->osusbhttpbuttonCurrent.szImage = OsUsbHttpPictureBase64(ContentOf(a_p), false, false);
  return OS_STS_SUCCESS;
}

EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsButtonOcpgraphiclocation(OsXmlCallback* a_p) {
  OsUsbHttpState* p = StateOf(a_p);
  if (!p) return OS_STS_SUCCESS;
  const char* szStored = MapWord(s_awordmappingLocation, ContentOf(a_p));
  // Only "leftoftext" is matched in any case, so "TopOfText" ends up as "Left" as well.
  if (!szStored) {
    OSLOG(OS_LOG_ERROR, "unrecognized ocpgraphiclocation...<%s>..using leftoftext", ContentOf(a_p));
    szStored = "Left";
  }
  COsString::SStrCpy(p->osusbhttpbuttonCurrent.szGraphicLocation,
                     sizeof(p->osusbhttpbuttonCurrent.szGraphicLocation), szStored);
  return OS_STS_SUCCESS;
}

// The program is not checked here: IsSent looks for it when the JSON is built, so a button whose
// program is missing stays in the table but is not sent.
EOSSTS COsUsbHttp::COsUsbHttp_ExitOcpbuttonsButtonProgram(OsXmlCallback* a_p) {
  if (OsUsbHttpState* p = StateOf(a_p))
    COsString::SStrCpy(p->osusbhttpbuttonCurrent.szProgram, sizeof(p->osusbhttpbuttonCurrent.szProgram),
                       ContentOf(a_p));
  return OS_STS_SUCCESS;
}
