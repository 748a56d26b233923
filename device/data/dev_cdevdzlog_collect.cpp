// dev_cdevdzlog_collect.cpp: step 1 of a diagnostic-log package: the
// comment, and the system reports that six generated shell scripts write
// into the work folder. Values reach the scripts through their environment,
// never through the script text.
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "db_cdatabase.h"
#include "db_devicesimulation.h"
#include "dev_cdevdzlog_state.h"
#include "dev_cfgkeys.h"
#include "dev_datadebug.h"
#include "os_coscfg.h"
#include "os_coscfg_keys.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosstring.h"
#include "os_costhread.h"
#include "os_coszip.h"
#include "os_filereplace.h"

namespace {

constexpr uint32_t kScriptItems = 8;
constexpr int kScriptTick = 250;
constexpr size_t kScriptBuffer = 65536;

// The four lines that print one command with its banner.
std::string Section(const char* a_szCommand) {
  const std::string strBar(85, '=');
  return std::string("echo -e \"\\n") + strBar + "\"\n" + "echo " + a_szCommand + "\n" + "echo -e \"" + strBar +
         "\\n\"\n" + a_szCommand + "\n";
}

std::string Sections(std::initializer_list<const char*> a_list) {
  std::string str;
  for (const char* sz : a_list) str += Section(sz);
  return str;
}

std::string TarLine(const char* a_szSource) {
  return std::string("tar cf - ") + a_szSource + " | tar xf - -C ${QVM_LOG_FILES}\n";
}

struct Script {
  const char* szName;
  std::string (*pfnBody)();
};

const Script s_ascript[] = {
    {"file.txt",
     [] {
       return Sections({"ls -la -R /usr/local/lib", "ls -la /opt", "ls -la -R /opt/${QVM_COMPANYNAMESHORT}",
                        "ls -la /var", "ls -la -R /var/${QVM_COMPANYNAMESHORT}", "ls -la -R /etc/sane.d",
                        "ls -la /etc/udev/rules.d", "ls -la -R /usr/lib/sane", "ls -la -R /usr/local/etc",
                        "ls -la -R /usr/local/bin", "which scanimage",
                        "ls -la -R /opt/${QVM_COMPANYNAMESHORT}_accessories"});
     }},
    {"user.txt", [] { return std::string("whoami\necho ${USER}\nlogname\nid -nu\nid -u\nid\ncat /etc/group\n"); }},
    {"env.txt", [] { return std::string("set\n"); }},
    {"process.txt", [] { return Sections({"ps aux", "ps axms", "vmstat -D", "top -n 1 -b"}); }},
    {"pc.txt",
     [] {
       return Sections({"uname -a", "lsb_release -a", "ls -la /etc/*_version", "cat /etc/*_version",
                        "ls -la /etc/*-release", "cat /etc/*-release", "cat /proc/cpuinfo", "cat /proc/meminfo",
                        "dmesg", "lspci", "dpkg -l"});
     }},
    {"tarfiles.txt",
     [] {
       return std::string("mkdir -p ${QVM_LOG_FILES}\ncd /\n") + TarLine("etc/sane.d/qvm_*.conf") +
              TarLine("etc/udev/rules.d/55-zunardi.rules") + TarLine("opt/${QVM_COMPANYNAMESHORT}/qvm_*/install/*") +
              TarLine("tmp/qvm_*/install.log") + TarLine("${TMPDIR}/qvm_*/install.log");
     }},
};

// Every "@@@TIMEOUTSECONDS@@@" of the script replaced by the key's value.
void FillInTimeout(std::string* a_pstr, const char* a_szSeconds) {
  static const char s_szMark[] = "@@@TIMEOUTSECONDS@@@";
  for (size_t sizet = a_pstr->find(s_szMark); sizet != std::string::npos;
       sizet = a_pstr->find(s_szMark, sizet + strlen(a_szSeconds)))
    a_pstr->replace(sizet, sizeof(s_szMark) - 1, a_szSeconds);
}

int TimeoutSeconds() {
  const char* sz = g_poscfg ? g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_FORCEDZLOGTIMEOUTSECONDS) : nullptr;
  const int i = sz && sz[0] ? atoi(sz) : 90;
  return i > 0 ? i : 90;
}

// env.txt without the values of secrets.
void MaskEnvFile(const char* a_szPath) {
  char* sz = nullptr;
  size_t sizetRead = 0;
  if (COsFile::ReadFile(a_szPath, &sz, true, 0, &sizetRead, -1) != OS_STS_SUCCESS || !sz) return;
  const std::string strMasked = devdzlog::MaskEnvironment(sz, sizetRead);
  if (OsFileWriteReplace(a_szPath, strMasked.data(), strMasked.size()) != OS_STS_SUCCESS) {
    // A listing that could not be masked does not stay.
    OSLOG(OS_LOG_ERROR, "Unable to mask (%s)", a_szPath);
    COsFile::Delete(a_szPath, OS_FILETYPE_FILE, 0, false);
  }
  OSMEMFREE(sz);
}

