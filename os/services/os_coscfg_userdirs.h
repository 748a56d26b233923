// os_coscfg_userdirs.h: the user's folder assignments of the desktop's
// user-dirs file (${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs), read as
// the desktop's own user-dir tool reads them, but without a shell: lines
// XDG_xxx_DIR="$HOME/yyy" or XDG_xxx_DIR="/yyy" (shell quoting, "$HOME"
// or "${HOME}" expanded; anything a shell would run or expand otherwise is
// not accepted).
#pragma once

#include <cstddef>

// The value of the last acceptable assignment to a_szKey (for example
// "XDG_DESKTOP_DIR") in the a_sizetText bytes of a_szText (need not end in
// a zero), with "$HOME" as a_szHome. True with an absolute path that fits in
// a_szOut; otherwise false and a_szOut empty. A later line that assigns the
// key in a form not accepted cancels an earlier answer.
bool OsCfgUserDirsParse(const char* a_szText, size_t a_sizetText, const char* a_szKey, const char* a_szHome,
                        char* a_szOut, size_t a_sizetOut);

// The desktop folder as the user-dir tool gives it: the user-dirs file's
// XDG_DESKTOP_DIR, else the environment's XDG_DESKTOP_DIR when absolute.
// a_szHome is the home folder ("~" and "$HOME"). False with a_szOut empty
// when neither gives one (the caller then uses its default).
bool OsCfgUserDirsDesktop(const char* a_szHome, char* a_szOut, size_t a_sizetOut);
