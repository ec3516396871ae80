#pragma once
// An HTTP server on loopback that misbehaves on purpose: silence, a broken or endless answer, garbage,
// a 10 MiB header line, an answer dripped one byte a second. The first piece of the request path
// chooses the behaviour, so one server serves a whole table of cases (tests/servers/http/hostile_http.py
// lists them).

#include <string>

#include "tests/support/servers/loopback_server.h"

namespace mobrelle::test {

class HostileHttpServer : public LoopbackServer {
 public:
  HostileHttpServer();

  [[nodiscard]] bool Start();

  // "http://127.0.0.1:PORT/" + behaviour + rest ("drip-body", "/VERSION.htm").
  std::string Url(const std::string& behaviour, const std::string& rest = "/VERSION.htm") const;
};

}  // namespace mobrelle::test