// Runs one script (SaveLogProcessCollectViaBatch): OS_STS_SUCCESS,
// OS_STS_FAIL, OS_STS_CANCEL; always counts its kScriptItems items.
EOSSTS RunScript(DevDzlogState* a_p, COsThread* a_posthread, const Script& a_script) {
  const DevDzlogRun& run = a_p->run;
  std::string strOut = std::string(run.szWork) + "/" + a_script.szName;
  std::string strScript = strOut + ".sh";
  uint32_t u32Counted = 0;
  auto finish = [&](EOSSTS a_eossts) {
    COsFile::Delete(strScript.c_str(), OS_FILETYPE_FILE, 0, false);
    const EOSSTS eosstsCount = devdzlog::ItemCompleted(a_p, kScriptItems - u32Counted, kScriptItems - u32Counted);
    return eosstsCount == OS_STS_CANCEL ? OS_STS_CANCEL : a_eossts;
  };
  for (const std::string* pstr : {&strOut, &strScript}) {
    if (COsFile::Delete(pstr->c_str(), OS_FILETYPE_FILE, 0, false) != OS_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Unable to delete (%s)", pstr->c_str());
      return finish(OS_STS_FAIL);
    }
  }
  std::string str = "#!/bin/bash\nexec >\"${QVM_DZLOG_OUTPUT}\" 2>&1\n" + a_script.pfnBody();
  if (str.size() >= kScriptBuffer) return finish(OS_STS_FAIL);
  FillInTimeout(&str, std::to_string(TimeoutSeconds()).c_str());
  if (COsFile::WriteFile(strScript.c_str(), str.c_str(), false, true, -1, str.size(), false) != OS_STS_SUCCESS ||
      chmod(strScript.c_str(), 0700) != 0)
    return finish(OS_STS_FAIL);
  char szCompany[128];
  devdzlog::CompanyShort(szCompany, sizeof(szCompany));
  const std::string strCompany = std::string("QVM_COMPANYNAMESHORT=") + szCompany;
  const std::string strFiles = std::string("QVM_LOG_FILES=") + run.szWork + "/files";
  const std::string strOutput = "QVM_DZLOG_OUTPUT=" + strOut;
  if (a_posthread->Spawn(0, "/usr/bin/env", "/usr/bin/env", strCompany.c_str(), strFiles.c_str(), strOutput.c_str(),
                         strScript.c_str(), nullptr) != OS_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "Unable to run (%s)", strScript.c_str());
    return finish(OS_STS_FAIL);
  }
  // A script that hangs is stopped after the key's time.
  const int iTicksMax = TimeoutSeconds() * (1000 / kScriptTick);
  EOSSTS eossts = OS_STS_SUCCESS;
  for (int iTick = 0; a_posthread->SpawnWait(kScriptTick) == OS_STS_TIMEOUT; iTick++) {
    if (u32Counted < kScriptItems) {
      devdzlog::ItemCompleted(a_p, 1, 1);
      u32Counted++;
    }
    if (devdzlog::CancelRequested(a_p)) {
      a_posthread->SpawnStop(1000);
      finish(OS_STS_CANCEL);
      return OS_STS_CANCEL;
    }
    if (iTick >= iTicksMax) {
      OSLOG(OS_LOG_ERROR, "Script time-out (%s)", strScript.c_str());
      a_posthread->SpawnStop(1000);
      eossts = OS_STS_FAIL;
      break;
    }
  }
  if (!strcmp(a_script.szName, "env.txt")) MaskEnvFile(strOut.c_str());
  return finish(devdzlog::CancelRequested(a_p) ? OS_STS_CANCEL : eossts);
}

// The comment: a simulation mark first when the scanner is simulated.
EOSSTS WriteComment(DevDzlogState* a_p) {
  char szComment[1200] = "";
  CDatabase* pdatabase = a_p->pdatabase;
  const DbDeviceSimulation* psimulation = pdatabase ? pdatabase->GetDeviceSimulation(false) : nullptr;
  if (psimulation && (!strcasecmp(psimulation->szSimulation, "true") || !strcasecmp(psimulation->szSimulation, "once")))
    COsString::SStrCpy(szComment, sizeof(szComment), "***SIMULATION***\r\n");
  COsString::SStrCat(szComment, sizeof(szComment), a_p->run.szText);
  const std::string strLog = std::string(a_p->run.szWork) + "/text.log";
  if (COsFile::WriteFile(strLog.c_str(), szComment, false, true, -1, strlen(szComment), false) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "Unable to write (%s)", strLog.c_str());
  COsZip::SetComment(szComment);
  return devdzlog::ItemCompleted(a_p, 1, 1);
}

