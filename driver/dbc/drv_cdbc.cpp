// drv_cdbc.cpp: the database compiler object, its task and the choice of
// what to compile.
#include "drv_cdbc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "drv_cdbc_impl.h"
#include "os_coslog.h"
#include "os_cosresource.h"
#include "os_cosstring.h"
#include "os_fs.h"

namespace {

// Takes one XML task text through four stages (parse, validate, symbol table, compile) and answers
// with one of two fixed status texts. The stages hand their results on through the shared CDbcImpl
// state: ParseTask fills the folder and target fields, Validate reads them and sets three flags,
// and Compile runs the steps those flags select. The stages must therefore run in this order, and
// DbcEntry stops at the first one that fails.
const char* const kSuccess = "<status>success</status>";
const char* const kFail = "<status>fail</status>";

// A path that cannot be joined, a folder that cannot be opened and an entry that is not a regular
// file all count as missing, so Validate has a single answer to handle.
bool IsFile(const char* a_szFolder, const char* a_szName) {
  char szPath[dbc::kPath];
  // Looked at as itself in its folder held by the chain of trust.
  OsFsCallerDir dir;
  if (!dbc::JoinPath(szPath, a_szFolder, a_szName) || OsFsOpenCallerDir(szPath, 0, &dir) != 0) return false;
  struct stat st;
  const bool blFile = OsFsStatAt(dir.iDir, dir.szName, &st) == 0 && S_ISREG(st.st_mode);
  close(dir.iDir);
  return blFile;
}

// True when the running binary carries the named resource entry.
bool HasOwnResource(COsResource* a_posresource, const char* a_szName) {
  if (a_posresource->Open("OsResourceGetLocal", a_szName, OS_RESOURCETYPE_DATA) != OS_STS_SUCCESS) return false;
  // Closed again at once, because Validate asks the same object for the next resource name.
  a_posresource->Close();
  return true;
}

}  // namespace

CDbc::CDbc() {
  // calloc gives the zeroed state (the symbol tables empty).
  m_pimpl = (CDbcImpl*)calloc(1, sizeof(CDbcImpl));
  if (!m_pimpl) DBCLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
}

CDbc::~CDbc() {
  if (!m_pimpl) return;
  // free runs no destructor, so what the state points to has to be released before the block
  // itself.
  m_pimpl->ClearSource();
  m_pimpl->FreeSymbols();
  free(m_pimpl);
}

const char* CDbc::DbcEntry(const char* a_szTask) {
  if (!m_pimpl || !a_szTask) return kFail;
  DBCLOG(OS_LOG_DEBUG, "CDbc::DbcEntry <%s>", a_szTask);
  if (ParseTask(a_szTask) != OS_STS_SUCCESS) {
    DBCLOG(OS_LOG_ASSERT, "ParseTask failed...<%s>", a_szTask);
    return kFail;
  }
  if (Validate() != OS_STS_SUCCESS) {
    DBCLOG(OS_LOG_ASSERT, "Validate failed...<%s>", a_szTask);
    return kFail;
  }
  if (LoadLookupTable() != OS_STS_SUCCESS) {
    DBCLOG(OS_LOG_ASSERT, "Lookup failed...<%s>", a_szTask);
    return kFail;
  }
  if (Compile() != OS_STS_SUCCESS) {
    DBCLOG(OS_LOG_ASSERT, "Compile failed...<%s>", a_szTask);
    return kFail;
  }
  DBCLOG(OS_LOG_DEBUG, "CDbc::DbcEntry success");
  return kSuccess;
}

EOSSTS CDbc::ParseTask(const char* a_szTask) {
  if (!m_pimpl) return OS_STS_NOMEMORY;
  CDbcImpl* p = m_pimpl;
  p->szOslib[0] = '\0';
  if (!a_szTask) return OS_STS_FAIL;
  COsXml* posxml = dbc::LoadDocument(a_szTask, strlen(a_szTask), "task");
  if (!posxml) {
    DBCLOG(OS_LOG_ASSERT, "DocumentLoad failed...<%s>", a_szTask);
    return OS_STS_FAIL;
  }
  // Each known child fills its field; a value too long for it leaves it unchanged.
  struct Field {
    const char* szName;
    char* szField;
    size_t sizetField;
  } const afield[] = {
      {"include", p->szInclude, sizeof(p->szInclude)},
      {"source", p->szSource, sizeof(p->szSource)},
      {"destination", p->szDestination, sizeof(p->szDestination)},
      {"target", p->szTarget, sizeof(p->szTarget)},
      {"oslib", p->szOslib, sizeof(p->szOslib)},
  };
  char* szContent = (char*)malloc(dbc::kTaskContent);
  if (!szContent) {
    dbc::FreeDocument(posxml);
    return OS_STS_NOMEMORY;
  }
  EOSSTS eossts = dbc::ForEachChild(posxml, [&]() {
    char szName[dbc::kTaskName];
    if (posxml->NodeGetName(szName, (int)sizeof(szName)) != OS_STS_SUCCESS) {
      DBCLOG(OS_LOG_ASSERT, "NodeGetName failed...<%s>", a_szTask);
      return OS_STS_FAIL;
    }
    if (posxml->NodeGetContent(szContent, (int)dbc::kTaskContent, false) != OS_STS_SUCCESS) {
      DBCLOG(OS_LOG_ASSERT, "NodeGetContent failed...<%s>", a_szTask);
      return OS_STS_FAIL;
    }
    // The strict comparison leaves room for the terminator: a field of n bytes takes at most n - 1
    // characters. Unknown element names match no entry and are passed over, and a repeated element
    // replaces the earlier value.
    for (const Field& field : afield)
      if (strcmp(szName, field.szName) == 0 && strlen(szContent) < field.sizetField)
        COsString::SStrCpy(field.szField, field.sizetField, szContent);
    return OS_STS_SUCCESS;
  });
  free(szContent);
  dbc::FreeDocument(posxml);
  if (eossts != OS_STS_SUCCESS) return OS_STS_FAIL;
  // On a fresh object the fields start empty, so a value skipped above for its length is reported
  // here as missing.
  if (!p->szSource[0] || !p->szDestination[0] || !p->szTarget[0]) {
    DBCLOG(OS_LOG_ASSERT, "Source, destination or target missing...<%s>", a_szTask);
    return OS_STS_FAIL;
  }
  if (!p->szInclude[0]) COsString::SStrCpy(p->szInclude, sizeof(p->szInclude), p->szSource);
  return OS_STS_SUCCESS;
}

