// dev_ctask.cpp: the root element of a device reply.
#include "dev_ctask.h"

#include "dev_reporthandler.h"

CTask::CTask() = default;
CTask::~CTask() = default;

DEV_REPORT_DEFINE_ACCEPT(CTask, EnterTask)
DEV_REPORT_DEFINE_ACCEPT(CTask, ExitTask)
