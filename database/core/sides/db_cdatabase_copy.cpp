// db_cdatabase_copy.cpp: carrying a camera setting's value to its partner
// in the other image kind or on the other side, and copying all camera
// settings of one bin to another.
#include <cstdint>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_container.h"
#include "os_coslog.h"

namespace {

const char* const s_aszBinName[] = {"DB_BIN_SEARCH",      "DB_BIN_MACHINE",    "DB_BIN_BITONAL_FRONT",
                                    "DB_BIN_BITONAL_REAR", "DB_BIN_COLOR_FRONT", "DB_BIN_COLOR_REAR"};

// Access levels (as bits) whose values go to the other image kind / side.
constexpr unsigned IMAGECOPYABLE = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 8;
constexpr unsigned SIDECOPYABLE = 1u << 1 | 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8;
bool InSet(int a_iAccess, unsigned a_uSet) { return a_iAccess >= 0 && a_iAccess < 32 && (a_uSet >> a_iAccess & 1u); }
bool ImageCopyable(int a_iAccess) { return InSet(a_iAccess, IMAGECOPYABLE); }
bool SideCopyable(int a_iAccess) { return InSet(a_iAccess, SIDECOPYABLE); }

bool IsEcdo(int a_iId) { return a_iId == DB_ID_ECDO || a_iId == DB_ID_ECDOCUSTOM; }
bool IsColourBin(int a_iBin) { return a_iBin == DB_BIN_COLOR_FRONT || a_iBin == DB_BIN_COLOR_REAR; }
bool IsBitonalBin(int a_iBin) { return a_iBin == DB_BIN_BITONAL_FRONT || a_iBin == DB_BIN_BITONAL_REAR; }

// Group 4 exists only for bitonal images and JPEG only for colour ones:
// each becomes the other when it goes to the other image kind.
int CompressionForBin(int a_iValue, int a_iBin) {
  if (a_iValue == DB_ID_COMPRESSION_ENUM_GROUP4 && IsColourBin(a_iBin)) return DB_ID_COMPRESSION_ENUM_JPEG;
  if (a_iValue == DB_ID_COMPRESSION_ENUM_JPEG && IsBitonalBin(a_iBin)) return DB_ID_COMPRESSION_ENUM_GROUP4;
  return a_iValue;
}

enum Check { CHECK_FAIL, CHECK_NOTHING, CHECK_GO };

// The argument checks both value copies share: ids alike, and src in the
// bin that partners dst (a_pfnPartner). A machine destination copies nothing.
Check CheckPartners(CDbDatum* a_pDst, CDbDatum* a_pSrc, int (*a_pfnPartner)(int), int a_iLevel) {
  if (a_pDst->GetId() != a_pSrc->GetId()) {
    OSLOG(a_iLevel, "DB_ID's don't match...%d %d", (int)a_pDst->GetId(), (int)a_pSrc->GetId());
    return CHECK_FAIL;
  }
  const int iBin = a_pDst->GetBin();
  if (iBin <= 0 || iBin > 5) {
    OSLOG(a_iLevel, "Unrecognized edbbin...");
    return CHECK_FAIL;
  }
  if (iBin == DB_BIN_MACHINE) return CHECK_NOTHING;
  const int iWanted = a_pfnPartner(iBin);
  if (a_pSrc->GetBin() != iWanted) {
    OSLOG(a_iLevel, "a_hdbdatumSrc isn't %s...", s_aszBinName[iWanted]);
    return CHECK_FAIL;
  }
  return CHECK_GO;
}

void LogCopyFailed(int a_iLevel, CDbDatum* a_pDst, CDbDatum* a_pSrc, int a_iValue) {
  OSLOG(a_iLevel, "Failed to copy %s value %d from bin %d to bin %d ...", a_pSrc->GetName(), a_iValue,
        (int)a_pSrc->GetBin(), (int)a_pDst->GetBin());
}

// ECDO and ECDOCUSTOM go straight into the destination, which then reacts;
// a multiple-colour dropout the destination does not list becomes none.
EOSSTS CopyEcdo(CDatabase* a_pdatabase, CDbDatum* a_pDst, CDbDatum* a_pSrc, int a_iLevel) {
  const int iValue = a_pSrc->GetCurrentLong();
  if (a_pDst->GetCurrentLong() == iValue) return OS_STS_SUCCESS;
  const bool blNone = a_pdatabase->IsEcdoMultipleColor(iValue) && !a_pdatabase->EnumHasCurrentItem(a_pDst, iValue);
  EOSSTS eossts = a_pDst->SetCurrentLong(blNone ? (int)DB_ID_ECDO_ENUM_NONE : iValue);
  if (eossts != OS_STS_SUCCESS) LogCopyFailed(a_iLevel, a_pDst, a_pSrc, iValue);
  a_pdatabase->FixCurrentAll(a_pDst);
  return eossts;
}

// A value set through the database; a failure is logged.
EOSSTS SetThroughDatabase(CDatabase* a_pdatabase, CDbDatum* a_pDst, CDbDatum* a_pSrc, int a_iValue, int a_iLevel) {
  EOSSTS eossts = a_pdatabase->SetCurrentLong(a_pDst, a_iValue, false);
  if (eossts != OS_STS_SUCCESS) LogCopyFailed(a_iLevel, a_pDst, a_pSrc, a_iValue);
  return eossts;
}

// Texts and ranges copy alike to either partner.
EOSSTS CopyTextOrRange(CDatabase* a_pdatabase, CDbDatum* a_pDst, CDbDatum* a_pSrc) {
  if (a_pDst->GetContainerType() == DB_CONTAINERTYPE_STRING) {
    const char* szSrc = a_pSrc->GetCurrentString();
    const char* szDst = a_pDst->GetCurrentString();
    if (!szSrc) return DB_STS_BADARG;
    if (szDst && strcmp(szDst, szSrc) == 0) return OS_STS_SUCCESS;
    return a_pdatabase->SetCurrentString(a_pDst, szSrc);
  }
  if (a_pDst->GetContainerType() == DB_CONTAINERTYPE_RANGE) {
    // The limits travel with the value.
    return a_pdatabase->RangeSetCurrent(a_pDst, a_pSrc->GetCurrentLong(), a_pdatabase->RangeGetCurrentMin(a_pSrc),
                                        a_pdatabase->RangeGetCurrentMax(a_pSrc),
                                        a_pdatabase->RangeGetCurrentStep(a_pSrc));
  }
  OSLOG(OS_LOG_ERROR, "Unrecognized containertype...");
  return DB_STS_BADARG;
}

}  // namespace

