// driverdll.cpp: loading the driver library, sending tasks and reading the
// replies through the reply template.
#include "driverdll.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "driverdll_impl.h"
#include "os_copycut.h"
#include "os_coslog.h"
#include "os_cosmem.h"

namespace {

// Loads a driver library, sends it task texts through its entry point and turns its XML replies
// into fields of one reply structure. Open loads the library and binds the reply template;
// DriverEntry sends one task and returns the reply text; Process dispatches that text, so that an
// element named in the template reaches its forwarder, which calls Handle with a row of the
// handler table. The reply, the task counter and the dispatcher live in the implementation object
// and survive Close. For each task DriverEntry comes before Process, because it presets the status
// to failure.
constexpr unsigned long kFirstTaskId = 268435456ul;
constexpr unsigned int kTaskBuffer = 65536;

// The reply of a driver that threw.
const char s_szCrashReply[] =
    "<task bytes='00000000000000000000' id='00000000000000000001' reply='00000000000000000000'>\n"
    "\t<reportstatus>\n\t\t<status>fail</status>\n\t</reportstatus>\n</task>";

// The elements of the replies the program reads; every handler is a method
// of CDriverDll bound by name.
const char s_szReplyTemplate[] =
    "<task>\n"
    "\t<reportstatus>\n"
    "\t\t<status enter='this.EnterReportstatusStatus'></status>\n"
    "\t</reportstatus>\n"
    "\t<reportversionuser>\n"
    "\t\t<versiondriver enter='this.EnterReportversionuserVersiondriver'></versiondriver>\n"
    "\t\t<versiondriversimple enter='this.EnterReportversionuserVersiondriversimple'></versiondriversimple>\n"
    "\t</reportversionuser>\n"
    "\t<reportdatafile>\n"
    "\t\t<id enter='this.EnterReportdatafileId'></id>\n"
    "\t\t<filename enter='this.EnterReportdatafileFilename'></filename>\n"
    "\t\t<datasize enter='this.EnterReportdatafileDatasize'></datasize>\n"
    "\t</reportdatafile>\n"
    "\t<reportstring enter='this.EnterReportstring'>\n"
    "\t\t<id enter='this.EnterReportstringId'></id>\n"
    "\t\t<valuecurrent enter='this.EnterReportstringValueCurrent'></valuecurrent>\n"
    "\t</reportstring>\n"
    "\t<supported>\n"
    "\t\t<id enter='this.EnterSupportedId'></id>\n"
    "\t</supported>\n"
    "\t<reportdzlogprogress enter='this.EnterReportdzlogprogress'>\n"
    "\t\t<proressstatus enter='this.EnterReportdzlogprogressProressstatus'></proressstatus>\n"
    "\t\t<proressstep enter='this.EnterReportdzlogprogressProressstep'></proressstep>\n"
    "\t\t<proressstepstotal enter='this.EnterReportdzlogprogressProressstepstotal'></proressstepstotal>\n"
    "\t\t<progressstepssofar enter='this.EnterReportdzlogprogressProgressstepssofar'></progressstepssofar>\n"
    "\t\t<progressitemcounttotal enter='this.EnterReportdzlogprogressProgressitemcounttotal'>"
    "</progressitemcounttotal>\n"
    "\t\t<progressitemcountsofar enter='this.EnterReportdzlogprogressProgressitemcountsofar'>"
    "</progressitemcountsofar>\n"
    "\t\t<progressitemsizetotal enter='this.EnterReportdzlogprogressProgressitemsizetotal'></progressitemsizetotal>\n"
    "\t\t<progressitemsizesofar enter='this.EnterReportdzlogprogressProgressitemsizesofar'></progressitemsizesofar>\n"
    "\t\t<filename enter='this.EnterReportdzlogprogressFilename'></filename>\n"
    "\t</reportdzlogprogress>\n"
    "</task>\n";

// What a handler does with its element's text.
enum EHANDLER {
  HANDLER_STATUS,       // "success" exactly: status 0, else 1
  HANDLER_TEXT,         // copied into the field, cut to its size
  HANDLER_INT,          // atoi into an int field
  HANDLER_COUNTER,      // strtoll into one of the progress counters
  HANDLER_CLEARSTRING,  // a new reportstring: its id forgotten
  HANDLER_SERIAL,       // the value of the reportstring whose id is "serialnumber"
  // A new reportdzlogprogress: its texts and counters are reset, so an element left out of this
  // report doesn't keep the value of the previous one.
  HANDLER_CLEARPROGRESS,
  // The element is bound in the template but its text is dropped.
  HANDLER_NOTHING,
};

// A table row that tells Handle where an element's text goes, as a byte offset, so one function
// can fill fields of different types. The handler kind must suit the field at that offset, because
// Handle casts without a check.
struct Handler {
  EHANDLER ehandler;
  size_t sizetOffset;  // of the field in DriverDllReply
  size_t sizetSize;    // its size (text) or the counter's index
};

// Each macro fills two initializers of a row, the offset and the size. The sizeof operand is not
// evaluated, so the null pointer is never read.
#define DRIVERDLL_FIELD(f) offsetof(DriverDllReply, f), sizeof(((DriverDllReply*)nullptr)->f)
// The offset is that of the whole array and the second value is an element index, not a size.
// Handle uses only the index for counters.
#define DRIVERDLL_COUNTER(i) offsetof(DriverDllReply, au64Progress), (size_t)(i)

// One row per handler, in the order of the header's declarations.
enum EHANDLERINDEX {
  // These values index s_ahandler directly, so a name added or moved here needs the same change in
  // the table. A mismatch still compiles but writes an element's text into another field.
  H_STATUS, H_VERSIONDRIVER, H_VERSIONDRIVERSIMPLE, H_DATAFILEID, H_DATAFILENAME, H_DATASIZE, H_REPORTSTRING,
  H_STRINGID, H_VALUECURRENT, H_SUPPORTEDID, H_DZLOGPROGRESS, H_PROGRESSSTATUS, H_PROGRESSSTEP, H_STEPSTOTAL,
  H_STEPSSOFAR, H_ITEMCOUNTTOTAL, H_ITEMCOUNTSOFAR, H_ITEMSIZETOTAL, H_ITEMSIZESOFAR, H_PROGRESSFILENAME,
};

// The rows follow EHANDLERINDEX: H_DATASIZE is 5, so the sixth row, the int row for iDataSize,
// serves it.
const Handler s_ahandler[] = {
    {HANDLER_STATUS, DRIVERDLL_FIELD(szStatus)},
    {HANDLER_TEXT, DRIVERDLL_FIELD(szVersionDriver)},
    {HANDLER_TEXT, DRIVERDLL_FIELD(szVersionDriverSimple)},
    {HANDLER_TEXT, DRIVERDLL_FIELD(szDataFileId)},
    {HANDLER_TEXT, DRIVERDLL_FIELD(szDataFileName)},
    {HANDLER_INT, DRIVERDLL_FIELD(iDataSize)},
    {HANDLER_CLEARSTRING, DRIVERDLL_FIELD(szStringId)},
    {HANDLER_TEXT, DRIVERDLL_FIELD(szStringId)},
    {HANDLER_SERIAL, DRIVERDLL_FIELD(szSerialNumber)},
    {HANDLER_NOTHING, 0, 0},
    {HANDLER_CLEARPROGRESS, 0, 0},
    {HANDLER_TEXT, DRIVERDLL_FIELD(szProgressStatus)},
    {HANDLER_TEXT, DRIVERDLL_FIELD(szProgressStep)},
    {HANDLER_COUNTER, DRIVERDLL_COUNTER(DRIVERDLL_STEPSTOTAL)},
    {HANDLER_COUNTER, DRIVERDLL_COUNTER(DRIVERDLL_STEPSSOFAR)},
    {HANDLER_COUNTER, DRIVERDLL_COUNTER(DRIVERDLL_ITEMCOUNTTOTAL)},
    {HANDLER_COUNTER, DRIVERDLL_COUNTER(DRIVERDLL_ITEMCOUNTSOFAR)},
    {HANDLER_COUNTER, DRIVERDLL_COUNTER(DRIVERDLL_ITEMSIZETOTAL)},
    {HANDLER_COUNTER, DRIVERDLL_COUNTER(DRIVERDLL_ITEMSIZESOFAR)},
    {HANDLER_TEXT, DRIVERDLL_FIELD(szProgressFileName)},
};
#undef DRIVERDLL_FIELD
#undef DRIVERDLL_COUNTER

// Stores one element's text as its table row says. It returns success whatever the text holds: a
// failed status is passed on through reply.iLastStatus, not through the return value.
EOSSTS Handle(OsXmlCallback* a_p, EHANDLERINDEX a_eindex) {
  // The object is the CDriverDllImpl that ReadyDispatcher registered as "this", not the
  // CDriverDll; the cast depends on that registration.
  CDriverDllImpl* pimpl = (CDriverDllImpl*)a_p->pvObject;
  DriverDllReply& reply = pimpl->reply;
  const Handler& handler = s_ahandler[a_eindex];
  char* pcField = (char*)&reply + handler.sizetOffset;
  // A null content is read as an empty text, so a text field becomes empty, a number becomes 0 and
  // a status counts as failed.
  const char* szContent = a_p->szContent ? a_p->szContent : "";
  switch (handler.ehandler) {
    case HANDLER_STATUS:
      OsCopyCut(reply.szStatus, sizeof(reply.szStatus), szContent);
      // The full text is compared, not the copy that may have been cut. The match is exact:
      // "Success" or an empty text gives 1.
      if (!strcmp(szContent, "success")) {
        reply.iLastStatus = 0;
      } else {
        OSLOG(OS_LOG_ERROR, "Failed status %s", szContent);
        reply.iLastStatus = 1;
      }
      break;
    case HANDLER_TEXT:
      OsCopyCut(pcField, handler.sizetSize, szContent);
      break;
    case HANDLER_INT:
      *(int*)pcField = atoi(szContent);
      break;
    case HANDLER_COUNTER:
      // Here sizetSize is the counter's index. Text that doesn't start with a number gives 0.
      reply.au64Progress[handler.sizetSize] = (uint64_t)strtoll(szContent, nullptr, 10);
      break;
    case HANDLER_CLEARSTRING:
      // Forgetting the id keeps a reportstring without one from being taken for the serial number
      // because of the string before it.
      reply.szStringId[0] = '\0';
      break;
    case HANDLER_SERIAL:
      // This works only if the id element comes before the value in the reply. With id
      // "serialnumber" and value "A12", "A12" is stored; a value under another id leaves the
      // stored serial number as it was.
      if (!strcmp(reply.szStringId, "serialnumber")) OsCopyCut(pcField, handler.sizetSize, szContent);
      break;
    case HANDLER_CLEARPROGRESS:
      reply.szProgressStatus[0] = reply.szProgressStep[0] = reply.szProgressFileName[0] = '\0';
      memset(reply.au64Progress, 0, sizeof(reply.au64Progress));
      break;
    case HANDLER_NOTHING:
      break;
  }
  return OS_STS_SUCCESS;
}

}  // namespace

