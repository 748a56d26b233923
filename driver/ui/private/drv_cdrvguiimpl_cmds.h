// drv_cdrvguiimpl_cmds.h: helpers the UI program's command handlers share:
// text into the reply buffer, a child's content, the bridge's actions with
// a record. Private to driver/ui.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dev_types.h"
#include "private/drv_cdrvguiimpl_state.h"

// Appends a_szText to the reply buffer so that it stays one text node: as it
// is when it holds no markup, else in CDATA sections ("]]>" split). Nothing
// is written past the buffer.
void DrvGuiCatText(CDrvGuiImplState* a_p, const char* a_szText);
// Appends a_szText in CDATA sections ("]]>" split).
void DrvGuiCatCdata(CDrvGuiImplState* a_p, const char* a_szText);
// Appends a_szOpen, a_szText (as DrvGuiCatText) and a_szClose.
void DrvGuiCatElement(CDrvGuiImplState* a_p, const char* a_szOpen, const char* a_szText, const char* a_szClose);
// Appends plain program text.
void DrvGuiCat(CDrvGuiImplState* a_p, const char* a_szText);

// The content of the current element (CDATA unwrapped) into a_szOut, cut to
// the buffer; "" when it cannot be read. False when it could not be read.
bool DrvGuiContentCut(COsXml* a_posxml, char* a_szOut, int a_iSize);

// One of the bridge's actions with a record: the value, the message, the
// text and the answer slot as the action reads them.
int DrvGuiAction(CDrvGuiImpl* a_pdrvguiimpl, EDRVGUIACTION a_edrvguiaction, int32_t a_i32Value, uint64_t a_u64Slot,
                 const char* a_szText, int32_t a_i32Buttons, void* a_pvInfoButton);
// The configuration key's text ("" when there is none).
const char* DrvGuiCfg(unsigned a_uSection, unsigned a_uTag);
// Sets the dropout colour text of the database's custom colour-dropout
// record (cut to its field).
void DrvGuiSetEcdoColour(CDatabase* a_pdatabase, const char* a_szColour);
// The label's text (a_szDefault when the database has none).
const char* DrvGuiLabel(CDrvGuiImplState* a_p, const char* a_szKey, const char* a_szDefault);

// Dialog kinds, messages and buttons of the UI program's dialogs beyond
// those the device layer names.
constexpr int DRV_GUIDLG_CALIBRATE = 1;
constexpr int DRV_GUIDLG_MESSAGE = 4;
constexpr int DRV_GUIDLG_SCANNING = 6;
constexpr int DRV_GUIMSG_CANCELING = 1;
constexpr int DRV_GUIMSG_CALIBRATING = 2;
constexpr int DRV_GUIMSG_OFFLINE = 6;
constexpr int DRV_GUIMSG_INFOBOX = 9;
constexpr int DRV_GUIMSG_SUCCESS = 17;
constexpr int DRV_GUIMSG_EXCLAMATION = 20;
constexpr int DRV_GUIMSG_ERRORBOX = 21;
constexpr int DRV_GUIBUTTONS_OKCANCEL = 3;
constexpr int DRV_GUIBUTTONS_YESNO = 4;
// Answers of a message box.
constexpr int DRV_GUIANSWER_YES = 1;
constexpr int DRV_GUIANSWER_NO = 4;

// One preview request while it runs.
struct CDrvGuiImpl::PreviewRun {
  long long llId;
  bool blReported;         // an image went to the UI (its scan stays open)
  bool blAnswered;         // the request has had its one reply
  bool blRescan;           // the next scan begin is a flatbed rescan
  bool blKeepPreviewMode;  // the request asked for no image acquisition
  EDEVSTS edevstsLast;
};
