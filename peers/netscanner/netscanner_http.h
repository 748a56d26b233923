// netscanner_http.h: the stand-in scanner's HTTP event and status interface
// (what the scanner service's HTTP channel expects of a network scanner).
//
// State: the model's settings and status JSON, the registered PCIDs with
// their last registration body, the owner PCID and the user mode (SINGLE:
// every other PCID gets 403; MULTI: anyone), the event sequence number, the
// queued events, the long polls held until an event or their Timeout, and
// scripted answers. Every request is a line of the trace ("http <method>
// <target>", then "body <body>" for a body).
//
// Endpoints: GET api/config/settings, GET api/scanner/status, POST
// api/scanner/event (registration), DELETE api/scanner/event?PCID=
// (withdrawal), GET api/scanner/event?PCID=&EventSeqNum=&Timeout=&LP (long
// poll: an event, or after Timeout s {"Registered":{"EventSeqNum":"<n>"}}).
//
// Commands (script lines, or lines on standard input while it runs):
//   settings <json>            the api/config/settings reply
//   status <json>              the api/scanner/status reply
//   usermode SINGLE|MULTI      (also sets "UserMode" in the replies' text)
//   owner <pcid>               the owner PCID
//   seq <n>                    the event sequence number
//   event <json>               an event for the long poll (sent as given)
//   pollanswer <status>        the next long poll is answered with this
//                              status (408, 420...) and an empty body
//   answer <method> <path> <status> <count> [<body>]
//                              the next <count> requests of that method
//                              ("*" any) whose path starts with <path> get
//                              this status and body ("-" or none: empty)
//   delay <method> <path> <ms> <count>
//                              the next <count> requests of that method
//                              ("*" any) whose path starts with <path> are
//                              handled as usual, their answer sent <ms> later
//   release                    the delayed answers waiting now are sent now
//   tls <cert> <key>           serve HTTPS with this certificate and key (PEM;
//                              script only; needs the build with OpenSSL)
#pragma once

#include <poll.h>

#include <sstream>
#include <string>
#include <vector>

// Starts listening on 127.0.0.1; the port (0 when it failed).
int HttpListen();
// One command; false when the key is none of the HTTP commands.
bool HttpCommand(const std::string& a_strKey, std::istringstream& a_fields);
// The descriptors to poll (appended) and the poll time-out in ms (-1 none).
void HttpPollFds(std::vector<pollfd>* a_pvpoll, int* a_piTimeoutMs);
// Serves what the poll reported for the descriptors appended from a_sizetFirst.
void HttpServe(const std::vector<pollfd>& a_vpoll, size_t a_sizetFirst);

// The trace of the stand-in (netscanner.cpp).
void Trace(const char* a_szFormat, ...) __attribute__((format(printf, 1, 2)));
// Two lines in one write (the second left out when empty): a reader of the
// trace sees both or neither.
void TraceTwo(const std::string& a_strFirst, const std::string& a_strSecond);
