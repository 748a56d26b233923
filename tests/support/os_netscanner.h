// os_netscanner.h: the stand-in network scanner (peers/netscanner) run for a
// test: started with a script, its ports read, commands written to its
// standard input, its trace read back. Stopped when the object goes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "os_oschild.h"
#include "testpaths.h"
#include "testsupport.h"

#ifdef QVM_HAVE_PEER_NETSCANNER

class NetScanner {
 public:
  // a_strScript: the script's lines (may be empty).
  explicit NetScanner(const std::string& a_strScript = "") {
    testsupport::WriteFile(m_tmp / "script", a_strScript);
    m_pchild.reset(new OsChild({testsupport::PeerNetscanner(), m_tmp / "script", m_tmp / "ports", m_tmp / "trace"}));
    // (its start took up to 4.7 s under ThreadSanitizer at load 85: the
    // bound, which only guards a hang, leaves ten times that)
    testsupport::PollUntil([&] { return testsupport::ReadFile(m_tmp / "ports").find("http ") != std::string::npos; },
                           60000);
    const std::string strPorts = testsupport::ReadFile(m_tmp / "ports");
    const size_t at = strPorts.find("http ");
    if (at != std::string::npos) m_iHttp = atoi(strPorts.c_str() + at + 5);
  }
  ~NetScanner() { m_pchild.reset(); }
  NetScanner(const NetScanner&) = delete;
  NetScanner& operator=(const NetScanner&) = delete;

  int HttpPort() const { return m_iHttp; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_iHttp); }
  // Sends one command line and waits until the scanner has taken it.
  void Command(const std::string& a_strLine) {
    const size_t sizetBefore = Count("command ");
    m_pchild->WriteLine(a_strLine);
    testsupport::PollUntil([&] { return Count("command ") > sizetBefore; });
  }
  std::string Trace() const { return testsupport::ReadFile(m_tmp / "trace"); }
  // How many trace lines begin with the text.
  size_t Count(const std::string& a_strStart) const {
    const std::string str = "\n" + Trace();
    size_t n = 0;
    for (size_t at = str.find("\n" + a_strStart); at != std::string::npos; at = str.find("\n" + a_strStart, at + 1)) n++;
    return n;
  }
  // The body of the last request whose trace line begins with the text.
  std::string LastBody(const std::string& a_strRequest) const {
    const std::string str = Trace();
    const size_t at = str.rfind(a_strRequest);
    if (at == std::string::npos) return "";
    const size_t body = str.find("\nbody ", at);
    const size_t next = str.find("\nhttp ", at + 1);
    if (body == std::string::npos || (next != std::string::npos && body > next)) return "";
    const size_t end = str.find('\n', body + 1);
    return str.substr(body + 6, end == std::string::npos ? std::string::npos : end - body - 6);
  }

 private:
  testsupport::TempDir m_tmp;
  std::unique_ptr<OsChild> m_pchild;
  int m_iHttp = 0;
};

#endif
