// db_cdbia_validate.cpp: validation of the starting image address, the
// field templates, the levels and the patch heads.
#include <cctype>
#include <cstring>

#include "db_cdbia.h"
#include "db_cdbia_impl.h"
#include "db_container.h"
#include "os_coslog.h"
#include "os_cosstring.h"

// Checks a proposed value against the other settings before it is stored; nothing here changes a
// setting. Texts enter through ValidateText and numbers through ValidateLong, which settle the
// skip and access questions first and then apply the rule for that kind of setting. The four field
// templates tie the rules together: a starting address must fit them, and a level or batch start
// needs a template starting with the matching digit. Refusals with a label for the user pass
// through Refuse, which leaves the key as the database's last image-address error.
EOSSTS CDbIaImpl::Refuse(const char* a_szKey) {
  m_pdatabase->SetLastImageAddressError(a_szKey);
  return DB_STS_REFUSED;
}

namespace {

// The starting address split at its first three dots.
struct AddressParts {
  char asz[DB_IA_FIELDS][DB_STRINGSIZE];
  int iCount;
};

// An empty part that stands for 0 is written with leading zeros to the
// length of its field template.
void ZeroPart(char* a_szPart, const char* a_szTemplate) {
  // The cap leaves room for the NUL, so a long template cannot write past the part's buffer.
  const size_t sizet = strlen(a_szTemplate) < DB_STRINGSIZE ? strlen(a_szTemplate) : DB_STRINGSIZE - 1;
  memset(a_szPart, '0', sizet);
  a_szPart[sizet] = '\0';
}

// Fills one part per dot-separated piece and sets iCount to the pieces found. With a
// three-character second template, "12..7" gives "12", "000" and "7", while "12." gives "12" and
// an empty second part, since no dot follows it.
void SplitAddress(const char* a_szText, AddressParts* a_pparts) {
  memset(a_pparts, 0, sizeof *a_pparts);
  const char* sz = a_szText;
  for (int i = 0; i < DB_IA_FIELDS; i++) {
    // The fourth part takes all the remaining text, so the loop cannot run past the array.
    const char* szDot = i < DB_IA_FIELDS - 1 ? strchr(sz, '.') : nullptr;
    const size_t sizet = szDot ? (size_t)(szDot - sz) : strlen(sz);
    // A part longer than its buffer is cut: it is refused as too long anyway.
    const size_t sizetCopy = sizet < DB_STRINGSIZE ? sizet : DB_STRINGSIZE - 1;
    memcpy(a_pparts->asz[i], sz, sizetCopy);
    a_pparts->asz[i][sizetCopy] = '\0';
    a_pparts->iCount = i + 1;
    // An empty second or third part before a dot, and an empty fourth part
    // after the third dot, stand for 0.
    const bool blStandsForZero = (i == 1 || i == 2) ? szDot != nullptr : i == 3;
    if (i > 0 && !a_pparts->asz[i][0] && blStandsForZero) ZeroPart(a_pparts->asz[i], CDbIaImpl::Field(i));
    if (!szDot) break;
    sz = szDot + 1;
  }
}

// Null counts as no level 2, so a setting without a current text can be passed directly.
bool StartsWithLevel2(const char* a_sz) { return a_sz && a_sz[0] == '2'; }

// Closes the gaps in place, keeping the order: "", "FFF", "", "111" becomes "FFF", "111", "", ""
// and returns 2. The caller can then match the first address part to the first template in use.
int CountNonEmptyFields(const char* a_aszFields[DB_IA_FIELDS]) {
  int iCount = 0;
  for (int i = 0; i < DB_IA_FIELDS; i++)
    if (a_aszFields[i][0]) a_aszFields[iCount++] = a_aszFields[i];
  for (int i = iCount; i < DB_IA_FIELDS; i++) a_aszFields[i] = "";
  return iCount;
}

}  // namespace

