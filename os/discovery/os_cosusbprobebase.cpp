// os_cosusbprobebase.cpp: the walks over a probe's records, the same for
// every probe.
#include "os_cosusbprobebase.h"

#include <cstring>

#include "os_cosusbprobe_steps.h"

namespace {

// The record at a cursor: null outside the list, without a list, or at an
// empty record (wire 0).
OsUsbInfo* At(OsUsbInfo* a_alist, int a_iCursor) {
  if (!a_alist || a_iCursor < 0 || a_iCursor >= kOsUsbProbeRecords) return nullptr;
  OsUsbInfo* p = &a_alist[a_iCursor];
  return p->osusbfind.eosusbwire ? p : nullptr;
}

}  // namespace

OsUsbInfo* COsUsbProbeBase::GetFirst() {
  OsUsbProbeWalk* p = Walk();
  if (!p) return nullptr;
  // GetNext advances before it reads, so the cursor starts one before the first record.
  p->iCursor = -1;
  p->blFirst = true;
  return GetNext();
}

OsUsbInfo* COsUsbProbeBase::GetNext() {
  OsUsbProbeWalk* p = Walk();
  if (!p) return nullptr;
  OsUsbInfo* pinfo = At(p->afound, ++p->iCursor);
  // The first "models" record of a walk is answered with the separate selected record. The flag
  // stays set while other groups pass, so this also works when such a record comes later.
  if (pinfo && p->blFirst && !strcmp(pinfo->osusbfind.szGroup, "models")) {
    p->blFirst = false;
    return &p->selected;
  }
  return pinfo;
}

OsUsbInfo* COsUsbProbeBase::GetFirstFilter() {
  OsUsbProbeWalk* p = Walk();
  if (!p) return nullptr;
  // The filter walk covers the registered records with its own cursor, so it can be interleaved
  // with the walks over the found ones.
  p->iCursorFilter = 0;
  return At(p->aregistered, 0);
}

OsUsbInfo* COsUsbProbeBase::GetNextFilter() {
  OsUsbProbeWalk* p = Walk();
  return p ? At(p->aregistered, ++p->iCursorFilter) : nullptr;
}

OsUsbInfo* COsUsbProbeBase::GetFirstOnline() {
  OsUsbProbeWalk* p = Walk();
  if (!p) return nullptr;
  p->iCursorOnline = 0;
  return At(p->afound, 0);
}

OsUsbInfo* COsUsbProbeBase::GetNextOnline() {
  OsUsbProbeWalk* p = Walk();
  // Uses a cursor apart from GetNext's and returns the list's own records, never the selected one.
  return p ? At(p->afound, ++p->iCursorOnline) : nullptr;
}

bool COsUsbProbeBase::IsSimulation() {
  OsUsbProbeWalk* p = Walk();
  return p && p->blSimulation;
}

void COsUsbProbeBase::SetOpenUsb(COpenUsb* a_posopenusb) {
  OsUsbProbeWalk* p = Walk();
  if (p) p->posopenusb = a_posopenusb;
}
