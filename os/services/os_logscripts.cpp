// os_logscripts.cpp: the table of the package's system-report scripts and
// the masking of the environment listing.
#include "os_logscripts.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>

#include <unistd.h>

#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_fs.h"
#include "os_logfolder.h"

namespace {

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

const OsLogScript s_aoslogscript[] = {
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
    // The installation files themselves are copied by the program
    // (OsCollectCopyInstallFilesAt), which follows no link: this lists them.
    {"tarfiles.txt", [] { return std::string("ls -la -R \"${QVM_LOG_FILES}\"\n"); }},
};

}  // namespace

const OsLogScript* OsLogScripts(size_t* a_psizetCount) {
  if (a_psizetCount) *a_psizetCount = sizeof(s_aoslogscript) / sizeof(s_aoslogscript[0]);
  return s_aoslogscript;
}

const char* OsLogScriptHeader() { return "#!/bin/bash\nexec >\"${QVM_DZLOG_OUTPUT}\" 2>&1\n"; }

void OsLogScriptFillInTimeout(std::string* a_pstr, const char* a_szSeconds) {
  static const char s_szMark[] = "@@@TIMEOUTSECONDS@@@";
  for (size_t sizet = a_pstr->find(s_szMark); sizet != std::string::npos;
       sizet = a_pstr->find(s_szMark, sizet + strlen(a_szSeconds)))
    a_pstr->replace(sizet, sizeof(s_szMark) - 1, a_szSeconds);
}

std::string OsLogScriptMaskEnvironment(const char* a_szText, size_t a_sizetLength) {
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

bool OsLogScriptMaskEnvironmentFile(const char* a_szPath) {
  OsFsCallerDir dir;
  if (OsLogFolderOpenFileDir(a_szPath, &dir) != 0) return true;
  std::string str;
  bool blMasked = true;
  if (OsFsReadAt(dir.iDir, dir.szName, 0, OS_FILE_READWHOLE_MAX, &str) >= 0) {
    const std::string strMasked = OsLogScriptMaskEnvironment(str.data(), str.size());
    blMasked = OsFsReplaceAt(dir.iDir, dir.szName, strMasked.data(), strMasked.size()) == 0;
    if (!blMasked) {
      // A listing that could not be masked does not stay.
      OSLOG(OS_LOG_ERROR, "Unable to mask (%s)", a_szPath);
      OsFsRemoveAt(dir.iDir, dir.szName);
    }
  }
  close(dir.iDir);
  return blMasked;
}
