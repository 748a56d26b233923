// peer_services.h: the OS services of a stand-in program the driver starts
// (scanpanel, rimexe). The program defines its identity block g_szOsXml
// (a utility: it takes its folders and log place from the driver's block).
#pragma once

namespace peer {

// Starts the OS services as a utility of the driver when the driver handed
// this program its services-arguments block (QVM_OSSERVICESARGUMENTS): the
// configuration store then names the driver's folders, where the
// shared-memory links keep their named events, and the program logs below
// the driver's log folder. Without a block only the memory manager is made
// (TCP and message-queue links need nothing more). True when the services
// were started. Call once, before any socket exists.
bool ServicesStart();

// Stops the services ServicesStart started (a_blStarted its answer); call
// after every socket is gone.
void ServicesStop(bool a_blStarted);

}  // namespace peer
