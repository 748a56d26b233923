// os_coslog_refusal.h: the one log line of a refusal by the file layer. The
// layer tells a refusal by its return (os_fs.h: OsFsRefusedFolder and
// OsFsRefusedWhy name the folder and the reason); its callers log it here,
// once.
#pragma once

// Logs one error line "<a_szWhat>, <a_szWhy>...<a_szPath>", once per
// process for each such line (a configuration or a folder is looked for
// more than once per session); a line said while the process has no log
// yet is said again the next time. Does not block.
void OsTrustLogOnce(const char* a_szWhat, const char* a_szWhy, const char* a_szPath);

// The same for this thread's last refusal by a walk asked for a_szPath:
// its reason, followed by the folder that failed when that is not a_szPath.
void OsTrustLogRefusal(const char* a_szWhat, const char* a_szPath);
