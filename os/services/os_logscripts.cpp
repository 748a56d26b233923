// os_logscripts.cpp: the table of the package's system-report scripts, the
// installation files copied beside them and the masking of the environment
// listing.
#include "os_logscripts.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_fs.h"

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
    // (OsLogCopyInstallFiles), which follows no link: this lists them.
    {"tarfiles.txt", [] { return std::string("ls -la -R \"${QVM_LOG_FILES}\"\n"); }},
};

// The names of a folder an installation pattern lists at most.
constexpr size_t kInstallNamesMax = 1u << 20;

// What an installation file copied must be: a regular file of root or this
// user with one name (another name is a hard link someone may have made to
// a file from elsewhere).
constexpr unsigned kInstallFileTaken = OS_FSFILE_OURS | OS_FSFILE_ONELINK;

// Splits "a/b/c" into its names.
std::vector<std::string> InstallPatternNames(const std::string& a_str) {
  std::vector<std::string> vec;
  size_t sizetStart = 0;
  while (sizetStart <= a_str.size()) {
    const size_t sizetSlash = a_str.find('/', sizetStart);
    const std::string str = a_str.substr(sizetStart, sizetSlash == std::string::npos ? std::string::npos
                                                                                    : sizetSlash - sizetStart);
    if (!str.empty()) vec.push_back(str);
    if (sizetSlash == std::string::npos) break;
    sizetStart = sizetSlash + 1;
  }
  return vec;
}

// The names of the held folder a_iDir that a_strPattern may match: the
// name itself, or its entries where the pattern holds a wildcard.
std::vector<std::string> InstallCandidates(int a_iDir, const std::string& a_strPattern) {
  std::vector<std::string> vec;
  if (a_strPattern.find_first_of("*?[") == std::string::npos) {
    vec.push_back(a_strPattern);
    return vec;
  }
  std::vector<OsFsEntry> vecEntry;
  OsFsListAt(a_iDir, kInstallNamesMax, &vecEntry);
  for (const OsFsEntry& entry : vecEntry) vec.push_back(entry.strName);
  return vec;
}

// Copies the file a_szName of the held folder a_iDir (at a_strPath) to the
// same path below the held destination a_iDest. True when copied.
bool InstallCopyOne(int a_iDir, const char* a_szName, const std::string& a_strPath, int a_iDest) {
  // Looked at first, for the log: a file not taken is passed over quietly.
  const int iFrom = OsFsOpenAt(a_iDir, a_szName, O_RDONLY, kInstallFileTaken);
  if (iFrom < 0) {
    if (iFrom != -ENOENT) OSLOG(OS_LOG_DEBUG, "collect>>> not copied (%d)...<%s>", -iFrom, a_strPath.c_str());
    return false;
  }
  close(iFrom);
  // Below the destination at the source's folder path, made 0700 where
  // missing, never through a link; the copy is new, nothing there replaced.
  std::string strBelow = a_strPath.substr(0, a_strPath.rfind('/'));
  strBelow.erase(0, strBelow.find_first_not_of('/'));
  const int iOut = OsFsOpenDir(a_iDest, strBelow.c_str(), OS_FSDIR_MAKE | OS_FSDIR_BELOW, 0700);
  const int iRc = iOut < 0 ? iOut
                           : OsFsCopyAt(a_iDir, a_szName, kInstallFileTaken, iOut, a_szName,
                                        OS_FSREPLACE_NEW | OS_FSREPLACE_NOSYNC, 0600);
  if (iOut >= 0) close(iOut);
  if (iRc != 0) OSLOG(OS_LOG_ERROR, "collect>>> unable to copy...<%s>", a_strPath.c_str());
  return iRc == 0;
}

