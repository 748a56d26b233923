// drv_entry_logcollector.cpp: LogCollector, the local log collector and the
// check of which processes hold the installed files open.
#include <cstring>
#include <mutex>

#include "drv_entry.h"
#include "drv_entry_instance.h"
#include "drv_entryservices.h"
#include "os_cosfile.h"
#include "os_coslogcollector.h"
#include "os_cosstring.h"

namespace {

// Picks the command by plain text search in a fixed order: an open takes a count of the shared
// services, a file check answers with an XML reply, and a close deletes the collector and gives
// the count back. CheckFiles builds its answer piece by piece through Append in one static buffer,
// which the caller reads after the return. LogBegin and LogCollectorTask share s_poslogcollector,
// where null means that there is no collector.
COsLogCollector* s_poslogcollector;
char s_szCollectedReply[65536];

// The list is passed without a length, so the closing null has to stay last.
const char* const s_aszInstalledFiles[] = {
    "/opt/zunar",
    "/usr/local/lib/twain/zunar",
    "/usr/local/lib/libopenusb.so",
    "/usr/local/lib/libtwaindsm.so",
    "/usr/local/lib64/twain/zunar",
    "/usr/local/lib64/libopenusb.so",
    "/usr/local/lib64/libtwaindsm.so",
    nullptr,
};

// Appends to the reply; false when it does not fit (the reply keeps what
// fitted before).
bool Append(const char* a_szText) {
  // Needs a terminated text in the buffer, which CheckFiles provides by emptying it first.
  const size_t sizetHave = strlen(s_szCollectedReply);
  const size_t sizetAdd = strlen(a_szText);
  if (sizetHave + sizetAdd + 1 > sizeof(s_szCollectedReply)) return false;
  memcpy(s_szCollectedReply + sizetHave, a_szText, sizetAdd + 1);
  return true;
}

const char* CheckFiles() {
  OsFileAndProcess* posfileandprocess = nullptr;
  s_szCollectedReply[0] = '\0';
  if (COsFile::FilesInUse(const_cast<const char**>(s_aszInstalledFiles), &posfileandprocess, true, false) !=
      OS_STS_SUCCESS) {
    // Not knowing is no answer that nothing holds the files.
    OSMEMFREE(posfileandprocess);
    return COsXmlTask::ReportStatusFail();
  }
  static const char kTail[] = "</task>";
  bool blFits = Append("<task bytes='00000000000000000000' id='00000000000000000000' reply='00000000000000000000'>\n") &&
                Append("\t<reportstatus>\n\t\t<status>success</status>\n\t</reportstatus>\n");
  // An empty program name or a process id of 0 ends the array. The first record that does not fit
  // ends the loop too, so later, shorter ones are not tried.
  for (const OsFileAndProcess* p = posfileandprocess; blFits && p && p->szProgram[0] && p->u64ProcessId; p++) {
    char szRecord[2048];
    // The record is measured only after its formatting succeeded. sizeof(kTail) is 8 with the NUL,
    // so records may fill the reply up to 65528 characters and the closing tag still fits in the
    // 65536 bytes.
    blFits = COsString::SStrPrintf(szRecord, sizeof(szRecord),
                                   "\t<inuse>\n\t\t<program><![CDATA[%s]]></program>\n\t\t<pid>%llu</pid>\n\t\t"
                                   "<service>%s</service>\n\t\t<displayname><![CDATA[%s]]></displayname>\n\t</inuse>\n",
                                   p->szProgram, (unsigned long long)p->u64ProcessId, p->u8Service ? "true" : "false",
                                   p->szDisplayName) >= 0 &&
             strlen(s_szCollectedReply) + strlen(szRecord) + sizeof(kTail) <= sizeof(s_szCollectedReply) &&
             Append(szRecord);
  }
  OSMEMFREE(posfileandprocess);
  // Records that do not fit are left out; the task is always closed.
  Append(kTail);
  return s_szCollectedReply;
}

const char* LogBegin() {
  // A repeated begin keeps the present collector. The test relies on OSMEMDELETE leaving the
  // pointer null.
  if (s_poslogcollector) return COsXmlTask::ReportStatusSuccess();
  s_poslogcollector = DrvEntryNewInstance<COsLogCollector>("COsLogCollector", nullptr);
  if (!s_poslogcollector) return COsXmlTask::ReportStatusFail();
  // A collector that does not start (another process serves) is let go.
  if (s_poslogcollector->Start() != OS_STS_SUCCESS) OSMEMDELETE(s_poslogcollector);
  return COsXmlTask::ReportStatusSuccess();
}

const char* LogCollectorTask(const char* a_szTask) {
  if (!a_szTask) return COsXmlTask::ReportStatusFail();
  if (strstr(a_szTask, "<interfaceopen>")) {
    std::lock_guard<std::mutex> lock(DrvOsServicesLock());
    DrvOsServicesLogCollectorOpen();
    return COsXmlTask::ReportStatusSuccess();
  }
  if (strstr(a_szTask, "<checkfiles>")) return CheckFiles();
  if (strstr(a_szTask, "<logbegin>")) return LogBegin();
  if (strstr(a_szTask, "<logend>")) OSMEMDELETE(s_poslogcollector);
  if (!strstr(a_szTask, "<interfaceclose>")) return COsXmlTask::ReportStatusFail();
  // Deleted before the count is given back, because giving back the last count stops the services.
  OSMEMDELETE(s_poslogcollector);
  std::lock_guard<std::mutex> lock(DrvOsServicesLock());
  DrvOsServicesLogCollectorClose();
  return COsXmlTask::ReportStatusSuccess();
}

}  // namespace

extern "C" const char* LogCollector(const char* a_szTask) { return DrvEntryGuarded(LogCollectorTask, a_szTask); }
