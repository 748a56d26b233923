// scanpanel_services.h: the UI stand-in's OS services.
#pragma once

namespace scanpanel {

// Starts the OS services as a utility of the driver when the driver handed
// this program its services-arguments block (QVM_OSSERVICESARGUMENTS): the
// configuration store then names the driver's folders, where the
// shared-memory links keep their named events, and this program logs below
// the driver's log folder. Without a block only the memory manager is made
// (TCP and message-queue links need nothing more). True when the services
// were started. Call once, before any socket exists.
bool ServicesStart();

// Stops the services ServicesStart started (a_blStarted its answer); call
// after every socket is gone.
void ServicesStop(bool a_blStarted);

}  // namespace scanpanel
