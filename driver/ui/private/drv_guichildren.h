// drv_guichildren.h: the walk over a command element's children that the
// UI program's command handlers share. Private to driver/ui.
#pragma once

#include "os_cosxml.h"

// Calls a_f() with the document on each child element of the current node in
// turn (stopping when it answers false); the position is back on the command
// element afterwards.
template <typename F>
void DrvGuiForEachChild(COsXml* a_posxml, F a_f) {
  if (!a_posxml) return;
  a_posxml->NodePush();
  if (a_posxml->NodeChild() == OS_STS_SUCCESS) {
    do {
      if (!a_f()) break;
    } while (a_posxml->NodeSibling() == OS_STS_SUCCESS);
  }
  a_posxml->NodePop();
}

// The current element's content into a_sz (a_size bytes); "" when it does
// not fit or cannot be read.
inline void DrvGuiContent(COsXml* a_posxml, char* a_sz, int a_size) {
  if (a_posxml->NodeGetContent(a_sz, a_size, false) != OS_STS_SUCCESS) a_sz[0] = 0;
}
