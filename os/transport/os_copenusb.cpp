// os_copenusb.cpp: finding, loading and binding the OpenUSB library.
#include "os_copenusb.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os_coscfg.h"
#include "os_cosfile.h"
#include "os_coslog.h"
#include "os_cosstring.h"
#include "os_cosusb_impl.h"
#include "os_cosusb_paths.h"
#include "os_fs.h"

namespace {

// Every name, in binding order; the two legacy ones (after openusb_reset)
// are bound only with ForceUsbReset32.
const char* const s_aszNames[] = {
    "openusb_init", "openusb_fini", "openusb_set_event_callback", "openusb_coldplug_callbacks_done",
    "openusb_set_debug", "openusb_set_default_timeout", "openusb_strerror", "openusb_parse_data",
    "openusb_get_busid_list", "openusb_free_busid_list", "openusb_get_devids_by_bus", "openusb_get_devids_by_vendor",
    "openusb_get_devids_by_class", "openusb_free_devid_list", "openusb_get_device_data", "openusb_free_device_data",
    "openusb_get_raw_desc", "openusb_free_raw_desc", "openusb_parse_device_desc", "openusb_parse_config_desc",
    "openusb_parse_interface_desc", "openusb_parse_endpoint_desc", "openusb_get_max_xfer_size",
    "openusb_open_device", "openusb_close_device", "openusb_get_devid", "openusb_get_lib_handle",
    "openusb_get_configuration", "openusb_set_configuration", "openusb_claim_interface",
    "openusb_release_interface", "openusb_is_interface_claimed", "openusb_get_altsetting",
    "openusb_set_altsetting", "openusb_reset", "usbi_find_handle", "usb_clear_halt", "openusb_xfer_wait",
    "openusb_xfer_aio", "openusb_ctrl_xfer", "openusb_intr_xfer", "openusb_bulk_xfer", "openusb_isoc_xfer",
    "openusb_abort", "openusb_wait", "openusb_poll", "openusb_start", "openusb_stop",
};
// The index of a name here is also its slot in COpenUsbRecord::apv, which is declared with 48
// entries, so the table and that array must keep the same length and order.
constexpr int kNames = sizeof(s_aszNames) / sizeof(s_aszNames[0]);
static_assert(kNames == 48, "46 names and two legacy ones");

// Zero-based positions of usbi_find_handle and usb_clear_halt, right after openusb_reset at 34.
// Adding or removing a name ahead of them shifts both numbers.
bool IsLegacy(int a_i) { return a_i == 35 || a_i == 36; }

// dlsym yields untyped pointers, so these signatures must match the library's own; a mismatch
// compiles silently and breaks at the call.
typedef int32_t (*PfnInit)(uint32_t, uint64_t*);
typedef void (*PfnFini)(uint64_t);
typedef void (*PfnSetDebug)(uint64_t, uint32_t, uint32_t, OpenUsbDebugCallback);
typedef const char* (*PfnStrerror)(int32_t);

// Safe when owned by root or this user and not writable by group or others.
bool OwnedAndClosed(const struct stat& a_st) {
  // Mode 0755 passes and 0775 fails on its group write bit; another ordinary user's file fails
  // whatever its mode.
  return (a_st.st_uid == 0 || a_st.st_uid == geteuid()) && !(a_st.st_mode & (S_IWGRP | S_IWOTH));
}

bool Exists(const char* a_szPath) {
  struct stat st;
  return OsUsbLookAt(a_szPath, &st);
}

}  // namespace

bool OpenUsbCandidateIsSafe(const char* a_szPath) {
  // Its folder held through the chain of trust (no folder above it another
  // user could change either), the file a trusted one (a final link
  // followed where the chain allows it).
  OsFsCallerDir dir;
  // A bare name is refused because dlopen would look it up along the library search path instead
  // of in one known folder.
  if (!a_szPath || !strchr(a_szPath, '/') || OsFsOpenCallerDir(a_szPath, OS_FSDIR_LASTLINK, &dir) != 0) return false;
  struct stat stFolder;
  // Opened relative to the held folder, so the file and the folder examined next belong together
  // even if the path is renamed meanwhile.
  const int iFd = OsFsOpenAt(dir.iDir, dir.szName, O_RDONLY, OS_FSFILE_TRUSTED);
  const bool blSafe = iFd >= 0 && OsFsStatAt(dir.iDir, nullptr, &stFolder) == 0 && OwnedAndClosed(stFolder);
  if (iFd >= 0) close(iFd);
  close(dir.iDir);
  return blSafe;
}

// Returns the full count even when a_iNames is smaller or the array is null, so a caller can ask
// for the size first. Entries past the count are left untouched.
int COpenUsb::Names(bool a_blReset32, const char** a_aszNames, int a_iNames) {
  int n = 0;
  for (int i = 0; i < kNames; i++) {
    if (IsLegacy(i) && !a_blReset32) continue;
    if (a_aszNames && n < a_iNames) a_aszNames[n] = s_aszNames[i];
    n++;
  }
  return n;
}

bool COpenUsb::TryLoad(const char* a_szPath, bool a_blMustExist) {
  // Copied before any check, so that after a failed search the constructor's log still names the
  // last candidate tried.
  COsString::SStrCpy(m_szPath, sizeof(m_szPath), a_szPath);
  if (a_blMustExist && !Exists(a_szPath)) return false;
  if (!OpenUsbCandidateIsSafe(a_szPath)) {
    // A missing file also fails the check above; looking again keeps absence out of the error log.
    if (Exists(a_szPath)) OSLOG(OS_LOG_ERROR, "openusb...unsafe candidate skipped <%s>", a_szPath);
    return false;
  }
  // RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded later;
  // they are reached through dlsym on this handle.
  m_record.pvLibrary = dlopen(a_szPath, RTLD_LAZY | RTLD_LOCAL);
  return m_record.pvLibrary != nullptr;
}