// The starting address against the field templates.
static EOSSTS ValidateStartingAddress(CDbIaImpl* a_pimpl, const char* a_szText) {
  const char* aszFields[DB_IA_FIELDS];
  for (int i = 0; i < DB_IA_FIELDS; i++) aszFields[i] = CDbIaImpl::Field(i);
  const int iFields = CountNonEmptyFields(aszFields);
  // Two templates in use allow one dot. With none in use the limit is -1, so even a text without
  // dots is refused. This check must come first: it ensures that every part split off below has a
  // non-empty template.
  if (CDatabase::StringContains(a_szText, (int)strlen(a_szText), '.') > iFields - 1) {
    OSLOG(OS_LOG_ERROR, "All available fields already in use");
    return a_pimpl->Refuse("E_IA_TOOMANYDOTS");
  }
  AddressParts parts;
  SplitAddress(a_szText, &parts);
  for (int i = 0; i < parts.iCount; i++) {
    // Counts UTF-8 characters, not bytes. A part may be shorter than its template, or empty.
    if (COsString::SUtf8Len(parts.asz[i]) > strlen(aszFields[i])) {
      OSLOG(OS_LOG_ERROR, "Length would exceed maximum allowed by template.");
      return a_pimpl->Refuse("E_IA_LENGTHTOOLONG");
    }
  }
  for (int i = 0; i < parts.iCount; i++) {
    // An F template takes printable characters, including spaces and punctuation; the level
    // templates 1, 2 and 3 take digits only.
    const bool blFixed = aszFields[i][0] == 'F';
    for (const unsigned char* puch = (const unsigned char*)parts.asz[i]; *puch; puch++) {
      if (blFixed && !isprint(*puch)) {
        OSLOG(OS_LOG_ERROR, "Values for this field must be printable characters.");
        return a_pimpl->Refuse("E_IA_NOTALPHANUMERIC");
      }
      if (!blFixed && (*puch < '0' || *puch > '9')) {
        OSLOG(OS_LOG_ERROR, "Values for this field must be numeric.");
        return a_pimpl->Refuse("E_IA_NOTDIGIT");
      }
    }
  }
  return OS_STS_SUCCESS;
}

// A field template: one repeated character of 1, 2, 3 or F, each level
// at most once, a level 3 only beside a level 2, within the limits.
static EOSSTS ValidateField(CDbIaImpl* a_pimpl, CDbDatum* a_p, const char* a_szText) {
  const int iField = a_p->GetId() - DB_ID_IMAGEADDRESS_A;
  const size_t sizetMax = a_p->GetSizetMaxString();
  const size_t sizetLen = COsString::SUtf8Len(a_szText);
  if (sizetLen > sizetMax) {
    OSLOG(OS_LOG_ERROR, "The field limit is %d characters (%s)", (int)sizetMax, a_szText);
    return a_pimpl->Refuse("E_TOOLARGE9");
  }
  CDbDatum* pAddress = CDbIaImpl::Present(DB_ID_IMAGEADDRESS);
  // Three characters are set aside for the dots between four fields, so a maximum of 30 leaves 27.
  // Without an address object the total is -3 and every template is refused.
  const int iTotal = (pAddress ? (int)pAddress->GetSizetMaxString() : 0) - 3;
  // The new text stands in for this field's stored one, so only the other three are added from the
  // settings.
  size_t sizetAll = sizetLen;
  for (int i = 0; i < DB_IA_FIELDS; i++)
    if (i != iField) sizetAll += strlen(CDbIaImpl::Field(i));
  // The signed cast matters: compared as size_t, a total of -3 would become a huge limit and let
  // everything pass.
  if ((long long)sizetAll > iTotal) {
    OSLOG(OS_LOG_ERROR, "The total limit is %d characters", iTotal);
    return a_pimpl->Refuse("E_TOOLARGE27");
  }
  // An empty text skips this loop, which is how a field gets cleared. "1X" fails as an invalid
  // entry, "12" as a mix.
  for (const char* sz = a_szText; *sz; sz++) {
    if (!strchr("123F", *sz)) {
      OSLOG(OS_LOG_ERROR, "1, 2, 3 or F are the only valid entries (%s)", a_szText);
      return a_pimpl->Refuse("E_ONLY123F");
    }
    if (*sz != a_szText[0]) {
      OSLOG(OS_LOG_ERROR, "1, 2, 3, F cannot be mixed in the same field (%s)", a_szText);
      return a_pimpl->Refuse("E_NOMIXING");
    }
  }
  // The field being changed is left out of these searches because its stored text is about to be
  // replaced.
  const bool blLevel3Elsewhere = CDbIaImpl::AnyFieldStartsWith('3', iField);
  // Clearing the level-2 field that a level 3 elsewhere still needs is
  // refused like a level 3 without a level 2; the text it holds now is the
  // one the store would remove.
  const bool blLeavesLevel3Alone =
      blLevel3Elsewhere && !a_szText[0] && StartsWithLevel2(a_p->GetCurrentStringNoCallback());
  if ((a_szText[0] == '3' && !CDbIaImpl::AnyFieldStartsWith('2', iField)) || blLeavesLevel3Alone) {
    OSLOG(OS_LOG_ERROR, "To have a level 3 there must be a level 2");
    return a_pimpl->Refuse("E_MUSTHAVE3");
  }
  // F is exempt, so several fields may be fixed text. Storing the same level again in its own
  // field also passes.
  if (a_szText[0] && a_szText[0] != 'F' && CDbIaImpl::AnyFieldStartsWith(a_szText[0], iField)) {
    OSLOG(OS_LOG_ERROR, "Can only have one instance of a level in the Image Address");
    return a_pimpl->Refuse("E_ONLYONE123");
  }
  return OS_STS_SUCCESS;
}

