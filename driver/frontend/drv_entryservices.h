// drv_entryservices.h: the one reference count by which the driver's entry
// points share the OS services of the process. DriverEntry, DataEntry and
// DeviceEvent hold one count per open instance; LogCollector holds at most
// one while its caller has it open. The services start at the first count
// and stop when the last is given back; the entry-point instances can start
// them only once per process. The count is read and written under
// DrvOsServicesLock(), which the entry points also hold over their
// instances, so that threads of one host may open and close them at once.
#pragma once

#include <mutex>

// The process-wide lock of the count and of the entry points' instances.
// The functions below do not take it: their callers hold it.
std::mutex& DrvOsServicesLock();

// Counts up. The first count of the process puts the driver's keys to
// their defaults, applies the <interfaceopen> task to the services
// arguments and starts the services with the driver's key table (whose
// values the installation's configuration files then override). A later
// count joins the running services and leaves the keys as they are, so an
// open of one entry point keeps what the other instances read. True when
// the caller may go on with its open; false (count 0) once the services
// have run and stopped in this process.
bool DrvOsServicesStart(const char* a_szTask);
// Counts down; true when this stopped the services.
bool DrvOsServicesStop();

// LogCollector's <interfaceopen>: takes its count unless it holds one; the
// services start (without logging, QVM_NOLOGGING set to 1) when nothing
// holds them. Never refused.
void DrvOsServicesLogCollectorOpen();
// LogCollector's <interfaceclose>: gives its count back when it holds one,
// so services that an open instance uses keep running. True when this
// stopped the services.
bool DrvOsServicesLogCollectorClose();
