// db_profilepackage_seam.h: the test seam of the profile package's import
// (defined in database/profiles/db_profilepackage.cpp): a_pfn (null:
// renameat2) makes each rename the swap does inside the held folder a_iDir
// (a_uFlags: RENAME_EXCHANGE, RENAME_NOREPLACE or 0), where a test fails one
// or takes another user's step around it.
#pragma once

using PFNDBPROFILEPACKAGEMOVE = int (*)(int a_iDir, const char* a_szFrom, const char* a_szTo, unsigned a_uFlags);

void DbProfilePackageSetMove(PFNDBPROFILEPACKAGEMOVE a_pfn);
