// db_cdbsortbarcoderule.h: one barcode sorting rule (CDbSortBarcodeRule):
// which barcode on which side, how its value and length are compared, and
// where on the page it is searched. It checks each value as it is set
// against the sort manager's and the model's lists and ranges, decides which
// values may be edited, and writes itself in the plain and the report form.
#pragma once

#include <initializer_list>

#include "db_cdbsorter.h"

class CDbSortBarcode;
class CDbSortRange;
class CDbSortString;
class SortText;

class CDbSortBarcodeRule {
 public:
  // A rule at position 0 with every default the lists accept.
  CDbSortBarcodeRule(CDbSorter* a_pdbsorter, CDbSortBarcode* a_pfeature);
  // A copy of the rule (values, limits, access levels, id) for the backup slot.
  explicit CDbSortBarcodeRule(const CDbSortBarcodeRule* a_psource);
  ~CDbSortBarcodeRule();
  CDbSortBarcodeRule(const CDbSortBarcodeRule&) = delete;
  CDbSortBarcodeRule& operator=(const CDbSortBarcodeRule&) = delete;

  // Creates the holders still missing with their defaults.
  void Initialize();
  // Writes the position as the rule's hexadecimal sortmgrid: 0, or 1 (logged).
  EOSSTS SetSortMgrId(int a_iIndex);

  // Setters: 0 stored, 1 refused (logged, unchanged), 2 no holder. The type
  // "nonedetected" forces compare mode "none" and length mode "any".
  EOSSTS SetSortBarcodeType(const char* a_szValue);
  EOSSTS SetSortBarcodeSide(const char* a_szValue);
  EOSSTS SetSortBarcodeIndex(const char* a_szValue);
  EOSSTS SetSortBarcodeCompareMode(const char* a_szValue);
  EOSSTS SetSortBarcodeCompareModeNumber(const char* a_szValue);
  EOSSTS SetSortBarcodeCompareModeString(const char* a_szValue);
  // Also 3: refused, the holder marked modified so a report of changes
  // carries the old value back (an empty text returns 1 unmarked).
  EOSSTS SetSortBarcodeCompareNumber(const char* a_szValue);
  EOSSTS SetSortBarcodeCompareString(const char* a_szValue);
  EOSSTS SetSortBarcodeLengthMode(const char* a_szValue);
  // 0, 1 or 3 (as the compare number); under "between" the other length
  // follows so that length 1 never exceeds length 2.
  EOSSTS SetSortBarcodeLength1(const char* a_szValue);
  EOSSTS SetSortBarcodeLength2(const char* a_szValue);
  EOSSTS SetSortBarcodeSearchMode(const char* a_szValue);
  EOSSTS SetSortBarcodeSearchArea(const char* a_szValue);
  // Region setters: digits within the region's range, 0; else 1 (logged).
  EOSSTS SetSortBarcodeImageOffsetX(const char* a_szValue);
  EOSSTS SetSortBarcodeImageOffsetY(const char* a_szValue);
  EOSSTS SetSortBarcodeImageWidth(const char* a_szValue);
  EOSSTS SetSortBarcodeImageHeight(const char* a_szValue);
  // Give a region holder its range from the sheet size and its default: 0.
  EOSSTS InitSortBarcodeImageOffsetX();
  EOSSTS InitSortBarcodeImageOffsetY();
  EOSSTS InitSortBarcodeImageWidth();
  EOSSTS InitSortBarcodeImageHeight();

  // Checks without storing: whether the text is accepted for that value.
  bool ValidateSortBarcodeType(const char* a_szValue);
  bool ValidateSortBarcodeSide(const char* a_szValue);
  bool ValidateSortBarcodeCompareMode(const char* a_szValue);
  bool ValidateSortBarcodeCompareModeNumber(const char* a_szValue);
  bool ValidateSortBarcodeCompareModeString(const char* a_szValue);
  bool ValidateSortBarcodeLengthMode(const char* a_szValue);
  bool ValidateSortBarcodeSearchMode(const char* a_szValue);
  bool ValidateSortBarcodeSearchArea(const char* a_szValue);
  bool ValidateSortBarcodeIndex(const char* a_szValue);
  bool ValidateSortBarcodeCompareNumber(const char* a_szValue);
  bool ValidateSortBarcodeCompareString(const char* a_szValue);
  bool ValidateSortBarcodeLength1(const char* a_szValue);
  bool ValidateSortBarcodeLength2(const char* a_szValue);

  // Access levels from the current values: always 0.
  EOSSTS Validate();
  void SetAccessValues(EDBACCESS a_eChange, EDBACCESS a_eMoveUp, EDBACCESS a_eMoveDown, EDBACCESS a_eDelete);
  // Every holder's modified flag cleared but the sortmgrid's.
  void ClearModifiedFlags();
  // Appends the rule in the plain or the report form; false when a text
  // could not be had.
  bool ReconstructXML(SortText* a_ptext, bool a_blReport);
  void Dump();

  // The rule's sortmgrid text ("" without one).
  const char* GetSortMgrId() const;
  CDbSortString* GetSortMgrIdHolder() { return m_pSortMgrId; }

 private:
  // One text value checked against a list and stored.
  EOSSTS SetListed(CDbSortString** a_ppHolder, const char* a_szValue, const char* a_szId, const char* a_szSetter,
                   bool a_blValid);
  EOSSTS SetLength(CDbSortRange** a_ppHolder, const char* a_szValue, const char* a_szId, bool a_blLength1);
  EOSSTS SetRegion(int a_iRegion, const char* a_szValue);
  EOSSTS InitRegion(int a_iRegion);
  bool ValidateRegion(int a_iRegion, const char* a_szValue);
  bool ValidateModelList(const char* a_szId, const char* a_szValue);
  int BarcodeCountMax();
  void MarkModified(std::initializer_list<CDbSortString*> a_strings, std::initializer_list<CDbSortRange*> a_ranges);
  CDbSortRange* NewLength();

  CDbSorter* m_pdbsorter;
  CDbSortBarcode* m_pfeature;
  int m_iLengthMin;
  int m_iLengthMax;
  CDbSortString* m_pType;
  CDbSortString* m_pSide;
  CDbSortRange* m_pIndex;
  CDbSortString* m_pCompareMode;
  CDbSortString* m_pCompareModeNumber;
  CDbSortString* m_pCompareModeString;
  CDbSortString* m_pCompareNumber;
  CDbSortString* m_pCompareString;
  CDbSortString* m_pLengthMode;
  CDbSortRange* m_pLength1;
  CDbSortRange* m_pLength2;
  CDbSortString* m_pSearchMode;
  CDbSortString* m_pSearchArea;
  CDbSortRange* m_apRegion[4];  // offset x, offset y, width, height
  CDbSortString* m_pSortMgrId;
  EDBACCESS m_eAccessChange;
  EDBACCESS m_eAccessMoveDown;
  EDBACCESS m_eAccessMoveUp;
  EDBACCESS m_eAccessDelete;
  bool m_blCleanedUp;
};
