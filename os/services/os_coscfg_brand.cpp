// os_coscfg_brand.cpp: the brand identity of the store (from the BRAND
// resource of the module or QVM_COMPANYNAMESHORT), the brand text, the
// module's version text, the TLS level of the brand's const.ini and the
// optional crash-report library.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_coscfg.h"
#include "os_coscfg_impl.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosmem.h"
#include "os_cosresource.h"
#include "os_cosstring.h"
#include "os_cosxml.h"
#include "os_cosxmltask.h"

namespace {

// Tagged text from the module's BRAND resource is cut into elements that fill the brand members of
// COsCfgImpl, and each value taken is also handed to Set. A company name from the environment
// replaces that whole path. The TLS level goes its own way: it reads the resource again through
// OsCfgBrandCompanyNameShort, uses no member of the store and keeps its result in a static.
// CrashhookGetReportFunctions must have loaded the library before CrashhookGetProc can find a
// function, and CrashhookRelease sends the closing task and unloads it.
const char s_szLocal[] = "OsResourceGetLocal";
constexpr size_t kBrandMax = 2047;
constexpr size_t kReplyBytes = 2048;

// Shared by all callers of GetBrandXml: the next indented call overwrites the text behind a
// pointer returned earlier, so a caller that wants to keep it has to copy it.
char s_szBrandIndented[2048];
char s_szVersion[32];
// -1 means not worked out yet. A computed level is 0, 1 or 2, so the sign alone tells whether the
// cached value can be used.
int s_iTlsSecurityLevel = -1;

// The crash-report library's entry: the text of a task in, the text of its
// reply out (owned by the library).
typedef const char* (*PFNCRASHHOOKENTRY)(const char* a_szTask);

// A null source gives an empty string, and a null or zero-sized destination is left alone. Lengths
// are bytes: at most a_sizetDst - 1 of them are looked at, so a longer source needs no terminator
// within that range.
void CopyBrandText(char* a_szDst, size_t a_sizetDst, const char* a_szSrc) {
  if (!a_szDst || !a_sizetDst) return;
  // Cut to fit: the texts copied here are bounded by their destinations.
  size_t n = a_szSrc ? strnlen(a_szSrc, a_sizetDst - 1) : 0;
  // memmove allows the two buffers to overlap. When they are the same buffer, only the terminator
  // below is written.
  if (n && a_szSrc != a_szDst) memmove(a_szDst, a_szSrc, n);
  a_szDst[n] = 0;
}

// Content of <tag> in the brand text, at most 254 characters ("" when absent).
void BrandElementText(const char* a_szBrand, const char* a_szTag, char* a_szOut, size_t a_sizetOut) {
  // The closing form adds four characters to the tag, counting the terminator, so tags of up to 44
  // characters fit. The longest one used here, supportedlanguages, has 18.
  char szStart[48], szEnd[48], szContent[255];
  snprintf(szStart, sizeof(szStart), "<%s>", a_szTag);
  snprintf(szEnd, sizeof(szEnd), "</%s>", a_szTag);
  if (!COsXml::GetContent(a_szBrand, szStart, szEnd, szContent, sizeof(szContent), false, false)) szContent[0] = 0;
  CopyBrandText(a_szOut, a_sizetOut, szContent);
}

// Reads the BRAND entry of this module into a_szOut (at most 2047 bytes);
// false when the entry cannot be opened.
bool ReadBrand(char* a_szOut, size_t a_sizetOut) {
  // Emptied first, so the caller has a valid empty string even when false is returned. a_sizetOut
  // must be at least 1, because the size minus one is the copy limit below.
  a_szOut[0] = 0;
  COsResource* posresource = OSMEMNEW(COsResource);
  if (!posresource) return false;
  if (posresource->Open(s_szLocal, "BRAND", OS_RESOURCETYPE_DATA) != OS_STS_SUCCESS || !posresource->GetPointer()) {
    OSMEMDELETE(posresource);
    return false;
  }
  uint64_t u64Size = posresource->GetSize();
  if (u64Size > kBrandMax) OSLOG(OS_LOG_ASSERT, "m_szBrand too small...");
  // A longer entry keeps its first 2047 bytes.
  size_t n = u64Size < a_sizetOut - 1 ? (size_t)u64Size : a_sizetOut - 1;
  // The bytes are copied out before Close and the delete, as the source pointer is obtained from
  // the resource object.
  memcpy(a_szOut, posresource->GetPointer(), n);
  a_szOut[n] = 0;
  posresource->Close();
  OSMEMDELETE(posresource);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Brand identity
// ---------------------------------------------------------------------------

void COsCfgImpl::GetBrand() {
  // The variable is read straight into m_szRootDirectory, which then serves as the source for both
  // names. When it is set, the resource is not read at all: m_szBrand and the other brand members
  // keep what they held.
  if (COsCfg::GetEnv("QVM_COMPANYNAMESHORT", nullptr, sizeof(m_szRootDirectory), m_szRootDirectory) ==
          OS_STS_SUCCESS &&
      m_szRootDirectory[0]) {
    CopyBrandText(m_szCompanyName, sizeof(m_szCompanyName), m_szRootDirectory);
    CopyBrandText(m_szCompanyNameShort, sizeof(m_szCompanyNameShort), m_szRootDirectory);
    Set(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAME, m_szCompanyName);
    Set(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT, m_szCompanyNameShort);
    return;
  }
  // Set again here because the failed or empty environment read above used this member as its
  // buffer. It stays in force unless a companynameshort element replaces it.
  COsString::SStrCpy(m_szRootDirectory, sizeof(m_szRootDirectory), "zunar");

  if (!ReadBrand(m_szBrand, sizeof(m_szBrand))) return;

  // Elements whose non-empty content replaces a default.
  struct BrandElement {
    const char* szTag;
    // Offset of the target array inside COsCfgImpl. The loop adds it to this, so one static table
    // serves every instance.
    size_t sizetOffset;
    // Must be the size of the same member as the offset, since it is the bound that keeps the copy
    // inside that array.
    size_t sizetSize;
    unsigned int uTag;
  };
  static const BrandElement s_abrandelement[] = {
      {"companyname", offsetof(COsCfgImpl, m_szCompanyName), sizeof(m_szCompanyName), OS_CFGTAG_COMPANYNAME},
      {"companynameshort", offsetof(COsCfgImpl, m_szCompanyNameShort), sizeof(m_szCompanyNameShort),
       OS_CFGTAG_COMPANYNAMESHORT},
      {"copyright", offsetof(COsCfgImpl, m_szCopyright), sizeof(m_szCopyright), OS_CFGTAG_COPYRIGHT},
      {"productname", offsetof(COsCfgImpl, m_szProductName), sizeof(m_szProductName), OS_CFGTAG_PRODUCTNAME},
      {"urlcompany", offsetof(COsCfgImpl, m_szUrlCompany), sizeof(m_szUrlCompany), OS_CFGTAG_URLCOMPANY},
      {"urlsupport", offsetof(COsCfgImpl, m_szUrlSupport), sizeof(m_szUrlSupport), OS_CFGTAG_URLSUPPORT},
      {"urlsupportmodel", offsetof(COsCfgImpl, m_szUrlSupportModel), sizeof(m_szUrlSupportModel),
       OS_CFGTAG_URLSUPPORTMODEL},
      {"macmfgidentity", offsetof(COsCfgImpl, m_szMacMfgIdentity), sizeof(m_szMacMfgIdentity),
       OS_CFGTAG_MACMFGIDENTITY},
      {"defaultlanguage", offsetof(COsCfgImpl, m_szDefaultLanguageOnNoMatch), sizeof(m_szDefaultLanguageOnNoMatch),
       OS_CFGTAG_DEFAULTLANGUAGEONNOMATCH},
      {"supportedlanguages", offsetof(COsCfgImpl, m_szSupportedLanguages), sizeof(m_szSupportedLanguages),
       OS_CFGTAG_SUPPORTEDLANGUAGES},
      {"tqvtitle", offsetof(COsCfgImpl, m_szTqvTitle), sizeof(m_szTqvTitle), OS_CFGTAG_TQVTITLE},
  };
  char szContent[255];
  for (const BrandElement& e : s_abrandelement) {
    BrandElementText(m_szBrand, e.szTag, szContent, sizeof(szContent));
    // An absent element and an empty one look the same here: the member keeps its value and Set is
    // not called for it.
    if (!szContent[0]) continue;
    char* szMember = reinterpret_cast<char*>(this) + e.sizetOffset;
    CopyBrandText(szMember, e.sizetSize, szContent);
    // The member is passed and not szContent, so the store receives the text as cut to the
    // member's size.
    Set(OS_CFGSECTION_BRAND, e.uTag, szMember);
    if (e.uTag == OS_CFGTAG_COMPANYNAME) {
      // The product family has no element of its own. It is filled in as soon as the brand names a
      // company.
      COsString::SStrCpy(m_szProductFamily, sizeof(m_szProductFamily), "Document Imaging");
      Set(OS_CFGSECTION_BRAND, OS_CFGTAG_PRODUCTFAMILY, m_szProductFamily);
    } else if (e.uTag == OS_CFGTAG_COMPANYNAMESHORT) {
      // The short name is also the root directory's name. Any spelling of the default, such as
      // "ZUNAR", is brought to lower case because directory names are case-sensitive on Linux;
      // other names keep their case.
      CopyBrandText(m_szRootDirectory, sizeof(m_szRootDirectory),
                    strcasecmp(szContent, "zunar") == 0 ? "zunar" : szContent);
    }
  }

  // The service name: the company name without ' ', ',' and '.', lowered.
  char szService[255];
  size_t n = 0;
  for (const char* sz = m_szCompanyName; *sz && n < sizeof(szService) - 1; sz++) {
    if (*sz == ' ' || *sz == ',' || *sz == '.') continue;
    szService[n++] = (char)tolower((unsigned char)*sz);
  }
  szService[n] = 0;
  // The suffix "scanner" and the terminator take 8 bytes, so the name is limited to the member's
  // size less 8 and the suffix is never cut. For example, "Abc, Inc." becomes "abcinc" and then
  // "abcincscanner".
  snprintf(m_szServiceName, sizeof(m_szServiceName), "%.*sscanner", (int)(sizeof(m_szServiceName) - 8), szService);
  Set(OS_CFGSECTION_BRAND, OS_CFGTAG_SERVICENAME, m_szServiceName);
}

// ---------------------------------------------------------------------------
// Brand text
// ---------------------------------------------------------------------------

const char* COsCfg::GetBrandXml(unsigned int a_uTabs) {
  if (!m_poscfgimpl) return "";
  // Without indentation the caller gets the member itself, with its line breaks and blank lines
  // untouched.
  if (!a_uTabs) return m_poscfgimpl->m_szBrand;
  char szCopy[kBrandMax + 1];
  // strtok_r writes terminators into the text it splits, so it works on a copy and m_szBrand stays
  // whole.
  CopyBrandText(szCopy, sizeof(szCopy), m_poscfgimpl->m_szBrand);
  // The literal used for indenting holds four tabs, so a larger request is lowered to 4.
  const int iTabs = a_uTabs > 4 ? 4 : (int)a_uTabs;
  s_szBrandIndented[0] = 0;
  size_t sizetUsed = 0;
  char* szSave = nullptr;
  // strtok_r treats a run of break characters as one, so "\r\n" counts as a single break, blank
  // lines drop out and every line written ends in "\n".
  for (char* szLine = strtok_r(szCopy, "\r\n", &szSave); szLine; szLine = strtok_r(nullptr, "\r\n", &szSave)) {
    if (sizetUsed >= sizeof(s_szBrandIndented) - 1) break;
    int i = snprintf(s_szBrandIndented + sizetUsed, sizeof(s_szBrandIndented) - sizetUsed, "%*.*s%s\n", iTabs,
                     iTabs, "\t\t\t\t", szLine);
    if (i < 0) break;
    sizetUsed += (size_t)i;
    // snprintf returns the length it wanted to write, which may exceed the room left. Pulling the
    // count back to the last byte makes the test at the top of the loop end it.
    if (sizetUsed >= sizeof(s_szBrandIndented)) sizetUsed = sizeof(s_szBrandIndented) - 1;
  }
  return s_szBrandIndented;
}

bool COsCfg::BrandGetCopyright(char* a_szOut, size_t a_sizetOut) {
  if (!m_poscfgimpl || !a_szOut || !a_sizetOut) return false;
  // A brand without the element gives false and leaves a_szOut untouched.
  if (!strstr(m_poscfgimpl->m_szBrand, "<copyright>")) return false;
  // As large as the whole brand text, so the content is cut by the caller's buffer alone and not
  // at the 254 characters of BrandElementText.
  char szContent[kBrandMax + 1];
  if (!COsXml::GetContent(m_poscfgimpl->m_szBrand, "<copyright>", "</copyright>", szContent, sizeof(szContent), false,
                          false))
    return false;
  CopyBrandText(a_szOut, a_sizetOut, szContent);
  return true;
}

// ---------------------------------------------------------------------------
// Version and TLS level
// ---------------------------------------------------------------------------

const char* COsCfg::GetVersion() {
  COsCfgImpl* p = g_poscfg ? g_poscfg->GetImpl() : nullptr;
  char szVersion[sizeof(s_szVersion)];
  // An overridden version skips the resource, so the four numbers in the store decide. They are
  // also the fallback when the resource has no version text.
  if ((!p || !p->m_blVersionOverridden) &&
      COsResource::GetVersion(s_szLocal, szVersion, sizeof(szVersion), "VERSION", true) == OS_STS_SUCCESS &&
      szVersion[0]) {
    CopyBrandText(s_szVersion, sizeof(s_szVersion), szVersion);
    return s_szVersion;
  }
  int aiField[4] = {0, 0, 0, 0};
  static const unsigned int s_auTag[4] = {OS_CFGTAG_VERSION_MAJORNUM, OS_CFGTAG_VERSION_MINORNUM,
                                          OS_CFGTAG_VERSION_PATCHNUM, OS_CFGTAG_VERSION_BUILDNUM};
  for (int i = 0; i < 4; i++) {
    const char* sz = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, s_auTag[i]) : nullptr;
    // Base 0 accepts decimal, hexadecimal and octal: "12" gives 12, "0x10" gives 16 and "010"
    // gives 8. A missing or empty field counts as 0.
    if (sz && sz[0]) aiField[i] = (int)strtol(sz, COsCfg::GetThrowAwayPointer(), 0);
  }
  COsString::StrConvertVersionFromFields(szVersion, sizeof(szVersion), true, aiField[0], aiField[1], aiField[2],
                                         aiField[3]);
  CopyBrandText(s_szVersion, sizeof(s_szVersion), szVersion);
  return s_szVersion;
}

void OsCfgBrandCompanyNameShort(char* a_szOut, size_t a_sizetOut) {
  char szBrand[kBrandMax + 1];
  if (!ReadBrand(szBrand, sizeof(szBrand))) {
    CopyBrandText(a_szOut, a_sizetOut, "zunar");
    return;
  }
  BrandElementText(szBrand, "companynameshort", a_szOut, a_sizetOut);
  // The result becomes a directory name in TlsSecurityLevel, so the default name is brought to its
  // lower-case spelling, as GetBrand does.
  if (strcasecmp(a_szOut, "zunar") == 0) CopyBrandText(a_szOut, a_sizetOut, "zunar");
}

int OsCfgTlsLevelFromText(const char* a_szText) {
  if (!a_szText) return 1;
  char szLower[1024];
  size_t n = 0;
  for (; a_szText[n] && n < sizeof(szLower) - 1; n++) szLower[n] = (char)tolower((unsigned char)a_szText[n]);
  szLower[n] = 0;
  // The text is already lowered, so the key matches in any case, and the "\n" ties it to the start
  // of a line: "\nTlsSecurityLevel=2" gives 2. If several levels occur, the lowest wins whatever
  // their order.
  if (strstr(szLower, "\ntlssecuritylevel=0")) return 0;
  if (strstr(szLower, "\ntlssecuritylevel=1")) return 1;
  if (strstr(szLower, "\ntlssecuritylevel=2")) return 2;
  // Level 1 is the answer for null, empty or unmatched text, so a const.ini that cannot be opened
  // leads here too.
  return 1;
}

int COsCfg::TlsSecurityLevel() {
  // The first result holds for the life of the process; a later change to const.ini is not picked
  // up.
  if (s_iTlsSecurityLevel >= 0) return s_iTlsSecurityLevel;
  char szCompany[128];
  OsCfgBrandCompanyNameShort(szCompany, sizeof(szCompany));
  char szPath[512] = "/opt";
  COsFile::PathAppend(szPath, sizeof(szPath), szCompany);
  COsFile::PathAppend(szPath, sizeof(szPath), "common");
  COsFile::PathAppend(szPath, sizeof(szPath), "const.ini");
  char szText[1024] = "";
  int iFd = OsCfgOpenTrusted(szPath);
  if (iFd >= 0) {
    // One read of at most 1023 bytes, so a setting further down the file has no effect. A failed
    // read returns -1 and leaves the text empty.
    ssize_t n = read(iFd, szText, sizeof(szText) - 1);
    szText[n > 0 ? n : 0] = 0;
    close(iFd);
  }
  // Every caller computes the same value, so racing writers agree.
  s_iTlsSecurityLevel = OsCfgTlsLevelFromText(szText);
  return s_iTlsSecurityLevel;
}

// ---------------------------------------------------------------------------
// Crash-report library
// ---------------------------------------------------------------------------

const char* COsCfg::CrashhookGetReportFunctions() {
  if (!m_poscfgimpl) return nullptr;
  COsCfgImpl* p = m_poscfgimpl;
  // A stored reply ends the matter: the library is asked for its answer once, and later calls
  // return the same pointer.
  if (p->m_szCrashhookReply) return p->m_szCrashhookReply;
  if (!g_posmem) return nullptr;
  char* szReply = static_cast<char*>(OSMEMALLOC(kReplyBytes, "crashhookreply"));
  if (!szReply) {
    OSLOG(OS_LOG_ASSERT, "allocation failed...");
    return nullptr;
  }
  szReply[0] = 0;
  COsFile* posfile = static_cast<COsFile*>(p->m_pvCrashhookFile);
  if (!posfile) {
    posfile = OSMEMNEWLEVEL(OS_LOG_ASSERT, COsFile);
    if (!posfile) {
      OSLOG(OS_LOG_ASSERT, "allocation failed...");
      OSMEMFREE(szReply);
      return nullptr;
    }
    // The file object is kept even if a later step fails, so the next call reuses it.
    // CrashhookRelease deletes it.
    p->m_pvCrashhookFile = posfile;
  }
  // The library may still be loaded from an earlier call that failed after this point; then both
  // searches are skipped.
  if (!posfile->SharedLibraryInUse()) {
    char szPath[512] = "";
    const char* szDriver = Get(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH);
    bool blLoaded = false;
    if (szDriver && szDriver[0]) {
      CopyBrandText(szPath, sizeof(szPath), szDriver);
      char* sz = strrchr(szPath, '/');
      // Keeps the directory with its slash: "/a/b/driver" becomes "/a/b/" and then
      // "/a/b/crashhook". Without a slash the path would be just "crashhook", which the test for a
      // leading '/' turns away.
      if (sz) sz[1] = 0; else szPath[0] = 0;
      COsString::SStrCat(szPath, sizeof(szPath), "crashhook");
      blLoaded = szPath[0] == '/' && posfile->SharedLibraryLoad(szPath, OS_FILEOPEN_CREATE, nullptr, 0) == OS_STS_SUCCESS;
    }
    if (!blLoaded) {
      const char* szSystem = Get(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY);
      const char* szModel = Get(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY);
      // Second place to look: the system directory, then the model directory, then lib. Null
      // values count as empty text.
      CopyBrandText(szPath, sizeof(szPath), szSystem ? szSystem : "");
      COsFile::PathAppend(szPath, sizeof(szPath), szModel ? szModel : "");
      COsFile::PathAppend(szPath, sizeof(szPath), "lib");
      COsFile::PathAppend(szPath, sizeof(szPath), "crashhook");
      blLoaded = szPath[0] == '/' && posfile->SharedLibraryLoad(szPath, OS_FILEOPEN_CREATE, nullptr, 0) == OS_STS_SUCCESS;
    }
    if (!blLoaded) {
      // No library: the caller carries on as if it had answered success.
      CopyBrandText(szReply, kReplyBytes, COsXmlTask::ReportStatusSuccess());
      // Storing this reply also means that the search is not repeated on later calls.
      p->m_szCrashhookReply = szReply;
      return szReply;
    }
  }
  PFNCRASHHOOKENTRY pfn = reinterpret_cast<PFNCRASHHOOKENTRY>(
      posfile->SharedLibraryGetProc("CrashhookEntry", OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE));
  if (!pfn) {
    OSLOG(OS_LOG_ASSERT, "SharedLibraryGetProc failed...");
    OSMEMFREE(szReply);
    return nullptr;
  }
  // Kept so that CrashhookRelease knows there is an entry to send the closing task to.
  p->m_pfnCrashhookEntry = reinterpret_cast<void*>(pfn);
  COsXmlTask* posxmltask = new (std::nothrow) COsXmlTask(nullptr, 65536);
  if (!posxmltask || !posxmltask->GetTaskBuffer()) {
    OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    delete posxmltask;
    OSMEMFREE(szReply);
    return nullptr;
  }
  OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p  size:%7d  new %s", (void*)posxmltask, (int)sizeof(COsXmlTask), "COsXmlTask");
  posxmltask->StartTask(1, 0, nullptr);
  posxmltask->StartCommand("interfaceopen", 1);
  posxmltask->FinalizeCommand("interfaceopen");
  posxmltask->FinalizeTask(false);
  const char* szAnswer = pfn(posxmltask->GetTaskBuffer());
  // The answer belongs to the library, so it is copied, cut to 2047 bytes; null becomes an empty
  // reply.
  CopyBrandText(szReply, kReplyBytes, szAnswer ? szAnswer : "");
  OSMEMDELETE(posxmltask);
  // Set after the last step that can fail, so a failed attempt leaves it null and the next call
  // tries again.
  p->m_szCrashhookReply = szReply;
  return szReply;
}

void* COsCfg::CrashhookGetProc(const char* a_szName) {
  if (!m_poscfgimpl || !a_szName) return nullptr;
  COsFile* posfile = static_cast<COsFile*>(m_poscfgimpl->m_pvCrashhookFile);
  // Does not load anything itself: without a loaded library the answer is null.
  if (!posfile || !posfile->SharedLibraryInUse()) return nullptr;
  return posfile->SharedLibraryGetProc(a_szName, OS_SHAREDLIBRARY_OWNHANDLE, OS_FILEMANGLE_NONE);
}

void COsCfgImpl::CrashhookRelease() {
  COsFile* posfile = static_cast<COsFile*>(m_pvCrashhookFile);
  if (m_pfnCrashhookEntry) {
    PFNCRASHHOOKENTRY pfn = reinterpret_cast<PFNCRASHHOOKENTRY>(m_pfnCrashhookEntry);
    // The closing task has to go out before SharedLibraryFree, because the entry's code may be
    // gone after it. Pointers obtained from CrashhookGetProc end with the library as well.
    pfn("<task><interfaceclose></interfaceclose></task>");
    // Cleared, like the file pointer below, so a second release does nothing.
    m_pfnCrashhookEntry = nullptr;
  }
  if (posfile) {
    posfile->SharedLibraryFree();
    OSMEMDELETE(posfile);
    m_pvCrashhookFile = nullptr;
  }
}