// ---- One value ------------------------------------------------------------------------------

EOSSTS CDatabase::CopyImageToImage(CDbDatum* a_pDst, CDbDatum* a_pSrc) {
  if (!a_pSrc) {
    OSLOG(OS_LOG_ASSERT, "a_hdbdatumSrc is NULL...");
    return DB_STS_BADARG;
  }
  if (a_pSrc->GetBin() == DB_BIN_MACHINE || !a_pDst) return OS_STS_SUCCESS;
  const Check check = CheckPartners(a_pDst, a_pSrc, GetBinSameSide, OS_LOG_ASSERT);
  if (check != CHECK_GO) return check == CHECK_FAIL ? DB_STS_BADARG : OS_STS_SUCCESS;
  if (!ImageCopyable(a_pSrc->GetAccess()) || a_pDst->GetAccess() == 0) return OS_STS_SUCCESS;

  const int iId = a_pDst->GetId();
  if (IsEcdo(iId)) return CopyEcdo(this, a_pDst, a_pSrc, OS_LOG_ERROR);
  const int iValue = a_pSrc->GetCurrentLong();
  if (iId == DB_ID_COMPRESSION) {
    const int iStore = CompressionForBin(iValue, a_pDst->GetBin());
    if (a_pDst->GetCurrentLong() == iStore) return OS_STS_SUCCESS;
    return SetThroughDatabase(this, a_pDst, a_pSrc, iStore, OS_LOG_ERROR);
  }
  if (a_pDst->GetContainerType() == DB_CONTAINERTYPE_ENUM) {
    // The setting decides whether the value differs and is one it can take.
    CDbDatum* p0 = CDbDatum::Slot(0, iId, a_pDst->GetBin());
    if (!p0 || !p0->Compare(a_pDst->GetCurrentLong(), iValue)) return OS_STS_SUCCESS;
    return SetThroughDatabase(this, a_pDst, a_pSrc, iValue, OS_LOG_ERROR);
  }
  return CopyTextOrRange(this, a_pDst, a_pSrc);
}