// One pattern below the held folder a_iDir reached at a_strPath: its names
// a_vecNames from a_sizetAt on. Counts the files copied into *a_piCopied.
void InstallExpand(int a_iDir, const std::string& a_strPath, const std::vector<std::string>& a_vecNames,
                   size_t a_sizetAt, int a_iDest, int* a_piCopied) {
  const std::string& strPattern = a_vecNames[a_sizetAt];
  const bool blLast = a_sizetAt + 1 == a_vecNames.size();
  for (const std::string& strName : InstallCandidates(a_iDir, strPattern)) {
    if (fnmatch(strPattern.c_str(), strName.c_str(), FNM_PERIOD) != 0) continue;
    const std::string strPath = a_strPath + "/" + strName;
    struct stat st;
    const int iStat = OsFsStatAt(a_iDir, strName.c_str(), &st);
    // Missing, or a folder where a file is looked for: nothing to copy.
    if (iStat == -ENOENT || (blLast && iStat == 0 && S_ISDIR(st.st_mode))) continue;
    if (blLast) {
      if (InstallCopyOne(a_iDir, strName.c_str(), strPath, a_iDest)) (*a_piCopied)++;
      continue;
    }
    const int iSub = OsFsOpenDir(a_iDir, strName.c_str(), OS_FSDIR_BELOW, 0);
    if (iSub < 0) {
      if (iSub != -ENOENT) OSLOG(OS_LOG_DEBUG, "collect>>> not copied (%d)...<%s>", -iSub, strPath.c_str());
      continue;
    }
    InstallExpand(iSub, strPath, a_vecNames, a_sizetAt + 1, a_iDest, a_piCopied);
    close(iSub);
  }
}

// One pattern: the fixed folder a_strTop, held through the chain of trust,
// and the names a_szBelow below it.
void InstallCopyPattern(const std::string& a_strTop, const char* a_szBelow, int a_iDest, int* a_piCopied) {
  const int iTop = OsFsOpenDir(OS_FSBASE_CALLER, a_strTop.c_str(), 0, 0);
  if (iTop < 0) {
    if (iTop != -ENOENT) {
      // Copied first: the log's own file calls clear the refusal.
      const std::string strWhy = OsFsRefusedWhy(), strFolder = OsFsRefusedFolder();
      OSLOG(OS_LOG_DEBUG, "collect>>> passed over <%s>: %s <%s>", a_strTop.c_str(), strWhy.c_str(),
            strFolder.c_str());
    }
    return;
  }
  InstallExpand(iTop, a_strTop, InstallPatternNames(a_szBelow), 0, a_iDest, a_piCopied);
  close(iTop);
}

}  // namespace

int OsLogCopyInstallFiles(int a_iDest, const char* a_szShown, const char* a_szCompany) {
  struct stat st;
  // Only a folder of this user that nobody else can write: another user must
  // not plant names in what is packed.
  if (a_iDest < 0 || OsFsStatAt(a_iDest, nullptr, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 022) != 0) {
    OSLOG(OS_LOG_ERROR, "collect>>> no folder to copy into...<%s>", a_szShown ? a_szShown : "");
    return 0;
  }
  int iCopied = 0;
  InstallCopyPattern("/etc/sane.d", "qvm_*.conf", a_iDest, &iCopied);
  InstallCopyPattern("/etc/udev/rules.d", "55-zunardi.rules", a_iDest, &iCopied);
  if (a_szCompany && OsFsIsPlainName(a_szCompany))
    InstallCopyPattern(std::string("/opt/") + a_szCompany, "qvm_*/install/*", a_iDest, &iCopied);
  InstallCopyPattern("/tmp", "qvm_*/install.log", a_iDest, &iCopied);
  const char* szTmpDir = getenv("TMPDIR");
  if (szTmpDir && szTmpDir[0] == '/' && strcmp(szTmpDir, "/tmp") != 0) {
    std::string strTmpDir = szTmpDir;
    while (strTmpDir.size() > 1 && strTmpDir.back() == '/') strTmpDir.pop_back();
    if (strTmpDir != "/tmp") InstallCopyPattern(strTmpDir, "qvm_*/install.log", a_iDest, &iCopied);
  }
  return iCopied;
}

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

bool OsLogScriptMaskEnvironmentAt(int a_iDir, const char* a_szName, const char* a_szShown) {
  std::string str;
  bool blMasked = true;
  if (OsFsReadAt(a_iDir, a_szName, 0, OS_FILE_READWHOLE_MAX, &str) >= 0) {
    const std::string strMasked = OsLogScriptMaskEnvironment(str.data(), str.size());
    blMasked = OsFsReplaceAt(a_iDir, a_szName, strMasked.data(), strMasked.size()) == 0;
    if (!blMasked) {
      // A listing that could not be masked does not stay.
      OSLOG(OS_LOG_ERROR, "Unable to mask (%s)", a_szShown ? a_szShown : "");
      OsFsRemoveAt(a_iDir, a_szName);
    }
  }
  return blMasked;
}
