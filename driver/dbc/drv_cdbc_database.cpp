// drv_cdbc_database.cpp: the database step, "database.dbc" into
// "database.bintag": the header, then per setting its id, data type, device
// data and, per bin, the access and the values of its container.
#include <cstdlib>
#include <cstring>

#include "drv_cdbc.h"
#include "drv_cdbc_impl.h"
#include "os_coslog.h"

using namespace dbc;

namespace {

// Turns the tree of database.dbc into one growing text and writes it as database.bintag.
// CompileDatabase walks the children of the root: a header goes through raw, while each enum,
// range or string element goes to Container, which first collects the whole setting in an array of
// bins and then writes it. A single DatabaseWork carries the output text, the counters and the
// current container through the helpers. Symbol names become numbers through the table that
// LoadLookupTable builds, so that must have run before. An unknown symbol name prints a message
// and lets the step go on, whereas a missing required attribute, an overfull list or a bin out of
// range ends it.
enum ECONTAINER { CONTAINER_ENUM, CONTAINER_RANGE, CONTAINER_STRING };

// The values of one bin. Only lAccess serves all three containers: an enum also uses lDefault and
// the two lists with their counts, a range uses lDefaultNumber to lStep, and a string uses
// lMaxStringSize and szDefault. An lAccess of 0 means the bin is not written.
struct Bin {
  long lAccess;
  long lDefault;
  int lDefaults;
  long alDefault[kListValues];
  int lCurrents;
  long alCurrent[kListValues];
  long lDefaultNumber;
  long lMin;
  long lMax;
  long lStep;
  long lMaxStringSize;
  char szDefault[kDefaultString];
};

// The numbers looked up from the header before the step starts.
struct BinNames {
  long lSearch, lLast, lMachine, lBitonalFront, lBitonalRear, lColorFront, lColorRear;
};

// Allocated with calloc and released with free, so no member may depend on a constructor or
// destructor.
struct DatabaseWork {
  CDbcImpl* pimpl;
  COsXml* posxml;
  DbcText dbctext;
  BinNames binnames;
  // Containers met, less one: the count starts at -1, so three containers leave 2.
  long lRecords;
  // Entries added to the default and current lists of all containers, less one as well. The single
  // default of an enum is not counted.
  long lEnums;
  // The container being compiled.
  ECONTAINER econtainer;
  long lId;
  long lDataType;
  long lDeviceData;
  // Index into abin of the bin being read; EnterBin checks its range before BinValue uses it.
  long lBin;
  Bin abin[kBins];
};

// Maps an element name of the source to its container kind and to the tag that encloses the
// setting in the output.
const struct {
  const char* szName;
  ECONTAINER econtainer;
  const char* szTag;
} kacontainer[] = {
    {"enum", CONTAINER_ENUM, "E"},
    {"range", CONTAINER_RANGE, "R"},
    {"string", CONTAINER_STRING, "S"},
};

// A name of the table (its value in *a_plValue); an unknown one prints the
// message and leaves *a_plValue as it was.
void LookupName(DatabaseWork* a_pwork, const char* a_szName, long* a_plValue, const char* a_szUnknown) {
  long lValue = 0;
  if (a_pwork->pimpl->FindSymbol(a_szName, &lValue))
    *a_plValue = lValue;
  else
    Print(a_szUnknown, a_szName);
}

// The value of a container attribute; 0 and a message when unknown.
EOSSTS ContainerAttribute(DatabaseWork* a_pwork, const char* a_szAttribute, bool a_blRequired, const char* a_szMissing,
                          const char* a_szUnknown, long* a_plValue) {
  char szValue[kIdText];
  EOSSTS eossts = NodeAttribute(a_pwork->posxml, a_szAttribute, szValue, sizeof(szValue));
  *a_plValue = 0;
  // An absent optional attribute succeeds with the 0 set above, so a container without a device
  // attribute gets 0 in its c element. Any other read error fails, whether the attribute is
  // required or not.
  if (eossts == OS_STS_NOTFOUND) {
    if (!a_blRequired) return OS_STS_SUCCESS;
    DBCLOG(OS_LOG_ERROR, "%s", a_szMissing);
    return OS_STS_FAIL;
  }
  if (eossts != OS_STS_SUCCESS) return eossts;
  LookupName(a_pwork, szValue, a_plValue, a_szUnknown);
  return OS_STS_SUCCESS;
}

EOSSTS AddToList(DatabaseWork* a_pwork, int* a_plCount, long* a_alList, const char* a_szText) {
  // Tested before the store, so the write stays inside the array: kListValues entries fit, and one
  // more ends the step.
  if (*a_plCount >= kListValues) {
    DBCLOG(OS_LOG_ERROR, "More than %d values in a list...<%s>", kListValues, a_szText);
    Print("\r\nMore than %d values in a list: %s\n", kListValues, a_szText);
    return OS_STS_FAIL;
  }
  long lValue = 0;
  if (!a_pwork->pimpl->FindSymbol(a_szText, &lValue)) {
    Print("\r\nUnrecognized enumeration: %s", a_szText);
    DBCLOG(OS_LOG_ASSERT, "Unrecognized enumeration: %s", a_szText);
  }
  // An unknown name is stored as 0 and counted like the others, so the entries after it keep their
  // positions.
  a_alList[(*a_plCount)++] = lValue;
  a_pwork->lEnums++;
  return OS_STS_SUCCESS;
}

// One child of a bin: what it sets depends on the container.
EOSSTS BinValue(DatabaseWork* a_pwork, const char* a_szName) {
  COsXml* posxml = a_pwork->posxml;
  Bin& bin = a_pwork->abin[a_pwork->lBin];
  bool blString = a_pwork->econtainer == CONTAINER_STRING;
  // The default of a string container is text, not a symbol name, so it is read straight into its
  // own buffer and never looked up.
  if (blString && strcmp(a_szName, "default") == 0) {
    if (NodeText(posxml, bin.szDefault, sizeof(bin.szDefault), "default") != OS_STS_SUCCESS) return OS_STS_FAIL;
    return OS_STS_SUCCESS;
  }
  char szText[kValueText];
  if (NodeText(posxml, szText, sizeof(szText), a_szName) != OS_STS_SUCCESS) return OS_STS_FAIL;
  // Handled before the switch because every container kind has it. An unknown access becomes 0,
  // and Container then leaves the whole bin out of the output.
  if (strcmp(a_szName, "access") == 0) {
    long lAccess = 0;
    if (!a_pwork->pimpl->FindSymbol(szText, &lAccess)) {
      Print("\r\nUnrecognized edbaccess: %s", szText);
      DBCLOG(OS_LOG_ASSERT, "Unrecognized access: %s", szText);
    }
    bin.lAccess = lAccess;
    return OS_STS_SUCCESS;
  }
  switch (a_pwork->econtainer) {
    case CONTAINER_ENUM:
      if (strcmp(a_szName, "default") == 0) {
        long lDefault = 0;
        if (!a_pwork->pimpl->FindSymbol(szText, &lDefault)) {
          Print("\r\nUnrecognized default value: %s", szText);
          DBCLOG(OS_LOG_ASSERT, "Unrecognized default value: %s", szText);
        }
        bin.lDefault = lDefault;
      } else if (strcmp(a_szName, "defaultenum") == 0) {
        return AddToList(a_pwork, &bin.lDefaults, bin.alDefault, szText);
      } else if (strcmp(a_szName, "currentenum") == 0) {
        return AddToList(a_pwork, &bin.lCurrents, bin.alCurrent, szText);
      }
      return OS_STS_SUCCESS;
    case CONTAINER_RANGE: {
      // The values of a range are decimal numbers, not symbol names. atoi gives 0 for a text that
      // does not start with a number.
      const struct {
        const char* szName;
        long* plValue;
      } anumber[] = {{"default", &bin.lDefaultNumber}, {"min", &bin.lMin}, {"max", &bin.lMax}, {"step", &bin.lStep}};
      for (const auto& number : anumber)
        if (strcmp(a_szName, number.szName) == 0) *number.plValue = atoi(szText);
      return OS_STS_SUCCESS;
    }
    case CONTAINER_STRING:
      if (strcmp(a_szName, "maxstringsize") == 0) bin.lMaxStringSize = atoi(szText);
      return OS_STS_SUCCESS;
  }
  return OS_STS_SUCCESS;
}

EOSSTS EnterBin(DatabaseWork* a_pwork) {
  COsXml* posxml = a_pwork->posxml;
  char szId[kIdText];
  EOSSTS eossts = NodeAttribute(posxml, "id", szId, sizeof(szId));
  if (eossts == OS_STS_NOTFOUND) DBCLOG(OS_LOG_ERROR, "Missing id property in bin...");
  if (eossts != OS_STS_SUCCESS) return OS_STS_FAIL;
  LookupName(a_pwork, szId, &a_pwork->lBin, "\r\nUnrecognized edbbin: %s");
  // lBin indexes abin from here on, so a number outside 0 to kBins - 1 has to stop the step before
  // BinValue writes through it.
  if (a_pwork->lBin < 0 || a_pwork->lBin >= kBins) {
    DBCLOG(OS_LOG_ERROR, "Bin %ld out of range (0 to %d)...<%s>", a_pwork->lBin, kBins - 1, szId);
    Print("\r\nBin out of range: %s\n", szId);
    return OS_STS_FAIL;
  }
  // The record is not cleared here: when two bin elements of one container name the same bin,
  // later single values replace the earlier ones and list entries are appended.
  return ForEachChild(posxml, [&]() {
    char szName[kTaskName];
    if (NodeName(posxml, szName, sizeof(szName)) != OS_STS_SUCCESS) return OS_STS_FAIL;
    return BinValue(a_pwork, szName);
  });
}

// The bin numbers come from the header at run time, so they are compared one by one and cannot be
// case labels. A name the header lacks is held as -1 and matches nothing, because WriteBin is
// called with bins from 0 up. For a bin without a tag the result is null, and WriteBin then writes
// its values with no enclosing element.
const char* BinTag(const DatabaseWork* a_pwork, long a_lBin) {
  const BinNames& names = a_pwork->binnames;
  if (a_lBin == names.lMachine) return "M";
  if (a_lBin == names.lBitonalFront) return "BF";
  if (a_lBin == names.lBitonalRear) return "BR";
  if (a_lBin == names.lColorFront) return "CF";
  if (a_lBin == names.lColorRear) return "CR";
  return nullptr;
}

EOSSTS WriteBin(DatabaseWork* a_pwork, long a_lBin) {
  DbcText* pdbctext = &a_pwork->dbctext;
  const Bin& bin = a_pwork->abin[a_lBin];
  const char* szTag = BinTag(a_pwork, a_lBin);
  EOSSTS eossts = szTag ? TextAppendf(pdbctext, "<%s>", szTag) : OS_STS_SUCCESS;
  switch (a_pwork->econtainer) {
    case CONTAINER_ENUM:
      // Numbers are written in hexadecimal. An enum bin tagged M with access 3, default 10 and one
      // listed value 16 becomes an M element with 3 in d, a in e and 10 in f.
      if (eossts == OS_STS_SUCCESS)
        eossts = TextAppendf(pdbctext, "<d>%x</d><e>%x</e>", (unsigned)bin.lAccess, (unsigned)bin.lDefault);
      // The default list, then the current list.
      for (int i = 0; i < bin.lDefaults && eossts == OS_STS_SUCCESS; i++)
        eossts = TextAppendf(pdbctext, "<f>%x</f>", (unsigned)bin.alDefault[i]);
      for (int i = 0; i < bin.lCurrents && eossts == OS_STS_SUCCESS; i++)
        eossts = TextAppendf(pdbctext, "<f>%x</f>", (unsigned)bin.alCurrent[i]);
      break;
    case CONTAINER_RANGE:
      // The cast lets negative limits through as two's complement: with a 32-bit unsigned, a
      // minimum of -1 is written as ffffffff, and a maximum of 300 as 12c.
      if (eossts == OS_STS_SUCCESS)
        eossts = TextAppendf(pdbctext, "<d>%x</d><e>%x</e><f>%x</f><g>%x</g><h>%x</h>", (unsigned)bin.lAccess,
                             (unsigned)bin.lDefaultNumber, (unsigned)bin.lMin, (unsigned)bin.lMax, (unsigned)bin.lStep);
      break;
    case CONTAINER_STRING:
      if (eossts == OS_STS_SUCCESS)
        eossts = TextAppendf(pdbctext, "<d>%x</d><e>%x</e><f>", (unsigned)bin.lAccess, (unsigned)bin.lMaxStringSize);
      if (eossts == OS_STS_SUCCESS) eossts = TextAppendSafe(pdbctext, bin.szDefault, true);
      if (eossts == OS_STS_SUCCESS) eossts = TextAppend(pdbctext, "</f>");
      break;
  }
  if (eossts == OS_STS_SUCCESS && szTag) eossts = TextAppendf(pdbctext, "</%s>", szTag);
  return eossts;
}

// Works in two passes, reading all bin children into abin and then writing them, so the output
// order does not depend on the order of the bins in the source.
EOSSTS Container(DatabaseWork* a_pwork, ECONTAINER a_econtainer, const char* a_szTag) {
  COsXml* posxml = a_pwork->posxml;
  a_pwork->lRecords++;
  a_pwork->econtainer = a_econtainer;
  a_pwork->lId = a_pwork->lDataType = a_pwork->lDeviceData = a_pwork->lBin = 0;
  // Without this, a bin that the previous container gave an access would be written again for this
  // one, and its lists would go on growing.
  memset(a_pwork->abin, 0, sizeof(a_pwork->abin));
  EOSSTS eossts = ContainerAttribute(a_pwork, "id", true, "Missing id property in container...",
                                     "\r\nUnrecognized edbid: %s", &a_pwork->lId);
  if (eossts == OS_STS_SUCCESS)
    eossts = ContainerAttribute(a_pwork, "type", true, "Missing type property in container...",
                                "\r\nUnrecognized edbdatatype: %s", &a_pwork->lDataType);
  if (eossts == OS_STS_SUCCESS)
    eossts = ContainerAttribute(a_pwork, "device", false, "", "\r\nUnrecognized edbdevicedata: %s",
                                &a_pwork->lDeviceData);
  if (eossts == OS_STS_SUCCESS)
    eossts = ForEachChild(posxml, [&]() {
      char szName[kTaskName];
      if (NodeName(posxml, szName, sizeof(szName)) != OS_STS_SUCCESS) return OS_STS_FAIL;
      return strcmp(szName, "bin") == 0 ? EnterBin(a_pwork) : OS_STS_SUCCESS;
    });
  if (eossts != OS_STS_SUCCESS) return eossts;
  DbcText* pdbctext = &a_pwork->dbctext;
  eossts = TextAppendf(pdbctext, "<%s><a>%x</a><b>%x</b><c>%x</c>", a_szTag, (unsigned)a_pwork->lId,
                       (unsigned)a_pwork->lDataType, (unsigned)a_pwork->lDeviceData);
  // Bins in number order between DB_BIN_SEARCH and DB_BIN_LAST; access 0 is left out.
  long lFirst = a_pwork->binnames.lSearch + 1 < 0 ? 0 : a_pwork->binnames.lSearch + 1;
  // Both named bins are exclusive bounds: with DB_BIN_SEARCH at 0 and DB_BIN_LAST at 6, bins 1 to
  // 5 are looked at. The caps at 0 and kBins keep the index inside abin whatever numbers the
  // header gives.
  long lEnd = a_pwork->binnames.lLast > kBins ? kBins : a_pwork->binnames.lLast;
  for (long lBin = lFirst; lBin < lEnd && eossts == OS_STS_SUCCESS; lBin++)
    if (a_pwork->abin[lBin].lAccess != 0) eossts = WriteBin(a_pwork, lBin);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppendf(pdbctext, "</%s>", a_szTag);
  return eossts;
}

// No symbol is looked up here; the node goes through NodeRaw straight into the output text,
// between the H tags.
EOSSTS Header(DatabaseWork* a_pwork) {
  EOSSTS eossts = TextAppend(&a_pwork->dbctext, "<H>");
  if (eossts == OS_STS_SUCCESS) eossts = NodeRaw(a_pwork->posxml, &a_pwork->dbctext);
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(&a_pwork->dbctext, "</H>");
  return eossts;
}

}  // namespace

