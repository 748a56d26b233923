// dev_cdevimpl_imagecount.cpp: how many images the next scan will deliver,
// as the settings tell it before the scan begins.
#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"

int CDevImpl::ScanGetOutputImageCount() {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!pdatabase) return -1;
  // A preview delivers one image, or two, per side it shows.
  if (pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWMODE) == 2) {
    if (pdatabase->GetCurrentLongFromId(DB_ID_PREVIEWIMAGEACQUIRE) == 1) return 2;
    return pdatabase->GetCurrentLongFromId(DB_ID_INPUTDOCUMENT) == DB_ID_INPUTDOCUMENT_ENUM_TWOSIDED ? 4 : 2;
  }
  int iImages = pdatabase->GetCurrentLongFromId(DB_ID_XFERCOUNT);
  int iSheets = 0;
  if (!pdatabase->TestDbState(DB_STATE_FLATBEDSCAN)) {
    if (pdatabase->TestDbState(DB_STATE_NOFLATBED)) return 0;
    iSheets = pdatabase->GetCurrentLongFromId(DB_ID_PAGECOUNT);
  }
  if (iImages == 0 && iSheets == 0) return 0;
  if (iImages > 0) return iImages;
  if (iSheets > 0) return pdatabase->GetOutputImageCountGivenPageCount(iSheets);
  return -1;
}
