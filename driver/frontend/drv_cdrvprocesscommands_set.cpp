// drv_cdrvprocesscommands_set.cpp: the set and setmany commands. The argument
// handlers collect a set's parts into the argument block and mark each
// complete part in the kind word; the exit of each set applies it by its
// kind. A setmany applies its sets as one transaction: every set succeeds,
// or the dispatcher puts the settings back and answers "badvalue".
#include <cstdlib>
#include <cstring>

#include "db_cdatabase.h"
#include "db_cdbjournal.h"
#include "drv_cdrvprocesscommands.h"
#include "drv_cdrvprocesscommands_content.h"
#include "drv_cdrvprocesscommands_state.h"
#include "os_coslog.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

namespace {

// The database state of a single set: the device layer's read callbacks of
// the indexing settings answer without asking the device meanwhile.
constexpr EDBSTATE DRV_DBSTATE_SINGLESET = (EDBSTATE)16;

// The bins of cameratype and windowtype, as data.
const struct {
  // Both words of a row must match exactly for its bins to be used.
  const char* szCameratype;
  const char* szWindowtype;
  // Unused places hold 0: "front" with "color" names one bin and three zeros, "frontrear" with
  // "all" fills the four.
  int aiBin[4];
} s_asetbin[] = {
    {"frontrear", "all", {DB_BIN_COLOR_FRONT, DB_BIN_COLOR_REAR, DB_BIN_BITONAL_FRONT, DB_BIN_BITONAL_REAR}},
    {"frontrear", "color", {DB_BIN_COLOR_FRONT, DB_BIN_COLOR_REAR, 0, 0}},
    {"frontrear", "bitonal", {DB_BIN_BITONAL_FRONT, DB_BIN_BITONAL_REAR, 0, 0}},
    {"front", "all", {DB_BIN_COLOR_FRONT, DB_BIN_BITONAL_FRONT, 0, 0}},
    {"front", "color", {DB_BIN_COLOR_FRONT, 0, 0, 0}},
    {"front", "bitonal", {DB_BIN_BITONAL_FRONT, 0, 0, 0}},
    {"rear", "all", {DB_BIN_COLOR_REAR, DB_BIN_BITONAL_REAR, 0, 0}},
    {"rear", "color", {DB_BIN_COLOR_REAR, 0, 0, 0}},
    {"rear", "bitonal", {DB_BIN_BITONAL_REAR, 0, 0, 0}},
};

// The set command's word of a value worker's status.
const char* SetStatusWord(EOSSTS a_eossts) {
  // A refused value and a bad argument are the same to the caller, "badvalue". Statuses outside
  // these two tests get their word from the general table.
  if (a_eossts == DB_STS_REFUSED || a_eossts == DB_STS_BADARG) return "badvalue";
  if (a_eossts == DRV_EDBSTS_READONLY) return "readonly";
  return CDrvProcessCommands::GetLexiconStatusFromEdbsts((int)a_eossts);
}

bool IsValueKind(uint64_t a_u64Kind) {
  // The whole kind word is compared, not single bits, so a set that has gathered bits beyond one
  // of these kinds is not taken for a value.
  return a_u64Kind == SETKIND_VALUE || a_u64Kind == SETKIND_ENUM || a_u64Kind == SETKIND_RANGE;
}
bool IsRegionKind(uint64_t a_u64Kind) { return a_u64Kind == SETKIND_REGION || a_u64Kind == SETKIND_REGIONRANGES; }

}  // namespace

// Copies the bins of the first row that matches the set's camera and window type. If no row
// matches, a_aiBin is left untouched, so the caller must fill its four entries beforehand.
void CDrvProcessCommands::GetDriverSetBin(int* a_aiBin) {
  const DrvArgGetSet& getset = m_pstate->getset;
  for (const auto& setbin : s_asetbin) {
    if (strcmp(getset.m_szCameratype, setbin.szCameratype) != 0 || strcmp(getset.m_szWindowtype, setbin.szWindowtype) != 0)
      continue;
    for (int i = 0; i < 4; i++) a_aiBin[i] = setbin.aiBin[i];
    return;
  }
}

