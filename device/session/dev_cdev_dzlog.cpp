// dev_cdev_dzlog.cpp: the facade's diagnostic-log package operations.
#include "dev_cdev.h"
#include "dev_cdev_forward.h"
#include "dev_cdevdzlog.h"
#include "dev_cdevimpl.h"
#include "os_coslog.h"

// Packs the loose arguments of a package request into one DevDzlogArgs and hands that to the
// CDevImpl, for the blocking build as well as for the stepwise one.
EDEVSTS CDev::SaveLog(const char* a_szFilename, const char* a_szText, bool a_blSaveImages, bool a_blWithDevice,
                      const char* a_szModeldir, bool a_blSkipCreation, bool a_blDesktopCopy) {
  const DevDzlogArgs args = {a_szFilename,  a_szText,       a_blSaveImages, a_blWithDevice,
                             a_szModeldir,  a_blSkipCreation, a_blDesktopCopy};
  DEV_FORWARD(DEV_STS_FAIL, SaveLog(args));
}

EDEVSTS CDev::SaveLogProgress(const char* a_szAction, COsXmlTask* a_posxmltask, const char* a_szFilename,
                              const char* a_szText, bool a_blSaveImages, bool a_blWithDevice,
                              const char* a_szModeldir, bool a_blSkipCreation, bool a_blDesktopCopy) {
  // The initialiser is positional: its order must follow the members of DevDzlogArgs, and two
  // swapped flags would still compile. The struct is a local that ends with this call, so work
  // going on after the return must not refer to it.
  const DevDzlogArgs args = {a_szFilename,  a_szText,       a_blSaveImages, a_blWithDevice,
                             a_szModeldir,  a_blSkipCreation, a_blDesktopCopy};
  DEV_FORWARD(DEV_STS_FAIL, SaveLogProgress(a_szAction, a_posxmltask, args));
}
