// os_logscripts.h: the system reports of a diagnostic-log package, as one
// table of generated shell scripts (output file name and body) that the
// driver's package and the scanprobe program both run, and the masking of
// the environment listing one of them writes.
//
// The bodies hold no outside text: what varies (the short company name, the
// folders) reaches them as the environment variables QVM_COMPANYNAMESHORT,
// QVM_LOG_FILES and QVM_DZLOG_OUTPUT, which the runner sets for the child.
#pragma once

#include <cstddef>
#include <string>

struct OsLogScript {
  const char* szName;           // output file name, e.g. "file.txt"
  std::string (*pfnBody)();     // the script's body (without the header)
};

// The six scripts in the order they run; *a_psizetCount receives their count.
// The runner copies the installation files into "${QVM_LOG_FILES}" first
// (OsLogCopyInstallFiles): the last script only lists them.
const OsLogScript* OsLogScripts(size_t* a_psizetCount);

// Copies the installation files a package carries (the scanner's SANE
// configuration and udev rules, the installers' logs: the patterns
// /etc/sane.d/qvm_*.conf, /etc/udev/rules.d/55-zunardi.rules,
// /opt/<a_szCompany>/qvm_*/install/*, /tmp/qvm_*/install.log and
// $TMPDIR/qvm_*/install.log) into the held folder a_iDest, which must be a
// folder of this user's that group and others cannot write (named a_szShown
// in the log line of a refusal), each at its path below it (etc/sane.d/...).
// Everything is reached through the file layer's seam: the folders by the
// chain of trust, no link followed; only regular files of root or this user
// with one name are taken. Folders are made 0700, files 0600; a name already
// there is left as it is. a_szCompany must be a plain name (else that
// pattern is skipped). The number of files copied. Blocks for file I/O.
int OsLogCopyInstallFiles(int a_iDest, const char* a_szShown, const char* a_szCompany);

// The first line and the redirection every script starts with: its output
// and errors go to "${QVM_DZLOG_OUTPUT}".
const char* OsLogScriptHeader();

// Every "@@@TIMEOUTSECONDS@@@" of the text replaced by a_szSeconds.
void OsLogScriptFillInTimeout(std::string* a_pstr, const char* a_szSeconds);

// A "set" listing without its secrets: values of variables whose names
// hold PASS, SECRET, TOKEN, KEY or CREDENTIAL (any case), and proxy values
// carrying user:password, become "***".
std::string OsLogScriptMaskEnvironment(const char* a_szText, size_t a_sizetLength);

// Masks the listing in the file a_szName of the held folder a_iDir in place
// (written under a temporary name and renamed); a listing that cannot be
// masked is deleted, logged as a_szShown. False then.
bool OsLogScriptMaskEnvironmentAt(int a_iDir, const char* a_szName, const char* a_szShown);
