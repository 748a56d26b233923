// os_refusedport.h: a loopback TCP port that refuses connections for as long
// as the object lives: bound (port 0, the system's choice) and never
// listening. Held, it cannot be taken by another process, as a port that
// was free a moment ago can.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

class RefusedPort {
 public:
  RefusedPort() {
    m_iFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t socklen = sizeof sin;
    if (m_iFd >= 0 && bind(m_iFd, (struct sockaddr*)&sin, sizeof sin) == 0 &&
        getsockname(m_iFd, (struct sockaddr*)&sin, &socklen) == 0)
      m_iPort = ntohs(sin.sin_port);
  }
  ~RefusedPort() {
    if (m_iFd >= 0) close(m_iFd);
  }
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  // The port (0 when it could not be bound).
  int Port() const { return m_iPort; }
  std::string Text() const { return std::to_string(m_iPort); }

 private:
  int m_iFd = -1;
  int m_iPort = 0;
};