EOSSTS CDbc::Validate() {
  if (!m_pimpl) return OS_STS_NOMEMORY;
  CDbcImpl* p = m_pimpl;
  char szPath[dbc::kPath];
  // With all flags false at the start, a component target leaves blDatabase false and Compile
  // skips that step.
  p->blLabels = p->blLookup = p->blDatabase = false;
  if (strcmp(p->szTarget, "component") == 0) {
    static const char* const aszNeeded[] = {"labels.dbc", "lookup.dbc"};
    for (const char* szName : aszNeeded) {
      if (!IsFile(p->szSource, szName)) {
        // The path is built only for the log; one that cannot be joined is logged as an empty
        // text.
        if (!dbc::JoinPath(szPath, p->szSource, szName)) szPath[0] = '\0';
        DBCLOG(OS_LOG_ASSERT, "%s is missing...<%s>", szName, szPath);
        return OS_STS_FAIL;
      }
    }
    p->blLabels = p->blLookup = true;
    return OS_STS_SUCCESS;
  }
  if (strcmp(p->szTarget, "product") != 0) {
    DBCLOG(OS_LOG_ASSERT, "Unrecognized target...<%s>", p->szTarget);
    return OS_STS_FAIL;
  }
  // A source that is missing must come from the binary's own resource; the
  // resource is only checked for presence.
  struct Part {
    const char* szSource;
    // Null when the source file is the only way to satisfy the part.
    const char* szResource;
    // Used as the log format itself, so each text needs exactly one %s, for the path.
    const char* szMissing;
    bool* pblFlag;
  } const apart[] = {
      {"labels.dbc", "LABELS", "labels.dbc and LABELS resource is missing...<%s>", &p->blLabels},
      {"lookup.dbc", "LOOKUP", "lookup.dbc is missing...<%s>", &p->blLookup},
      {"database.dbc", nullptr, "database.dbc is missing...<%s>", &p->blDatabase},
  };
  COsResource* posresource = nullptr;
  for (const Part& part : apart) {
    if (IsFile(p->szSource, part.szSource)) {
      *part.pblFlag = true;
      continue;
    }
    // Made at the first missing source that has a resource name and shared by the later parts. It
    // stays null when it is not needed, and deleting null does nothing.
    if (part.szResource && !posresource) {
      posresource = new (std::nothrow) COsResource;
      if (!posresource) {
        DBCLOG(OS_LOG_ASSERT, " OsMemNew failed...");
        return OS_STS_FAIL;
      }
    }
    // A part found only as a resource passes without its flag, so Compile writes no file for it.
    // With lookup.dbc and database.dbc in the folder and only a LABELS resource for the labels,
    // blLookup and blDatabase are set and blLabels stays false.
    if (part.szResource && HasOwnResource(posresource, part.szResource)) continue;
    if (!dbc::JoinPath(szPath, p->szSource, part.szSource)) szPath[0] = '\0';
    DBCLOG(OS_LOG_ASSERT, part.szMissing, szPath);
    delete posresource;
    return OS_STS_FAIL;
  }
  delete posresource;
  return OS_STS_SUCCESS;
}

EOSSTS CDbc::Compile() {
  if (!m_pimpl) return OS_STS_NOMEMORY;
  EOSSTS eossts = OS_STS_SUCCESS;
  // The && keeps a step from running while its flag is false, and the assignment inside the
  // condition keeps the step's own status for the return.
  if (m_pimpl->blDatabase && (eossts = CompileDatabase()) != OS_STS_SUCCESS) return eossts;
  if (m_pimpl->blLabels && (eossts = CompileLanguage()) != OS_STS_SUCCESS) return eossts;
  if (m_pimpl->blLookup) return CompileLookup();
  return OS_STS_SUCCESS;
}
