// dev_cdevimpl_devicecallbacks.cpp: the image and button procedures that the
// device libraries call, their registration, and the operator-panel button
// query. A callback text names its CDevImpl by number; the number is only
// looked up among the live, open objects, so a stale or forged one reaches
// nothing and callbacks after the interface is closed are ignored.
#include <cstdint>
#include <cstring>

#include "db_cdatabase.h"
#include "db_def.h"
#include "dev_cdevdevice.h"
#include "dev_cdevdevice_state.h"
#include "dev_cdevimpl.h"
#include "dev_cdevimpl_state.h"
#include "os_coslog.h"
#include "os_cosstring.h"

namespace {

constexpr int DEV_CALLBACKFIELDSIZE = 64;

// Messages of one callback kind.
struct CallbackKind {
  const char* szName;       // the callbackname it must carry
  const char* szTrace;      // debug line with the whole text
  const char* szUserEmpty;  // <userargumentptr> missing or empty
  const char* szUserNull;   // <userargumentptr> holding 0
};

const CallbackKind s_kindImage = {"imageavailable", "callback>>> imageavailable %s", "userargumentptr not found...",
                                  "pdevimpl is null..."};
const CallbackKind s_kindButtonAdf = {"buttonevent", "callback>>> buttonevent(adf) %s", "userargumentptr not found...",
                                      "userargumentptr is null..."};
const CallbackKind s_kindButtonFlatbed = {"buttonevent", "callback>>> buttonevent(flatbed) %s",
                                          "userargumentptr not found...", "userargumentptr is null..."};

// Checks a callback text and gives the live CDevImpl it names, held until
// DevRegistryRelease; null (logged) when it names none.
CDevImpl* AcquireFromCallback(const void* a_pvArg, const CallbackKind& a_kind) {
  if (!a_pvArg) {
    OSLOG(OS_LOG_ASSERT, "a_pvArg is null...");
    return nullptr;
  }
  const char* szText = (const char*)a_pvArg;
  OSLOG(OS_LOG_INFO, a_kind.szTrace, szText);
  char szName[DEV_CALLBACKFIELDSIZE];
  DevCallbackField(szText, "callbackname", szName, sizeof(szName));
  if (strcmp(szName, a_kind.szName) != 0) {
    OSLOG(OS_LOG_ASSERT, "Unknown callbackname <%s>...", szName);
    return nullptr;
  }
  char szUser[DEV_CALLBACKFIELDSIZE];
  DevCallbackField(szText, "userargumentptr", szUser, sizeof(szUser));
  if (!szUser[0]) {
    OSLOG(OS_LOG_ASSERT, "%s", a_kind.szUserEmpty);
    return nullptr;
  }
  uint64_t u64User = COsString::StrToFastHex64(szUser);
  if (!u64User) {
    OSLOG(OS_LOG_ASSERT, "%s", a_kind.szUserNull);
    return nullptr;
  }
  CDevImpl* pdevimpl = DevImplRegistryAcquire(u64User);
  if (!pdevimpl) OSLOG(OS_LOG_ASSERT, "userargumentptr names no open device...<%s>", szUser);
  return pdevimpl;
}

}  // namespace

EOSSTS CDevImpl::CallBackImageAvailable(void* a_pvArg) {
  CDevImpl* pdevimpl = AcquireFromCallback(a_pvArg, s_kindImage);
  if (!pdevimpl) return OS_STS_SUCCESS;
  // No driver event is posted here: the scan thread announces the image
  // once it has fetched it. A wake before the thread runs is kept for it.
  pdevimpl->ScanThreadSetEvent();
  DevRegistryRelease(pdevimpl);
  return OS_STS_SUCCESS;
}

