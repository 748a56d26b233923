// drv_cdrvdispatch_template.h: the command template of the task dispatcher.
#pragma once

extern const char g_szDrvDispatchTemplate[];
