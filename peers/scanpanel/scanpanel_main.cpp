// scanpanel: the stand-in of the UI program that the driver starts.
//
// What the driver expects of it: started with argument 0 its own path and,
// for models configured so, "-newlayout"; the driver's environment holds
// QVM_UISOCKETS (a <uisockets> text with the <drv2gui> and <gui2drv>
// links, each an <address> and a <port>), QVM_UISOCKETSUNICODE (the same
// text), QVM_UIRESOURCEFILE, QVM_FIRMWARE and maybe UI_TIMEOUT. It connects
// to DRV2GUI, from which it reads, then to GUI2DRV, to which it writes
// (each within 60 s; TCP, message queues or shared memory as the address
// says), and exchanges task texts in the driver's envelope, each with its
// whole length in bytes='N' and an id the replies carry back. The driver
// also hands it its services-arguments block (QVM_OSSERVICESARGUMENTS):
// with it the stand-in starts the OS services as the driver's utility, so
// that a shared-memory link finds the driver's named events and the
// stand-in logs below the driver's log folder.
//
// This stand-in sends uiready once connected, uivisible after each
// uicreate, and imageend after a reported preview (which it holds); it
// answers dialogs and message boxes that have buttons (dialogcleared with
// the dialog's type, or messagecleared for dialog type "message"), "ok" at
// once unless its script says otherwise. It keeps what the driver tells it:
// the UI mode, the open dialogs, the device state and scan progress of the
// health checks, the values, containers, accesses, labels, undefined names
// and windows reported, the held preview, its own task ids and the status
// of each command's last reply. It exits on uiexit, or when the link is
// closed or cannot be framed (exit status 4).
//
// QVM_SCANPANEL_SCRIPT names the operator script (format at the top of
// scanpanel_script.cpp), read again whenever it changes: writers replace the
// file whole (write a new file and rename it over the name). QVM_SCANPANEL_TRACE
// names the trace file (format in scanpanel_trace.h).
#include <memory>

#include "scanpanel_panel.h"
#include "peer_services.h"
#include "scanpanel_state.h"

int main(int argc, char** argv) {
  using namespace scanpanel;
  // The services first: the panel's sockets need them, and go before they stop.
  const bool blServices = peer::ServicesStart();
  int iExit = 0;
  {
    std::unique_ptr<Panel> ppanel(new Panel());
    Panel& panel = *ppanel;
    PanelState state = PanelNew();
    panel.fnConnected = [](Reaction* a_preaction) { a_preaction->vactions.push_back(PanelCommand("uiready")); };
    panel.fnTask = [&panel, &state](const Element& a_task, unsigned long long, Reaction* a_preaction) {
      PanelReceive(state, panel.script, a_task, a_preaction);
    };
    panel.fnDump = [&state] { return PanelDump(state); };
    const PanelProgram program{"QVM_SCANPANEL_TRACE",
                               "QVM_SCANPANEL_SCRIPT",
                               {"QVM_UISOCKETS", "QVM_UISOCKETSUNICODE", "QVM_UIRESOURCEFILE", "QVM_FIRMWARE",
                                "UI_TIMEOUT"}};
    iExit = PanelMain(panel, program, argc, argv);
  }
  peer::ServicesStop(blServices);
  return iExit;
}