EOSSTS CDevImpl::CallBackButtonEventAdf(void* a_pvArg) {
  CDevImpl* pdevimpl = AcquireFromCallback(a_pvArg, s_kindButtonAdf);
  if (!pdevimpl) return OS_STS_SUCCESS;
  char szButton[DEV_CALLBACKFIELDSIZE];
  DevCallbackField((const char*)a_pvArg, "button", szButton, sizeof(szButton));
  if (szButton[0]) pdevimpl->SetDriverEvent(DEV_EVENT_DEVICEBUTTON, szButton);
  DevRegistryRelease(pdevimpl);
  return OS_STS_SUCCESS;
}

EOSSTS CDevImpl::CallBackButtonEventFlatbed(void* a_pvArg) {
  CDevImpl* pdevimpl = AcquireFromCallback(a_pvArg, s_kindButtonFlatbed);
  if (!pdevimpl) return OS_STS_SUCCESS;
  int iButton = pdevimpl->GetOcpButton();
  if (iButton != 0) {
    char szButton[16];
    COsString::SStrPrintf(szButton, sizeof(szButton), "%d", iButton);
    pdevimpl->SetDriverEvent(DEV_EVENT_DEVICEBUTTON, szButton);
  }
  DevRegistryRelease(pdevimpl);
  return OS_STS_SUCCESS;
}

int CDevImpl::GetOcpButton() {
  CDatabase* pdatabase = m_p->pdatabase;
  if (!m_p->pdevdevice || !pdatabase->ConfigEnumExists("papersource", "adf", DB_CONFIGTARGET_COMMON)) return 0;
  EDEVSTS edevsts = ResourceLock();
  if (edevsts != DEV_STS_SUCCESS) {
    OSLOG(OS_LOG_ERROR, "CDevImpl::Failed to lock resource %d", (int)edevsts);
    return 0;
  }
  edevsts = m_p->pdevdevice->GetOcpButton(DB_ID_FIRMWARE_ENUM_ADF);
  ResourceUnlock();
  if (edevsts != DEV_STS_SUCCESS) return 0;
  return (int)pdatabase->ConfigGetNumber("ocpbutton", DB_CONFIGTARGET_COMMON);
}

// The image and button procedures for each library the model has; the
// object answers their callbacks from now until the interface closes.
EDEVSTS CDevImpl::RegisterDeviceCallbacks() {
  CDatabase* pdatabase = m_p->pdatabase;
  CDevDevice* pdevdevice = m_p->pdevdevice;
  if (!pdevdevice) return DEV_STS_FAIL;
  static const struct {
    EDBID_FIRMWARE edbidfirmware;
    PFNDEVCALLBACK pfnButton;
  } s_alibrary[] = {{DB_ID_FIRMWARE_ENUM_ADF, CallBackButtonEventAdf},
                    {DB_ID_FIRMWARE_ENUM_FLATBED, CallBackButtonEventFlatbed}};
  for (const auto& library : s_alibrary) {
    bool blHas = library.edbidfirmware == DB_ID_FIRMWARE_ENUM_ADF
                     ? pdatabase->ConfigEnumExists("papersource", "adf", DB_CONFIGTARGET_COMMON)
                     : pdatabase->ConfigExists("modeldirectoryflatbed", DB_CONFIGTARGET_COMMON);
    if (!blHas) continue;
    if (!DevRegistryAdd(this)) return DEV_STS_FAIL;
    if (pdevdevice->RegisterCallback(library.edbidfirmware, "imageavailable", CallBackImageAvailable, this) !=
        DEV_STS_SUCCESS) {
      OSLOG(OS_LOG_ASSERT, "RegisterCallback failed...");
      return DEV_STS_FAIL;
    }
    if (pdevdevice->RegisterCallback(library.edbidfirmware, "buttonevent", library.pfnButton, this) !=
        DEV_STS_SUCCESS) {
      OSLOG(OS_LOG_ERROR, "Report status failed from <registercallback> buttonevent...");
      return DEV_STS_FAIL;
    }
  }
  return DEV_STS_SUCCESS;
}

// Callbacks still on their way find the object gone; one that runs now is
// waited for.
void CDevImpl::UnregisterDeviceCallbacks() { DevRegistryRemove(this); }
