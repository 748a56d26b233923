// db_cdbia_impl.h: the inside of the image-address rules, shared by
// db_cdbia.cpp (defaults, access, consequences, device XML) and
// db_cdbia_validate.cpp (validation).
#pragma once

#include <cstddef>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"

constexpr int DB_IA_FIELDS = 4;
constexpr size_t DB_IA_TEMPLATESIZE = 32;

// One stock template, indexed by the IMAGEADDRESSTEMPLATES value.
struct DbImageAddressTemplate {
  int aiLevelToFollow[3];
  char aszField[DB_IA_FIELDS][DB_IA_TEMPLATESIZE];
  char szWhole[64];
};

class CDbIaImpl {
 public:
  explicit CDbIaImpl(CDatabase* a_pdatabase) : m_pdatabase(a_pdatabase) {}

  EOSSTS FixDefault(CDbDatum* a_p);
  EOSSTS FixAccess(CDbDatum* a_p) { return FixAccess(a_p, FormatRead()); }
  EOSSTS FixCurrent(CDbDatum* a_p);
  // What FixCurrent would do, known before it runs: LEAVES, the setting as
  // it is and no get callback asked (a change none of its steps looks at, a
  // setting with a case of its own other than the patch-detection switch,
  // the format, read without a callback, not image addressing; or the
  // setting itself was changed); ACCESS_ONLY, the same but with image
  // addressing as the format, so that only the access step runs (with the
  // format read, *a_piFormat); RUNS, anything else.
  enum class Quiet { LEAVES, ACCESS_ONLY, RUNS };
  static Quiet QuietFixCurrent(const CDbDatum* a_p, int* a_piFormat);
  EOSSTS ValidateText(CDbDatum* a_p, EDBID_WINDOW a_edbidwindow, const char* a_szText);
  EOSSTS ValidateLong(CDbDatum* a_p, EDBID_WINDOW a_edbidwindow, int a_iValue);
  void MakeXml(CDbDatum* a_p, long a_lValue, EDBDEVICEDATA a_edbdevicedata);
  EOSSTS ConvertScannerAddress(const char* a_szScanner, char* a_szAddress, size_t a_sizetAddress);

  // ---- Reading the settings ---------------------------------------------------
  // The machine object of window 0 when the model has it.
  static CDbDatum* Present(int a_iId);
  // Its current value (get callback unless a fix pass runs); 0 when missing.
  static int Long(int a_iId);
  // Its current text; "" when missing.
  static const char* Text(int a_iId);
  // The current text of field template A-D (0-3); "" when missing.
  static const char* Field(int a_iField) { return Text(DB_ID_IMAGEADDRESS_A + a_iField); }
  // True when one of the field templates starts with the level digit.
  static bool AnyFieldStartsWith(char a_c, int a_iSkipField = -1);
  static bool IsField(int a_iId) { return a_iId >= DB_ID_IMAGEADDRESS_A && a_iId <= DB_ID_IMAGEADDRESS_D; }
  static bool IsLevelToFollow(int a_iId) { return a_iId >= DB_ID_LEVELTOFOLLOW1 && a_iId <= DB_ID_LEVELTOFOLLOW3; }
  // The id of the setting the last store changed, 0 for none.
  static int ChangedId();
  // The driver or UI stores under SkipIAValidation, or a profile is applied.
  bool SkipValidation();
  // The INDEXINGFORMAT value one rule call reads: read once when its object
  // has no get callback (every read is then the stored value and changes
  // nothing), else at each use as before.
  class FormatRead {
   public:
    FormatRead() = default;
    // Reads the value now; an object with a get callback is read again at each Get.
    static FormatRead Now();
    // A value read already, without a get callback.
    static FormatRead Of(int a_iValue) {
      FormatRead formatread;
      formatread.m_blOnce = true;
      formatread.m_iValue = a_iValue;
      return formatread;
    }
    int Get() const { return m_blOnce ? m_iValue : Long(DB_ID_INDEXINGFORMAT); }

   private:
    bool m_blOnce = false;
    int m_iValue = 0;
  };
  EOSSTS FixAccess(CDbDatum* a_p, const FormatRead& a_formatread);
  // READWRITE while image addressing is the format, else READWRITEDISABLED.
  static EDBACCESS CommonAccess(const FormatRead& a_formatread);
  // The stock template chosen by IMAGEADDRESSTEMPLATES, null for custom and others.
  static const DbImageAddressTemplate* GetDbImageAddressTemplate();
  // Refuses with the key's label as the last error and its message logged.
  EOSSTS Refuse(const char* a_szKey);

  CDatabase* m_pdatabase;
};
