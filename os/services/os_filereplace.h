// os_filereplace.h: emptied. A file users keep is replaced through the
// seam (os_fs.h: OsFsReplaceAt, COsFsReplace, OsFsCopyAt); this header goes
// once no source includes it any more.
#pragma once
