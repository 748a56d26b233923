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
// (os_collectcopy.h): the last script only lists them.
const OsLogScript* OsLogScripts(size_t* a_psizetCount);

// The first line and the redirection every script starts with: its output
// and errors go to "${QVM_DZLOG_OUTPUT}".
const char* OsLogScriptHeader();

// Every "@@@TIMEOUTSECONDS@@@" of the text replaced by a_szSeconds.
void OsLogScriptFillInTimeout(std::string* a_pstr, const char* a_szSeconds);

// A "set" listing without its secrets: values of variables whose names
// hold PASS, SECRET, TOKEN, KEY or CREDENTIAL (any case), and proxy values
// carrying user:password, become "***".
std::string OsLogScriptMaskEnvironment(const char* a_szText, size_t a_sizetLength);

// Masks the listing in the file in place (written under a temporary name and
// renamed); a listing that cannot be masked is deleted. False then.
bool OsLogScriptMaskEnvironmentFile(const char* a_szPath);
