// drv_cdrvguiimpl_cmds.cpp: helpers the UI program's command handlers share
// (see private/drv_cdrvguiimpl_cmds.h).
#include "private/drv_cdrvguiimpl_cmds.h"

#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "os_coscfg.h"
#include "private/drv_guireplytext.h"

namespace {

// The dropout colour's place in the custom colour-dropout record.
constexpr size_t DRV_ECDOCUSTOM_COLOROFFSET = 40;
// Bound handed to the copy into the record: the colour may take bytes 40 to 551 and nothing past
// them.
constexpr size_t DRV_ECDOCUSTOM_COLORSIZE = 512;

// Stops at the first of the three characters. The text must not be null; DrvGuiCatText tests for
// that before it calls.
bool HasMarkup(const char* a_sz) {
  for (const char* p = a_sz; *p; p++)
    if (*p == '<' || *p == '>' || *p == '&') return true;
  return false;
}

}  // namespace

// A new writer is set over the shared reply buffer at each call, so the buffer's own content is
// the one thing carried from call to call. Callers hold the reply lock while they build a task
// this way.
void DrvGuiCat(CDrvGuiImplState* a_p, const char* a_szText) {
  DrvGuiText(a_p->szDispatcherReply, sizeof(a_p->szDispatcherReply)).Cat(a_szText);
}

// The parser of the UI program decodes no entities: outside text with
// markup goes in a CDATA section, which it reads back unchanged.
void DrvGuiCatText(CDrvGuiImplState* a_p, const char* a_szText) {
  // The null test has to come first, since HasMarkup reads through the pointer.
  if (!a_szText || !HasMarkup(a_szText))
    DrvGuiCat(a_p, a_szText);
  else
    DrvGuiCatCdata(a_p, a_szText);
}

// Uses the CDATA form whether or not the text has markup. Null gives an empty section, so the
// element around it stays well formed.
void DrvGuiCatCdata(CDrvGuiImplState* a_p, const char* a_szText) {
  DrvGuiText text(a_p->szDispatcherReply, sizeof(a_p->szDispatcherReply));
  text.Cat("<![CDATA[");
  text.Cdata(a_szText ? a_szText : "");
  text.Cat("]]>");
}

// The open and close strings are written as they stand and must be markup already; the check for
// markup covers a_szText alone.
void DrvGuiCatElement(CDrvGuiImplState* a_p, const char* a_szOpen, const char* a_szText, const char* a_szClose) {
  DrvGuiCat(a_p, a_szOpen);
  DrvGuiCatText(a_p, a_szText);
  DrvGuiCat(a_p, a_szClose);
}

// Reads the current node's content into a fixed field and still answers true when the content had
// to be cut. On false the field holds an empty string, except for a size of zero or less, where it
// isn't touched.
bool DrvGuiContentCut(COsXml* a_posxml, char* a_szOut, int a_iSize) {
  if (a_iSize <= 0) return false;
  a_szOut[0] = 0;
  if (!a_posxml) return false;
  const EOSSTS eossts = a_posxml->NodeGetContent(a_szOut, a_iSize, false);
  if (eossts == OS_STS_SUCCESS) return true;
  // Drops whatever the failed read may have left, so the failure returns below hand back an empty
  // field.
  a_szOut[0] = 0;
  if (eossts != OS_STS_NOMEMORY) return false;
  // Longer than the field: cut to the field, as the field's size says.
  int iOffset = 0, iSize = 0;
  if (a_posxml->NodeGetContentLocation(&iOffset, &iSize) != OS_STS_SUCCESS || iSize < 0) return false;
  // The whole content is read into a temporary buffer first, with one byte more for the
  // terminator. A field of 64 bytes then keeps the first 63 bytes and a zero.
  char* sz = static_cast<char*>(malloc((size_t)iSize + 1));
  if (!sz) return false;
  const bool blRead = a_posxml->NodeGetContent(sz, iSize + 1, false) == OS_STS_SUCCESS;
  if (blRead) {
    memcpy(a_szOut, sz, (size_t)a_iSize - 1);
    a_szOut[a_iSize - 1] = 0;
  }
  free(sz);
  return blRead;
}

// Packs the arguments into a zeroed record, so fields not named here reach Action as zero. The
// text is passed as a pointer, without a copy, so it must stay valid for the whole call.
int DrvGuiAction(CDrvGuiImpl* a_pdrvguiimpl, EDRVGUIACTION a_edrvguiaction, int32_t a_i32Value, uint64_t a_u64Slot,
                 const char* a_szText, int32_t a_i32Buttons, void* a_pvInfoButton) {
  CDrvGuiBase drvguibase = {};
  drvguibase.edrvguiaction = a_edrvguiaction;
  drvguibase.i32Value = a_i32Value;
  drvguibase.u64Slot = a_u64Slot;
  drvguibase.pvText = const_cast<char*>(a_szText);
  drvguibase.i32Buttons = a_i32Buttons;
  drvguibase.pvInfoButton = a_pvInfoButton;
  return a_pdrvguiimpl->Action(a_edrvguiaction, &drvguibase);
}

// The default stands in for a missing database, a null label and an empty one. The result can be
// a_szDefault itself, so it lives no longer than what the caller passed.
const char* DrvGuiLabel(CDrvGuiImplState* a_p, const char* a_szKey, const char* a_szDefault) {
  const char* sz = a_p->pdatabase ? a_p->pdatabase->LabelGet(a_szKey, a_szDefault, -1) : nullptr;
  return sz && sz[0] ? sz : a_szDefault;
}

// A missing configuration or entry gives "", so callers can use the result as a string without a
// null test.
const char* DrvGuiCfg(unsigned a_uSection, unsigned a_uTag) {
  const char* sz = g_poscfg ? g_poscfg->Get(a_uSection, a_uTag) : nullptr;
  return sz ? sz : "";
}

// Writes straight into the record that the database hands out, at byte 40. Without a database or a
// record nothing happens and the caller isn't told.
void DrvGuiSetEcdoColour(CDatabase* a_pdatabase, const char* a_szColour) {
  char* pEcdo = a_pdatabase ? static_cast<char*>(a_pdatabase->GetEcdoCustomSettings()) : nullptr;
  if (pEcdo) COsString::SStrCpy(pEcdo + DRV_ECDOCUSTOM_COLOROFFSET, DRV_ECDOCUSTOM_COLORSIZE, a_szColour);
}
