// drv_cdrvgui_pending.cpp: the UI commands this build does not carry yet.
// Each answers the request with "fail" so the UI program is never left
// waiting for a reply. A command leaves this list when its handler is built.
#include "private/drv_cdrvguiimpl_state.h"

#define DRV_GUI_PENDING(name)                                            \
  int CDrvGuiImpl::Dispatcher##name(COsXml*, long long a_llId) {         \
    OSLOG(OS_LOG_ERROR, "gui>>> command not available: %s", #name);      \
    return CreateUiTaskReportStatus(a_llId, DRV_STS_FAIL);               \
  }

// setting changes and windows
DRV_GUI_PENDING(Set)
DRV_GUI_PENDING(SetValue)
DRV_GUI_PENDING(SetValueList)
DRV_GUI_PENDING(UpdateResume)
DRV_GUI_PENDING(UpdateSuspend)
DRV_GUI_PENDING(WindowAdd)
DRV_GUI_PENDING(WindowDelete)

// profiles, sorter, stamps, logs, versions and dialog answers
DRV_GUI_PENDING(StampTextRemember)
DRV_GUI_PENDING(StampTextRestore)

