// drv_programfile.h: finding a helper program the driver starts (the scan
// panel, the driver assistant) before it is started.
#pragma once

#include <cstddef>

// The program a_szPath names, its last name perhaps a wildcard pattern (the
// first match by name is taken), looked for through its folder held by the
// chain of trust (a final link counts where the rule allows it): its path
// into a_szOut. False when no regular file is there or the path does not
// fit. Does not block.
bool DrvProgramFind(const char* a_szPath, char* a_szOut, size_t a_sizetOut);