// Starts with an empty reply and no export path or progress line. The reply is cleared bytewise
// and its fields are reached by offset, so DriverDllReply must stay plain data.
CDriverDllImpl::CDriverDllImpl() : osxmltask("", kTaskBuffer) {
  memset(&reply, 0, sizeof(reply));
  szExportPath[0] = szProgressLine[0] = '\0';
  // The last byte is kept for the terminator, so the blank line is one space shorter than its
  // array.
  memset(szBlankLine, ' ', sizeof(szBlankLine) - 1);
  szBlankLine[sizeof(szBlankLine) - 1] = '\0';
  // DriverEntry increments before use, so the first task gets 268435456 and the second 268435457.
  u64TaskCounter = kFirstTaskId - 1;
}

CDriverDllImpl::~CDriverDllImpl() = default;

// The allocation may yield null, which is why the other methods test m_pimpl before they use it.
CDriverDll::CDriverDll() : m_pimpl(OSMEMNEW(CDriverDllImpl)) {}

// Close must run first, since it reaches the library through m_pimpl.
CDriverDll::~CDriverDll() {
  Close();
  OSMEMDELETE(m_pimpl);
}

// Unloads the library and may be called repeatedly or with nothing open. The dispatcher, the last
// reply and the task counter are kept, so ids go on rising after another Open.
void CDriverDll::Close() {
  if (!m_pimpl) return;
  if (m_pimpl->posfile) {
    // The library is released through the COsFile before that object is deleted.
    m_pimpl->posfile->SharedLibraryFree();
    OSMEMDELETE(m_pimpl->posfile);
    m_pimpl->posfile = nullptr;
  }
  // The pointer leads into the unloaded library; once it is null, DriverEntry answers with the
  // crash reply instead of calling it.
  m_pimpl->pfnDriverEntry = nullptr;
}