EOSSTS CDatabase::CopySideToSide(CDbDatum* a_pDst, CDbDatum* a_pSrc) {
  if (!a_pDst) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatumDst is NULL...");
    return DB_STS_BADARG;
  }
  if (!a_pSrc) {
    OSLOG(OS_LOG_ERROR, "a_hdbdatumSrc is NULL...");
    return DB_STS_BADARG;
  }
  const Check check = CheckPartners(a_pDst, a_pSrc, GetBinOtherSide, OS_LOG_ERROR);
  if (check != CHECK_GO) return check == CHECK_FAIL ? DB_STS_BADARG : OS_STS_SUCCESS;
  if (!SideCopyable(a_pSrc->GetAccess()) || a_pDst->GetAccess() == 0) return OS_STS_SUCCESS;

  if (a_pDst->GetContainerType() != DB_CONTAINERTYPE_ENUM) return CopyTextOrRange(this, a_pDst, a_pSrc);
  if (IsEcdo(a_pDst->GetId())) return CopyEcdo(this, a_pDst, a_pSrc, OS_LOG_ERROR);
  // The list goes over first, so that the value is one the destination lists.
  EnumDeleteAllItems(a_pDst);
  int iCount = 0;
  const int* piItems = EnumGetItems(a_pSrc, false, &iCount);
  EnumSetItems(a_pDst, piItems, iCount);
  const int iValue = a_pSrc->GetCurrentLong();
  if (a_pDst->GetCurrentLong() == iValue && !EnumIsSelectionList(a_pSrc)) return OS_STS_SUCCESS;
  return SetThroughDatabase(this, a_pDst, a_pSrc, iValue, OS_LOG_ERROR);
}

// ---- A whole bin ------------------------------------------------------------------------------