EOSSTS CDbc::CompileDatabase() {
  if (!m_pimpl) return OS_STS_NOMEMORY;
  DatabaseWork* pwork = (DatabaseWork*)calloc(1, sizeof(DatabaseWork));
  if (!pwork) {
    DBCLOG(OS_LOG_ERROR, "alloc failed...");
    return OS_STS_FAIL;
  }
  BinNames& names = pwork->binnames;
  const struct {
    const char* szName;
    long* plValue;
  } anumber[] = {
      {"DB_BIN_SEARCH", &names.lSearch},          {"DB_BIN_LAST", &names.lLast},
      {"DB_BIN_MACHINE", &names.lMachine},        {"DB_BIN_BITONAL_FRONT", &names.lBitonalFront},
      {"DB_BIN_BITONAL_REAR", &names.lBitonalRear}, {"DB_BIN_COLOR_FRONT", &names.lColorFront},
      {"DB_BIN_COLOR_REAR", &names.lColorRear},
  };
  // LookupString gives -1 for a name that is not in the table, which the users of these numbers
  // allow for.
  for (const auto& number : anumber) *number.plValue = LookupString(number.szName);
  COsXml* posxml = m_pimpl->LoadStepSource("database.dbc", "db");
  if (!posxml) {
    free(pwork);
    m_pimpl->ClearSource();
    return OS_STS_FAIL;
  }
  pwork->pimpl = m_pimpl;
  pwork->posxml = posxml;
  pwork->dbctext.sizetMax = kOutputMax;
  pwork->lRecords = pwork->lEnums = -1;
  char szRoot[kTaskName];
  EOSSTS eossts = NodeName(posxml, szRoot, sizeof(szRoot));
  if (eossts == OS_STS_SUCCESS && strcmp(szRoot, "db") != 0) {
    DBCLOG(OS_LOG_ERROR, "Parse failed...root <%s> is not db", szRoot);
    eossts = OS_STS_FAIL;
  }
  if (eossts == OS_STS_SUCCESS) eossts = HeadOpen(&pwork->dbctext, "db");
  if (eossts == OS_STS_SUCCESS)
    eossts = ForEachChild(posxml, [&]() {
      char szName[kTaskName];
      if (NodeName(posxml, szName, sizeof(szName)) != OS_STS_SUCCESS) return OS_STS_FAIL;
      // Each element is appended as it is met, so headers and settings keep the order of the
      // source; elements with other names are skipped.
      if (strcmp(szName, "header") == 0) return Header(pwork);
      for (const auto& container : kacontainer)
        if (strcmp(szName, container.szName) == 0) return Container(pwork, container.econtainer, container.szTag);
      return OS_STS_SUCCESS;
    });
  if (eossts == OS_STS_SUCCESS) eossts = TextAppend(&pwork->dbctext, "</db>");
  eossts = TextStatus(eossts, "database.bintag");
  // The counts are final only after the walk, which is why HeadOpen runs before it and HeadClose
  // receives them here, ahead of the write.
  if (eossts == OS_STS_SUCCESS) eossts = HeadClose(&pwork->dbctext, pwork->lRecords, pwork->lEnums);
  // Reached with success only when the whole text was built, so a source that fails to compile
  // never gets as far as writing the file.
  if (eossts == OS_STS_SUCCESS) eossts = m_pimpl->WriteOutput("database.bintag", &pwork->dbctext);
  if (eossts != OS_STS_SUCCESS) DBCLOG(OS_LOG_ERROR, "Parse failed...");
  // Success and failure share this clean-up. The text is freed before pwork because its record
  // lies inside that block.
  TextFree(&pwork->dbctext);
  FreeDocument(posxml);
  free(pwork);
  m_pimpl->ClearSource();
  return eossts == OS_STS_SUCCESS ? OS_STS_SUCCESS : OS_STS_FAIL;
}