// Replaces a library that is already open. Each step runs only if the one before succeeded, and a
// failure at any step ends in Close, so the object is either fully open or closed.
bool CDriverDll::Open(const char* a_szPath) {
  if (OSSTATEMISSING(m_pimpl, OS_LOG_ERROR, "m_pimpl is null...")) return false;
  Close();
  CDriverDllImpl& impl = *m_pimpl;
  impl.posfile = OSMEMNEW(COsFile);
  bool blOk = impl.posfile != nullptr;
  if (blOk && impl.posfile->SharedLibraryLoad(a_szPath, OS_FILEOPEN_CREATE, nullptr, 0) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "LoadLibrary <%s> could not find or load DLL file...", a_szPath ? a_szPath : "(null)");
    blOk = false;
  }
  if (blOk) {
    impl.pfnDriverEntry =
        (DriverDllEntry)impl.posfile->SharedLibraryGetProc("DriverEntry", OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE);
    if (!impl.pfnDriverEntry) {
      OSLOG(OS_LOG_ERROR, "Unable to find entry point");
      blOk = false;
    }
  }
  if (blOk) blOk = ReadyDispatcher();
  if (!blOk) Close();
  return blOk;
}

// Registers the state under the name "this", which the template's enter attributes use, and then
// loads the template. Open and Process both call it, so a reply can be processed even without an
// open library.
bool CDriverDll::ReadyDispatcher() {
  CDriverDllImpl& impl = *m_pimpl;
  // Once per object: the template stays bound to this state.
  if (impl.blDispatchReady) return true;
  EOSSTS eossts = impl.osxml.DispatchAddObject("this", "CDriverDll", &impl);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchAddObject failed...<%d>", (int)eossts);
    return false;
  }
  eossts = impl.osxml.DispatchLoad(s_szReplyTemplate);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DispatchLoad failed...<%d>", (int)eossts);
    // The flag is still false, so after this release the next call starts again from the
    // registration.
    impl.osxml.DispatchFree();
    return false;
  }
  impl.blDispatchReady = true;
  return true;
}

