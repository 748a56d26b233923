// dev_ctask.cpp: the root element of a device reply.
#include "dev_ctask.h"

#include "dev_reporthandler.h"

CTask::CTask() = default;
CTask::~CTask() = default;

long CTask::EnterTask(OsXmlCallback*) { return 0; }
long CTask::ExitTask(OsXmlCallback*) { return 0; }

DEV_REPORT_FORWARDER(CTask, EnterTask)
DEV_REPORT_FORWARDER(CTask, ExitTask)
