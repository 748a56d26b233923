// os_collectcopy.h: the installation files a diagnostic collection carries
// (the scanner's SANE configuration and udev rules, the installers' logs),
// copied by the program as a collector takes them (os_collectopen.h): a
// script's copy would follow whatever link another user put on the way.
#pragma once

// Copies every file of the patterns /etc/sane.d/qvm_*.conf,
// /etc/udev/rules.d/55-zunardi.rules, /opt/<a_szCompany>/qvm_*/install/*,
// /tmp/qvm_*/install.log and $TMPDIR/qvm_*/install.log into the held
// folder a_iDest (named a_szName in the log line of a refusal), which must
// be a folder of this user's that group and others cannot write, keeping
// each file's path below it (etc/sane.d/...). Its folders are made 0700
// and its files 0600, new, never through a link; a name already there is
// left as it is. a_szCompany must be a plain name (else that pattern is
// skipped). The number of files copied. Blocks for file I/O.
int OsCollectCopyInstallFilesAt(int a_iDest, const char* a_szName, const char* a_szCompany);
