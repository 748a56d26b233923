// os_osservices_impl.h: process-wide state of services start, kept by
// os_osservices.cpp; nothing else should include it.
#pragma once

// The caller's unique name from the services-arguments block.
extern char s_szUniqueNameCaller[64];
// True when the interface open found no const.ini in the caller's folder.
extern bool s_blNonOsWithoutConstIni;
