// scanpanel_link.cpp: the UI stand-in's connections to the driver.
#include "scanpanel_link.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "os_cossocket.h"
#include "scanpanel_frame.h"

namespace scanpanel {

namespace {

// The text of <a_szChild> inside the first <a_szLink> element.
std::string LinkField(const char* a_szText, const char* a_szLink, const char* a_szChild, bool* a_pblFound) {
  const char* pch = a_szText;
  const char* pchEnd = a_szText + strlen(a_szText);
  Element element;
  while (ElementNext(&pch, pchEnd, &element)) {
    // The link elements may stand bare or inside a uisockets wrapper. On meeting the wrapper, the
    // scan narrows to its body, so whatever follows the wrapper is no longer searched.
    if (element.strName == "uisockets") {
      pch = element.pchBody;
      pchEnd = element.pchBody + element.sizetBody;
      continue;
    }
    if (element.strName != a_szLink) continue;
    const char* pchChild = element.pchBody;
    Element child;
    while (ElementNext(&pchChild, element.pchBody + element.sizetBody, &child))
      if (child.strName == a_szChild) return ElementText(child.pchBody, child.sizetBody);
    // Only the first matching link element counts: if it lacks the child, a later one of the same
    // name is not tried.
    break;
  }
  *a_pblFound = false;
  return "";
}

}  // namespace

// False for null text leaves both outputs untouched; any other failure may leave them partly
// filled.
bool LinkParse(const char* a_szUiSockets, LinkAddress* a_pdrv2gui, LinkAddress* a_pgui2drv) {
  if (!a_szUiSockets) return false;
  bool blFound = true;
  a_pdrv2gui->strAddress = LinkField(a_szUiSockets, "drv2gui", "address", &blFound);
  a_pdrv2gui->strPort = LinkField(a_szUiSockets, "drv2gui", "port", &blFound);
  a_pgui2drv->strAddress = LinkField(a_szUiSockets, "gui2drv", "address", &blFound);
  a_pgui2drv->strPort = LinkField(a_szUiSockets, "gui2drv", "port", &blFound);
  // An address element must be present but may be empty, which LinkConnect passes on as null; a
  // port must have text.
  return blFound && !a_pdrv2gui->strPort.empty() && !a_pgui2drv->strPort.empty();
}

bool LinkConnect(COsSocket& a_ossocket, const LinkAddress& a_address, const char* a_szName, unsigned a_uMs) {
  // The deadline is tested after a failed attempt, so even 0 ms gives one try. With 120 ms and
  // instant failures, tries fall near 0, 50, 100 and 150 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(a_uMs);
  for (;;) {
    // The driver is this program's parent: its process is the peer a
    // shared-memory link watches.
    if (a_ossocket.Connect(a_address.strAddress.empty() ? nullptr : a_address.strAddress.c_str(),
                           a_address.strPort.c_str(), a_szName, (uint64_t)getppid(), false, 0, false, false,
                           OS_SOCKETTLS_NOTSET) == OS_STS_SUCCESS)
      return true;
    a_ossocket.Close(false);
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace scanpanel
