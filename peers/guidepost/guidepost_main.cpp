// guidepost: the stand-in of the driver-assistant program that the driver
// starts to let an operator settle an interactive multifeed.
//
// What the driver expects of it: started with argument 0 its own path; the
// driver's environment holds QVM_UISOCKETS (a <uisockets> text with the
// <drv2gui> and <gui2drv> links, each an <address> and a <port>),
// QVM_UISOCKETSUNICODE (the same text) and QVM_UIRESOURCEFILE. It connects
// to DRV2GUI, from which it reads, then to GUI2DRV, to which it writes
// (each within 60 s; TCP, message queues or shared memory as the address
// says), and exchanges task texts in the driver's envelope, each with its
// whole length in bytes='N' and an id the replies carry back. The driver
// also hands it its services-arguments block (QVM_OSSERVICESARGUMENTS):
// with it the stand-in starts the OS services as the driver's utility, so
// that a shared-memory link (the driver's fallback when no message queue
// can be made) finds the driver's named events.
//
// The conversation: interfaceopen is answered with reportinterfaceopen
// (asking for labels or not, as the script says), sessionbegin with
// reportsessionbegin, after which the driver counts the program ready.
// During a scan the driver shows an interactive multifeed: showbegin (the
// device's useraction), showimage per shown image (the image report's
// content), showend, then userinput with the device's proposal. The
// stand-in keeps that show, sends imageend for each image it was shown and
// then userinput with the operator's choice (the proposal unless the script
// says otherwise). It keeps the labels, forms and language of sessionbegin
// and the device state of the health checks, and exits on interfaceclose,
// or when the link is closed or cannot be framed (exit status 4).
//
// QVM_GUIDEPOST_SCRIPT names the operator script (its own lines at the top
// of guidepost_show.cpp, the common ones in scanpanel_script.cpp), read
// again whenever it changes (writers replace the file whole).
// QVM_GUIDEPOST_TRACE names the trace file (format in scanpanel_trace.h:
// argv, env, every task in and out verbatim, notes, state records).
#include <memory>

#include "guidepost_show.h"
#include "peer_services.h"
#include "scanpanel_panel.h"

int main(int argc, char** argv) {
  using namespace scanpanel;
  // The services first: the panel's sockets need them, and go before they stop.
  const bool blServices = peer::ServicesStart();
  int iExit = 0;
  {
    std::unique_ptr<Panel> ppanel(new Panel());
    Panel& panel = *ppanel;
    guidepost::GuideState state{};
    panel.fnOwn = guidepost::GuideOwn;
    panel.fnTask = [&panel, &state](const Element& a_task, unsigned long long a_u64Id, Reaction* a_preaction) {
      guidepost::GuideReceive(state, panel.script, a_task, a_u64Id, a_preaction);
    };
    panel.fnDump = [&state] { return guidepost::GuideDump(state); };
    const PanelProgram program{
        "QVM_GUIDEPOST_TRACE", "QVM_GUIDEPOST_SCRIPT", {"QVM_UISOCKETS", "QVM_UISOCKETSUNICODE", "QVM_UIRESOURCEFILE"}};
    iExit = PanelMain(panel, program, argc, argv);
  }
  peer::ServicesStop(blServices);
  return iExit;
}
