// scanpanel_tracefile.h: reading the UI stand-in's trace file (format in
// scanpanel_trace.h); header only, for the tests that start the stand-in.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace scanpanel {

struct TraceEntry {
  std::string strKind;
  long long llMs;
  std::string strText;
};

// The records of the file, in order; a record cut short (still being
// written) ends the list.
inline std::vector<TraceEntry> TraceRead(const std::string& a_strPath) {
  std::ifstream ifs(a_strPath, std::ios::binary);
  std::stringstream ss;
  ss << ifs.rdbuf();
  const std::string str = ss.str();
  std::vector<TraceEntry> ventry;
  size_t i = 0;
  while (i < str.size()) {
    const size_t sizetEol = str.find('\n', i);
    if (sizetEol == std::string::npos) break;
    char szKind[32];
    long long llMs = 0;
    size_t sizetLength = 0;
    if (sscanf(str.substr(i, sizetEol - i).c_str(), "%31s %lld %zu", szKind, &llMs, &sizetLength) != 3) break;
    if (sizetEol + 1 + sizetLength + 1 > str.size()) break;
    ventry.push_back(TraceEntry{szKind, llMs, str.substr(sizetEol + 1, sizetLength)});
    i = sizetEol + 1 + sizetLength + 1;
  }
  return ventry;
}

}  // namespace scanpanel
