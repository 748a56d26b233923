// Fuzz target for the UI stand-in's reading of the driver's byte stream:
// any bytes, fed in pieces of the sizes the input's first byte picks, are
// cut into tasks; each task's head values are read and its elements walked
// two levels deep with their texts unwrapped. Every call must stay inside
// the data it is given, and a task must lie within the bytes received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "scanpanel_frame.h"

namespace {

void Walk(const char* a_pch, size_t a_sizet, int a_iDepth) {
  const char* pch = a_pch;
  scanpanel::Element element;
  while (scanpanel::ElementNext(&pch, a_pch + a_sizet, &element)) {
    if (element.pchBody < a_pch || element.pchBody + element.sizetBody > a_pch + a_sizet) abort();
    scanpanel::ElementText(element.pchBody, element.sizetBody);
    if (a_iDepth < 2) Walk(element.pchBody, element.sizetBody, a_iDepth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pu8, size_t a_sizet) {
  if (a_sizet == 0) return 0;
  const size_t sizetPiece = 1 + a_pu8[0] % 64;
  const std::string strInput((const char*)a_pu8 + 1, a_sizet - 1);
  std::string strBuffer;
  for (size_t sizetAt = 0; sizetAt < strInput.size(); sizetAt += sizetPiece) {
    strBuffer.append(strInput, sizetAt, sizetPiece);
    for (;;) {
      size_t sizetFrame = 0;
      const char* szWhy = nullptr;
      // A copy of exactly the bytes held (no terminator), so that a read past them is seen.
      const std::vector<char> vchHeld(strBuffer.begin(), strBuffer.end());
      const scanpanel::EFRAME eframe = scanpanel::FrameFind(vchHeld.data(), vchHeld.size(), &sizetFrame, &szWhy);
      if (eframe == scanpanel::FRAME_BAD) return 0;
      if (eframe == scanpanel::FRAME_MORE) break;
      if (sizetFrame == 0 || sizetFrame > vchHeld.size()) abort();
      scanpanel::FrameAttribute(vchHeld.data(), sizetFrame, "id");
      scanpanel::FrameAttribute(vchHeld.data(), sizetFrame, "reply");
      Walk(vchHeld.data(), sizetFrame, 0);
      strBuffer.erase(0, sizetFrame);
    }
  }
  return 0;
}