namespace {

// An object there whose access is not 0 (a window-0 slot's object answers
// its own access, as GetAccess does, without a call).
bool Accessible(const CDbDatum* a_p) {
  return a_p && (a_p->GetWindow() > 0 && a_p->GetOwnAccess() == 0 ? a_p->GetAccess() : a_p->GetOwnAccess()) != 0;
}

bool IsSidePair(int a_iSrc, int a_iDst) { return CDatabase::GetBinOtherSide(a_iSrc) == a_iDst ||
                                                 CDatabase::GetBinOppositeImageSide(a_iSrc) == a_iDst; }

// Copies one setting's value without validation when the destination
// accepts it: true when copied. COMPRESSION and ECDO store what the
// destination's image kind can take, as their own copies do.
bool CopyValue(CDatabase* a_pdatabase, CDbDatum* a_pSrc, CDbDatum* a_pDst, bool a_blSides) {
  const int iId = a_pSrc->GetId();
  if (CDbEnum* pdbenum = DbAsEnum(a_pDst)) {
    const int iValue = a_pSrc->GetCurrentLong();
    if (a_pDst->GetCurrentLong() == iValue) return false;
    if (iId != DB_ID_COMPRESSION && !IsEcdo(iId) && pdbenum->Validate((EDBID_WINDOW)0, iValue) != OS_STS_SUCCESS)
      return false;
    if (a_pdatabase->EnumIsSelectionList(a_pSrc)) {
      if (a_blSides) {
        a_pdatabase->CopySideToSide(a_pDst, a_pSrc);
      } else {
        // Nothing carries a list between image kinds: say so instead of
        // leaving the destination behind unnoticed.
        OSLOG(OS_LOG_ERROR, "Selection list %s not copied from bin %d to bin %d...", a_pSrc->GetName(),
              (int)a_pSrc->GetBin(), (int)a_pDst->GetBin());
      }
      return true;
    }
    int iStore = iValue;
    if (iId == DB_ID_COMPRESSION) iStore = CompressionForBin(iValue, a_pDst->GetBin());
    // A colour image has no multiple-colour dropout.
    if (iId == DB_ID_ECDO && IsColourBin(a_pDst->GetBin()) && a_pdatabase->IsEcdoMultipleColor(iValue))
      iStore = DB_ID_ECDO_ENUM_NONE;
    pdbenum->Copy(iStore);
    return true;
  }
  if (CDbRange* pdbrange = DbAsRange(a_pDst)) {
    const int iValue = a_pSrc->GetCurrentLong();
    if (a_pDst->GetCurrentLong() == iValue) return false;
    if (pdbrange->Validate((EDBID_WINDOW)0, iValue) != OS_STS_SUCCESS) return false;
    pdbrange->Copy(iValue);
    return true;
  }
  if (CDbString* pdbstring = DbAsString(a_pDst)) {
    const char* szSrc = a_pSrc->GetCurrentString();
    const char* szDst = a_pDst->GetCurrentString();
    if (!szSrc || (szDst && strcmp(szSrc, szDst) == 0)) return false;
    if (pdbstring->Validate((EDBID_WINDOW)0, szSrc) != OS_STS_SUCCESS) return false;
    pdbstring->Copy((long)(intptr_t)szSrc);
    return true;
  }
  OSLOG(OS_LOG_ERROR, "Unrecognized container type...");
  return false;
}

}  // namespace

void CDatabase::CopyFromSrcBinToDstBin(int a_iBinSrc, int a_iBinDst) {
  if (a_iBinSrc == a_iBinDst || !DbIsCameraBin(a_iBinSrc) || !DbIsCameraBin(a_iBinDst)) return;
  const bool blSides = IsSidePair(a_iBinSrc, a_iBinDst);
  if (blSides && !ConfigExists("duplex", DB_CONFIGTARGET_COMMON)) return;
  // A machine setting has no camera objects (its scope fills bin 1 only),
  // so the walk goes over the other ids alone, made once as a list. The
  // slots are read in line, each at its turn (a rule reacting to a copy may
  // fill or empty one): a configure action copies the front onto the rear.
  struct CameraIds {
    int aiId[DB_IDS];
    int iCount = 0;
    CameraIds() {
      for (int iId = 1; iId <= DB_ID_MAX; iId++)
        if (!IsMachineSetting(iId)) aiId[iCount++] = iId;
    }
  };
  static const CameraIds s_cameraids;
  CDbDatum* const* apSlots = CDbDatum::Window0Slots();
  if (!apSlots) return;
  for (int i = 0; i < s_cameraids.iCount; i++) {
    const int iId = s_cameraids.aiId[i];
    if (iId == DB_ID_PIXELFLAVOR || (!blSides && iId == DB_ID_CAMERAENABLE)) continue;
    CDbDatum* const* apBins = apSlots + iId * DB_BINS;
    if (Accessible(apBins[DB_BIN_MACHINE])) continue;
    CDbDatum* pSrc = apBins[a_iBinSrc];
    CDbDatum* pDst = apBins[a_iBinDst];
    // A setting missing from either bin (no object, or access 0) is never a copy's source or target.
    if (!Accessible(pSrc) || !Accessible(pDst)) continue;
    if (!CopyValue(this, pSrc, pDst, blSides)) continue;
    FixCurrentAll(pDst);
    if (SideCopyable(pDst->GetAccess())) pDst->SetAccess(pSrc->GetAccess());
  }
}
