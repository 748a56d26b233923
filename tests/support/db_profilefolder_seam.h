// db_profilefolder_seam.h: the test seam of the profile files (defined in
// database/profiles/db_profilefiles.cpp): a_pfn (null: none) runs with the
// file's path after its folder was checked and held and before anything is
// written below it, where another user's step can be taken at that moment.
#pragma once

void DbProfileFolderSetBeforeWrite(void (*a_pfn)(const char* a_szPath));
