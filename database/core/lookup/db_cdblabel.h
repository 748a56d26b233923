// db_cdblabel.h: the label table (CDbLabel): the display texts of one
// language column of the LABELS resource, found by key, and hooked into the
// lookup records as setting and value labels.
#pragma once

#include <cstddef>

#include "db_types.h"

class CDbLabelImpl;
class CDbLookup;
struct DbColorTableHeader;
struct DbEcdoHeader;

constexpr int DB_LABEL_MAXRECORDS = 8192;

class CDbLabel {
 public:
  CDbLabel();
  ~CDbLabel();
  CDbLabel(const CDbLabel&) = delete;
  CDbLabel& operator=(const CDbLabel&) = delete;

  // The lookup table whose records get the labels (may be null).
  void SetLookup(CDbLookup* a_pdblookup);
  // The colour-table and colour-dropout tables (may be null): every load
  // points the lookup at them again (PointDeviceNames), the built-in colour
  // tables' labels and the dropouts' "(none)" text taken in the new
  // language. They must outlive the lookup.
  void SetDeviceHeaders(DbColorTableHeader* a_pColorTable, DbEcdoHeader* a_pEcdo, DbEcdoHeader* a_pEcdoCustom);
  // Labels the COLORTABLE values above 2 with the colour tables' labels, the
  // ECDO values with the dropouts' texts and names them with the dropouts'
  // names, and labels the ECDOCUSTOM values with the custom texts.
  void PointDeviceNames();
  // Loads the current language's column unless it is loaded already
  // ("Language strings already loaded %s"): DB_STS_SUCCESS, or the status of
  // Load.
  EOSSTS Open();
  // Loads the column of the first language of the locale's fallback chain
  // found in the LABELS entry of "OsResourceGetLocal" (the entry is read at
  // the first load; later loads take their column from what was read, and
  // a column built before as it is). DB_STS_SUCCESS; DB_STS_FAIL missing or
  // malformed entry; DB_STS_NOMEMORY no memory. A failed load keeps the
  // table loaded before (and the labels hooked from it).
  EOSSTS Load(const char* a_szLanguage);
  // The same over a text of a_sizetText bytes (hostile input: at most 8,192
  // records, every index bounded by what was allocated).
  EOSSTS LoadText(const char* a_szLanguage, const char* a_szText, size_t a_sizetText);
  // Index < 0: the text of the key or null. 0 <= index < count: key, NUL,
  // text in one static buffer (overwritten by the next indexed call).
  const char* Get(const char* a_szKey, int a_iIndex);
  // Frees the tables and what was read, and forgets the language.
  void Close();
  // Writes "QvmLabel.txt" into the folder (the log folder when null).
  void Dump(const char* a_szFolder);
  // The language loaded last ("" when none).
  const char* GetLanguage();

 private:
  CDbLabelImpl* m_pdblabelimpl;
};