// The RODA front end's debug file (when its setscan.ini turns logging on),
// copied over an old copy; without a file, or when the old copy stays, there
// is none. A failed copy is logged and the collection goes on.
EOSSTS CopyRodaDebug(DevDzlogState* a_p) {
  const std::string strCopy = std::string(a_p->run.szWork) + "/roda_dbg_copy.log";
  char szLog[1024] = "";
  if (COsFile::Delete(strCopy.c_str(), OS_FILETYPE_FILE, 0, false) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "Unable to delete (%s)", strCopy.c_str());
  else if (DevDataSetScanIniLogFile(szLog, sizeof(szLog)) == 0 && COsFile::Exists(szLog) &&
           COsFile::Copy(szLog, strCopy.c_str()) != OS_STS_SUCCESS)
    OSLOG(OS_LOG_ERROR, "Unable to copy setscan.ini <%s> <%s>", szLog, strCopy.c_str());
  return devdzlog::ItemCompleted(a_p, 1, 1);
}

}  // namespace

namespace devdzlog {

EOSSTS Collect(DevDzlogState* a_p, bool a_blCounting) {
  if (!a_p->run.szWork[0]) {
    OSLOG(OS_LOG_DEBUG, "no place to put collected files");
    return OS_STS_SUCCESS;
  }
  COsZip::SetComment("");
  if (a_blCounting) {
    if (CancelRequested(a_p)) return OS_STS_CANCEL;
    COsSync::SpinLock(&a_p->lLock);
    a_p->run.u32ItemCountTotal = 2 + kScriptItems * (uint32_t)(sizeof(s_ascript) / sizeof(s_ascript[0]));
    a_p->run.u64ItemSizeTotal = a_p->run.u32ItemCountTotal;
    COsSync::SpinUnlock(&a_p->lLock);
    return OS_STS_SUCCESS;
  }
  COsThread* posthread = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsThread);
  if (!posthread) return OS_STS_FAIL;
  EOSSTS eossts = WriteComment(a_p);
  if (eossts == OS_STS_SUCCESS) eossts = CopyRodaDebug(a_p);
  for (const Script& script : s_ascript) {
    if (eossts == OS_STS_CANCEL) break;
    eossts = RunScript(a_p, posthread, script);
  }
  OSMEMDELETE(posthread);
  if (eossts == OS_STS_CANCEL || CancelRequested(a_p)) return OS_STS_CANCEL;
  Pause(a_p);
  return eossts;
}

std::string MaskEnvironment(const char* a_szText, size_t a_sizetLength) {
  static const char* const s_aszSecret[] = {"PASS", "SECRET", "TOKEN", "KEY", "CREDENTIAL"};
  std::string strOut;
  strOut.reserve(a_sizetLength);
  size_t sizetLine = 0;
  while (sizetLine < a_sizetLength) {
    const char* pcEnd = (const char*)memchr(a_szText + sizetLine, '\n', a_sizetLength - sizetLine);
    const size_t sizetEnd = pcEnd ? (size_t)(pcEnd - a_szText) : a_sizetLength;
    std::string strLine(a_szText + sizetLine, sizetEnd - sizetLine);
    const size_t sizetEq = strLine.find('=');
    bool blName = sizetEq != std::string::npos && sizetEq > 0;
    for (size_t i = 0; blName && i < sizetEq; i++)
      blName = isalnum((unsigned char)strLine[i]) || strLine[i] == '_';
    if (blName) {
      std::string strName = strLine.substr(0, sizetEq);
      for (char& c : strName) c = (char)toupper((unsigned char)c);
      const std::string strValue = strLine.substr(sizetEq + 1);
      bool blMask = false;
      for (const char* sz : s_aszSecret) blMask = blMask || strName.find(sz) != std::string::npos;
      // A proxy given as scheme://user:password@host.
      const size_t sizetScheme = strValue.find("://");
      if (!blMask && strName.find("PROXY") != std::string::npos && sizetScheme != std::string::npos) {
        const size_t sizetSlash = strValue.find('/', sizetScheme + 3);
        const std::string strAuthority = strValue.substr(
            sizetScheme + 3, sizetSlash == std::string::npos ? std::string::npos : sizetSlash - sizetScheme - 3);
        const size_t sizetAt = strAuthority.rfind('@');
        blMask = sizetAt != std::string::npos && strAuthority.find(':') < sizetAt;
      }
      if (blMask) strLine = strLine.substr(0, sizetEq + 1) + "***";
    }
    strOut += strLine;
    if (pcEnd) strOut += '\n';
    sizetLine = sizetEnd + 1;
  }
  return strOut;
}

}  // namespace devdzlog