EOSSTS CDbIaImpl::ValidateText(CDbDatum* a_p, EDBID_WINDOW, const char* a_szText) {
  const int iId = a_p->GetId();
  if (iId == DB_ID_IMAGEADDRESS) {
    // Comes before the null test, so under skipped validation even a null text is accepted.
    if (SkipValidation()) return OS_STS_SUCCESS;
    return a_szText ? ValidateStartingAddress(this, a_szText) : DB_STS_REFUSED;
  }
  if (!IsField(iId)) {
    OSLOG(OS_LOG_ASSERT, "Unrecognized edbid...%d", iId);
    return OS_STS_FAIL;
  }
  if (SkipValidation()) return OS_STS_SUCCESS;
  if (!a_p->IsModifiable()) return DB_STS_NOTMODIFIABLE;
  if (!a_szText) return DB_STS_REFUSED;
  // While loading, the limits and the rules between fields are not applied, but an unmodifiable
  // field or a null text has already been turned away.
  if (CDbDatum::TestDbState(DB_STATE_LOADING)) return OS_STS_SUCCESS;
  return ValidateField(this, a_p, a_szText);
}

// A patch head may be turned off only while another one stays on.
static EOSSTS ValidatePatchHead(CDbDatum* a_p, int a_iWindow, int a_iValue) {
  if (a_iValue == DB_ID_PATCHHEAD1_ENUM_TRUE) return OS_STS_SUCCESS;
  if (a_iValue != DB_ID_PATCHHEAD1_ENUM_FALSE) {
    OSLOG(OS_LOG_ERROR, "Unrecognized patchhead...%d", a_iValue);
    return DB_STS_REFUSED;
  }
  for (int iId = DB_ID_PATCHHEAD1; iId <= DB_ID_PATCHHEAD4; iId++) {
    if (iId == a_p->GetId()) continue;
    CDbDatum* p = CDbDatum::DbDatumFind(a_iWindow, iId, a_p->GetBin());
    // A head that is missing, has access 0 or is off does not count. With only head 1 on, turning
    // it off is refused.
    if (p && p->GetAccess() != 0 && p->GetCurrentLong() != DB_ID_PATCHHEAD1_ENUM_FALSE) return OS_STS_SUCCESS;
  }
  return DB_STS_REFUSED;
}

EOSSTS CDbIaImpl::ValidateLong(CDbDatum* a_p, EDBID_WINDOW a_edbidwindow, int a_iValue) {
  const int iId = a_p->GetId();
  const bool blLevel = iId == DB_ID_BATCHLEVEL || IsLevelToFollow(iId);
  const bool blPatchHead = iId >= DB_ID_PATCHHEAD1 && iId <= DB_ID_PATCHHEAD4;
  if (!blLevel && !blPatchHead && iId != DB_ID_BATCHSTARTFUNCTION) {
    OSLOG(OS_LOG_ASSERT, "Unrecognized edbid...%d", iId);
    return OS_STS_FAIL;
  }
  // Patch heads are left out, so their rule holds even while validation is skipped.
  if (!blPatchHead && SkipValidation()) return OS_STS_SUCCESS;
  CDbEnum* pdbenum = DbAsEnum(DbWindow0(a_p));
  // The qualified call runs the base enum check itself; going through the setting's own slot could
  // lead back here.
  const EOSSTS eossts = pdbenum ? pdbenum->CDbEnum::Validate(a_edbidwindow, a_iValue) : OS_STS_SUCCESS;
  if (eossts != OS_STS_SUCCESS) return eossts;
  if (blPatchHead) return ValidatePatchHead(a_p, DbIsWindow(a_edbidwindow) ? a_edbidwindow : 0, a_iValue);
  if (iId == DB_ID_BATCHSTARTFUNCTION) {
    // Batch start values are one above the level they need: 3 needs a level 2 template, 4 a level
    // 3.
    if ((a_iValue == 3 && !AnyFieldStartsWith('2')) || (a_iValue == 4 && !AnyFieldStartsWith('3'))) {
      OSLOG(OS_LOG_ERROR,
            "Fail validation to set BatchEndFunction/BatchStartFunction = %d but no defined fields in "
            "ImageAddress_A,B,C or D",
            a_iValue);
      return DB_STS_REFUSED;
    }
    return OS_STS_SUCCESS;
  }
  // Here the value is the level itself, so 2 needs a template starting with 2. Values other than 2
  // and 3 need no template.
  if ((a_iValue == 2 && !AnyFieldStartsWith('2')) || (a_iValue == 3 && !AnyFieldStartsWith('3'))) {
    if (iId == DB_ID_BATCHLEVEL)
      OSLOG(OS_LOG_ERROR, "Fail validation to set BatchLevel = %d but no defined fields in ImageAddress_A,B,C or D",
            a_iValue);
    else
      OSLOG(OS_LOG_ERROR,
            "Fail validation to set LevelToFollow%d = %d but no defined fields in ImageAddress_A,B,C or D",
            iId - DB_ID_LEVELTOFOLLOW1 + 1, a_iValue);
    return Refuse("E_LEVELTOFOLLOW");
  }
  return OS_STS_SUCCESS;
}