COpenUsb::COpenUsb() : m_record{}, m_blReset32(false), m_szPath{} {
  // Must come before the library is loaded and initialised, so the variable is already set when
  // its code runs.
  if (OsUsbCfgLong(OS_CFGTAG_FORCE_OPENUSBJUSTONEFETCHANDPARSE, 0) != 0)
    COsCfg::SetEnv("OPENUSB_FORCE_JUST_ONE_FETCH_AND_PARSE", "1");
  char szPath[512];
  // 1. The install's own copy.
  COsFile::PathSet(szPath, sizeof(szPath), g_poscfg ? g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_HOMEDIRECTORY) : "");
  bool blLoaded = false;
  if (szPath[0]) {
    COsFile::PathAppend(szPath, sizeof(szPath), "openusb");
    COsFile::PathAppend(szPath, sizeof(szPath), "libopenusb.so");
    blLoaded = TryLoad(szPath, true);
  }
  // 2. Every model folder below /opt/<company>.
  if (!blLoaded) {
    const char* szCompany = g_poscfg ? g_poscfg->Get(OS_CFGSECTION_BRAND, OS_CFGTAG_COMPANYNAMESHORT) : "";
    char szOpt[512] = "/opt";
    // Folder names are case-sensitive, so one configured spelling is mapped to lower case; others
    // are used as configured.
    COsFile::PathAppend(szOpt, sizeof(szOpt), strcmp(szCompany ? szCompany : "", "Zunar") == 0 ? "zunar" : szCompany);
    std::vector<std::string> vstrModels;
    if (szCompany && szCompany[0]) OsUsbListFolders(szOpt, &vstrModels);
    for (size_t i = 0; i < vstrModels.size() && !blLoaded; i++) {
      // Rebuilt for each model, since the appends below extend szPath in place.
      COsString::SStrCpy(szPath, sizeof(szPath), szOpt);
      COsFile::PathAppend(szPath, sizeof(szPath), vstrModels[i].c_str());
      COsFile::PathAppend(szPath, sizeof(szPath), "lib/openusb/libopenusb.so");
      blLoaded = TryLoad(szPath, true);
    }
  }
  // 3. and 4. The machine's own installs.
  if (!blLoaded) blLoaded = TryLoad("/usr/local/lib64/libopenusb.so", true);
  if (!blLoaded) blLoaded = TryLoad("/usr/local/lib/libopenusb.so", false);
  OSLOG(OS_LOG_DEBUG, "openusb...<%s>", m_szPath);
  if (!blLoaded) {
    OSLOG(OS_LOG_ERROR, "dlopen for openusb failed...<%s>", m_szPath);
    m_record = COpenUsbRecord{};
    m_szPath[0] = 0;
    return;
  }
  // Has to be set before the binding loop, which reads it to decide on slots 35 and 36.
  m_blReset32 = OsUsbCfgLong(OS_CFGTAG_FORCE_USBRESET32, 0) != 0;
  for (int i = 0; i < kNames; i++)
    if (!IsLegacy(i) || m_blReset32) m_record.apv[i] = dlsym(m_record.pvLibrary, s_aszNames[i]);
  PfnInit pfnInit = (PfnInit)Function("openusb_init");
  uint64_t u64Handle = 0;
  // A library without openusb_init counts as a failed initialisation, through the -1.
  const int32_t i32 = pfnInit ? pfnInit(0, &u64Handle) : -1;
  if (i32 != 0) {
    PfnStrerror pfnStrerror = (PfnStrerror)Function("openusb_strerror");
    const char* szText = pfnStrerror ? pfnStrerror(i32) : nullptr;
    OSLOG(OS_LOG_ERROR, "openusb_init failed: %s", szText ? szText : "?");
    // The library stays loaded with its names bound, but the zero handle makes IsInitialised false
    // and lets the destructor skip openusb_fini.
    u64Handle = 0;
  }
  m_record.u64Handle = u64Handle;
}

COpenUsb::~COpenUsb() {
  if (m_record.pvLibrary && m_record.u64Handle) {
    PfnSetDebug pfnSetDebug = (PfnSetDebug)Function("openusb_set_debug");
    // Debug output is detached first, while the handle is still valid; dlclose comes last because
    // these calls run code inside the library.
    if (pfnSetDebug) pfnSetDebug(m_record.u64Handle, 0, 0, nullptr);
    PfnFini pfnFini = (PfnFini)Function("openusb_fini");
    if (pfnFini) pfnFini(m_record.u64Handle);
  }
  if (m_record.pvLibrary) dlclose(m_record.pvLibrary);
  m_record = COpenUsbRecord{};
}

// An unknown name, an unbound legacy name and a symbol the library lacks all give null, so callers
// test the result before casting and calling it.
void* COpenUsb::Function(const char* a_szName) const {
  if (!a_szName) return nullptr;
  for (int i = 0; i < kNames; i++)
    if (strcmp(s_aszNames[i], a_szName) == 0) return m_record.apv[i];
  return nullptr;
}

int COpenUsb::Bound() const {
  int n = 0;
  // Counts filled slots, so it falls below what Names reports when the library lacks symbols, and
  // is 0 when nothing was loaded.
  for (void* pv : m_record.apv) n += pv != nullptr;
  return n;
}