void CDrvProcessCommands::AnswerChangedSettings() {
  COsXmlTask* posxmltask = m_pstate->m_pdatabase->GetXmlTask();
  // Asked once before the report and with the result ignored, so that an error left by earlier
  // work is not mistaken for one of this reply when the same question is put again below.
  posxmltask->IsError(true);
  CreateTaskReportGetSet(nullptr, false, false, false);
  if (posxmltask->IsError(true)) {
    OSLOG(OS_LOG_ERROR, "The reply cannot hold every changed setting...");
    // The settings have already been applied, so an overfull reply falls back to a plain "success"
    // without the list instead of reporting a failure.
    AnswerStatus("success");
  }
}

// Writes the status word and returns OS_STS_FAIL, so that a handler can answer and stop in one
// return statement.
EOSSTS CDrvProcessCommands::RefuseSet(const char* a_szStatus) {
  AnswerStatus(a_szStatus);
  return OS_STS_FAIL;
}

// ---- The parts of a set ----------------------------------------------------------------

EOSSTS CDrvProcessCommands::EnterSetEnumValue(OsXmlCallback* a_posxmlcallback) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  DrvArgGetSet& getset = m_pstate->getset;
  DrvArgEnum& enumeration = getset.m_uArguments.enumeration;
  // Repeated values set the same bit, so one value or several leave the word at 0x2, which is
  // exactly what ExitSetEnum asks for.
  getset.m_u64Arguments |= 0x2;
  // The values are looked up under the setting named by the set's id, so the id must be in the
  // block before the first value arrives.
  const DbLookup2* pdblookup2 = pdatabase->LookupDriverLexicon(getset.m_szId);
  if (!pdblookup2) {
    OSLOG(OS_LOG_ASSERT, "Unrecognized lexicon Id %s...", getset.m_szId);
    return RefuseSet("badvalue");
  }
  const DbLookup2Enum* pdblookup2enum = pdatabase->LookupLexiconEnum(pdblookup2, DrvContent(a_posxmlcallback));
  if (!pdblookup2enum) return RefuseSet("badvalue");
  // The limit is the array's own element count. It is tested before the write, so the count stays
  // within the array, and one value too many refuses the set.
  if (enumeration.m_u32EnumCount >= sizeof(enumeration.m_alEnum) / sizeof(enumeration.m_alEnum[0])) {
    OSLOG(OS_LOG_ASSERT, "Array overflow for the enumeration %d...", (int)enumeration.m_u32EnumCount);
    return RefuseSet("badvalue");
  }
  // Stores the numeric value rather than the text, in the order given; the count is both the next
  // free index and the number of values held.
  enumeration.m_alEnum[enumeration.m_u32EnumCount++] = (int32_t)pdblookup2enum->u32Value;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitSetEnum(OsXmlCallback*) {
  // Equality, not a bit test: an enum without a value is refused, and so is one that carries other
  // argument bits.
  if (m_pstate->getset.m_u64Arguments != 0x2) {
    OSLOG(OS_LOG_ASSERT, "The <value> argument is required for <enum> subcommand");
    return RefuseSet("badvalue");
  }
  m_pstate->getset.m_u64Set |= 0x4;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitSetRange(OsXmlCallback*) {
  // 14 is 2 + 4 + 8, one bit for each of the three arguments named in the message, so a range with
  // two of them is refused.
  if (m_pstate->getset.m_u64Arguments != 14) {
    OSLOG(OS_LOG_ASSERT, "Missing argument(s) <rangemin>, <rangemax> or <rangestep> for <range> subcommand");
    return RefuseSet("badvalue");
  }
  m_pstate->getset.m_u64Set |= 0x8;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitSetDatafile(OsXmlCallback*) {
  // 7 is 1 + 2 + 4: file name, size and offset must all have been given, and nothing else.
  if (m_pstate->getset.m_u64Arguments != 7) {
    OSLOG(OS_LOG_ASSERT, "Missing argument(s) <filename>, <datasize>, or <dataoffset> for <datafile> subcommand");
    return RefuseSet("badvalue");
  }
  m_pstate->getset.m_u64Set |= 0x10;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetRegionRange(OsXmlCallback*) {
  // The selector names the region value given last, which the range belongs to. NONE means that no
  // value came before this range, or that the value already had its range.
  if (m_pstate->m_edriverregionrange == DRIVER_REGIONRANGE_NONE) {
    OSLOG(OS_LOG_ASSERT, "Must set the region values first before the range");
    return RefuseSet("badvalue");
  }
  return OS_STS_SUCCESS;
}

namespace {

// One bound of the range of the region value given last.
EOSSTS TakeRegionRange(DrvProcessCommandsState* a_pstate, const OsXmlCallback* a_posxmlcallback, uint64_t a_u64Bit,
                       int32_t DrvRange::*a_plField) {
  const int iSelector = (int)a_pstate->m_edriverregionrange;
  // The selector is used as an array index just below, so it is held to the first and last region
  // value. No reply is written here, unlike in RefuseSet.
  if (iSelector < DRIVER_REGIONRANGE_IMAGEOFFSETX || iSelector > DRIVER_REGIONRANGE_IMAGESKEWANGLE)
    return OS_STS_FAIL;
  DrvRegionRange& regionrange = a_pstate->getset.m_uArguments.region.m_arange[iSelector];
  regionrange.m_u64Given |= a_u64Bit;
  // The bound was marked as given before its text is read, and atoi yields 0 for text that does
  // not begin with a number, so such a bound counts as given with the value 0.
  regionrange.m_drvrange.*a_plField = (int32_t)atoi(DrvContent(a_posxmlcallback));
  return OS_STS_SUCCESS;
}

}  // namespace

EOSSTS CDrvProcessCommands::EnterSetRegionRangemin(OsXmlCallback* a_posxmlcallback) {
  // The three bound handlers differ in bit and field alone. Their bits 0x2, 0x4 and 0x8 add up to
  // the 14 that ExitSetRegionRange requires, in whatever order the bounds arrive.
  return TakeRegionRange(m_pstate, a_posxmlcallback, 0x2, &DrvRange::m_lRangemin);
}
EOSSTS CDrvProcessCommands::EnterSetRegionRangemax(OsXmlCallback* a_posxmlcallback) {
  return TakeRegionRange(m_pstate, a_posxmlcallback, 0x4, &DrvRange::m_lRangemax);
}
EOSSTS CDrvProcessCommands::EnterSetRegionRangestep(OsXmlCallback* a_posxmlcallback) {
  return TakeRegionRange(m_pstate, a_posxmlcallback, 0x8, &DrvRange::m_lRangestep);
}

EOSSTS CDrvProcessCommands::ExitSetRegionRange(OsXmlCallback*) {
  const int iSelector = (int)m_pstate->m_edriverregionrange;
  DrvArgGetSet& getset = m_pstate->getset;
  if (iSelector < DRIVER_REGIONRANGE_IMAGEOFFSETX || iSelector > DRIVER_REGIONRANGE_IMAGESKEWANGLE ||
      getset.m_uArguments.region.m_arange[iSelector].m_u64Given != 14) {
    OSLOG(OS_LOG_ASSERT, "Missing argument(s) <rangemin>, <rangemax> or <rangestep> for <range> subcommand");
    return RefuseSet("badvalue");
  }
  // Moves the finished range into the set's argument word, above the bits of the region values.
  // Selector 1 gives 0x20 and selector 5 gives 0x20 << 4 = 0x200; the five together make 992, and
  // 992 + 31 is the 1023 tested by ExitSetRegion.
  getset.m_u64Arguments |= (uint64_t)0x20 << (iSelector - 1);
  // Uses up the selector, so a second range without a new region value in front of it is refused
  // by EnterSetRegionRange.
  m_pstate->m_edriverregionrange = DRIVER_REGIONRANGE_NONE;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitSetRegion(OsXmlCallback*) {
  DrvArgGetSet& getset = m_pstate->getset;
  // Ranges come for all five values or for none: 31 is the five values alone, 1023 the values with
  // their five ranges. Two ranges would give 31 + 32 + 64 = 127 and end in the refusal below.
  if (getset.m_u64Arguments == 31) {
    getset.m_u64Set |= 0x21;
  } else if (getset.m_u64Arguments == 1023) {
    // Differs from the kind bits above by 0x40, which marks that the ranges were given too.
    getset.m_u64Set |= 0x61;
  } else {
    OSLOG(OS_LOG_ASSERT,
          "Missing argument(s) <imageoffsetx>, <imageoffsety>, <imagewidth>, <imageheight>, <imageskewangle> or "
          "<range> subcommands for <region> subcommand");
    return RefuseSet("badvalue");
  }
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitSetList(OsXmlCallback*) {
  if (m_pstate->getset.m_u64Arguments != 1) {
    OSLOG(OS_LOG_ASSERT, "The <value> argument is required for <list> subcommand");
    return RefuseSet("fail");
  }
  m_pstate->getset.m_u64Set |= 0x80;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::EnterSetProfileitem(OsXmlCallback*) { return OS_STS_SUCCESS; }

EOSSTS CDrvProcessCommands::ExitSetProfileitem(OsXmlCallback*) {
  // This part is checked in the kind word instead of the argument word: the value must have marked
  // 0x1 there and nothing else may have.
  if (m_pstate->getset.m_u64Set != 0x1) {
    OSLOG(OS_LOG_ASSERT, "The <value> argument is required for <profileitem> subcommand");
    return RefuseSet("fail");
  }
  // Assigned, not or-ed as in the other parts, so the 0x1 of the value does not remain and ExitSet
  // sees a profile item rather than a plain value.
  m_pstate->getset.m_u64Set = SETKIND_PROFILEITEM;
  return OS_STS_SUCCESS;
}

// ---- A single set ----------------------------------------------------------------------

EOSSTS CDrvProcessCommands::ExitSet(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  const uint64_t u64Kind = m_pstate->getset.m_u64Set;
  // Both states cover the whole of the set and are cleared at the bottom in reverse order. The
  // branches between must therefore run through to the end; an early return would leave the states
  // set.
  pdatabase->SetDbState(DB_STATE_FORCEDRIVER);
  pdatabase->SetDbState(DRV_DBSTATE_SINGLESET);
  // A set answered with a failure word leaves every setting as it was.
  UndoBegin();
  bool blRefused = false;
  if (IsValueKind(u64Kind)) {
    // Done before the value is applied, so that the report of changed settings speaks of this set
    // and not of earlier changes.
    pdatabase->NotifyResetAll();
    const EOSSTS eossts = SetCurrentLexicon();
    blRefused = eossts != DB_STS_SUCCESS;
    // Restored before the reply is built, so the report sent with "badvalue" describes the
    // settings as they stand after the refusal.
    if (blRefused) UndoRestore();
    if (!blRefused) {
      AnswerChangedSettings();
    } else if (eossts == DB_STS_REFUSED || eossts == DB_STS_BADARG) {
      // The set setting's own report tells the caller what it may be.
      COsXmlTask* posxmltask = pdatabase->GetXmlTask();
      posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "badvalue");
      CreateTaskReportGetSet(m_pstate->getset.m_szId, true, true, false);
      posxmltask->FinalizeTask(false);
    } else {
      AnswerStatus(SetStatusWord(eossts));
    }
  } else if (u64Kind == SETKIND_DATAFILE) {
    // No answer is written in this branch, neither for success nor for refusal; the reply is left
    // to SetDataFile.
    blRefused = SetDataFile() != DB_STS_SUCCESS;
    if (blRefused) UndoRestore();
  } else if (IsRegionKind(u64Kind)) {
    pdatabase->NotifyResetAll();
    // A region set serves two targets, told apart by the id: the barcode search region, or for
    // other ids the frame. The barcode report passes 0 where the frame's passes its skew angle
    // setting.
    if (!strcmp(m_pstate->getset.m_szId, "barcodesearchregion")) {
      if (SetBarcodeSearchRegionLexicon() == DB_STS_SUCCESS)
        CreateTaskReportRegion("barcodesearchregion", DB_ID_BARCODESEARCHREGIONOFFSETX,
                               DB_ID_BARCODESEARCHREGIONOFFSETY, DB_ID_BARCODESEARCHREGIONWIDTH,
                               DB_ID_BARCODESEARCHREGIONHEIGHT, 0, false);
    } else if (SetFrameLexicon() == DB_STS_SUCCESS) {
      CreateTaskReportRegion("imagecroppingregion", DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET, DB_ID_FRAMEWIDTH,
                             DB_ID_FRAMEHEIGHT, DB_ID_IMAGESKEWANGLE, false);
    } else {
      UndoRestore();
    }
  } else if (u64Kind == SETKIND_LIST) {
    SetList();
  } else if (u64Kind == SETKIND_PROFILEITEM) {
    SetProfileItem();
  } else {
    OSLOG(OS_LOG_ASSERT, "Unrecognized edriversettype %d...", (int)u64Kind);
    AnswerStatus("fail");
  }
  pdatabase->ClearDbState(DRV_DBSTATE_SINGLESET);
  pdatabase->ClearDbState(DB_STATE_FORCEDRIVER);
  // Reached for refused sets as well: the refusal is told in the reply, and the handler itself
  // returns success. In a setmany the same refusal returns a failure instead.
  return OS_STS_SUCCESS;
}

// ---- setmany ---------------------------------------------------------------------------

namespace {

// Whether the element being left (the document's current node) has a
// setmany among its children.
bool HoldsSetmany(const OsXmlCallback* a_posxmlcallback) {
  COsXml* posxml = a_posxmlcallback ? a_posxmlcallback->posxml : nullptr;
  // The push remembers the document's current node and the pop below returns to it, so the walk
  // over the children does not disturb the caller's place. A failed push leaves nothing to pop.
  if (!posxml || posxml->NodePush() != OS_STS_SUCCESS) return false;
  bool blHolds = false;
  for (EOSSTS eossts = posxml->NodeChild(); eossts == OS_STS_SUCCESS && !blHolds; eossts = posxml->NodeSibling()) {
    // Sixteen characters are enough for "setmany" and its terminator; a name too long for the
    // buffer is not the one sought.
    char szName[16];
    blHolds = posxml->NodeGetName(szName, sizeof(szName)) == OS_STS_SUCCESS && !strcmp(szName, "setmany");
  }
  posxml->NodePop();
  return blHolds;
}

}  // namespace

EOSSTS CDrvProcessCommands::EnterSetmany(OsXmlCallback*) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  // The copies and records are all begun before the first set is applied, since they must hold the
  // settings as they were before the command to be of use in undoing it.
  pdatabase->RememberAll();
  pdatabase->TakeSnapshot();
  CDbJournal::Begin();
  UndoBegin();
  pdatabase->NotifyResetAll();
  pdatabase->SetDbState(DB_STATE_FORCEDRIVER);
  // Collects the kinds of the sets that follow; ExitSetmany chooses its reports from it, so bits
  // of an earlier command must not remain.
  m_pstate->m_u64Setmany = 0;
  return OS_STS_SUCCESS;
}

EOSSTS CDrvProcessCommands::ExitSetmanySet(OsXmlCallback*) {
  const uint64_t u64Kind = m_pstate->getset.m_u64Set;
  // Or-ed in before the set is applied. That matters only when the command succeeds, because a
  // failing set ends it before ExitSetmany reads the word.
  m_pstate->m_u64Setmany |= u64Kind;
  // Any failure stops the task; the dispatcher then undoes the whole command.
  if (IsValueKind(u64Kind)) {
    const EOSSTS eossts = SetCurrentLexicon();
    if (eossts == DB_STS_SUCCESS) return OS_STS_SUCCESS;
    return RefuseSet(SetStatusWord(eossts));
  }
  if (u64Kind == SETKIND_DATAFILE) {
    // A data file reaches beyond the settings' copy: a refusal replays.
    m_pstate->m_pdatabase->DropSnapshot();
    return SetDataFile() == DB_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL;
  }
  if (IsRegionKind(u64Kind)) {
    const EOSSTS eossts = !strcmp(m_pstate->getset.m_szId, "barcodesearchregion") ? SetBarcodeSearchRegionLexicon()
                                                                                   : SetFrameLexicon();
    return eossts == DB_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL;
  }
  if (u64Kind == SETKIND_LIST) {
    // Of the lists, this is the one id that a setmany accepts; others are answered with "fail" by
    // the lines below.
    if (!strcmp(m_pstate->getset.m_szId, "windowenabledlist"))
      return SetWindowEnabledList() == OS_STS_SUCCESS ? OS_STS_SUCCESS : RefuseSet("badvalue");
    OSLOG(OS_LOG_ASSERT, "Unrecognized id %s...", m_pstate->getset.m_szId);
    return RefuseSet("fail");
  }
  // A profile item ends here too: ExitSet has a branch for it, a setmany does not.
  OSLOG(OS_LOG_ASSERT, "Unrecognized edriversettype %d...", (int)u64Kind);
  return RefuseSet("fail");
}

EOSSTS CDrvProcessCommands::ExitSetmany(OsXmlCallback* a_posxmlcallback) {
  CDatabase* pdatabase = m_pstate->m_pdatabase;
  if (!pdatabase) return OS_STS_FAIL;
  // The sets of a setmany inside a setmany are never applied: the command
  // is refused whole, as a refused set refuses it.
  if (HoldsSetmany(a_posxmlcallback)) {
    OSLOG(OS_LOG_ERROR, "setmany inside setmany is not allowed...");
    // Leaves with the snapshot, the journal and the forced state still in place, as a failed set
    // does, because the dispatcher has yet to undo the command.
    return OS_STS_FAIL;
  }
  COsXmlTask* posxmltask = pdatabase->GetXmlTask();
  const uint64_t u64Low = m_pstate->m_u64Setmany & 0xFF;
  posxmltask->StartTask(pdatabase->GetTaskId(), pdatabase->GetReplyId(), "success");
  // 0x8F is 0x80 for a list plus the four low bits. A region also carries 0x1, as 0x21 & 0x8F =
  // 0x01 shows, so it brings this report as well as the one below.
  if (u64Low & 0x8F) CreateTaskReportGetSet(nullptr, true, false, false);
  // 0x61 covers the bits set by ExitSetRegion. A data file's 0x10 lies in neither mask, so a
  // setmany with that bit alone is answered with a bare "success".
  if (u64Low & 0x61) {
    if (!strcmp(m_pstate->getset.m_szId, "barcodesearchregion"))
      CreateTaskReportRegion("barcodesearchregion", DB_ID_BARCODESEARCHREGIONOFFSETX, DB_ID_BARCODESEARCHREGIONOFFSETY,
                             DB_ID_BARCODESEARCHREGIONWIDTH, DB_ID_BARCODESEARCHREGIONHEIGHT, 0, true);
    else
      CreateTaskReportRegion("imagecroppingregion", DB_ID_FRAMEXOFFSET, DB_ID_FRAMEYOFFSET, DB_ID_FRAMEWIDTH,
                             DB_ID_FRAMEHEIGHT, DB_ID_IMAGESKEWANGLE, true);
  }
  posxmltask->FinalizeTask(false);
  // From here on the changes are final: the means of undoing them are given up after the reply is
  // complete, and the forced state set by EnterSetmany is cleared last.
  pdatabase->DropSnapshot();
  CDbJournal::End();
  pdatabase->ClearDbState(DB_STATE_FORCEDRIVER);
  return OS_STS_SUCCESS;
}