// Sends one task and returns the driver's reply uncopied, or the static crash reply when there is
// no entry point, the driver returns null or a C++ exception escapes it. The result is therefore
// never null. The task pointer must not be null.
const char* CDriverDll::DriverEntry(COsXmlTask* a_posxmltask) {
  if (OSSTATEMISSING(m_pimpl, OS_LOG_ERROR, "m_pimpl is null...")) return s_szCrashReply;
  CDriverDllImpl& impl = *m_pimpl;
  // The id is set before the buffer is fetched, so that the text sent carries it.
  a_posxmltask->SetId(++impl.u64TaskCounter);
  const char* szTask = a_posxmltask->GetTaskBuffer();
  if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "<APP2DRV>%s</APP2DRV>", szTask);
  // Failure is assumed until a status element says otherwise: a reply without one makes Process
  // return 1.
  impl.reply.iLastStatus = 1;
  const char* szReply = nullptr;
  errno = 0;
  try {
    szReply = impl.pfnDriverEntry ? impl.pfnDriverEntry(szTask) : nullptr;
  } catch (...) {
    OSLOG(OS_LOG_ERROR, "Driver crashed...");
    szReply = s_szCrashReply;
  }
  // An errno value left by the driver must not be taken by the caller for an error of its own.
  errno = 0;
  if (!szReply) szReply = s_szCrashReply;
  if (OSLOGDEBUG()) OSLOG(OS_LOG_DEBUG, "<DRV2APP>%s</DRV2APP>", szReply);
  return szReply;
}

