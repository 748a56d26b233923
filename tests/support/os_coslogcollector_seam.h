// os_coslogcollector_seam.h: the log collector's test seam (defined in
// os_coslogcollector.cpp): the port a server listens on ("0": one the
// system chooses, which the rendezvous file then names), the folder of its
// rendezvous file and the log root its clients' files must lie in, instead
// of the fixed port and the configured folders. Null restores each. Call
// while no collector runs.
#pragma once

void OsLogCollectorSetTestSettings(const char* a_szPort, const char* a_szRendezvousFolder, const char* a_szLogRoot);
