// dev_cdevdzlog.h: the diagnostic-log package of one device object: collects
// the driver's folders, system reports written by shell scripts and the
// scanner's own logs into one zip file, on the caller's thread or on the
// thread "SaveLogProgress" with progress, status and cancel. Private to the
// device layer (CDevImpl owns one).
#pragma once

#include <cstdint>

#include "dev_types.h"

class CDatabase;
class CDevData;
class CDevImpl;
class COsXmlTask;
struct DevDzlogState;

// What the caller asks of one package.
struct DevDzlogArgs {
  const char* szFilename;  // the package to write (511 characters at most)
  const char* szText;      // the comment (1023 at most)
  bool blSaveImages;       // image files may enter the package
  bool blWithDevice;       // called from an open device session
  const char* szModeldir;  // model folder to collect for; empty: the own model
  bool blSkipCreation;     // collect only; no package
  bool blDesktopCopy;      // has no effect on this platform
};

class CDevDzlog {
 public:
  // All three may be null: without a device object no device lock is taken
  // and no scanner log fetched; without a database no scanner log is fetched.
  CDevDzlog(CDevImpl* a_pdevimpl, CDatabase* a_pdatabase, CDevData* a_pdevdata);
  // Cancels a package being built and waits for its thread to end.
  ~CDevDzlog();
  CDevDzlog(const CDevDzlog&) = delete;
  CDevDzlog& operator=(const CDevDzlog&) = delete;
  bool IsValid() const;

  // Builds the package on the caller's thread (blocks for the whole build):
  // DEV_STS_SUCCESS, DEV_STS_FAIL, DEV_STS_BUSY while one is being built,
  // DEV_STS_CANCEL. A failed or cancelled build leaves no file at the
  // caller's path and an older file there intact.
  EDEVSTS SaveLog(const DevDzlogArgs& a_args);
  // The action "begin" (starts the build on its thread), "status" (progress
  // report) or "cancel", exactly so spelled; appends the status and the
  // reports to the reply task, which the caller has started without a status
  // and finishes itself. Returns the status answered.
  EDEVSTS SaveLogProgress(const char* a_szAction, COsXmlTask* a_posxmltask, const DevDzlogArgs& a_args);

 private:
  DevDzlogState* m_p;
};