// Returns 0 when the reply's status is "success", 1 for another status, or the dispatcher's code
// when the reply can't be dispatched. The crash reply holds "fail" and so gives 1.
int CDriverDll::Process(const char* a_szReply) {
  if (OSSTATEMISSING(m_pimpl, OS_LOG_ERROR, "m_pimpl is null...")) return OS_STS_FAIL;
  CDriverDllImpl& impl = *m_pimpl;
  if (!ReadyDispatcher()) return impl.reply.iLastStatus = OS_STS_FAIL;
  // Only the status text is cleared. Other fields, such as the version and the serial number, keep
  // their values until a reply replaces them.
  impl.reply.szStatus[0] = '\0';
  const EOSSTS eossts = impl.osxml.DocumentLoadAndDispatch(a_szReply, nullptr);
  if (eossts != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "DocumentLoadAndDispatch failed...<%d>", (int)eossts);
    // This overrides a status that a handler may have set before the dispatch failed.
    impl.reply.iLastStatus = (int)eossts;
  }
  return impl.reply.iLastStatus;
}

// The pointer leads into the reply state, so a later Process can change the text behind it.
const char* CDriverDll::GetSerialNumberText() const { return m_pimpl ? m_pimpl->reply.szSerialNumber : ""; }

const char* CDriverDll::GetStatusText() const { return m_pimpl ? m_pimpl->reply.szStatus : ""; }

// The forwarders the template binds.
#define DRIVERDLL_FORWARDER(name, index) \
  EOSSTS CDriverDll::CDriverDll_##name(OsXmlCallback* a_p) { return Handle(a_p, index); }
// The name ties a forwarder to its enter attribute in the template and the index ties it to its
// table row. A new element needs a template entry, an index, a row and a forwarder, together with
// its declaration in the class.
DRIVERDLL_FORWARDER(EnterReportstatusStatus, H_STATUS)
DRIVERDLL_FORWARDER(EnterReportversionuserVersiondriver, H_VERSIONDRIVER)
DRIVERDLL_FORWARDER(EnterReportversionuserVersiondriversimple, H_VERSIONDRIVERSIMPLE)
DRIVERDLL_FORWARDER(EnterReportdatafileId, H_DATAFILEID)
DRIVERDLL_FORWARDER(EnterReportdatafileFilename, H_DATAFILENAME)
DRIVERDLL_FORWARDER(EnterReportdatafileDatasize, H_DATASIZE)
DRIVERDLL_FORWARDER(EnterReportstring, H_REPORTSTRING)
DRIVERDLL_FORWARDER(EnterReportstringId, H_STRINGID)
DRIVERDLL_FORWARDER(EnterReportstringValueCurrent, H_VALUECURRENT)
DRIVERDLL_FORWARDER(EnterSupportedId, H_SUPPORTEDID)
DRIVERDLL_FORWARDER(EnterReportdzlogprogress, H_DZLOGPROGRESS)
DRIVERDLL_FORWARDER(EnterReportdzlogprogressProressstatus, H_PROGRESSSTATUS)
DRIVERDLL_FORWARDER(EnterReportdzlogprogressProressstep, H_PROGRESSSTEP)
DRIVERDLL_FORWARDER(EnterReportdzlogprogressProressstepstotal, H_STEPSTOTAL)
DRIVERDLL_FORWARDER(EnterReportdzlogprogressProgressstepssofar, H_STEPSSOFAR)
DRIVERDLL_FORWARDER(EnterReportdzlogprogressProgressitemcounttotal, H_ITEMCOUNTTOTAL)
DRIVERDLL_FORWARDER(EnterReportdzlogprogressProgressitemcountsofar, H_ITEMCOUNTSOFAR)
DRIVERDLL_FORWARDER(EnterReportdzlogprogressProgressitemsizetotal, H_ITEMSIZETOTAL)
DRIVERDLL_FORWARDER(EnterReportdzlogprogressProgressitemsizesofar, H_ITEMSIZESOFAR)
DRIVERDLL_FORWARDER(EnterReportdzlogprogressFilename, H_PROGRESSFILENAME)
#undef DRIVERDLL_FORWARDER
