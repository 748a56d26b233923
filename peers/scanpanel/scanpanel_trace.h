// scanpanel_trace.h: the UI stand-in's trace file.
//
// The file named by QVM_SCANPANEL_TRACE (appended to; none without the
// variable) holds records, each a header line
//   <kind> <ms> <length>
// then exactly <length> bytes of content and a line end. <ms> counts
// milliseconds since the program started. Kinds:
//   argv   one argument, argument 0 first
//   env    "NAME=value" of each variable the driver sets, "NAME" when unset
//   in     one task as received from the driver, byte for byte
//   out    what was sent to the driver, byte for byte (bad frames too)
//   note   one line of the stand-in's own (connected, replies matched to
//          commands, preview held, exit and why, script errors)
//   state  "key value" lines: what the stand-in knows (see PanelDump)
// scanpanel_tracefile.h reads such a file.
#pragma once

#include <cstddef>
#include <string>

namespace scanpanel {

// Opens the trace named by the variable (nothing to do without it).
void TraceOpen(const char* a_szEnv);
// Appends one record (any thread); flushed at once.
void TraceRecord(const char* a_szKind, const char* a_pch, size_t a_sizet);
void TraceRecord(const char* a_szKind, const std::string& a_str);

}  // namespace scanpanel
